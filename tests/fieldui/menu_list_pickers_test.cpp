/*
 * Checks what happens around the menu's list pages: a refused use, the stored choice that opens or
 * closes a page, the moves of the grid cursor, and the address book with its invitation rules. The
 * functions are called directly, without the input driver, so the tests step and tick by hand
 * where a flow needs frames. Leaving a page saves its tab and cursor, and opening it later
 * restores them within the limits of what the page now holds.
 */
#include "fieldui/menu/list_pickers.hpp"

#include "fieldui/core/ui_requests.hpp"
#include "fieldui/menu/field_ui_tick.hpp"
#include "fieldui/menu/menu_common.hpp"
#include "fieldui/notices/field_notices.hpp"
#include "support/personal_menu.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace ostwend;
using namespace ostwend::fieldui;

// The reason number is the index into this list, so the order of the texts is part of the
// contract: reason 1 must be the SP text, which the tests below rely on.
TEST(UseRefusal, TextsByReason) {
    const std::vector<std::string> want{
        "Can't use this skill in town.",          "Not enough SP!",
        "This item can't be used in town.",       "Target not found!",
        "You can only use this item in dungeons.", "You cannot use this item here.",
        "You cannot use this during battle.",     "Claim the Hald Statue treasure first."};
    for (std::uint8_t r = 0; r < want.size(); ++r) EXPECT_EQ(use_refusal_text(r), want[r]);
}

// A shortcut label means that the use came from a shortcut, so there is only the refusal cue. No
// message opens, overlay stays 255, and the menu goes straight to mode 0 without the fade of mode
// 3.
TEST(UseRefusal, WithAShortcutInUseNothingShowsAndTheMenuCloses) {
    FieldUi ui = support::menu_field_ui();
    ui.menu_mode = 2;
    ui.shortcut_label = "Heal";
    ui.personal_page = 3;
    show_use_refusal(ui, 1, 0);
    EXPECT_EQ(drain_ui_events(ui), std::vector<std::uint32_t>{SOUND_REFUSED});
    EXPECT_EQ(ui.menu_mode, 0);
    EXPECT_EQ(ui.hud_fade, 1);
    EXPECT_EQ(ui.overlay, 255);
    EXPECT_EQ(ui.personal_page, 255);
    EXPECT_TRUE(menu_message_at_rest(ui.windows.menu_message));
}

// Confirms the refusal's message: circle until the window reports it done.
void confirm_refusal(FieldUi& ui) {
    // Overlay 1 is the message waiting for its confirmation. Each pass is one frame, the refusal
    // step followed by the tick, and the limit of 40 lets a stuck message fail the caller's
    // checks.
    for (int i = 0; i < 40 && ui.overlay == 1; ++i) {
        step_use_refusal(ui, PAD_CIRCLE, PAD_CIRCLE);
        tick_field_ui(ui);
    }
}

// Bit 0 of the last argument decides where a confirmed refusal leads: set, it stores a picker that
// returns to the list; clear, it pauses in overlay 2 and then fades the menu in again.
TEST(UseRefusal, ConfirmedRefusalsReturnToTheListOrTheMenu) {
    {
        SCOPED_TRACE("bit 0 set: back to the item list");
        FieldUi ui = support::menu_field_ui();
        ui.menu_mode = 2;
        ui.personal_page = 5;
        ui.list_tab = 2;
        ui.list_cursor = {.index = 4, .top = 1};
        show_use_refusal(ui, 1, 1);
        ASSERT_EQ(ui.overlay, 1);
        ASSERT_TRUE(ui.windows.menu_message.lines[0]);
        EXPECT_EQ(*ui.windows.menu_message.lines[0], message_bytes("Not enough SP!"));
        confirm_refusal(ui);
        EXPECT_EQ(ui.overlay, 255);
        EXPECT_EQ(ui.list_page, PICKER_AFTER_REFUSAL);
        EXPECT_EQ(ui.menu_mode, 3);
        // The slot is the page number minus 2, so page 5 saves into slot 3. Without this save the
        // return would lose tab 2 and row 4.
        EXPECT_EQ(ui.saved_list_tabs[3], 2u);
        // The extra parentheses keep the comma between the fields from splitting the macro's
        // arguments.
        EXPECT_EQ(ui.saved_list_cursors[3], (ListCursor{.index = 4, .top = 1}));
    }
    {
        SCOPED_TRACE("bit 0 clear: a pause, then the menu fades back in");
        FieldUi ui = support::menu_field_ui();
        ui.menu_mode = 2;
        show_use_refusal(ui, 3, 0);
        confirm_refusal(ui);
        ASSERT_EQ(ui.overlay, 2);
        // The pause lasts eight steps: seven leave overlay at 2 and the eighth ends it.
        for (int i = 0; i < 7; ++i) step_use_refusal(ui, 0, 0);
        EXPECT_EQ(ui.overlay, 2);
        step_use_refusal(ui, 0, 0);
        EXPECT_EQ(ui.overlay, 255);
        EXPECT_EQ(ui.menu_mode, 1);
    }
}

// Saved places are limited when they are restored, because the page may hold less than before.
// Page 2 reads slot 0, and its tab 6 is cut to 4, the last of five tabs.
TEST(ListPicker, AnItemPageRestoresItsSavedPlaceWithinItsRows) {
    FieldUi ui = support::menu_field_ui();
    ui.saved_list_tabs[0] = 6;
    ui.saved_list_cursors[0] = {.index = 3, .top = 2};
    apply_menu_choice(ui, ListPicker{.kind = PICKER_OPEN_PAGE, .list = 2});
    EXPECT_EQ(ui.personal_page, 2);
    EXPECT_EQ(ui.list_tab, 4u);  // the Skills page has five tabs
    // No rows to show: the top comes back to 0 and the cursor moves with it onto the one row.
    EXPECT_EQ(ui.list_cursor, (ListCursor{.index = 0, .top = 0}));
    EXPECT_EQ(ui.menu_mode, 1);
    EXPECT_EQ(ui.menu_cursor_trail.last_row, CURSOR_NO_ROW);

    apply_menu_choice(ui, ListPicker{.kind = PICKER_CLOSE});
    EXPECT_EQ(ui.personal_page, 255);
    EXPECT_EQ(ui.windows.menu_page, 0);
}

// Opening only records the choice, saves the current page and starts the fade-out; nothing else
// happens until apply_menu_choice runs. Page 4 saves into slot 2.
TEST(ListPicker, OpeningSavesTheItemPageAndFadesTheMenuOut) {
    FieldUi ui = support::menu_field_ui();
    ui.menu_mode = 2;
    ui.personal_page = 4;
    ui.list_tab = 1;
    ui.list_cursor = {.index = 2};
    open_list_picker(ui, ListPicker{.context = {9}, .kind = 1, .list = 0});
    EXPECT_EQ(ui.list_page, 1);
    EXPECT_EQ(ui.list_picker_context[0], 9);
    EXPECT_EQ(ui.menu_mode, 3);
    EXPECT_EQ(ui.saved_list_tabs[2], 1u);
    EXPECT_EQ(ui.saved_list_cursors[2].index, 2u);
    EXPECT_EQ(ui.menu_cursor_trail.last_row, -1);

    // The picker is rebuilt from the stored fields, which is how the 9 in its context survives the
    // fade and ends up as the action's value.
    apply_menu_choice(ui, current_list_picker(ui));
    EXPECT_TRUE(ui.action.is_set());  // kinds 0, 1 and 4 open the target picker
    EXPECT_EQ(ui.action.kind, 1);
    EXPECT_EQ(ui.action.value, 9u);
}

// The rows show the number of tabs per page: 4 on page 3, 5 on page 2, 3 on page 4. Left and L1 go
// back, right and R1 forward, and both wrap, so left from tab 0 on page 3 gives 3.
TEST(ListPicker, GridCursorWrapsRowsAndTabs) {
    const struct {
        std::uint8_t page;
        std::uint64_t tab;
        std::uint32_t repeat;
        std::uint64_t tab_after;
    } cases[] = {
        {3, 0, PAD_LEFT, 3}, {3, 3, PAD_R1, 0}, {2, 0, PAD_L1, 4}, {4, 2, PAD_RIGHT, 0}, {5, 1, PAD_UP, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "page " << int{c.page} << " tab " << c.tab);
        FieldUi ui = support::menu_field_ui();
        ui.personal_page = c.page;
        ui.list_tab = c.tab;
        step_grid_cursor(ui, c.repeat);
        EXPECT_EQ(ui.list_tab, c.tab_after);
        EXPECT_EQ(ui.list_cursor.index, 0u);  // one row: every move wraps onto it
        EXPECT_EQ(drain_ui_events(ui), std::vector<std::uint32_t>{SOUND_CURSOR});
        // Only a change of tab restarts the text fade at -24. Up keeps the tab, so the fade stays
        // at 0 although the cue still sounds.
        EXPECT_EQ(ui.list_cursor_fade, c.tab == c.tab_after ? 0 : -24);
    }
}

TEST(ListPicker, TheBookOpensOnThePlayerAndCancelsReturnWhereTheyCameFrom) {
    FieldUi ui = support::menu_field_ui();
    // The book doesn't use this order. Amy, the only one built with the extra arguments 0 and 1,
    // comes first, while Zed and Bo keep their order, so Bo is at row 2. An unknown player puts
    // the cursor at 0.
    ui.member_addresses = {support::address("Zed", 1), support::address("Amy", 2, 0, 1), support::address("Bo", 3)};
    show_address_in_book(ui, support::player_id(3));
    EXPECT_EQ(ui.windows.menu_page, 10);
    EXPECT_EQ(ui.windows.social_list.kind, SocialListKind::MemberAddresses);
    EXPECT_EQ(ui.social_cursor, 2u);  // Amy, Zed, Bo
    show_address_in_book(ui, support::player_id(8));
    EXPECT_EQ(ui.social_cursor, 0u);

    UiRequest removal;
    removal.kind = 21;
    removal.player = support::player_id(9);
    // Player 9 has no address, so there is no member to return to, and leaving the prompt has to
    // fall back to the book although from_member_actions is set.
    ui.windows.social_list = {.kind = SocialListKind::Confirm, .member = support::player_id(9), .request = removal,
                              .from_member_actions = true};
    leave_list_page(ui);  // the address vanished meanwhile: back to the book
    EXPECT_EQ(ui.windows.social_list.kind, SocialListKind::MemberAddresses);

    UiRequest disband;
    disband.kind = 17;
    ui.windows.menu_page = 12;
    ui.windows.social_list = {.kind = SocialListKind::Confirm, .request = disband};
    // A disband prompt did not come from a member's actions, so leaving it closes the list and
    // keeps page 12 beneath it.
    leave_list_page(ui);
    EXPECT_FALSE(ui.windows.social_list.is_open());
    EXPECT_EQ(ui.windows.menu_page, 12);
}

// The first case meets every condition, and each later one breaks a single condition, so a wrong
// result points to one rule. Three cards already make a party full.
TEST(ListPicker, WhoMayBeInvited) {
    const PlayerId kit = support::player_id(6);
    const struct {
        const char* name;
        // A std::function and not a plain function pointer, because two of the changes capture
        // kit.
        std::function<void(FieldUi&)> change;
        bool invite;
    } cases[] = {
        {"online and reachable", [](FieldUi&) {}, true},
        {"offline", [](FieldUi& ui) { ui.member_addresses[0].online = 0; }, false},
        {"not reachable", [](FieldUi& ui) { ui.social.reachable_ids.clear(); }, false},
        {"already invited", [&](FieldUi& ui) { ui.social.invited_ids = {kit}; }, false},
        {"asking us", [&](FieldUi& ui) { ui.social.party_requests = {{.name = "Kit", .player_id = kit}}; }, false},
        {"a party member", [](FieldUi& ui) { ui.social.role = PARTY_ROLE_MEMBER; }, false},
        {"the party is busy", [](FieldUi& ui) { ui.social.party_lock = true; }, false},
        {"in battle", [](FieldUi& ui) { ui.windows.engaged_count = 1; }, false},
        {"a full party",
         [](FieldUi& ui) { ui.social.party = std::vector<PlayerCard>(3, PlayerCard{.name = "x"}); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FieldUi ui = support::menu_field_ui();
        ui.member_addresses = {support::address("Kit", 6)};
        ui.social.reachable_ids = {kit};
        c.change(ui);
        EXPECT_EQ(can_invite_member(ui, kit), c.invite);
    }
}

}  // namespace
