// The area-state work of one report cycle: decoding 32 character records, full object lists and a whole field
// state answer at the message limit, and encoding a field state report. Goals: decoding at least 200 MB/s on one core, encoding under 2 us per report.

#include "protocol/admission/character_record.hpp"
#include "protocol/admission/field_objects.hpp"
#include "protocol/admission/request.hpp"
#include "protocol/admission/response.hpp"

#include "support/account_records.hpp"
#include "support/account_server_messages.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

using namespace ostwend::protocol;

// The 32 records lie back to back in one buffer, built from fixed seeds so that each run decodes
// the same input.
void BM_DecodeCharacterRecords(benchmark::State& state) {
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t seed = 0; seed < 32; ++seed) {
        const auto one = ostwend::support::encode_character_record_bytes(ostwend::support::random_character_record(seed));
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    {
        // One untimed pass proves that the records decode; without it, a decoder that gave up
        // early would show up as a very fast one.
        BodyReader check(bytes, 0);
        for (int i = 0; i < 32; ++i)
            if (!decode_character_record(check)) return state.SkipWithError("a record failed to decode");
    }
    for (auto _ : state) {
        // A new reader starts again at offset 0; the records are then read in sequence from where
        // the previous one ended.
        BodyReader reader(bytes, 0);
        for (int i = 0; i < 32; ++i) {
            auto record = decode_character_record(reader);
            benchmark::DoNotOptimize(record);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_DecodeCharacterRecords);

void BM_DecodeObjectLists(benchmark::State& state) {
    const Dungeon room{2, 9, 14};
    // The same room in the general scene type, which the decoders take; the dungeon page samples
    // are made from the room itself.
    const AreaScene scene = room;
    std::vector<PlacedObject> placed;
    for (std::uint64_t id = 1; id <= PLACED_OBJECT_LIMIT; ++id) placed.push_back(ostwend::support::sample_placed_object(true, id));
    std::vector<FieldActor> actors;
    std::vector<FieldEntity> entities;
    // One limit sizes both lists, so there are as many entities as actors.
    for (std::uint64_t id = 1; id <= FIELD_ACTOR_LIMIT; ++id) {
        actors.push_back(ostwend::support::sample_field_actor(scene, id));
        entities.push_back(ostwend::support::sample_field_entity(scene, id));
    }
    std::vector<DungeonObjectEntry> page;
    std::vector<DungeonMarker> markers;
    // The markers are as many as the page entries; the check below would fail if the marker
    // decoder did not accept that number.
    for (std::uint64_t id = 1; id <= DUNGEON_OBJECT_PAGE_LIMIT; ++id) {
        page.push_back(ostwend::support::sample_dungeon_object_entry(room, id));
        markers.push_back(ostwend::support::sample_dungeon_marker(id));
    }
    std::vector<std::uint8_t> bytes;
    // The parts carry no separator added here, so their order must match the order of the decode
    // calls in the check and in the timed loop. The plain marker list is empty, which leaves its
    // decoder only the empty case.
    for (const auto& part : {ostwend::support::encode_placed_object_list(placed),
                             ostwend::support::encode_field_actor_list(actors),
                             ostwend::support::encode_field_entity_list(entities),
                             ostwend::support::encode_dungeon_object_page(page),
                             ostwend::support::encode_marker_list({}),
                             ostwend::support::encode_dungeon_marker_list(markers)})
        bytes.insert(bytes.end(), part.begin(), part.end());
    {
        BodyReader check(bytes, 0);
        // The calls run from left to right and stop at the first failure. The final at_end test
        // proves that the six lists use up the whole buffer, so the byte count reported below is
        // what an iteration really decodes.
        const bool ok = decode_placed_objects(check) && decode_field_actors(check, scene) &&
                        decode_field_entities(check, scene) && decode_dungeon_object_page(check, scene) &&
                        decode_markers(check, scene) && decode_dungeon_markers(check, scene) && check.at_end();
        if (!ok) return state.SkipWithError("a list failed to decode");
    }
    for (auto _ : state) {
        BodyReader reader(bytes, 0);
        auto a = decode_placed_objects(reader);
        auto b = decode_field_actors(reader, scene);
        auto c = decode_field_entities(reader, scene);
        auto d = decode_dungeon_object_page(reader, scene);
        auto e = decode_markers(reader, scene);
        auto f = decode_dungeon_markers(reader, scene);
        // Each result is marked as used, so no decode can be dropped as unread.
        benchmark::DoNotOptimize(a), benchmark::DoNotOptimize(b), benchmark::DoNotOptimize(c);
        benchmark::DoNotOptimize(d), benchmark::DoNotOptimize(e), benchmark::DoNotOptimize(f);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.counters["list_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_DecodeObjectLists);

// 32 character records and a full event batch, then object records in turn while the body stays within the
// message limit.
void BM_DecodeFieldState(benchmark::State& state) {
    namespace support = ostwend::support;
    const Dungeon room{1, 9, 14};
    // The sample supplies the characters and events at their limits. Its object lists are emptied
    // next, so that the loop below alone decides how many objects share the remaining space.
    auto page = support::sample_field_state(3, {room, 7}, FIELD_PAGE_MAX_CHARACTERS, FIELD_EVENT_BATCH_LIMIT);
    page.placed.clear(), page.actors.clear(), page.entities.clear();
    page.object_page.clear(), page.markers.clear(), page.dungeon_markers.clear();
    // Measures a page by encoding it in full, which is slow but happens only before the timing.
    const auto body_size = [](const responses::FieldState& s) { return support::encode_field_state_body(s).size(); };
    // Each round adds one record to a copy and keeps the copy only if it still fits, so the page
    // left at the end is the last that did. The loop has no condition of its own but must end,
    // since every fourth round adds a marker and the marker limit stops it if the body size does
    // not.
    for (std::uint64_t id = 1;; ++id) {
        auto next = page;
        // Ids 1 to 4 add an actor, an entity, a dungeon marker and a placed object, so after id 8
        // there are two of each.
        switch (id % 4) {
            case 0: next.placed.push_back(support::sample_placed_object(true, id)); break;
            case 1: next.actors.push_back(support::sample_field_actor(room, id)); break;
            case 2: next.entities.push_back(support::sample_field_entity(room, id)); break;
            default: next.dungeon_markers.push_back(support::sample_dungeon_marker(id)); break;
        }
        // Only the body size and the marker count are tested here; a page that broke another rule
        // of the decoder would be caught by the trial decode below.
        if (body_size(next) > ACCOUNT_BODY_LIMIT || next.dungeon_markers.size() > DUNGEON_MARKER_LIMIT) break;
        page = std::move(next);
    }
    const auto message = support::encode_area_response_message(page);
    // The message is tested before it is dereferenced, as encoding can fail too.
    if (!message || !decode_account_response(*message)) return state.SkipWithError("the page failed to decode");
    for (auto _ : state) {
        // The response is created and destroyed within the iteration, so freeing its lists is part
        // of the measured time.
        auto response = decode_account_response(*message);
        benchmark::DoNotOptimize(response);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * message->size()));
    state.counters["message_bytes"] = static_cast<double>(message->size());
}
BENCHMARK(BM_DecodeFieldState);

void BM_EncodeFieldReport(benchmark::State& state) {
    requests::FieldStateReport report;
    report.location = {Dungeon{1, 2, 3}, 4};
    report.sequence = 1;
    report.position = {100.0f, 200.0f, 3.0f};
    report.second_position = {101.0f, 201.0f, 3.0f};
    report.value_f = 5;
    report.request.kind = 9;
    report.request.value = 3;
    report.item_use.form = 3;
    report.map_point = DungeonRoomPlace{4, 1, 2, 3};
    report.id_h = 1, report.id_i = 2, report.id_j = 3, report.id_k = 4;
    report.activity = ActivityAim{1, 2, 3, 4, 5};
    report.target = ReportTarget{6, 7, PlayerId{8}};
    // The report is put into the general request type once, outside the loop, so that copy is not
    // timed.
    const AccountRequest request = report;
    // A report that failed to encode would return early and make the figure meaningless, so it is
    // tried once first.
    if (!encode_account_request(request)) return state.SkipWithError("the report failed to encode");
    for (auto _ : state) {
        // Each iteration produces a complete new message, so the time per iteration is the cost of
        // one report, including the memory for its result.
        auto message = encode_account_request(request);
        benchmark::DoNotOptimize(message);
    }
}
BENCHMARK(BM_EncodeFieldReport);

}  // namespace
