/*
 * Checks the view that personal_menu_view works out from a FieldUi: title, rows, page slice, grey
 * flags and star marks. Each test takes a prepared state from support::menu_field_ui, sets the
 * open page and social list by hand and reads the returned view, so no key input or drawing is
 * involved. A view is a snapshot, and it has to be asked for again after the state changes.
 */
#include "fieldui/menu/menu_window.hpp"

#include "support/personal_menu.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace ostwend;
using namespace ostwend::fieldui;

TEST(MenuWindow, SendCardWithNobodyAroundIsOneWideRow) {
    FieldUi ui = support::menu_field_ui();
    ui.windows.menu_page = MENU_CARD;
    ui.windows.social_list.kind = SocialListKind::SendCard;
    const MenuWindowView view = personal_menu_view(ui);
    EXPECT_EQ(view.title, "CARD");
    EXPECT_EQ(view.rows, std::vector<std::string>{"No players available"});
    EXPECT_TRUE(view.wide);
    // One player is enough to leave the wide layout. The page and list kind stay as they were, so
    // wide follows from the empty player list and not from the card page itself.
    ui.social.players = {{.name = "Rin", .player_id = support::player_id(2)}};
    EXPECT_FALSE(personal_menu_view(ui).wide);
}

TEST(MenuWindow, TheBookShowsPagesOfTenWithAnIndicatorAndStars) {
    FieldUi ui = support::menu_field_ui();
    // Eleven addresses are one more than a page holds, which leaves a single row for the second
    // page. Only entry 0 gets a last argument of 1, and the mark expected below rests on it.
    for (std::uint8_t i = 0; i < 11; ++i) ui.member_addresses.push_back(support::address("m", i, 1, i == 0 ? 1 : 0));
    ui.windows.menu_page = MENU_MEMBER_ADDRESS;
    ui.windows.social_list.kind = SocialListKind::MemberAddresses;
    MenuWindowView view = personal_menu_view(ui);
    EXPECT_EQ(view.title, "MEMBER ADDRESSES");
    EXPECT_EQ(view.first, 0u);
    EXPECT_EQ(view.shown, 10u);
    EXPECT_EQ(view.page_indicator, "1 / 2");
    EXPECT_EQ(view.marked, std::vector<std::uint64_t>{0});
    // Index 14 lies past the last entry, 10. The view clamps the cursor to 10, and the page
    // holding it starts at 10 and has 11 - 10 = 1 row to show.
    ui.social_cursor = 14;  // held to the last row
    view = personal_menu_view(ui);
    EXPECT_EQ(view.cursor, 10u);
    EXPECT_EQ(view.first, 10u);
    EXPECT_EQ(view.shown, 1u);
    EXPECT_EQ(view.page_indicator, "2 / 2");
    // The starred entry 0 is on the first page, so the marks cover just the rows of the page in
    // view.
    EXPECT_TRUE(view.marked.empty());
}

TEST(MenuWindow, TitlesOfPagesAndConfirmations) {
    const struct {
        const char* name;
        std::uint16_t page;
        SocialListKind list;
        // Only the Confirm rows give a request kind. In each of them the title stays that of the
        // page underneath.
        std::uint8_t request;
        bool from_actions;
        const char* title;
    } cases[] = {
        {"root", MENU_ROOT, SocialListKind::None, 0, false, "PERSONAL"},
        {"Social", MENU_SOCIAL, SocialListKind::None, 0, false, "SOCIAL"},
        {"Party page", MENU_PARTY, SocialListKind::None, 0, false, "PARTY"},
        {"removal from the actions", MENU_MEMBER_ADDRESS, SocialListKind::Confirm, 21, true, "MEMBER ADDRESSES"},
        {"Card offer", MENU_CARD, SocialListKind::Confirm, 11, false, "CARD"},
        {"party removal", MENU_PARTY, SocialListKind::Confirm, 15, false, "PARTY"},
        {"loot rules", MENU_PARTY, SocialListKind::LootSettings, 0, false, "PARTY"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FieldUi ui = support::menu_field_ui();
        ui.windows.menu_page = c.page;
        ui.windows.social_list.kind = c.list;
        ui.windows.social_list.request.kind = c.request;
        ui.windows.social_list.from_member_actions = c.from_actions;
        EXPECT_EQ(personal_menu_view(ui).title, c.title);
    }
}

TEST(MenuWindow, RowsNotAvailableAreGrey) {
    FieldUi ui = support::menu_field_ui(true);
    ui.social.role = PARTY_ROLE_MEMBER;
    MenuWindowView view = personal_menu_view(ui);
    ASSERT_EQ(view.rows.back(), "Gate Out");
    EXPECT_TRUE(view.grey.back());
    // The count makes sure that being a plain party member greys the last row and nothing else.
    EXPECT_EQ(std::count(view.grey.begin(), view.grey.end(), true), 1);

    ui.player = PlayerRecord{.name = "Wren"};
    ui.area_instance_value = 0;
    view = personal_menu_view(ui);
    EXPECT_TRUE(view.grey[1]);  // Items
    EXPECT_TRUE(view.grey[5]);  // Equipment

    FieldUi town = support::menu_field_ui();
    town.social.role = PARTY_ROLE_MEMBER;
    EXPECT_FALSE(personal_menu_view(town).grey.back());  // Log Out in a town
    town.social.busy = true;
    town.windows.menu_page = MENU_SOCIAL;
    view = personal_menu_view(town);
    ASSERT_EQ(view.rows[2], "Party");
    EXPECT_TRUE(view.grey[2]);

    // busy is still true from the step above, and the member whose actions are listed is also
    // among the invited ids. Invite stays available in this state and Remove is the grey one.
    town.member_addresses = {support::address("Ivy", 4)};
    town.social.role = PARTY_ROLE_NONE;
    town.social.invited_ids = {support::player_id(4)};
    town.windows.social_list = {.kind = SocialListKind::MemberActions, .member = support::player_id(4)};
    view = personal_menu_view(town);
    EXPECT_EQ(view.rows, (std::vector<std::string>{"Invite", "Remove", "Favorite (Add)"}));
    EXPECT_EQ(view.grey, (std::vector<bool>{false, true, false}));
}

TEST(MenuWindow, TheLootRuleStarSitsOnTheCurrentRule) {
    FieldUi ui = support::menu_field_ui();
    ui.social.role = PARTY_ROLE_LEADER;
    // The rule number doubles as the row index, so rule 1 puts the star on row 1.
    ui.social.loot_rule = 1;
    ui.windows.social_list.kind = SocialListKind::LootSettings;
    const MenuWindowView view = personal_menu_view(ui);
    EXPECT_EQ(view.marked, std::vector<std::uint64_t>{1});
    EXPECT_EQ(view.mark_x, 165u);
}

}  // namespace
