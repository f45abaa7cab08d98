// One world page over the field: an area-instance snapshot of the local player and 16 known players, a world
// update of 16 portals, 32 enemies and 24 objects, and 32 field events; and one outbox. The goals on one core:
// the page under 60 us, the outbox under 1 us, no allocation once warm.

#include <benchmark/benchmark.h>

#include "client/field/field_scene.hpp"
#include "client/field/field_snapshots.hpp"
#include "client/field/field_ui_bridge.hpp"
#include "data/scene/scene_resource.hpp"
#include "protocol/admission/location.hpp"

#include "support/archive_fixture.hpp"
#include "support/magic_circle_scene.hpp"
#include "support/bare_field_builders.hpp"
#include "support/refusing_field_ui.hpp"

#include "allocation_counter.hpp"
#include "warm_steps.hpp"

namespace ostwend::client {
namespace {

// Enemy models of one plain row.
class SnapshotBenchModels final : public ActorModelLoader {
public:
    // Container loads fail with the member's name as the error, so a step that came to need one
    // would show up as a failed page.
    std::expected<world::SharedScene, std::string> load_container(std::string_view member) override {
        return std::unexpected(std::string(member));
    }
    std::expected<std::shared_ptr<world::ModelInstance>, std::string> new_model(const world::SharedScene&,
                                                                                std::string_view) override {
        return std::make_shared<world::ModelInstance>();
    }
    std::expected<void, std::string> bind_palette(world::ModelInstance&, std::string_view, std::string_view) override {
        return {};
    }
    // The same model for any row: one clip, listed under the same name in the scene's map and in
    // the clip names, and no model instance.
    std::expected<FieldEnemyModel, std::string> build_enemy_model(const FieldEnemyRow&, std::uint32_t) override {
        auto scene = std::make_shared<data::SceneResource>();
        scene->clip_by_name.emplace("ANM_walk", 0);
        return FieldEnemyModel{.scene = scene, .clip_names = {"ANM_walk"}, .extents = {35.0f, 12.0f}, .model = nullptr};
    }
};

// The low byte of the player number keeps identities apart for numbers below 256. The scene's own
// identity is built here too, for player 1, so the snapshot's first entry matches the local
// player.
std::array<std::uint8_t, 16> snapshot_bench_identity(std::uint32_t player) {
    std::array<std::uint8_t, 16> id{};
    id[0] = static_cast<std::uint8_t>(player);
    id[1] = 0x77;
    return id;
}

AdmissionEntry snapshot_bench_entry(std::uint32_t player, const protocol::AreaLocation& location) {
    AdmissionEntry e;
    e.player_id = player;
    e.identity = snapshot_bench_identity(player);
    e.location = location;
    e.appearance = {1, 2, 3, 0};
    e.position = {100.0f * static_cast<float>(player), 900.0f, 0.0f};
    e.status = 40;
    e.action.word_b = player % 3;
    return e;
}

// The setup runs once: portals, scene, and the entries that the pages send again and again. Each
// page then admits the snapshot, applies the world update, queues the events and takes out those
// that are due, in that order.
void BM_FieldSnapshotPage(benchmark::State& state) {
    const auto archive = support::scanned_archive(
        "bench-field-snapshots", {{"xmagcir", support::magic_circle_scene({.closed_clip = true, .open_clip = true})}});
    if (!archive) {
        state.SkipWithError("no circle archive");
        return;
    }
    std::vector<PortalRecord> portals;
    for (std::uint8_t i = 0; i < 16; ++i) {
        PortalRecord r;
        // The index is part of the key, so all 16 keys differ; portal 15, for example, has 15, 30
        // and 24 in its second to fourth bytes.
        r.key = {0, i, static_cast<std::uint8_t>(i * 2), static_cast<std::uint8_t>(39 - i), 0, 0, 0, 0};
        r.position = {1000.0f * i, 2000.0f, 0.0f, 1.0f};
        r.state = 5;
        portals.push_back(r);
    }
    // Made from the same records that each page sends again, so the update meets portals it
    // already knows rather than new ones.
    auto made = new_portal_state(*archive, portal_scene_word(protocol::Surface{}), portals);
    if (!made) {
        state.SkipWithError(made.error().c_str());
        return;
    }

    const protocol::AreaLocation location{protocol::Surface{}, 3};
    FieldScene scene;
    scene.player_id = 1;
    scene.character_identity = snapshot_bench_identity(1);
    scene.appearance = {1, 2, 3, 0};
    scene.location = location;
    scene.portals = std::move(*made);
    scene.actors.models = std::make_unique<SnapshotBenchModels>();
    scene.actors.enemy_rows = {{.model_name = "bench", .bone_count = 2, .height = 80.0f, .presented = true}};
    install_field_player_ui(scene, std::make_unique<support::RefusingFieldUi>());
    support::install_bare_builders(scene);

    std::vector<AdmissionEntry> entries;
    // Entry 1 has the scene's own player id and identity; entries 2 to 17 are the 16 others.
    for (std::uint32_t p = 1; p <= 17; ++p) entries.push_back(snapshot_bench_entry(p, location));
    std::vector<EnemyUpdate> enemies(32);
    for (std::uint64_t i = 0; i < enemies.size(); ++i) {
        enemies[i].id = i + 1;
        enemies[i].position = {50.0f * static_cast<float>(i), 300.0f, 0.0f, 1.0f};
        enemies[i].vitality = 10;
    }
    std::vector<PickupUpdate> objects(24);
    for (std::uint64_t i = 0; i < objects.size(); ++i) {
        // Object ids run from 100 to 123, clear of the enemy ids 1 to 32.
        objects[i].id = 100 + i;
        // Gives kinds 22 to 37 for the first 16 objects, then 22 to 29 again for the last eight.
        objects[i].kind = static_cast<std::uint8_t>(22 + i % 16);  // food
        objects[i].position = {40.0f * static_cast<float>(i), 500.0f, 0.0f, 1.0f};
    }
    std::vector<protocol::FieldEvent> events;
    std::uint64_t sequence = 1;
    std::uint64_t frame = 10;
    std::uint32_t page_frame = 1;
    std::vector<std::vector<protocol::FieldEvent>> due_frames;  // reused as the field frame reuses its own

    const auto page = [&] {
        // Raised before use, so the first page reports frame 2. The entries and the snapshot call
        // must carry the same number.
        ++page_frame;
        for (AdmissionEntry& e : entries) e.report_frame = page_frame;
        events.clear();
        for (int i = 0; i < 32; ++i) {
            // Sequence ids are never reused from page to page. The 32 events alternate between two
            // frames, 16 on each: the first page puts them on 10 and 11 and passes 13 as the
            // latest.
            protocol::FieldEvent e{.id = sequence++, .frame = frame + static_cast<std::uint64_t>(i % 2),
                                   .body = protocol::field_events::Kind3{}};
            events.push_back(std::move(e));
        }
        bool ok = admit_area_instance_snapshot(scene, 1, page_frame, false, true, entries).has_value();
        // Joined with &= and not &&, so the world update runs and is timed even if the snapshot
        // was refused.
        ok &= apply_field_world_update(scene, false, true, portals, enemies, objects).has_value();
        apply_field_events(scene, events, {1, frame + 3});
        const std::size_t taken = take_due_field_events_into(scene.event_timeline, due_frames);
        // Only the first `taken` lists belong to this page; the buffer is kept between pages and
        // may hold more.
        for (std::size_t k = 0; k < taken; ++k) benchmark::DoNotOptimize(due_frames[k].data());
        // Moves past the two frames just filled, so the next page's events lie on 12 and 13.
        frame += 2;
        return ok;
    };
    const double allocations = time_warm_steps(state, page);
    // Read after the run, it shows how many remote players the snapshots left in the scene, out of
    // 17 entries that include the local player.
    state.counters["remote_players"] = static_cast<double>(scene.remote_players.size());
    state.counters["allocs_per_page"] = allocations;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FieldSnapshotPage);

// The allocation count spans only the take, while the measured time also includes setting the
// three outgoing fields before it. The same outbox is passed in every time, so storage it holds
// can be used again.
void BM_FieldOutbox(benchmark::State& state) {
    FieldScene scene;
    scene.player_id = 1;
    install_field_player_ui(scene, std::make_unique<support::RefusingFieldUi>());
    for (std::uint64_t i = 0; i < 24; ++i) {
        FieldObject object;
        object.update.id = 100 + i;
        object.update.kind = static_cast<std::uint8_t>(i % 16);
        scene.actors.field_objects.push_back(std::move(object));
    }
    FieldOutbox out;
    std::size_t allocations = 0;
    std::uint64_t n = 0;
    for (auto _ : state) {
        // Filled again on each pass, so every take has an action, a target and a notice to
        // collect.
        scene.outgoing_action = {1, ++n};
        // The target stays among the ids 100 to 123 held by the scene's objects: the first pass
        // names 101, and pass 24 wraps round to 100.
        scene.outgoing_target = {1, 100 + n % 24};
        scene.outgoing_notice[0] = 1;
        const std::size_t before = allocation_count();
        take_field_outbox(scene, out);
        allocations += allocation_count() - before;
        benchmark::DoNotOptimize(out);
    }
    state.counters["allocs_per_outbox"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FieldOutbox);

}  // namespace
}  // namespace ostwend::client
