// A world page as the account server sends it, through the landed decoder into the field in the front end's
// order, and the field's outbox back through the landed encoder to the server's reader.

#include "client/field/field_snapshots.hpp"
#include "client/field/field_ui_bridge.hpp"

#include "protocol/admission/request.hpp"
#include "protocol/admission/response.hpp"

#include "support/account_records.hpp"
#include "support/account_server_messages.hpp"
#include "support/bare_field_builders.hpp"
#include "support/refusing_field_ui.hpp"

#include <gtest/gtest.h>

#include <span>
#include <vector>

namespace ostwend::client {
namespace {

// Notes the kind of each server outcome in a list owned by the test. The scene owns this object,
// so the list must outlive the scene; the test declares applied before scene, so it is destroyed
// after it.
class FieldPageUi final : public support::RefusingFieldUi {
public:
    explicit FieldPageUi(std::vector<std::uint16_t>& applied) : applied_(applied) {}
    void apply_server_outcome(const protocol::ServerOutcome& outcome) override { applied_.push_back(outcome.kind); }

private:
    std::vector<std::uint16_t>& applied_;
};

// Starts from a seeded record and fixes the parts the test depends on. The identity is zero but
// for its first byte, which takes the low byte of the player id: 52 stays 52, but 300 would become
// 44, so the ids on one page should differ in that byte.
protocol::CharacterRecord field_page_character(std::uint32_t seed, std::uint32_t player,
                                         const protocol::AreaLocation& location, float x) {
    protocol::CharacterRecord record = support::random_character_record(seed);
    record.location = location;
    record.player = player;
    record.identity = {};
    record.identity[0] = static_cast<std::uint8_t>(player);
    record.pose.x = x;
    record.pose.y = 600.0f;
    record.pose.z = 0.0f;
    record.pose.facing = 0.5f;
    record.link.reset();
    record.activity.reset();
    record.option_a.reset();
    record.option_b.reset();
    record.word = 0;
    record.hp = record.hp_max;
    return record;
}

TEST(FieldPageEndToEnd, ADecodedPageReachesTheFieldAndTheReportCarriesThePlayersChoice) {
    const protocol::AreaLocation location{protocol::Surface{}, 4};
    protocol::responses::FieldState page = support::sample_field_state(2, location, 0, 6);
    page.page.player = 52;
    page.characters = {field_page_character(1, 52, location, 1200.0f), field_page_character(2, 60, location, 1500.0f),
                       field_page_character(3, 61, location, 1800.0f)};
    page.outcome = protocol::ServerOutcome{};
    page.outcome.kind = protocol::SERVER_OUTCOME_NONE;

    const auto message = support::encode_area_response_message(page);
    ASSERT_TRUE(message);
    const auto decoded = protocol::decode_account_response(*message);
    ASSERT_TRUE(decoded) << static_cast<int>(decoded.error());
    // state refers into decoded, which has to live as long as the checks below use it. std::get
    // throws if the message decoded to another kind of response.
    const auto& state = std::get<protocol::responses::FieldState>(*decoded);
    ASSERT_EQ(state.characters.size(), 3u);

    std::vector<std::uint16_t> applied;
    FieldScene scene;
    scene.player_id = 52;
    // Identity and appearance are copied from the first decoded record, so the scene's own player
    // matches the character numbered 52 on the page.
    scene.character_identity = state.characters[0].identity;
    scene.appearance = protocol::appearance_wire_bytes(state.characters[0].appearance);
    scene.location = location;
    install_field_player_ui(scene, std::make_unique<FieldPageUi>(applied));
    support::install_bare_builders(scene);

    // The front end's order: snapshot, world update, field events, UI outcome, session snapshot.
    std::vector<AdmissionEntry> entries;
    for (const protocol::CharacterRecord& record : state.characters)
        entries.push_back(admission_entry_from_record(record));
    ASSERT_TRUE(admit_area_instance_snapshot(scene, state.page.player, state.page.snapshot_tick, true, true, entries));
    ASSERT_TRUE(admit_room_snapshot(scene, state.room));
    ASSERT_TRUE(apply_field_world_update(scene, false, state.page.last_page, {}, {}, {}));
    // An absent state_c becomes tag 0 with value 0 and a present one tag 1 with its value, so a
    // real 0 stays distinct from none.
    const ClosedFrameMark mark{static_cast<std::uint8_t>(state.state_c ? 1 : 0), state.state_c.value_or(0)};
    apply_field_events(scene, state.events, mark);
    route_field_ui_event(scene, 0, state.outcome);
    ASSERT_TRUE(admit_field_gate_out(scene, state.snapshot));

    EXPECT_EQ(scene.scene_phase.phase, SCENE_ENTERING);
    std::vector<std::uint32_t> remote;
    for (const auto& [id, player] : scene.remote_players) remote.push_back(id);
    // Player 52 is the scene's own, so it counts in the roster of three but is not among the
    // remote players. The comparison also relies on the container giving 60 before 61.
    EXPECT_EQ(remote, (std::vector<std::uint32_t>{60, 61}));
    EXPECT_EQ(scene.scene_roster.size(), 3u);
    EXPECT_EQ(applied, std::vector<std::uint16_t>{protocol::SERVER_OUTCOME_NONE});
    // The timeline groups events by frame, so the count is summed over the frames. Events of
    // shared kinds are not filed there, hence the comparison with the unshared ones alone.
    std::size_t filed = 0;
    for (const auto& [frame, events] : scene.event_timeline.events) filed += events.size();
    std::size_t unshared = 0;
    for (const protocol::FieldEvent& event : state.events)
        if (!is_shared_field_event_kind(protocol::field_event_kind(event))) ++unshared;
    EXPECT_EQ(filed, unshared);

    // The player turns to the second player and starts an action; the status report sends it.
    scene.outgoing_target = {1, 61};
    scene.outgoing_action = {1, 9};
    FieldOutbox out;
    take_field_outbox(scene, out);
    protocol::requests::FieldStateReport report;
    report.location = scene.location;
    report.sequence = 1;
    // The outbox packs x, y and z into the first three elements of position and the facing into
    // the fourth.
    report.position = {out.position[0], out.position[1], out.position[2]};
    report.facing = out.position[3];
    report.second_position = report.position;
    if (out.action.tag == 1) report.id_h = out.action.id;
    if (out.target.tag == 1) report.id_i = out.target.id;
    const auto sent = protocol::encode_account_request(report);
    ASSERT_TRUE(sent);
    const auto read = support::decode_state_report_message(sent->bytes());
    ASSERT_TRUE(read);
    const auto& got = std::get<protocol::requests::FieldStateReport>(*read);
    // These are the coordinates and facing that field_page_character gave player 52, after
    // crossing both codecs. The values are exact in a float, so plain equality works.
    EXPECT_EQ(got.position, (protocol::Position{1200.0f, 600.0f, 0.0f}));
    EXPECT_EQ(got.facing, 0.5f);
    EXPECT_EQ(got.id_h, std::optional<std::uint64_t>(9));
    EXPECT_EQ(got.id_i, std::optional<std::uint64_t>(61));
    EXPECT_EQ(got.location, location);
}

}  // namespace
}  // namespace ostwend::client
