/*
 * Checks the words the field menu shows for a given state: entry labels, the help line and the
 * notice line. No buttons are pressed; each test fills a FieldUi and asks for the text, so the
 * result depends on the fields set there. Labels come in two steps, as menu_entries picks the
 * entries of a page from the place and the party role, and menu_entry_labels turns them into
 * words. The notice tests also cover timing, both the pulse of the line and the frames that each
 * queued notice stays.
 */
#include "fieldui/menu/menu_labels.hpp"

#include "support/personal_menu.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ostwend;
using namespace ostwend::fieldui;

// The first eight entries are the same everywhere and only the tail changes, so index 8 is Log Out
// in a town but Area Info in a field. A dungeon has no Gate Out unless its kind is 8 or 9.
TEST(MenuLabels, RootPageByPlace) {
    const struct {
        const char* name;
        bool in_field;
        std::uint8_t in_dungeon;
        std::uint8_t dungeon_kind;
        std::vector<std::string> labels;
    } cases[] = {
        {"town", false, 0, 0,
         {"Skills", "Items", "Key Items", "Discard Item", "Status", "Equipment", "Shortcut", "Social", "Log Out"}},
        {"field", true, 0, 0,
         {"Skills", "Items", "Key Items", "Discard Item", "Status", "Equipment", "Shortcut", "Social", "Area Info",
          "Gate Out"}},
        {"dungeon", true, 1, 3,
         {"Skills", "Items", "Key Items", "Discard Item", "Status", "Equipment", "Shortcut", "Social", "Area Info"}},
        {"dungeon of kind 8", true, 1, 8,
         {"Skills", "Items", "Key Items", "Discard Item", "Status", "Equipment", "Shortcut", "Social", "Area Info",
          "Gate Out"}},
        {"dungeon of kind 9", true, 1, 9,
         {"Skills", "Items", "Key Items", "Discard Item", "Status", "Equipment", "Shortcut", "Social", "Area Info",
          "Gate Out"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FieldUi ui = support::menu_field_ui(c.in_field);
        ui.in_dungeon = c.in_dungeon;
        ui.dungeon_kind = c.dungeon_kind;
        EXPECT_EQ(menu_entry_labels(ui, menu_entries(ui, MENU_ROOT)), c.labels);
    }
}

// Role 0 is no party, 1 the leader, 2 a member. Party comes before Party Request, so the request
// entry stands at index 2 for a player alone and moves to 3 inside a party. The Member Address
// page has no entries of its own, whatever the role.
TEST(MenuLabels, SubmenuPagesFollowTheParty) {
    const struct {
        const char* name;
        std::uint16_t page;
        std::uint8_t role;
        bool request;
        std::vector<std::string> labels;
    } cases[] = {
        {"Social alone", MENU_SOCIAL, 0, false, {"Card", "Member Addresses"}},
        {"Social with a request", MENU_SOCIAL, 0, true, {"Card", "Member Addresses", "Party Request"}},
        {"Social in a party", MENU_SOCIAL, 2, true, {"Card", "Member Addresses", "Party", "Party Request"}},
        {"Card", MENU_CARD, 0, false, {"Send Card", "Edit Card", "Card Requests"}},
        {"Member Address", MENU_MEMBER_ADDRESS, 1, false, {}},
        {"Party as leader", MENU_PARTY, 1, false, {"Remove", "Disband", "Loot Settings"}},
        {"Party as member", MENU_PARTY, 2, false, {"Leave", "Loot Settings"}},
        {"Party outside one", MENU_PARTY, 0, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FieldUi ui = support::menu_field_ui();
        ui.social.role = c.role;
        if (c.request) ui.social.party_requests.push_back({.name = "Rowan", .player_id = support::player_id(3)});
        EXPECT_EQ(menu_entry_labels(ui, menu_entries(ui, c.page)), c.labels);
    }
}

// An open list takes precedence over the entry under the cursor: Card page, cursor 0, with the
// SendCard list open gives the list's text. A cursor past the last entry, 9 in a town whose
// entries end at 8, gives no text instead of failing. Colour marks such as #Y stay in the returned
// text.
TEST(MenuLabels, HelpLineFollowsThePageCursorAndList) {
    const struct {
        const char* name;
        bool in_field;
        std::uint16_t page;
        std::uint64_t cursor;
        SocialListKind list;
        std::vector<std::string> text;
    } cases[] = {
        {"town Log Out", false, MENU_ROOT, 8, SocialListKind::None, {"Return to the Lathrim top page."}},
        {"field Gate Out", true, MENU_ROOT, 9, SocialListKind::None, {"Return to Town."}},
        {"Social on the root", false, MENU_ROOT, 7, SocialListKind::None,
         {"Manage your Card, Member Addresses and party."}},
        {"past the end", false, MENU_ROOT, 9, SocialListKind::None, {}},
        {"Card page", false, MENU_CARD, 2, SocialListKind::None, {"Review pending Card requests."}},
        {"Member Address on Social", false, MENU_SOCIAL, 1, SocialListKind::None,
         {"View or edit your Member Addresses."}},
        {"Send Card list", false, MENU_CARD, 0, SocialListKind::SendCard, {"Select a player to give your Card to."}},
        {"Card editor", false, MENU_CARD, 1, SocialListKind::EditCard,
         {"Describe yourself", "Press #YCONFIRM#W to save this description."}},
        {"the book", false, MENU_MEMBER_ADDRESS, 0, SocialListKind::MemberAddresses, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FieldUi ui = support::menu_field_ui(c.in_field);
        ui.windows.menu_page = c.page;
        // Each page has its own cursor slot, so the slot written must be that of the page being
        // shown.
        ui.menu_cursors[c.page] = c.cursor;
        ui.windows.social_list.kind = c.list;
        EXPECT_EQ(menu_help_text(ui), c.text);
    }
}

// Sources are added from the weakest to the strongest and none is removed, so each check proves
// that the newest one wins: a Card request, then a party invite, then the queue, then notice_line.
// The from_queue flag tells a queued text from the others.
TEST(MenuLabels, NoticeLineChoosesItsTextAndPulses) {
    FieldUi ui = support::menu_field_ui();
    EXPECT_FALSE(notice_line_text(ui));
    ui.social.unseen_card_requests.insert(support::player_id(1));
    EXPECT_EQ(notice_line_text(ui)->text, "You have a Card request.");
    ui.social.unseen_party_requests.insert(support::player_id(2));
    EXPECT_EQ(notice_line_text(ui)->text, "You have a party invite.");
    ui.notices.timed_notices.push_back({.text = "Got a Potion"});
    EXPECT_TRUE(notice_line_text(ui)->from_queue);
    ui.notice_line = TimedNotice{.text = "Claim the Hald Statue treasure before disbanding."};
    EXPECT_EQ(notice_line_text(ui)->text, "Claim the Hald Statue treasure before disbanding.");
    EXPECT_FALSE(notice_line_text(ui)->from_queue);

    // The values fit a cycle of 30 frames that rises from 32 to 128 over 15 frames and falls back
    // over the next 15, with fractions dropped. Frame 7 gives 32 + 96 * 7 / 15 = 76.8, so 76;
    // frame 16 is one step down from the peak, 121.6, so 121.
    const struct {
        std::uint32_t frame;
        std::uint8_t alpha;
    } pulse[] = {{0, 32}, {7, 76}, {15, 128}, {16, 121}, {29, 38}, {30, 32}};
    for (const auto& p : pulse) EXPECT_EQ(notice_pulse_alpha(p.frame), p.alpha) << p.frame;
}

// Counts the frames for which each text is at the front of the queue. The count works only because
// the four texts differ, since a change of text is what starts a new entry.
TEST(MenuLabels, QueuedNoticesShortenWhileOthersWait) {
    FieldUi ui = support::menu_field_ui();
    for (const char* text : {"one", "two", "three", "four"}) ui.notices.timed_notices.push_back({.text = text});
    std::vector<std::pair<std::string, int>> shown;
    // The four notices need 90 + 120 + 150 + 180 = 540 frames, so the limit of 1000 is reached
    // only if the queue stops moving.
    for (int frame = 0; frame < 1000 && !ui.notices.timed_notices.empty(); ++frame) {
        // A copy, not a reference, because count_down_notice_queue may remove the front notice.
        const std::string front = ui.notices.timed_notices.front().text;
        if (shown.empty() || shown.back().first != front) shown.push_back({front, 0});
        ++shown.back().second;
        count_down_notice_queue(ui);
    }
    // 180 frames alone, 30 fewer for each notice waiting behind.
    const std::vector<std::pair<std::string, int>> want{{"one", 90}, {"two", 120}, {"three", 150}, {"four", 180}};
    EXPECT_EQ(shown, want);
}

// gtest runs the statement in a child process and matches the text against its error output, so
// the stop doesn't end the test run. Suites whose names end in DeathTest are run before the
// others.
TEST(MenuLabelsDeathTest, AnUnknownChildIdStops) {
    EXPECT_DEATH(child_entry_kind(13), "validated Lathrim child ID");
}

}  // namespace
