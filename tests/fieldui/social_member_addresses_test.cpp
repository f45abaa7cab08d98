#include "fieldui/social/member_addresses.hpp"

#include "fieldui/menu/input_driver.hpp"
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
    open_social_list(ui, SocialList{.kind = SocialListKind::PartyRequests});
    EXPECT_TRUE(ui.social.unseen_party_requests.empty());
    EXPECT_FALSE(ui.social.unseen_card_requests.empty());
    EXPECT_EQ(ui.social_cursor, 0u);
    open_social_list(ui, SocialList{.kind = SocialListKind::CardRequests});
    EXPECT_TRUE(ui.social.unseen_card_requests.empty());
    EXPECT_EQ(ui.windows.social_list.kind, SocialListKind::CardRequests);
}

TEST(SocialList, TheBookPagesByTens) {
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
    ui.social.invited_ids = {ivy};
    EXPECT_FALSE(can_remove_address(ui, ivy));
    ui.social.invited_ids.clear();
    ui.social.party_requests = {{.name = "Ivy", .player_id = ivy}};
    EXPECT_FALSE(can_remove_address(ui, ivy));
    ui.social.party_requests.clear();
    ui.social.role = PARTY_ROLE_LEADER;
    EXPECT_FALSE(can_remove_address(ui, ivy));
}

}  // namespace
