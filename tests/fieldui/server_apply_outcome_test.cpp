/*
 * Checks how apply_server_outcome turns one server outcome into changes on a FieldUi. Receipts
 * reach the notification feed and the notice queue, refusals become notices or message lines, and
 * boxes go to a queue of their own. The later tests cover state that is waiting for an answer: an
 * open target picker, an item-use check, or a shortcut's busy flag. Each test builds a fresh state
 * with outcome_ui, puts it in the situation of interest, applies an outcome and reads back the
 * fields, so nothing carries over between cases.
 */
#include "fieldui/server/server_outcomes.hpp"

#include "fieldui/menu/list_pickers.hpp"
#include "fieldui/state/field_ui.hpp"
#include "support/inventory_catalog.hpp"

#include "fieldui/windows/message_windows.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ostwend::fieldui {
namespace {

using protocol::ItemRef;
using protocol::ServerOutcome;

const ItemRef BLADE{.category = 0, .entry = 4};
const ItemRef ELIXIR{.category = 10, .entry = 2};
// Shares the elixir's category but has an entry the catalogue lacks, so a failed name lookup is
// due to the entry alone.
const ItemRef MISSING{.category = 10, .entry = 900};

// Points the state at the support catalogue, because notices take their item names from it; a
// carry-limit notice, for one, is not queued without a catalogue.
FieldUi outcome_ui() {
    FieldUi ui;
    ui.catalog = &support::inventory_catalog();
    return ui;
}

// Gives the names in the order they were received, so a statue's row can list its items as the
// outcome does: blade first, then elixir.
std::vector<std::string> feed_names(const FieldUi& ui) {
    std::vector<std::string> names;
    for (const auto& entry : ui.notification_feed.entries) names.push_back(entry.name);
    std::reverse(names.begin(), names.end());  // the feed is newest first
    return names;
}

// Reduces the queue to its kinds, which checks both how many notices were queued and which. The
// names inside a notice are compared in the member notice test.
std::vector<NoticeKind> queued_kinds(const FieldUi& ui) {
    std::vector<NoticeKind> kinds;
    for (const FieldNotice& notice : ui.field_notices.queue) kinds.push_back(notice.kind);
    return kinds;
}

// True when the sound was raised at least once; it does not count repeats, so a statue giving two
// items passes whether the sound is raised once or twice.
bool has_event(const FieldUi& ui, std::uint32_t sound) {
    return std::any_of(ui.events.begin(), ui.events.end(), [&](const UiEvent& e) { return e.kind == UI_EVENT_SOUND && e.value == sound; });
}

// Each row states the full expected effect, so an empty list, false or zero is a check that
// nothing happened there. The statue row shows that an unknown item is skipped without stopping
// the ones after it: item_2 is missing, yet item_3 still arrives.
TEST(ApplyServerOutcome, ReceiptsNoticesAndBoxesByCode) {
    const PlayerId member{4};
    const struct {
        const char* name;
        ServerOutcome outcome;
        std::vector<std::string> received;
        std::vector<NoticeKind> queued;
        // Expected just in the rows that receive an item; a carry limit or a full inventory queues
        // its notice without this sound.
        bool notice_sound;
        // Counts trap and chest boxes together, since codes 19 and 23 both add to trap_boxes. Code
        // 20 adds none.
        std::size_t boxes;
    } cases[] = {
        {"no outcome", {}, {}, {}, false, 0},
        {"a routed receipt", {.kind = 18, .item = ELIXIR, .route = 1}, {"Elixir 98"}, {NoticeKind::ItemObtained}, true, 0},
        {"a statue's three items, the second unknown", {.kind = 21, .item = BLADE, .item_2 = MISSING, .item_3 = ELIXIR},
         {"Blade 04", "Elixir 98"}, {NoticeKind::ItemObtained, NoticeKind::ItemObtained}, true, 0},
        {"a chest's receipt", {.kind = 16, .item = ELIXIR}, {"Elixir 98"}, {NoticeKind::ItemObtained}, true, 0},
        {"a breakable's receipt", {.kind = 17, .item = BLADE}, {"Blade 04"}, {NoticeKind::ItemObtained}, true, 0},
        {"the carry limit", {.kind = 9, .item = ELIXIR}, {}, {NoticeKind::CarryLimit}, false, 0},
        {"the carry limit of an unknown item", {.kind = 9, .item = MISSING}, {}, {}, false, 0},
        {"a full inventory", {.kind = 25}, {}, {NoticeKind::InventoryFull}, false, 0},
        {"a member's full inventory", {.kind = 24, .item = ELIXIR, .blob = member}, {},
         {NoticeKind::MemberInventoryFull}, false, 0},
        {"someone outside the party", {.kind = 24, .item = ELIXIR, .blob = PlayerId{7}}, {}, {}, false, 0},
        {"a trap box", {.kind = 19, .outcome_value = 5, .outcome_code = 1}, {}, {}, false, 1},
        {"a trap box without a trap", {.kind = 20, .outcome_value = 5}, {}, {}, false, 0},
        {"a chest box", {.kind = 23, .item = ELIXIR, .outcome_value = 6, .outcome_code = 156}, {}, {}, false, 1},
        {"a shop success", {.kind = 3}, {}, {}, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FieldUi ui = outcome_ui();
        // The party holds only player 4, so the code 24 row carrying player 7 finds no name and
        // queues nothing.
        ui.social.party = std::vector<PlayerCard>{{.name = "Ash", .player_id = member}};
        apply_server_outcome(ui, c.outcome);
        EXPECT_EQ(feed_names(ui), c.received);
        EXPECT_EQ(queued_kinds(ui), c.queued);
        EXPECT_EQ(has_event(ui, SOUND_NOTICE), c.notice_sound);
        EXPECT_EQ(ui.trap_boxes.queue.size(), c.boxes);
    }
}

// Code 24 needs two lookups: the blob is matched against the party to give "Ash", and the item
// against the catalogue to give "Elixir 98". The member goes in first and the item in second,
// whereas a carry-limit notice puts the item in first.
TEST(ApplyServerOutcome, AMemberNoticeNamesTheMemberAndTheItem) {
    FieldUi ui = outcome_ui();
    const PlayerId member{4};
    ui.social.party = std::vector<PlayerCard>{{.name = "Ash", .player_id = member}};
    apply_server_outcome(ui, ServerOutcome{.kind = 24, .item = ELIXIR, .blob = member});
    // Must stop the test on failure, as the next check indexes the queue.
    ASSERT_EQ(ui.field_notices.queue.size(), 1u);
    EXPECT_EQ(ui.field_notices.queue[0],
              (FieldNotice{.kind = NoticeKind::MemberInventoryFull, .first = "Ash", .second = "Elixir 98"}));
}

TEST(ApplyServerOutcome, TheTargetActionIsAnsweredOnlyForItsPickers) {
    const struct {
        const char* name;
        // Pickers 0 and 4 take the answer in these rows; 1 and 2 leave the dialog alone even for a
        // refusing code.
        std::uint8_t picker;
        std::uint16_t code;
        // 0 after an accepting code (11 or 14), -1 after another code, and 3 when the outcome was
        // not meant for the open picker.
        std::int32_t dialog_after;
    } cases[] = {
        {"accepted from the item picker", 0, 11, 0},
        {"accepted by code 14", 4, 14, 0},
        {"refused by another code", 0, 12, -1},
        {"refused from the other picker", 4, 3, -1},
        {"the skill picker is not answered", 1, 12, 3},
        {"a closed picker is not answered", 2, 12, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FieldUi ui = outcome_ui();
        ui.action.kind = c.picker;
        // Starts at a value different from both answers, so an untouched dialog can be told from
        // an accepted or refused one.
        ui.dialog = 3;
        ui.dialog_payload.target_kind = 0;
        apply_server_outcome(ui, ServerOutcome{.kind = c.code});
        EXPECT_EQ(ui.dialog, c.dialog_after);
    }
}

TEST(ApplyServerOutcome, TheItemUseCheckPassesOnlyOnCodeTen) {
    FieldUi passed = outcome_ui();
    // The check is waiting at 3: code 10 moves it on to 4, while code 2 below drops it back to 0.
    passed.item_use_check = 3;
    apply_server_outcome(passed, ServerOutcome{.kind = 10});
    EXPECT_EQ(passed.item_use_check, 4);
    EXPECT_EQ(passed.overlay, 255);

    // Any other code clears the check and shows the refusal of where the player stands.
    const struct {
        const char* name;
        std::uint8_t dungeon;
        std::optional<std::uint8_t> area_kind;
        bool hald_room;
        std::int32_t engaged;
        // Taken from use_refusal_text, so the rows check which message is chosen and not its
        // wording. They also fix the precedence: area kind 8 gives text 5 even with the room flag
        // set and two engaged, and the Hald room gives text 7 even with two engaged.
        std::string text;
    } cases[] = {
        {"outside dungeons", 0, std::nullopt, false, 0, std::string(use_refusal_text(4))},
        {"a dungeon of kind 8", 1, 8, true, 2, std::string(use_refusal_text(5))},
        {"a Hald Statue room", 1, 3, true, 2, std::string(use_refusal_text(7))},
        {"in battle", 1, 3, false, 2, std::string(use_refusal_text(6))},
        {"a quiet dungeon", 1, 3, false, 0, std::string(use_refusal_text(5))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FieldUi ui = outcome_ui();
        ui.item_use_check = 3;
        ui.in_dungeon = c.dungeon;
        ui.area_kind = c.area_kind;
        ui.in_hald_room = c.hald_room;
        ui.windows.engaged_count = c.engaged;
        apply_server_outcome(ui, ServerOutcome{.kind = 2});
        EXPECT_EQ(ui.item_use_check, 0);
        EXPECT_EQ(ui.overlay, 1);
        // The line may be absent, so its presence is asserted before it is dereferenced.
        ASSERT_TRUE(ui.windows.menu_message.lines[0]);
        EXPECT_EQ(std::string(ui.windows.menu_message.lines[0]->begin(), ui.windows.menu_message.lines[0]->end()),
                  c.text);
    }
}

TEST(ApplyServerOutcome, CodeThirteenClosesEverythingAndStartsTheFairysMessage) {
    FieldUi ui = outcome_ui();
    // Opens the menu and two pages first, so the values checked afterwards show that the outcome
    // closed them.
    ui.menu_mode = 2;
    ui.personal_page = 3;
    ui.list_page = 2;
    apply_server_outcome(ui, ServerOutcome{.kind = 13});
    EXPECT_TRUE(ui.session_closed);
    EXPECT_TRUE(has_event(ui, SOUND_ALL_CLOSED));
    EXPECT_EQ(ui.menu_mode, 3);
    EXPECT_EQ(ui.hud_fade, 1);
    EXPECT_EQ(ui.hud_alpha, -24);
    EXPECT_EQ(ui.personal_page, 255);
    EXPECT_EQ(ui.list_page, 255);
    // The map investigation's message: the input is held from the next frame and the line shows on the eighth.
    EXPECT_EQ(ui.fairy_message_active, 1);
    EXPECT_EQ(ui.fairy_message_frames, 0);
    // Runs the eight frames the message needs; each step must return true, meaning input is still
    // held, and the text is read after the last one.
    for (int frame = 0; frame < 8; ++frame) EXPECT_TRUE(step_fairy_message(ui));
    ASSERT_TRUE(ui.windows.menu_message.lines[0]);
    EXPECT_EQ(std::string(ui.windows.menu_message.lines[0]->begin(), ui.windows.menu_message.lines[0]->end()),
              "The fairy is investigating the map.");
    // Other codes must leave the fairy's message inactive.
    for (const std::uint16_t code : {std::uint16_t{2}, std::uint16_t{12}, std::uint16_t{26}}) {
        FieldUi other = outcome_ui();
        apply_server_outcome(other, ServerOutcome{.kind = code});
        EXPECT_EQ(other.fairy_message_active, 0) << code;
    }
}

TEST(ApplyServerOutcome, AShortcutsItemUseWaitClosesTheMenuExceptOnThirteen) {
    for (const std::uint16_t code : {std::uint16_t{2}, std::uint16_t{13}}) {
        SCOPED_TRACE(code);
        FieldUi ui = outcome_ui();
        ui.windows.action_busy = true;
        // The label is what marks the wait as a shortcut's; the plain case at the end leaves it
        // unset and keeps its menu open.
        ui.shortcut_label = "Elixir";
        ui.menu_mode = 2;
        apply_server_outcome(ui, ServerOutcome{.kind = code});
        EXPECT_FALSE(ui.windows.action_busy);
        EXPECT_EQ(has_event(ui, SOUND_REFUSED), code != 13);
        // Code 13 ends in mode 3, the same mode as in its own test, instead of the 0 that a
        // refused shortcut leaves.
        EXPECT_EQ(ui.menu_mode, code == 13 ? 3 : 0);
    }
    // Without a shortcut the flag only clears.
    FieldUi plain = outcome_ui();
    plain.windows.action_busy = true;
    plain.menu_mode = 2;
    apply_server_outcome(plain, ServerOutcome{.kind = 2});
    EXPECT_FALSE(plain.windows.action_busy);
    EXPECT_EQ(plain.menu_mode, 2);
}

}  // namespace
}  // namespace ostwend::fieldui
