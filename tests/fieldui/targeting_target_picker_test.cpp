/*
 * Checks how the field UI takes the answer to a sent target action, and how party members are
 * matched to actors in the field. sent_action builds a UI that waits in dialog 3, and
 * answer_target_action then moves it on or closes it. The party test joins roster ids to presence
 * records, first to make target rows and then to find a name from an actor's number.
 */
#include "fieldui/targeting/target_picker.hpp"

#include "desktop/message.hpp"
#include "fieldui/core/ui_requests.hpp"
#include "fieldui/hud/party_slots.hpp"
#include "fieldui/state/field_ui.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace ostwend::fieldui {
namespace {

// Fade 0, payload flag 0, a set action and a live ghost differ from what the answers should leave,
// so the checks prove real writes.
FieldUi sent_action(std::int32_t kind) {
    FieldUi ui;
    ui.menu_mode = 2;
    ui.hud_fade = 0;
    ui.dialog = 3;
    ui.dialog_payload = {.target_kind = kind, .target_id = 41, .value = 0xABCDu, .flag = 0};
    ui.action = {.kind = 1, .shortcut_value = 150};
    ui.personal_page = 2;
    ui.list_cursor_trail.last_row = 4;
    ui.list_cursor_trail.ghosts[3].life = 60;
    return ui;
}

TEST(TargetAction, AnAcceptedActionMovesOnByItsKind) {
    // The dialog that follows an accepted action: kind 2 leads to 5, while 0, 1 and 4 lead to the
    // dialog of the same number.
    const struct {
        std::int32_t kind;
        std::int32_t state;
    } cases[] = {{0, 0}, {1, 1}, {2, 5}, {4, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        FieldUi ui = sent_action(c.kind);
        answer_target_action(ui, true);
        EXPECT_EQ(ui.dialog, c.state);
        EXPECT_EQ(ui.dialog_payload, (DialogPayload{.target_kind = c.kind, .target_id = 41, .value = 0xABCDu, .flag = 1}));
        EXPECT_EQ(ui.menu_mode, 3);
        EXPECT_EQ(ui.hud_fade, 1);
        EXPECT_TRUE(ui.action.is_set());
    }
}

TEST(TargetAction, ARefusalClosesThePickerAndAShortcutsEveryWindow) {
    FieldUi ui = sent_action(0);
    answer_target_action(ui, false);
    EXPECT_EQ(ui.dialog, -1);
    EXPECT_FALSE(ui.action.is_set());
    EXPECT_EQ(ui.list_cursor_trail.last_row, -1);
    EXPECT_EQ(ui.list_cursor_trail.ghosts[3].life, 0);
    EXPECT_EQ(ui.personal_page, 2);  // the menu stays
    EXPECT_TRUE(ui.events.empty());

    // With a shortcut label the refusal also sounds, drops the page to 255 and hides both message
    // windows. Without one, page 2 stayed and no event was queued.
    ui = sent_action(0);
    ui.shortcut_label = "Cleave";
    ui.windows.menu_message.text_state = desktop::WINDOW_SHOWN;
    ui.list_message.frame_state = desktop::WINDOW_SHOWN;
    answer_target_action(ui, false);
    EXPECT_EQ(drain_ui_events(ui), (std::vector<std::uint32_t>{SOUND_REFUSED}));
    EXPECT_EQ(ui.personal_page, 255);
    EXPECT_EQ(ui.menu_mode, 0);
    EXPECT_EQ(ui.hud_fade, 1);
    EXPECT_EQ(ui.windows.menu_message.text_state, desktop::WINDOW_HIDDEN);
    EXPECT_EQ(ui.list_message.frame_state, desktop::WINDOW_HIDDEN);

    // Outside state 3 an answer changes nothing.
    for (const std::int32_t state : {-1, 0, 5}) {
        FieldUi idle = sent_action(0);
        idle.dialog = state;
        answer_target_action(idle, false);
        EXPECT_EQ(idle.dialog, state);
        EXPECT_TRUE(idle.action.is_set());
    }
}

std::array<std::uint8_t, 16> id_of(std::uint8_t n) {
    std::array<std::uint8_t, 16> id;
    id.fill(n);
    return id;
}

TEST(PartySlots, MembersPastTheThirdAreNotLocatedAndNamesPreferTheParty) {
    FieldUi ui;
    ui.party_roster = std::vector<RosterMember>{
        {"Ash", id_of(1)}, {"Birch", id_of(2)}, {"Cedar", id_of(3)}, {"Dogwood", id_of(4)}};
    PresenceMap presence;
    presence[id_of(1)].presence_id = 11;
    presence[id_of(3)].presence_id = 13;
    presence[id_of(4)].presence_id = 14;
    presence[id_of(9)].presence_id = 19;
    const std::vector<TargetRow> located = locate_party_members(ui, presence);
    // Birch, id 2, has no presence record and is skipped. Dogwood has one but is fourth in the
    // roster, and id 9 is not in the roster at all.
    EXPECT_EQ(located, (std::vector<TargetRow>{{"Ash", 0, 11, 0}, {"Cedar", 0, 13, 0}}));

    ui.social.players = {{.name = "Nearby Ash", .player_id = id_of(1)}, {.name = "Stranger", .player_id = id_of(9)},
                         {.name = "Dog", .player_id = id_of(4)}};
    // Id 1 is both a party member and a nearby player; the roster name wins over "Nearby Ash".
    EXPECT_EQ(party_name_for_actor(ui, presence, 11), "Ash");
    EXPECT_EQ(party_name_for_actor(ui, presence, 19), "Stranger");
    EXPECT_EQ(party_name_for_actor(ui, presence, 14), "Dog");  // the fourth member is only a nearby player
    // No presence record holds 12, so there is no id to look a name up by.
    EXPECT_FALSE(party_name_for_actor(ui, presence, 12).has_value());
}

}  // namespace
}  // namespace ostwend::fieldui
