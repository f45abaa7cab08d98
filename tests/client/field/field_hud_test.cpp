// The field frame's HUD passes: the roster as the party reads it, the party slots, the numbers placed over their
// targets and the other players' marks for the minimap.

#include "client/field/field_hud.hpp"

#include "client/field/field_frame.hpp"
#include "client/field/field_minimap.hpp"
#include "client/field/field_player_ui.hpp"
#include "client/field/field_scene.hpp"
#include "fieldui/state/field_ui.hpp"

#include "support/native_words.hpp"
#include "support/numeric_member.hpp"

#include <gtest/gtest.h>

namespace ostwend::client {
namespace {

using support::f;

// Fills all sixteen bytes with one value, so different arguments give different identities.
std::array<std::uint8_t, 16> hud_identity(std::uint8_t b) {
    std::array<std::uint8_t, 16> id{};
    id.fill(b);
    return id;
}

// The bytes of both words differ from one another, so a field read from the wrong place gives a
// wrong number instead of passing by chance.
FieldRosterRecord hud_record(std::uint32_t player, std::uint8_t flag) {
    return {.status = 0x0102030405060708ull, .conditions = 0x1112131415161718ull, .player = player,
            .position = {10.0f, 20.0f, 30.0f}, .state = 4, .flag = flag};
}

TEST(FieldHud, TheRosterIsThePresenceTheUiReads) {
    FieldRoster roster{{hud_identity(1), hud_record(7, 1)}, {hud_identity(2), hud_record(9, 0)}};
    fieldui::PresenceMap presence{{hud_identity(3), {}}};  // whatever the map held is replaced
    field_presence_map(roster, presence);
    ASSERT_EQ(presence.size(), 2u);
    const fieldui::PresenceEntry& first = presence.at(hud_identity(1));
    EXPECT_EQ(first.presence_id, 7u);
    EXPECT_EQ(first.active, 1);
    EXPECT_EQ(first.state, 4);
    // The record has three coordinates; the fourth, 1, is added by the conversion.
    EXPECT_EQ(first.position, (data::NativeVec4{f(10), f(20), f(30), f(1)}));
    // The hit points are the low sixteen bits of the status word: 0x0102030405060708 gives 0x0708.
    EXPECT_EQ(fieldui::status_hp(first.status), 0x0708);
    EXPECT_EQ(fieldui::status_conditions(first.status), 0x1112131415161718ull);
    EXPECT_EQ(presence.at(hud_identity(2)).active, 0) << "a defeated or held member";
}

TEST(FieldHud, ThePartySlotsMarkTheirMembersOnTheMinimap) {
    FieldScene scene;
    scene.scene_roster = {{hud_identity(1), hud_record(7, 1)}, {hud_identity(2), hud_record(9, 1)}};
    // Inserted out of order, and 12 has no roster record, so the marks below show both the sorting
    // and a player unknown to the roster.
    for (const std::uint32_t id : {9u, 7u, 12u}) scene.remote_players.emplace(id, FieldRemotePlayer{});
    FieldHudScratch scratch;
    EXPECT_EQ(match_field_party(scene, scratch), (std::array<fieldui::PartyMatch, 3>{})) << "no field UI";

    scene.ui = std::make_unique<FieldPlayerUi>(fieldui::FieldUi{}, nullptr);
    // The UI now exists but its party roster is unset, which must give the same three empty
    // matches as having no UI.
    EXPECT_EQ(match_field_party(scene, scratch), (std::array<fieldui::PartyMatch, 3>{})) << "no party";

    fieldui::FieldUi& ui = *scene.ui->field_ui_state();
    // Identity 2 leads through the scene roster to player 9; identity 5 has no record there, so
    // its slot stays unmatched.
    ui.party_roster = std::vector<fieldui::RosterMember>{{.player_id = hud_identity(2)}, {.player_id = hud_identity(5)}};
    const std::array<fieldui::PartyMatch, 3> party = match_field_party(scene, scratch);
    EXPECT_EQ(party[0], (fieldui::PartyMatch{true, 9}));
    EXPECT_FALSE(party[1].found) << "a member not in the area";

    std::vector<world::MinimapMarker> marks;
    collect_minimap_markers(scene, party, marks);
    ASSERT_EQ(marks.size(), 3u);  // 7, 9, 12 by id
    EXPECT_EQ(marks[0].highlight, 0);
    // The mark at index 1 is player 9, the one matched party member. Player 7 is in the roster too
    // but not in the party, so it is not highlighted.
    EXPECT_EQ(marks[1].highlight, 1);
    EXPECT_EQ(marks[2].highlight, 0);
}

TEST(FieldHud, QueuedNumbersBecomeLinesOverTheirTargets) {
    FieldScene scene;
    scene.player_id = 3;
    auto built = build_event_numbers(support::numeric_member());
    ASSERT_TRUE(built.has_value());
    scene.event_numbers = std::move(*built);
    FieldFrameView view;
    view.camera.world_to_screen = data::native_identity_matrix();
    FieldHudScratch scratch;
    place_field_numbers(scene, view, scratch);
    EXPECT_TRUE(scene.event_numbers.slots.empty()) << "nothing queued, nothing placed";

    FieldEnemy enemy;
    enemy.update.id = 0x51;
    scene.actors.enemies.push_back(std::move(enemy));
    // One request for each outcome: player 3 is the scene's own player_id, object 0x51 is the
    // enemy added above, and player 8 is neither the local player nor among the remote ones.
    scene.event_numbers.requests = {{.target = {.kind = NUMBER_TARGET_PLAYER, .player = 3}, .kind = 18, .value = 12},
                                    {.target = {.kind = NUMBER_TARGET_OBJECT, .object = 0x51}, .kind = 18, .value = 4},
                                    {.target = {.kind = NUMBER_TARGET_PLAYER, .player = 8}, .kind = 18, .value = 1}};
    place_field_numbers(scene, view, scratch);
    // The request for player 8 is dropped with the others rather than kept until its target turns
    // up, so the queue cannot grow from targets that are gone.
    EXPECT_TRUE(scene.event_numbers.requests.empty()) << "the requests are taken every step";
    EXPECT_EQ(scene.event_numbers.slots.size(), 2u) << "the local character and the enemy; player 8 is not here";
}

}  // namespace
}  // namespace ostwend::client
