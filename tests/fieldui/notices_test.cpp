/*
 * Exercises the way from a received item to what the player reads. show_item_receipt and
 * route_item_receipt write the logs and use the routing options to choose between a timed notice
 * and a dialog or queued notice, while the notification log wraps its entries into rows for pages
 * of ten. Further tests step speech texts and the banner frame by frame, decide when a stack is
 * full, and open a local NPC's page in the shared menu window. test_catalog gives the receipt and
 * layout tests their names and icons.
 */
#include "fieldui/notices/item_receipts.hpp"
#include "fieldui/notices/notification_log.hpp"

#include "support/catalog_builder.hpp"
#include "data/archive/lathrim_catalog.hpp"
#include "data/native/host_single.hpp"
#include "desktop/message.hpp"
#include "fieldui/chat/chat_log.hpp"
#include "fieldui/notices/field_notices.hpp"
#include "fieldui/state/field_ui.hpp"
#include "support/log_capture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ostwend;
using namespace ostwend::fieldui;

// A catalogue with a few named rows: items of categories 10 and 14 (ids 5 and 30), equipment of category 3,
// and an item and an equipment row sharing one name.
const data::Catalog& test_catalog() {
    // Built on the first call and shared by the tests, which only read it.
    static const data::Catalog catalog = [] {
        // The row comes in by value and only its name is replaced, so the other fields stay as the
        // row builders set them.
        const auto named = [](support::JsonObjectText row, std::string_view name) {
            return row.set("english_name", support::json_string(name)).text();
        };
        auto built = data::build_catalog(support::catalog_document({
            named(support::item_row(10, 5), "Healing Herb"),
            named(support::item_row(14, 30), "Hald Sigil"),
            named(support::item_row(14, 2), "Rusty Key"),
            named(support::item_row(11, 1), "Twin Name"),
            named(support::equipment_row(3, 7), "Iron Helm"),
            named(support::equipment_row(5, 1), "Twin Name"),
        }).text());
        EXPECT_TRUE(built.has_value());
        return std::move(*built);
    }();
    return catalog;
}

TEST(NotificationLog, PushesNewestFirstAndForgetsPastTwoHundred) {
    NotificationLog log;
    // A quantity of 0 is no notice: nothing is added and the revision does not move.
    push_notice(log, "nothing", 0);
    EXPECT_TRUE(log.entries.empty());
    EXPECT_EQ(log.revision, 0u);
    for (int i = 0; i < 205; ++i) push_notice(log, "item " + std::to_string(i), 1);
    push_keyword_notice(log, "Ember", 3);
    ASSERT_EQ(log.entries.size(), 200u);
    EXPECT_EQ(log.entries[0], (NotificationEntry{"Ember keyword", 1, 3}));
    EXPECT_EQ(log.entries[1].name, "item 204");
    // Of 206 pushes the newest 200 stay. Index 0 is the keyword and index 1 is item 204, so index
    // 199 is item 204 - 198 = 6, and items 0 to 5 are gone.
    EXPECT_EQ(log.entries.back().name, "item 6");
    // The revision counts pushes and not entries held, so it goes on rising once the log is full.
    EXPECT_EQ(log.revision, 206u);
}

TEST(NotificationLog, WrapsAtTwentyFourBytes) {
    // A row holds up to 24 bytes and breaks at the last space in reach, or at byte 24 if there is
    // none. A leading space is no break, since it would leave an empty row. Blanks at the start of
    // the rest are dropped. In the case with 23 letters the next character takes bytes 24 and 25,
    // so the cut moves back to 23 to keep it whole. Empty text still gives one row.
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> rows;
    } cases[] = {
        {"exactly 24", std::string(24, 'a'), {std::string(24, 'a')}},
        {"no space", std::string(30, 'b'), {std::string(24, 'b'), std::string(6, 'b')}},
        {"last space", "Potion of the Very Long Night", {"Potion of the Very Long", "Night"}},
        {"leading space only", " " + std::string(30, 'c'), {" " + std::string(23, 'c'), std::string(7, 'c')}},
        {"rest trimmed", std::string(24, 'd') + "   e", {std::string(24, 'd'), "e"}},
        {"inside a character", std::string(23, 'f') + "\u00e9xyz", {std::string(23, 'f'), "\u00e9xyz"}},
        {"empty", "", {""}},
    };
    for (const auto& c : cases) EXPECT_EQ(wrap_notification_text(c.text), c.rows) << c.name;
}

TEST(NotificationLog, LayoutCarriesIconsAndStartsEntriesOnAFreshPage) {
    const ItemIconIndex icons = build_item_icon_index(test_catalog());
    EXPECT_TRUE(layout_notification_log({}, icons).empty());
    // An empty log has no rows but counts as one page, so the page count does not fall to zero.
    EXPECT_EQ(notification_page_count({}, icons), 1u);

    NotificationLog log;
    // Pushed newest first, so laid out in reverse: nine one-row entries, then one of two rows.
    push_notice(log, "Unknown Thing With A Long Name", 1);
    for (int i = 0; i < 9; ++i) push_notice(log, "x", 1);
    const auto rows = layout_notification_log(log, icons);
    // The nine short entries fill rows 0 to 8. The last entry needs two rows and only row 9 is
    // left on the page, so a filler takes row 9 and the entry starts the next page at row 10: 9 +
    // 1 + 2 = 12.
    ASSERT_EQ(rows.size(), 12u);
    EXPECT_EQ(rows[9], NotificationRow{});  // the filler row
    EXPECT_EQ(rows[10].text, "Unknown Thing With A");
    EXPECT_EQ(rows[11].text, "Long Name");
    EXPECT_EQ(notification_page_count(log, icons), 2u);

    // The quantity is written in front only from 2 up, and the icon is looked up by the entry's
    // name and not by the printed row, so "3 x Healing Herb" keeps icon 14. The lookup minds upper
    // and lower case.
    const struct {
        NotificationEntry entry;
        std::string first_row;
        std::optional<std::uint8_t> icon;
        bool keyword;
    } cases[] = {
        {{"Healing Herb", 1}, "Healing Herb", 14},
        {{"Healing Herb", 3}, "3 x Healing Herb", 14},
        {{"Hald Sigil", 1}, "Hald Sigil", 17},
        {{"Rusty Key", 1}, "Rusty Key", 8},
        {{"Iron Helm", 1}, "Iron Helm", 6},
        {{"Twin Name", 1}, "Twin Name", 15},  // the item row wins over the equipment row
        {{"iron helm", 1}, "iron helm", std::nullopt},
        {{"Ember keyword", 1, 2}, "Ember keyword", std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry.name);
        NotificationLog one;
        one.entries.push_back(c.entry);
        const auto laid = layout_notification_log(one, icons);
        ASSERT_EQ(laid.size(), 1u);
        EXPECT_EQ(laid[0].text, c.first_row);
        EXPECT_EQ(laid[0].icon, c.icon);
        EXPECT_EQ(laid[0].is_keyword, c.keyword);
        EXPECT_EQ(laid[0].keyword_server, c.entry.keyword_server);
    }
    NotificationLog word;
    // The name breaks after "Syllables" at 22 bytes, which leaves the last word for a second row.
    word.entries.push_back({"Word Of Many Syllables keyword", 1, 4});
    const auto word_rows = layout_notification_log(word, icons);
    ASSERT_EQ(word_rows.size(), 2u);
    EXPECT_TRUE(word_rows[1].is_keyword);
    // The second row still counts as a keyword row but carries no server, so the server is given
    // once per entry.
    EXPECT_FALSE(word_rows[1].keyword_server);
}

// The presenter with its window, logs and queues.
struct Receipts {
    // Has to live across steps: it holds the waiting items and the number of the state the dialog
    // is in.
    ItemReceiptState state;
    desktop::MessageWindow window;
    desktop::NameSubstitution names;
    std::vector<desktop::UiSound> sounds;
    ChatLog chat_log;
    NotificationLog notifications;
    std::deque<TimedNotice> timed;
    // Made anew for each step but refers to the members above, which is how the tests see the
    // presenter's effects in them.
    ReceiptTargets targets() { return {window, names, sounds, chat_log, notifications, timed}; }
    ReceiptProgress step(const NoticeRouting& routing, ReceiptKind kind, std::uint32_t pressed = 0) {
        return show_item_receipt(state, targets(), {pressed, 0}, test_catalog(), routing, kind);
    }
};

TEST(ItemReceipts, RoutingChoosesNoticeOrDialog) {
    // An option works only for its own kind of receipt, except that key_items goes by the item and
    // personal also covers kinds without an option of their own. The pond row therefore keeps its
    // dialog although four options are on.
    const struct {
        const char* name;
        NoticeRouting routing;
        ReceiptKind kind;
        // The id comes first and the category second, the other way round from item_row: {5, 10}
        // is the row made by item_row(10, 5).
        ReceiptItem item;
        bool dialog;
    } cases[] = {
        {"chest, no option", {}, ReceiptKind::Chest, {5, 10}, true},
        {"chest option", {.chests = true}, ReceiptKind::Chest, {5, 10}, false},
        {"breakable option", {.breakables = true}, ReceiptKind::Breakable, {5, 10}, false},
        {"option of another kind", {.breakables = true}, ReceiptKind::Chest, {5, 10}, true},
        {"key item", {.key_items = true}, ReceiptKind::Chest, {2, 14}, false},
        {"key item option, no key item", {.key_items = true}, ReceiptKind::Chest, {5, 10}, true},
        {"hald reward", {.hald_rewards = true}, ReceiptKind::HaldReward, {7, 3}, false},
        {"personal", {.personal = true}, ReceiptKind::Other, {7, 3}, false},
        {"pond: always the dialog", {.chests = true, .breakables = true, .key_items = true, .hald_rewards = true},
         ReceiptKind::Other, {5, 10}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Receipts r;
        r.state.items.push_back(c.item);
        const ReceiptProgress progress = r.step(c.routing, c.kind);
        EXPECT_TRUE(progress.worked);
        // A timed notice is finished within the one step. A dialog has only begun, so it reports
        // work done but not idle and stands in state 1.
        EXPECT_EQ(progress.idle, !c.dialog);
        EXPECT_EQ(r.state.state, c.dialog ? 1 : 0);
        EXPECT_EQ(r.timed.size(), c.dialog ? 0u : 1u);
        // Both logs get their line whichever way the receipt is shown.
        EXPECT_EQ(r.notifications.entries.size(), 1u);
        ASSERT_EQ(r.chat_log.lines.size(), 1u);
        EXPECT_TRUE(r.chat_log.lines[0].item_notice);
        if (c.dialog) {
            EXPECT_EQ(r.window.text_state, desktop::WINDOW_FADING_IN);
            const std::string line(r.window.lines[0]->begin(), r.window.lines[0]->end());
            // The dialog line has colour codes around the name, while the timed notice below is
            // plain text.
            EXPECT_EQ(line, "#G" + r.notifications.entries[0].name + "#W obtained!");
        } else {
            EXPECT_EQ(r.timed[0], (TimedNotice{r.notifications.entries[0].name + " obtained.", 180}));
        }
    }
}

// Unlike show_item_receipt, this way opens no dialog itself: a receipt that is not timed is put
// into ui.field_notices.queue.
TEST(ItemReceipts, RouteSendsAReceiptToANoticeOrTheNoticeQueue) {
    const FieldNotice obtained{.kind = NoticeKind::ItemObtained, .first = "Healing Herb"};
    const FieldNotice member{.kind = NoticeKind::MemberReceived, .first = "Ast#Rer", .second = "Elixir"};
    // The option bytes in the settings' order: chests, breakables, key items, Hald rewards, party, personal.
    const struct {
        const char* name;
        FieldNotice notice;
        // A shorter initialiser leaves the remaining bytes 0, so {0, 1} turns on the breakables
        // option alone.
        std::array<std::uint8_t, 8> routing;
        ReceiptKind kind;
        bool key_item;
        bool timed;
    } cases[] = {
        {"no option", obtained, {}, ReceiptKind::Chest, false, false},
        {"the kind's option", obtained, {0, 1}, ReceiptKind::Breakable, false, true},
        {"another kind's option", obtained, {0, 1}, ReceiptKind::Chest, false, false},
        {"a key item with its option", obtained, {0, 0, 1}, ReceiptKind::Other, true, true},
        {"the key-item option without a key item", obtained, {0, 0, 1}, ReceiptKind::Other, false, false},
        {"personal", obtained, {0, 0, 0, 0, 0, 1}, ReceiptKind::Other, false, true},
        {"the party option for the own receipt", obtained, {0, 0, 0, 0, 1}, ReceiptKind::Other, false, false},
        {"a member's receipt with the party option", member, {0, 0, 0, 0, 1}, ReceiptKind::Other, false, true},
        {"a member's receipt under every other option", member, {1, 1, 1, 1, 0, 1}, ReceiptKind::Chest, true,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FieldUi ui;
        ui.display_flags.routing = c.routing;
        route_item_receipt(ui, c.notice, c.kind, c.key_item);
        const bool own = c.notice.kind == NoticeKind::ItemObtained;
        // The hash in the member's name stays single here, so the chat line and the timed notice
        // carry the name exactly as it came.
        const std::string text = own ? "Healing Herb obtained." : "Ast#Rer received Elixir.";
        // The own receipt is logged in both logs; a member's goes into the chat log only, as it reads.
        EXPECT_EQ(ui.notification_feed.entries.size(), own ? 1u : 0u);
        ASSERT_EQ(ui.chat_log.lines.size(), 1u);
        EXPECT_EQ(ui.chat_log.lines[0].text, own ? "You acquired Healing Herb." : text);
        EXPECT_TRUE(ui.chat_log.lines[0].item_notice);
        if (c.timed) {
            EXPECT_EQ(ui.notices.timed_notices, (std::deque<TimedNotice>{{text, 180}}));
            EXPECT_TRUE(ui.field_notices.queue.empty());
        } else {
            EXPECT_TRUE(ui.notices.timed_notices.empty());
            // The notice is queued unchanged, with the name still unescaped. notice_lines does the
            // escaping when the lines are made, and doing it here as well would double the hashes
            // twice.
            EXPECT_EQ(ui.field_notices.queue, (std::deque<FieldNotice>{c.notice}));
        }
    }

    // The capture has to exist before the call, or the warning would be missed.
    support::LogCapture logs("ostwend_fieldui::notices");
    FieldUi ui;
    route_item_receipt(ui, FieldNotice{.kind = NoticeKind::InventoryFull}, ReceiptKind::Chest, false);
    EXPECT_TRUE(ui.field_notices.queue.empty() && ui.notices.timed_notices.empty() && ui.chat_log.lines.empty());
    EXPECT_EQ(logs.lines(), (std::vector<std::string>{"warning notice kind 4 is not an item receipt; it is dropped"}));
}

TEST(ItemReceipts, DialogCyclesThroughItsStatesAndThenTakesTheNextItem) {
    Receipts r;
    for (int i = 0; i < 3; ++i) r.state.items.push_back({5, 10});
    const NoticeRouting routing{};
    // The first value is idle and the second worked. This step took an item and opened the dialog,
    // so it worked and is not idle.
    EXPECT_EQ(r.step(routing, ReceiptKind::Chest), (ReceiptProgress{false, true}));
    EXPECT_EQ(r.state.items.size(), 2u);
    // State 1 lasts seven steps: the check comes before each step, and the seventh one moves on to
    // state 2.
    for (int call = 1; call <= 7; ++call) {
        EXPECT_EQ(r.state.state, 1) << call;
        r.step(routing, ReceiptKind::Chest);
    }
    EXPECT_EQ(r.state.state, 2);
    std::size_t waits = 0;
    // The test steps the message window by hand beside the receipt. The limit of 200 keeps a
    // dialog that never moves on from hanging the run, and the assertion after the loop then
    // reports it.
    while (r.state.state == 2 && waits < 200) {
        r.step(routing, ReceiptKind::Chest, 32);
        desktop::step_message_window(r.window, 1, 0, {});
        ++waits;
    }
    ASSERT_EQ(r.state.state, 3);
    // State 3 lasts a single step, which starts the window's fade out.
    r.step(routing, ReceiptKind::Chest);
    EXPECT_EQ(r.state.state, 4);
    EXPECT_EQ(r.window.text_state, desktop::WINDOW_FADING_OUT);
    // State 4 lasts eight steps, and only the eighth reports idle. The next item is not taken in
    // that step but in the one after it.
    for (int call = 1; call <= 8; ++call) {
        EXPECT_EQ(r.state.state, 4) << call;
        const auto progress = r.step(routing, ReceiptKind::Chest);
        EXPECT_EQ(progress.idle, call == 8);
    }
    EXPECT_EQ(r.step(routing, ReceiptKind::Chest), (ReceiptProgress{false, true}));
    EXPECT_EQ(r.state.items.size(), 1u);
    // Two of the three items have been taken by now. An entry is logged when its item is taken,
    // not when its dialog closes.
    EXPECT_EQ(r.notifications.entries.size(), 2u);
}

TEST(ItemReceipts, ItemsTheCatalogueLacksAreSkippedAndNamed) {
    support::LogCapture capture("ostwend_fieldui::notices");
    Receipts r;
    r.state.items.push_back({999, 12});  // a server-sent item the catalogue does not hold
    r.state.items.push_back({7, 3});
    // One step drops the unknown item and goes on to the next, so a bad entry does not hold up the
    // queue. The personal option is enough to make this Hald reward a timed notice, hence idle.
    EXPECT_EQ(r.step({.personal = true}, ReceiptKind::HaldReward), (ReceiptProgress{true, true}));
    ASSERT_EQ(r.notifications.entries.size(), 1u);
    EXPECT_EQ(r.notifications.entries[0].name, "Iron Helm");
    // The message names the category before the id, so the item {999, 12} reads 12:999.
    EXPECT_EQ(capture.lines(),
              std::vector<std::string>{"warning received item 12:999 is not in the catalogue; its receipt is skipped"});
    r.state.items.push_back({998, 2});
    // Dropping the only item counts as work although nothing is shown, and the state stays 0 with
    // no dialog to wait for.
    EXPECT_EQ(r.step({}, ReceiptKind::Other), (ReceiptProgress{true, true}));
    EXPECT_EQ(r.state.state, 0);
}

TEST(SpeechTexts, OneSlotPerSpeakerAndAFifthIsDropped) {
    SpeechSlots slots{};
    // The speaker ids differ in their first byte only.
    const auto id = [](std::uint8_t n) { std::array<std::uint8_t, 16> a{}; a[0] = n; return a; };
    set_speech_text(slots, id(1), "hello");
    // The tick uses up a frame first, so the 120 checked below proves that speaking again restarts
    // the time and does not just replace the text.
    tick_speech_texts(slots);
    set_speech_text(slots, id(1), "again");
    EXPECT_EQ(slots[0].text, "again");
    EXPECT_EQ(slots[0].frames, 120);
    // Speakers 2, 3 and 4 take slots 1 to 3. Speaker 5 finds no free slot and is dropped, and no
    // earlier speaker is pushed out.
    for (std::uint8_t n = 2; n <= 5; ++n) set_speech_text(slots, id(n), "talk");
    EXPECT_EQ(slots[3].speaker, id(4));
    for (const auto& slot : slots) EXPECT_NE(slot.speaker, id(5));

    int frames = 0;
    // The text is cleared by the tick that uses up the last frame, so the loop ends after exactly
    // 120 ticks.
    while (slots[0].text) {
        tick_speech_texts(slots);
        ++frames;
    }
    EXPECT_EQ(frames, 120);
}

TEST(Banner, PulseRunsATriangleOnlyForTheSteadyStrip) {
    BannerState banner;
    std::vector<std::uint32_t> pulses;
    for (int i = 0; i < 50; ++i) {
        step_banner(banner, 1, 0, true);
        pulses.push_back(banner.pulse);
    }
    // The counter goes up before the pulse is worked out, so pulses[i] belongs to counter i + 1.
    // It rises by 8 a step, from 8 at counter 1 to 96 at counter 12, and is back at 0 at counter
    // 24.
    EXPECT_EQ(pulses[0], 8u);
    EXPECT_EQ(pulses[11], 96u);  // counter 12
    EXPECT_EQ(pulses[23], 0u);   // counter 24
    EXPECT_EQ(pulses[47], 0u);   // counter 48
    EXPECT_EQ(pulses[48], 0u);   // wrapped to 0
    // Step 48 reaches 48, step 49 wraps to 0 and step 50 makes it 1.
    EXPECT_EQ(banner.pulse_counter, 1u);
    step_banner(banner, 1, 0, false);
    EXPECT_EQ(banner.pulse, 0u);
    // With the last argument false the pulse is 0 but the counter stands still, so a later pulse
    // goes on from where it stopped.
    EXPECT_EQ(banner.pulse_counter, 1u);
    step_banner(banner, 2, 0, true);
    EXPECT_EQ(banner.pulse, 0u);
}

TEST(Banner, FliesInStandsGrowsAndFades) {
    BannerState banner;
    start_banner(banner, 48, 4);
    struct Seen {
        std::size_t cells;
        std::uint8_t alpha;
        float upper_x;
        float lower_x;
        float upper_y;
    };
    std::vector<Seen> steps;  // by the timer value c of each step, from 90 down
    // The timer runs from 90 to 0, which makes 91 steps with the banner active; the step after
    // them ends it.
    for (int i = 0; i < 91; ++i) {
        ASSERT_TRUE(banner.active) << i;
        step_banner(banner, 0, 0, true);
        // Starts from zeros, as a step may draw no cells and there is then no position to read.
        Seen s{banner.cells.size(), 0, 0, 0, 0};
        if (!banner.cells.empty()) {
            // Cell 0 belongs to the upper line and cell 1 to the lower one. They come in from
            // opposite sides, the upper from the left and the lower from the right.
            s.alpha = banner.cells[0].alpha;
            s.upper_x = data::host_single(banner.cells[0].pen_x);
            s.lower_x = data::host_single(banner.cells[1].pen_x);
            s.upper_y = data::host_single(banner.cells[0].pen_y);
        }
        steps.push_back(s);
    }
    step_banner(banner, 0, 0, true);
    EXPECT_FALSE(banner.active);

    // Turns a timer value into its index: the first step has timer 90, so at(76) is steps[14].
    const auto at = [&](int c) { return steps[static_cast<std::size_t>(90 - c)]; };
    EXPECT_EQ(at(90).cells, 2u);
    EXPECT_EQ(at(90).alpha, 0);
    EXPECT_NEAR(256.0f - at(90).upper_x, 194.8f, 0.5f);  // 15 easing terms off its resting x of 256
    EXPECT_NEAR(at(90).lower_x - 260.0f, 194.8f, 0.5f);
    // Fourteen of the fifteen fade steps are done: 96 * 14 / 15 = 89.6, cut to 89.
    EXPECT_EQ(at(76).alpha, 89);
    EXPECT_NEAR(at(76).lower_x - 260.0f, 0.5f + 0.5f / 2.75f, 1e-4f);  // within a float step at 260
    // The banner stands still for these 60 steps, at full alpha 96 and at its resting place.
    for (int c = 75; c >= 16; --c) {
        EXPECT_EQ(at(c).alpha, 96) << c;
        EXPECT_EQ(at(c).upper_x, 256.0f) << c;
        EXPECT_EQ(at(c).upper_y, 110.0f) << c;
    }
    EXPECT_EQ(at(15).alpha, 96);
    EXPECT_EQ(at(15).upper_y, 110.0f);  // growth starts below 15
    // The fade out takes ten steps from 15 down: 96 * 9 / 10 = 86.4 gives 86 here, and 96 * 1 / 10
    // = 9.6 gives 9 at timer 6. From 5 on no cells are made.
    EXPECT_EQ(at(14).alpha, 86);
    EXPECT_EQ(at(14).upper_y, 109.5f);
    EXPECT_EQ(at(6).alpha, 9);
    for (int c = 5; c >= 1; --c) EXPECT_EQ(at(c).cells, 0u) << c;
    // Nine growth steps of 0.06 from scale 2.
    EXPECT_NEAR(data::host_single(banner.scale), 2.54f, 1e-5f);
    EXPECT_EQ(at(16).cells, 2u);
}

TEST(StackCapacity, FullAtNinetyNineOrWithoutRoomForAKind) {
    const StackRow potion{10, 5, 98};
    const StackRow full_potion{10, 5, 99};
    // The fields are category, id and count. Without a count the row does not stack, so it cannot
    // take in a candidate even of the same category and id.
    const StackRow sword{2, 1, std::nullopt};
    const std::vector<StackRow> first{potion};
    const std::vector<StackRow> second_full{full_potion};
    // A matching stack decides by its count alone: 98 has room and 99 is full. The second
    // inventory list is searched first, so its full stack wins over the one with room in the
    // first. Without a match the inventory is full at 40 kinds, while storage compares its count
    // with its own limit, as in 30 of 30 against 29 of 30.
    const struct {
        const char* name;
        std::vector<StackRow> inv_first, inv_second, storage;
        std::size_t kinds, count, limit;
        bool into_inventory;
        StackRow candidate;
        bool full;
    } cases[] = {
        {"room in the stack", first, {}, {}, 40, 0, 0, true, {10, 5, 1}, false},
        {"second list searched first", first, second_full, {}, 1, 0, 0, true, {10, 5, 1}, true},
        {"no match, 40 kinds", {}, {}, {}, 40, 0, 0, true, {10, 5, 1}, true},
        {"no match, 39 kinds", {}, {}, {}, 39, 0, 0, true, {10, 5, 1}, false},
        {"a non-stacking row never matches", {sword}, {}, {}, 40, 0, 0, true, {2, 1, 1}, true},
        {"storage stack full", {}, {}, second_full, 0, 1, 30, false, {10, 5, 1}, true},
        {"storage at its limit", {}, {}, {}, 0, 30, 30, false, {10, 5, 1}, true},
        {"storage with room", {}, {}, {}, 0, 29, 30, false, {10, 5, 1}, false},
    };
    for (const auto& c : cases) {
        // The number of kinds comes before the storage list here, not in the order of the fields
        // above.
        EXPECT_EQ(stack_is_full(c.inv_first, c.inv_second, c.kinds, c.storage, c.count, c.limit, c.into_inventory,
                                c.candidate),
                  c.full)
            << c.name;
    }
}

}  // namespace

namespace {

// The second page leaves out its middle line, which shows whether a gap is kept or closed up.
LocalNpcConversation sailor_talk() {
    return {.speaker = "Old Sailor",
            .pages = {{"Fair winds.", std::nullopt, std::nullopt}, {"Mind the reef.", std::nullopt, "It bites."}}};
}

TEST(LocalNpcPage, OpensThePanelOnTheCurrentPageUnderTheSpeaker) {
    FieldUi ui;
    ui.local_npc = sailor_talk();
    // Pages count from 0, so this is the second of the two.
    ui.local_npc_page = 1;
    ui.windows.menu_message.close_request = desktop::CLOSE_NEXT_STEP;  // a closing window is opened afresh
    show_local_npc_page(ui, desktop::default_name_substitution());
    const desktop::MessageWindow& w = ui.windows.menu_message;
    EXPECT_EQ(w.text_state, desktop::WINDOW_FADING_IN);
    EXPECT_EQ(w.frame_state, desktop::WINDOW_FADING_IN);
    EXPECT_EQ(w.close_request, desktop::CLOSE_IDLE);
    EXPECT_EQ(w.kind, desktop::WINDOW_KIND_PANEL);
    // Both alphas start at 0 and fade in from there.
    EXPECT_EQ(w.text_alpha, 0);
    EXPECT_EQ(w.frame_alpha, 0);
    EXPECT_EQ(w.delay, 10);
    EXPECT_EQ(w.x, data::native_word(39.0f));
    EXPECT_EQ(w.y, data::native_word(328.0f));
    EXPECT_EQ(w.style, 256u);
    EXPECT_EQ(w.lines[0], message_bytes("Old Sailor"));
    EXPECT_EQ(w.lines[1], message_bytes("Mind the reef."));
    EXPECT_FALSE(w.lines[2].has_value());
    EXPECT_EQ(w.lines[3], message_bytes("It bites."));
}

TEST(LocalNpcPageDeathTest, APagePastTheTalkOrNoTalkStops) {
    // Without a conversation no page is valid, not even page 0.
    FieldUi ui;
    EXPECT_DEATH(show_local_npc_page(ui, desktop::default_name_substitution()), "validated local NPC page");
    ui.local_npc = sailor_talk();
    // Two pages make 1 the last index, so 2 is the first value out of range. Each death check runs
    // in a child process, so ui can still be used here after the first one.
    ui.local_npc_page = 2;
    EXPECT_DEATH(show_local_npc_page(ui, desktop::default_name_substitution()), "validated local NPC page");
}

}  // namespace
