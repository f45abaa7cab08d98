// Shared field events as the server writes them: a batch read by the protocol's decoder, mapped to the handler's
// records and applied to a field.

#include "client/field/field_frame_output.hpp"
#include "client/field/field_scene.hpp"
#include "client/field/shared_event_mapping.hpp"
#include "client/field/shared_field_events.hpp"

#include "data/archive/lathrim_catalog.hpp"
#include "data/native/host_single.hpp"
#include "protocol/admission/field_events.hpp"

#include "support/account_records.hpp"
#include "support/refusing_field_ui.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostwend::client {
namespace {

// Keeps the notices as text, id then amount, for the tests to compare.
class DecodedEventsUi final : public support::RefusingFieldUi {
public:
    void show_exp_notice(std::uint64_t id, std::uint32_t amount) override {
        notices.push_back(std::to_string(id) + " " + std::to_string(amount));
    }
    std::vector<std::string> notices;
};

// A field with player 5 and the recording UI, plus the two lists a batch ends in. ui points at the
// object that scene.ui owns, so it is valid as long as the scene keeps that UI.
struct DecodedField {
    FieldScene scene;
    data::Catalog catalog;
    DecodedEventsUi* ui = nullptr;
    std::vector<SharedFieldEvent> mapped;
    std::vector<SharedFieldEvent> cinematic;

    DecodedField() {
        scene.area_kind = AREA_DUNGEON_ROOM;
        scene.player_id = 5;
        scene.event_listener = {.eye = {data::native_word(0.0f), data::native_word(-300.0f), data::native_word(200.0f),
                                        data::NATIVE_ONE},
                                .mode = 1};
        auto owned = std::make_unique<DecodedEventsUi>();
        ui = owned.get();
        scene.ui = std::move(owned);
    }

    // Runs the whole path: decode the bytes, map the events, apply the records. The ASSERT leaves
    // just this function, so on a failed decode the caller goes on with nothing applied and the
    // failure stays recorded.
    void apply(const std::vector<std::uint8_t>& batch) {
        protocol::BodyReader reader(batch, 0);
        const auto events = protocol::decode_field_events(reader);
        ASSERT_TRUE(events.has_value());
        mapped.clear();
        map_shared_events(*events, mapped);
        apply_shared_field_events(scene, catalog, mapped, cinematic);
    }
};

// A sound at a point, the local player placed with its sound, and the experience the local player won.
std::vector<std::uint8_t> worked_batch() {
    support::FieldEventBytes w;
    // The batch opens with the number of events that follow. Each header ends with the wire kind,
    // and the fields after it must be written in the order the decoder reads them.
    w.u8(3);
    w.header(1, 10, 58).u8(45).placement(10.0f, 20.0f, 30.0f, 1.0f);
    w.header(2, 10, 59).u8(1).f32(100.0f).f32(200.0f).f32(0.0f).f32(1.5f);
    // Player 5 is the field's own player, which is why a notice is expected: source 7 and value
    // 250 become "7 250".
    w.header(3, 10, 13).u64(7).actor_player(5).placement().u32(250).u16(150);
    return w.out;
}

TEST(SharedEventsDecoded, AWorkedBatchPlaysItsSoundsPlacementAndExperience) {
    DecodedField field;
    field.apply(worked_batch());
    ASSERT_EQ(field.mapped.size(), 3u);
    EXPECT_TRUE(field.cinematic.empty());
    // The sound at (10, 20, 30) with the listener, then the placement's system sound 20.
    ASSERT_EQ(field.scene.sound_requests.size(), 2u);
    const SoundRequest& at = field.scene.sound_requests[0];
    EXPECT_EQ(at.kind, 1);
    EXPECT_EQ(at.effect, 45);
    EXPECT_EQ(field.scene.sound_requests[1].kind, 2);
    EXPECT_EQ(field.scene.sound_requests[1].a, 20);
    EXPECT_EQ(data::host_single(field.scene.motion.position[0]), 100.0f);
    EXPECT_EQ(data::host_single(field.scene.motion.position[1]), 200.0f);
    // The last float of the placement is the facing, which lands in the third rotation component.
    EXPECT_EQ(data::host_single(field.scene.motion.rotation[2]), 1.5f);
    EXPECT_EQ(field.ui->notices, (std::vector<std::string>{"7 250"}));
    ASSERT_EQ(field.scene.event_numbers.requests.size(), 1u);
    EXPECT_EQ(field.scene.event_numbers.requests[0].target.player, 5u);
}

// Feeds the same bytes to two fresh fields and compares what they leave behind. State kept outside
// the field, or a read of an unset value, could make the two differ. The trace names the seed,
// which is enough to rebuild the batch.
TEST(SharedEventsDecoded, ServerBatchesOfEveryKindApplyTheSameTwice) {
    for (std::uint32_t seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE(seed);
        const auto batch = support::random_field_event_batch(seed, 48);
        DecodedField first;
        DecodedField second;
        first.apply(batch);
        second.apply(batch);
        EXPECT_EQ(first.scene.sound_requests, second.scene.sound_requests);
        EXPECT_EQ(first.scene.code_queue, second.scene.code_queue);
        EXPECT_EQ(first.scene.actors.cue_list, second.scene.actors.cue_list);
        EXPECT_EQ(first.cinematic, second.cinematic);
        EXPECT_EQ(first.ui->notices, second.ui->notices);
        EXPECT_EQ(first.scene.motion.position, second.scene.motion.position);
    }
}

}  // namespace
}  // namespace ostwend::client
