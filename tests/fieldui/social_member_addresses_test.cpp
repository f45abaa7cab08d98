/*
 * Checks the address book and the social lists of the menu, from the order of the rows to the
 * request a choice leaves behind. The tests of order, rows and paging call single functions on a
 * bare FieldUi; those of choices open a list in a shown menu, put the cursor on a row and send
 * button presses through update_field_ui. A choice can open another list, a Confirm or a party
 * call, or fill the one request slot, where it replaces a waiting request. Cursors count rows as
 * displayed, not places in member_addresses.
 */
#include "fieldui/social/member_addresses.hpp"

#include "fieldui/core/pad_bits.hpp"
#include "fieldui/core/ui_requests.hpp"
#include "fieldui/menu/input_driver.hpp"
#include "fieldui/social/party_call.hpp"
#include "support/personal_menu.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ostwend;
using namespace ostwend::fieldui;
using support::address;

std::vector<std::string> book_names(const FieldUi& ui) {
    std::vector<std::string> names;
    for (const MemberAddress* a : addresses_in_display_order(ui)) names.push_back(a->name);
    return names;
}

// Favourites sort by lowered name and then by id: "a" with id 6 and "A" with id 4 are equal once
// lowered, so 4 goes first, and "ab" follows its prefix. The others keep the book's order among
// the online and among the offline, so their sort has to be stable.
TEST(MemberAddressOrder, FavouritesFirstByNameOthersByOnlineStateInBookOrder) {
    const struct {
        const char* name;
        std::vector<MemberAddress> book;
        std::vector<std::string> order;
    } cases[] = {
        {"two favourites by lowered name", {address("bob", 1, 1, 1), address("Alice", 2, 1, 1)}, {"Alice", "bob"}},
        {"favourites are not split by online state", {address("Cy", 1, 1, 1), address("Ann", 2, 0, 1)},
         {"Ann", "Cy"}},
        {"an online non-favourite after an offline favourite", {address("On", 1, 1, 0), address("Fav", 2, 0, 1)},
         {"Fav", "On"}},
        {"non-favourites online first", {address("Off", 1, 0), address("On", 2, 1)}, {"On", "Off"}},
        {"same state keeps the book's order", {address("c", 1), address("a", 2), address("b", 3)}, {"c", "a", "b"}},
        {"a shorter prefix first, then the id", {address("ab", 5, 1, 1), address("a", 6, 1, 1), address("A", 4, 1, 1)},
         {"A", "a", "ab"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FieldUi ui;
        ui.member_addresses = c.book;
        EXPECT_EQ(book_names(ui), c.order);
    }
}

// A list without players still shows one row, its placeholder, so a row on screen does not prove
// that there is something to choose. EditCard and None have no rows at all.
TEST(SocialList, RowsAndPlaceholders) {
    FieldUi ui;
    ui.windows.engaged_count = 0;
    const struct {
        SocialListKind kind;
        std::vector<std::string> rows;
    } empty[] = {
        {SocialListKind::CardRequests, {"No Card Requests"}},
        {SocialListKind::MemberAddresses, {"No Member Addresses"}},
        {SocialListKind::PartyRequests, {"No Party Requests"}},
        {SocialListKind::SendCard, {"No players available"}},
        {SocialListKind::PartyRemoval, {"No players available"}},
        {SocialListKind::LootSettings, {"Round Robin", "Random", "Each Take"}},
        {SocialListKind::EditCard, {}},
        {SocialListKind::None, {}},
    };
    for (const auto& c : empty) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        ui.windows.social_list.kind = c.kind;
        EXPECT_EQ(social_list_rows(ui), c.rows);
    }
}

TEST(SocialList, CardRecipientsLeaveOutKnownPlayers) {
    FieldUi ui;
    ui.member_addresses = {address("Known", 1)};
    // Four of the five are left out, each for its own reason: in the book, offline, already sent a
    // Card, or asking for one. Only New passes all four checks.
    ui.social.players = {{.name = "Known", .player_id = support::player_id(1)},
                         {.name = "Offline", .player_id = support::player_id(2), .online = 0},
                         {.name = "Sent", .player_id = support::player_id(3)},
                         {.name = "Asking", .player_id = support::player_id(4)},
                         {.name = "New", .player_id = support::player_id(5)}};
    ui.social.sent_card_ids = {support::player_id(3)};
    ui.social.card_requests = {{.name = "Asking", .player_id = support::player_id(4)}};
    ui.windows.social_list.kind = SocialListKind::SendCard;
    EXPECT_EQ(social_list_rows(ui), std::vector<std::string>{"New"});
    ui.windows.engaged_count = 1;  // nobody in battle
    EXPECT_EQ(social_list_rows(ui), std::vector<std::string>{"No players available"});
}

TEST(SocialList, OpeningReplacesTheListAndMarksRequestsSeen) {
    FieldUi ui;
    ui.social.unseen_party_requests.insert(support::player_id(1));
    ui.social.unseen_card_requests.insert(support::player_id(2));
    ui.social_cursor = 4;
    // Opening a list clears the unseen marks of its own kind alone, so the Card request stays
    // marked until the second call.
    open_social_list(ui, SocialList{.kind = SocialListKind::PartyRequests});
    EXPECT_TRUE(ui.social.unseen_party_requests.empty());
    EXPECT_FALSE(ui.social.unseen_card_requests.empty());
    EXPECT_EQ(ui.social_cursor, 0u);
    open_social_list(ui, SocialList{.kind = SocialListKind::CardRequests});
    EXPECT_TRUE(ui.social.unseen_card_requests.empty());
    EXPECT_EQ(ui.windows.social_list.kind, SocialListKind::CardRequests);
}

TEST(SocialList, TheBookPagesByTens) {
    // A page holds ten rows, and paging keeps the row within the page. With 25 addresses, row 23
    // wraps forward to row 3 and goes back to row 13. With 21, row 7 wraps back to the last page,
    // which has only row 20, so the cursor stops there instead of at 27. Ten addresses fill a
    // single page, so nothing moves and no event is left.
    const struct {
        std::size_t count;
        std::uint64_t cursor;
        bool forward;
        std::uint64_t after;
    } cases[] = {
        {25, 23, true, 3}, {25, 23, false, 13}, {21, 7, false, 20}, {21, 7, true, 17}, {10, 4, true, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " addresses from " << c.cursor);
        FieldUi ui;
        for (std::size_t i = 0; i < c.count; ++i) ui.member_addresses.push_back(address("m", static_cast<std::uint8_t>(i)));
        ui.windows.social_list.kind = SocialListKind::MemberAddresses;
        ui.social_cursor = c.cursor;
        page_address_list(ui, c.forward);
        EXPECT_EQ(ui.social_cursor, c.after);
        EXPECT_EQ(ui.events.size(), c.count > 10 ? 1u : 0u);
    }
}

TEST(SocialList, RemovalNeedsNoPartyInvitationOrRequest) {
    FieldUi ui;
    ui.member_addresses = {address("Ivy", 1)};
    const PlayerId ivy = support::player_id(1);
    EXPECT_TRUE(can_remove_address(ui, ivy));
    // Each obstacle is set alone and cleared before the next one, so every refusal has a single
    // cause.
    ui.social.invited_ids = {ivy};
    EXPECT_FALSE(can_remove_address(ui, ivy));
    ui.social.invited_ids.clear();
    ui.social.party_requests = {{.name = "Ivy", .player_id = ivy}};
    EXPECT_FALSE(can_remove_address(ui, ivy));
    ui.social.party_requests.clear();
    ui.social.role = PARTY_ROLE_LEADER;
    EXPECT_FALSE(can_remove_address(ui, ivy));
}

// One step of the menu with the buttons pressed (and repeating).
void press_buttons(FieldUi& ui, std::uint32_t buttons) {
    // One mask fills held, pressed and repeat, so the call counts as a new press whichever of them
    // a handler reads. Two calls in a row are two presses, with no release needed between them.
    update_field_ui(ui, FrameInput{.held = buttons, .pressed = buttons, .repeat = buttons}, {});
}

FieldUi shown_menu(SocialListKind list, std::uint16_t page) {
    FieldUi ui = support::menu_field_ui();
    ui.menu_mode = 2;
    ui.menu_alpha = {128, 128};
    ui.windows.menu_page = page;
    // Opening the list puts the cursor back on row 0, so a test has to set social_cursor after
    // calling this helper.
    open_social_list(ui, SocialList{.kind = list});
    return ui;
}

PlayerCard card(std::string name, std::uint8_t n, std::uint8_t online = 1) {
    return {.name = std::move(name), .player_id = support::player_id(n), .online = online};
}

// Two presses take a choice from the list to the slot. The first opens a Confirm and leaves the
// slot empty; the second answers and closes the list. "No" to giving a Card writes nothing, but
// "No" to a Card request still writes request 12, because the refusal is an answer too.
TEST(SocialChoice, ListToConfirmToSlot) {
    const PlayerId a = support::player_id(1);
    const PlayerId b = support::player_id(2);
    // In the first case both players are called Ro#Y, but the one with id 9 is offline and gets no
    // row, so row 0 is id 1; the # of the name is doubled in the message. In the removal case the
    // first party member, Me, gets no row, so row 1 is Di and not Cy.
    const struct {
        const char* name;
        SocialListKind list;
        void (*setup)(FieldUi&);
        std::uint64_t cursor;
        const char* message;     // the Confirm it opens
        std::uint64_t answer;    // the row then chosen
        std::uint8_t kind;       // the request left in the slot
        std::uint8_t value;
        PlayerId player;
        SocialListKind after;
    } cases[] = {
        {"give a Card, yes", SocialListKind::SendCard,
         [](FieldUi& ui) { ui.social.players = {card("Ro#Y", 9, 0), card("Ro#Y", 1)}; }, 0, "Give Ro##Y your Card?", 0,
         11, 0, a, SocialListKind::None},
        {"give a Card, no", SocialListKind::SendCard, [](FieldUi& ui) { ui.social.players = {card("Rin", 1)}; }, 0,
         "Give Rin your Card?", 1, UI_REQUEST_EMPTY, 0, {}, SocialListKind::None},
        {"a Card request, no still answers", SocialListKind::CardRequests,
         [](FieldUi& ui) { ui.social.card_requests = {card("Ann", 3), card("Bea", 2)}; }, 1, "Accept Bea's Card?", 1,
         12, 0, b, SocialListKind::None},
        {"a party member removed", SocialListKind::PartyRemoval,
         [](FieldUi& ui) {
             ui.social.role = PARTY_ROLE_LEADER;
             ui.social.party = std::vector<PlayerCard>{card("Me", 7), card("Cy", 1), card("Di", 2)};
         },
         1, "Remove Di from the party?", 0, 15, 0, b, SocialListKind::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FieldUi ui = shown_menu(c.list, MENU_CARD);
        c.setup(ui);
        ui.social_cursor = c.cursor;
        press_buttons(ui, PAD_CIRCLE);
        const SocialList& list = ui.windows.social_list;
        ASSERT_EQ(list.kind, SocialListKind::Confirm);
        EXPECT_EQ(list.message, c.message);
        EXPECT_EQ(ui.social_cursor, 0u);  // on "Yes"
        EXPECT_EQ(ui.request.kind, UI_REQUEST_EMPTY);
        ui.social_cursor = c.answer;
        press_buttons(ui, PAD_CIRCLE);
        EXPECT_EQ(ui.request.kind, c.kind);
        if (c.kind != UI_REQUEST_EMPTY) {
            EXPECT_EQ(ui.request.player, c.player);
            EXPECT_EQ(ui.request.value, c.value);
        }
        EXPECT_EQ(ui.windows.social_list.kind, c.after);
        // "Yes" and "No" sound alike: one decide sound for opening the Confirm and one for the
        // answer.
        EXPECT_EQ(drain_ui_events(ui), (std::vector<std::uint32_t>{SOUND_DECIDE, SOUND_DECIDE}));
    }
}

// The row under the cursor is a placeholder or a choice that is not allowed now. Such a press is
// ignored without even a sound, unlike the refused rows of MemberActions, which leave
// SOUND_REFUSED.
TEST(SocialChoice, PlaceholdersAndBattleChooseNothing) {
    const struct {
        const char* name;
        SocialListKind list;
        void (*setup)(FieldUi&);
    } cases[] = {
        {"empty book", SocialListKind::MemberAddresses, [](FieldUi&) {}},
        {"no Card requests", SocialListKind::CardRequests, [](FieldUi&) {}},
        {"no party requests", SocialListKind::PartyRequests, [](FieldUi&) {}},
        {"nobody to give a Card", SocialListKind::SendCard, [](FieldUi&) {}},
        {"a Card request in battle", SocialListKind::CardRequests,
         [](FieldUi& ui) {
             ui.social.card_requests = {card("Ann", 3)};
             ui.windows.engaged_count = 2;
         }},
        {"a party request under the lock", SocialListKind::PartyRequests,
         [](FieldUi& ui) {
             ui.social.party_requests = {card("Ann", 3)};
             ui.social.party_lock = true;
         }},
        {"loot rules for a member", SocialListKind::LootSettings,
         [](FieldUi& ui) { ui.social.role = PARTY_ROLE_MEMBER; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FieldUi ui = shown_menu(c.list, MENU_SOCIAL);
        c.setup(ui);
        const SocialList before = ui.windows.social_list;
        press_buttons(ui, PAD_CIRCLE);
        EXPECT_EQ(ui.windows.social_list, before);
        EXPECT_TRUE(ui.events.empty());
        EXPECT_EQ(ui.request.kind, UI_REQUEST_EMPTY);
        EXPECT_FALSE(ui.windows.party_call);
    }
}

// One FieldUi goes through the whole visit, and each part starts from the list and cursor the
// previous one left, so the steps can't be reordered.
TEST(SocialChoice, MemberActionsRemoveAndFavourite) {
    FieldUi ui = shown_menu(SocialListKind::MemberAddresses, MENU_MEMBER_ADDRESS);
    ui.member_addresses = {address("Zed", 1, 1, 1), address("Bo", 2, 0)};
    const PlayerId bo = support::player_id(2);
    ui.social_cursor = 1;  // Bo, after the favourite
    press_buttons(ui, PAD_CIRCLE);
    ASSERT_EQ(ui.windows.social_list.kind, SocialListKind::MemberActions);
    EXPECT_EQ(ui.windows.social_list.member, bo);
    EXPECT_EQ(social_list_rows(ui), (std::vector<std::string>{"Invite", "Remove", "Favorite (Add)"}));
    // In MemberActions the cursor counts actions, so the player comes from the list's member and
    // not from the row.
    ASSERT_TRUE(selected_social_player(ui));
    EXPECT_EQ(selected_social_player(ui)->name, "Bo");

    ui.social_cursor = 1;
    press_buttons(ui, PAD_CIRCLE);
    ASSERT_EQ(ui.windows.social_list.kind, SocialListKind::Confirm);
    EXPECT_EQ(ui.windows.social_list.message, "Remove Bo from both address lists?");
    // Removal starts on "No", while the questions about giving or accepting a Card and removing a
    // party member start on "Yes".
    EXPECT_EQ(ui.social_cursor, 1u);  // on "No"
    press_buttons(ui, PAD_CROSS);             // back on "Remove"
    EXPECT_EQ(ui.windows.social_list.kind, SocialListKind::MemberActions);
    EXPECT_EQ(ui.social_cursor, 1u);

    ui.request.kind = 9;  // a pending chat line is replaced
    // Row 2 is "Favorite (Add)"; value 1 in the request means adding.
    ui.social_cursor = 2;
    press_buttons(ui, PAD_CIRCLE);
    EXPECT_EQ(ui.request.kind, 20);
    EXPECT_EQ(ui.request.player, bo);
    EXPECT_EQ(ui.request.value, 1);
    EXPECT_EQ(ui.windows.social_list.kind, SocialListKind::MemberAddresses);
    // The press leaves the book itself as it was: as a favourite, Bo would sort before Zed and be
    // on row 0.
    EXPECT_EQ(ui.social_cursor, 1u);  // back in the book on Bo

    ui.social.invited_ids = {bo};
    // The cursor is still on Bo, so this opens the actions again. The sound it leaves is drained
    // below, so that the refusal is the only one compared.
    press_buttons(ui, PAD_CIRCLE);
    ui.social_cursor = 1;
    drain_ui_events(ui);
    press_buttons(ui, PAD_CIRCLE);  // "Remove" is refused while an invitation is out
    EXPECT_EQ(ui.windows.social_list.kind, SocialListKind::MemberActions);
    EXPECT_EQ(drain_ui_events(ui), std::vector<std::uint32_t>{SOUND_REFUSED});

    // The open list still holds Bo's id, which now matches no address, so even "Invite" leads back
    // to the book.
    ui.member_addresses.pop_back();  // the address vanished: back to the book
    ui.social_cursor = 0;
    press_buttons(ui, PAD_CIRCLE);
    EXPECT_EQ(ui.windows.social_list.kind, SocialListKind::MemberAddresses);
    EXPECT_EQ(ui.social_cursor, 0u);
}

// Row 0 is "Invite". A reachable player gets the question and an offline one the offline call; an
// online player out of reach gets only the refusal sound, and the party lock refuses even the
// offline call.
TEST(SocialChoice, InviteAsksCallsOfflineOrRefuses) {
    const struct {
        const char* name;
        std::uint8_t online;
        bool reachable;
        bool locked;
        bool asks;
        bool calls;
    } cases[] = {
        {"invitable", 1, true, false, true, false},
        {"offline", 0, false, false, false, true},
        {"online but unreachable", 1, false, false, false, false},
        {"offline under the lock", 0, false, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FieldUi ui = shown_menu(SocialListKind::MemberAddresses, MENU_MEMBER_ADDRESS);
        // Al comes first so that Bo's position is 1, which a position left at 0 could not pass
        // for.
        ui.member_addresses = {address("Al", 4), address("Bo", 2, c.online)};
        const PlayerId bo = support::player_id(2);
        if (c.reachable) ui.social.reachable_ids = {bo};
        ui.social.party_lock = c.locked;
        open_social_list(ui, SocialList{.kind = SocialListKind::MemberActions, .member = bo});
        press_buttons(ui, PAD_CIRCLE);
        const auto& call = ui.windows.party_call;
        if (c.asks) {
            // Checked before std::get, which throws when the variant holds another alternative.
            ASSERT_TRUE(call && std::holds_alternative<QuestionPending>(*call));
            const auto& q = std::get<QuestionPending>(*call);
            EXPECT_EQ(q.name, "Bo");
            EXPECT_EQ(q.kind, QUESTION_INVITE);
            EXPECT_EQ(q.position, 1u);  // Bo's row in the book
        } else if (c.calls) {
            ASSERT_TRUE(call && std::holds_alternative<OfflineCallPending>(*call));
            EXPECT_EQ(std::get<OfflineCallPending>(*call).position, 1u);
        } else {
            EXPECT_FALSE(call);
            EXPECT_EQ(drain_ui_events(ui), std::vector<std::uint32_t>{SOUND_REFUSED});
            continue;
        }
        // Both the question and the offline call take the menu from mode 2 to mode 3 but keep its
        // page.
        EXPECT_EQ(ui.menu_mode, 3);
        EXPECT_EQ(ui.hud_fade, 3);
        EXPECT_EQ(ui.windows.menu_page, MENU_MEMBER_ADDRESS);
    }
}

TEST(SocialChoice, LootRulesAndTheCardEditor) {
    FieldUi ui = shown_menu(SocialListKind::LootSettings, MENU_PARTY);
    ui.social.role = PARTY_ROLE_LEADER;
    ui.request.kind = 20;
    // The chosen row becomes the value: row 1, "Random", gives 1. The leader role is needed, as
    // the same press by a member does nothing, and the waiting request 20 is replaced.
    ui.social_cursor = 1;
    press_buttons(ui, PAD_CIRCLE);
    EXPECT_EQ(ui.request.kind, 16);
    EXPECT_EQ(ui.request.value, 1);
    EXPECT_FALSE(ui.windows.social_list.is_open());

    ui = shown_menu(SocialListKind::EditCard, MENU_CARD);
    // card_text is the kept description and card_edit the working copy. Deciding copies the edit
    // over the text, and going back copies the text over the edit, so the last press brings back
    // "new text" and not "old". Sending is left to submit_card_edit, which writes request 10.
    ui.card_text = "old";
    ui.card_edit = "new text";
    press_buttons(ui, PAD_CIRCLE);  // decide keeps the edit without a request
    EXPECT_EQ(ui.card_text, "new text");
    EXPECT_EQ(ui.request.kind, UI_REQUEST_EMPTY);
    EXPECT_FALSE(ui.windows.social_list.is_open());

    open_social_list(ui, SocialList{.kind = SocialListKind::EditCard});
    ui.card_edit = "dropped";
    press_buttons(ui, PAD_CROSS);  // back drops the edits
    EXPECT_EQ(ui.card_edit, "new text");
    EXPECT_FALSE(ui.windows.social_list.is_open());
}

TEST(SocialChoice, SelectedPlayerOfTheLists) {
    FieldUi ui;
    // On comes second in the book but is shown first because it is online, so row 0 is On.
    ui.member_addresses = {address("Off", 1, 0), address("On", 2, 1)};
    ui.social.party_requests = {card("Req", 5)};
    // Row 2 is one past the two addresses and row 1 is one past the single request; both give no
    // player, as does row 0 of the empty Card request list.
    const struct {
        SocialListKind list;
        std::uint64_t cursor;
        const char* name;  // none: nullptr
    } cases[] = {
        {SocialListKind::MemberAddresses, 0, "On"}, {SocialListKind::MemberAddresses, 1, "Off"},
        {SocialListKind::MemberAddresses, 2, nullptr}, {SocialListKind::PartyRequests, 0, "Req"},
        {SocialListKind::PartyRequests, 1, nullptr},   {SocialListKind::CardRequests, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.list) << " row " << c.cursor);
        ui.windows.social_list = SocialList{.kind = c.list};
        ui.social_cursor = c.cursor;
        const std::optional<SocialPlayer> p = selected_social_player(ui);
        // The name is null where no player is expected, so presence is settled first; comparing a
        // string with a null pointer is undefined.
        ASSERT_EQ(p.has_value(), c.name != nullptr);
        if (p) {
            EXPECT_EQ(p->name, c.name);
        }
    }
}

}  // namespace
