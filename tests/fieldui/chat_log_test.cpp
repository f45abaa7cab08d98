/*
 * Exercises the chat log's state: appending and dropping lines, filtering by tab, scrolling, focus
 * and relayout. Most tests build a TestLog, whose fake clock makes time stamps and activity times
 * exact, then call the free functions on its ChatLog and read the fields back. Scroll is measured
 * in rows up from the newest one, so whatever changes the number of visible rows, the page size or
 * the tab has to keep it between 0 and max_chat_scroll. The last tests cover feed notices and the
 * line container, which is compared with a plain deque.
 */
#include "fieldui/chat/chat_log.hpp"

#include "data/archive/lathrim_catalog.hpp"
#include "fieldui/chat/chat_layout.hpp"
#include "protocol/admission/session_snapshot.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <ctime>
#include <random>
#include <string>

namespace {

using namespace ostwend::fieldui;

// Returns whatever its two members hold, so a test can move time or take it away between two
// calls.
class FakeClock final : public ChatClock {
public:
    std::optional<ChatTimeOfDay> local_time_of_day() const override { return time; }
    double monotonic_seconds() const override { return seconds; }
    // An empty value stands for a clock that cannot tell the time of day.
    std::optional<ChatTimeOfDay> time = ChatTimeOfDay{13, 4, 5};
    double seconds = 100.0;
};

// A log on the fake clock with every tab shown and five rows to a page.
struct TestLog {
    // The log keeps a pointer to this clock, so a TestLog has to stay where it was built: the log
    // in a copy would still point at the first one's clock.
    FakeClock clock;
    ChatLog log;
    TestLog() {
        log.clock = &clock;
        log.layout.system_tab = true;
        log.layout.visible_lines = 5;
        // These fields are set by hand, not through the option functions, so the wrapping layout
        // and the page size have to be kept in step with the layout here.
        log.wrap_layout = log.layout;
        log.page_rows = 5;
    }
};

// The sender is the same throughout, so the number of rows a line takes depends on its text and
// the layout alone.
void add_chat(ChatLog& log, ChatChannel channel, std::string text = "hello") {
    append_chat_line(log, ChatLineKind::Chat, ChatTarget{.channel = channel}, "Wren", std::move(text), false);
}
void add_system(ChatLog& log, std::string text = "notice") {
    append_chat_line(log, ChatLineKind::System, {}, {}, std::move(text), false);
}

// Enough text for three rows of the default layout.
const std::string THREE_ROWS(130, 'w');

TEST(ChatLog, KeepsTwoHundredLinesOfEachKind) {
    TestLog t;
    add_chat(t.log, ChatChannel::Area, "first chat");
    add_system(t.log, "system 0");
    // System 1 to 200 after system 0 make 201 system lines, so one has to go. Chat lines are added
    // at 50, 100, 150 and 200 and, with the first, make five.
    for (int i = 1; i <= 200; ++i) {
        add_system(t.log, "system " + std::to_string(i));
        if (i % 50 == 0) add_chat(t.log, ChatChannel::Party, "chat " + std::to_string(i));
    }
    ASSERT_EQ(t.log.lines.size(), 200u + 5u);
    EXPECT_EQ(t.log.lines.front().text, "first chat");  // the chat lines in between are untouched
    EXPECT_EQ(t.log.lines[1].text, "system 1");         // system 0 went, wherever it stood
    // These are 196 more chat lines on top of five, 201 in all, so "first chat" already goes with
    // the last of them.
    for (int i = 201; i <= 396; ++i) add_chat(t.log, ChatChannel::Area, "more " + std::to_string(i));
    EXPECT_EQ(t.log.lines.size(), 400u);
    // At the limit each new chat line costs the oldest chat line, here "chat 50", and leaves the
    // system lines untouched.
    add_chat(t.log, ChatChannel::Area, "one more");
    EXPECT_EQ(t.log.lines.size(), 400u);
    EXPECT_EQ(t.log.lines.front().text, "system 1");  // the oldest chat line went from the front
    EXPECT_EQ(t.log.lines.back().text, "one more");
}

TEST(ChatLog, StampsLinesWithTheLocalTimeOfDay) {
    TestLog t;
    add_system(t.log);
    EXPECT_TRUE(t.log.lines.back().has_time);
    EXPECT_EQ(t.log.lines.back().hour, 13);
    EXPECT_EQ(t.log.lines.back().minute, 4);
    EXPECT_EQ(t.log.lines.back().second, 5);
    // The line is still appended without a time. It is just marked as having none.
    t.clock.time.reset();
    add_system(t.log);
    EXPECT_FALSE(t.log.lines.back().has_time);
}

// The system clock against the date tool under several zones.
TEST(ChatLog, SystemClockFollowsTheZone) {
    const char* saved = std::getenv("TZ");
    // Copied at once, because the string getenv points to may change when setenv runs below.
    const std::string kept = saved ? saved : "";
    // Three of the zones are offset from UTC by a part of an hour, so the minutes are tested as
    // well as the hours.
    for (const char* zone : {"UTC", "Asia/Kolkata", "America/St_Johns", "Pacific/Chatham"}) {
        SCOPED_TRACE(zone);
        setenv("TZ", zone, 1);
        // Makes the C library take up the new TZ value within this process.
        tzset();
        // No fake clock is set here, so the line gets its time from the default source.
        ChatLog log;
        // The stamp is taken before the date command runs, so the minute can turn over in between.
        // Two mismatches are retried and a third fails.
        for (int attempt = 0; attempt < 3; ++attempt) {
            log.lines.clear();
            add_system(log);
            const std::string command = std::string("TZ=") + zone + " date +%H:%M";
            FILE* pipe = popen(command.c_str(), "r");
            ASSERT_NE(pipe, nullptr);
            char out[16] = {};
            const bool read = std::fgets(out, sizeof out, pipe) != nullptr;
            pclose(pipe);
            ASSERT_TRUE(read);
            const ChatLine& line = log.lines.back();
            ASSERT_TRUE(line.has_time);
            char ours[16];
            // The newline is there because fgets keeps the one that date prints.
            std::snprintf(ours, sizeof ours, "%02u:%02u\n", line.hour, line.minute);
            if (std::string(ours) == out) break;
            ASSERT_LT(attempt, 2) << ours << " against " << out;  // only a minute turning over may differ
        }
    }
    // Later tests in the same process should see the zone they started with, or no TZ variable if
    // there was none.
    if (saved) setenv("TZ", kept.c_str(), 1); else unsetenv("TZ");
    tzset();
}

TEST(ChatLog, TabFilterDecidesEveryCount) {
    const struct {
        const char* name;
        ChatLine line;
        std::array<bool, 5> shown;  // All, Area, Party, World, System
        bool shown_when_filtered;   // on its tabs, with filter_system set
    } cases[] = {
        {"area", {.target = {.channel = ChatChannel::Area}}, {true, true, false, false, false}, true},
        {"party", {.target = {.channel = ChatChannel::Party}}, {true, false, true, false, false}, true},
        {"world", {.target = {.channel = ChatChannel::World}}, {true, false, false, true, false}, true},
        {"tell", {.target = {.channel = ChatChannel::Tell}}, {true, true, true, true, true}, true},
        {"system", {.kind = ChatLineKind::System}, {false, false, false, false, true}, true},
        {"item notice", {.item_notice = true, .kind = ChatLineKind::System}, {false, false, false, false, true}, false},
    };
    // Three functions decide on visibility: the test for one line, the row count and the walk.
    // They have to agree, or scrolling would count rows that are never reached.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::uint8_t tab = 0; tab < 5; ++tab) {
            TestLog t;
            t.log.tab = static_cast<ChatTab>(tab);
            // Pushed straight into the container, so appending rules such as scrolling and time
            // stamps play no part.
            t.log.lines.push_back(c.line);
            EXPECT_EQ(chat_line_shown(t.log, c.line), c.shown[tab]) << int(tab);
            // The text is empty, and an empty line still takes one row, so the count is exactly 1
            // where the line shows.
            EXPECT_EQ(count_visible_chat_rows(t.log), c.shown[tab] ? 1u : 0u);
            ChatLineWalk walk;
            EXPECT_EQ(next_visible_chat_line(t.log, walk).has_value(), c.shown[tab]);
            // The filter takes away item notices and nothing else: plain system lines and chat
            // stay where they were.
            t.log.filter_system = true;
            EXPECT_EQ(count_visible_chat_rows(t.log), c.shown[tab] && c.shown_when_filtered ? 1u : 0u);
        }
    }
}

TEST(ChatLog, WalkAndRowsCountHiddenLinesInTheirIndex) {
    TestLog t;
    add_chat(t.log, ChatChannel::Area, "a");
    add_system(t.log, "hidden");
    add_chat(t.log, ChatChannel::Party, THREE_ROWS);
    ChatLineWalk walk;
    // The walk skips the hidden line but still counts it, so the second visible line has index 2,
    // its place in the whole log.
    EXPECT_EQ(next_visible_chat_line(t.log, walk)->index, 0u);
    EXPECT_EQ(next_visible_chat_line(t.log, walk)->index, 2u);
    EXPECT_FALSE(next_visible_chat_line(t.log, walk));
    // Starts at visible row 1, which skips the single row of "a", and asks for ten. Three are
    // left, and the result is simply shorter.
    const auto rows = visible_chat_rows(t.log, 1, 10);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].line_index, 2u);
    EXPECT_EQ(rows[0].row.start, 0u);
    EXPECT_EQ(rows[2].row.end, THREE_ROWS.size());
}

TEST(ChatLog, AppendingWhileScrolledUpKeepsTheRowsOnScreen) {
    TestLog t;
    for (int i = 0; i < 12; ++i) add_chat(t.log, ChatChannel::Area);
    t.log.scroll = 3.5f;
    // An animation is under way, halfway between two offsets, so its three values can be told
    // apart.
    t.log.scroll_animation = {.displayed = 3.0f, .from = 2.0f, .target = 3.5f};
    // Three new rows below the view add 3 to the scroll offset, 3.5 to 6.5, and to all three
    // values of the animation. If one were left out, the rows on screen would jump.
    add_chat(t.log, ChatChannel::Area, THREE_ROWS);
    EXPECT_EQ(t.log.scroll, 6.5f);
    EXPECT_EQ(t.log.scroll_animation.displayed, 6.0f);
    EXPECT_EQ(t.log.scroll_animation.from, 5.0f);
    EXPECT_EQ(t.log.scroll_animation.target, 6.5f);
    add_system(t.log);  // hidden on the All tab: nothing moves
    EXPECT_EQ(t.log.scroll, 6.5f);
    t.log.scroll = 0.0f;
    add_chat(t.log, ChatChannel::Area, THREE_ROWS);  // at the newest row the view follows
    EXPECT_EQ(t.log.scroll, 0.0f);
}

TEST(ChatLog, SystemMessagesEchoInTheCurrentTab) {
    const struct {
        ChatTab tab;
        std::size_t lines;
        ChatChannel echo;
    } cases[] = {
        {ChatTab::Party, 2, ChatChannel::Party}, {ChatTab::World, 2, ChatChannel::World},
        {ChatTab::All, 2, ChatChannel::Area},    {ChatTab::Area, 2, ChatChannel::Area},
        {ChatTab::System, 1, ChatChannel::Area},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(chat_tab_label(c.tab));
        TestLog t;
        // Tell lines show on all five tabs, so each tab has twelve rows and a largest offset of 12
        // - 5 = 7, which leaves a scroll of 4 in range.
        for (int i = 0; i < 12; ++i) add_chat(t.log, ChatChannel::Tell);
        t.log.tab = c.tab;
        t.log.scroll = 4.0f;
        // Adds a system line and, except on the System tab where that line is already in view, a
        // chat line from "System" in the channel of the current tab. The All and Area tabs both
        // use the Area channel.
        post_system_message(t.log, "Unknown command.");
        ASSERT_EQ(t.log.lines.size(), 12 + c.lines);
        EXPECT_EQ(t.log.lines[12].kind, ChatLineKind::System);
        EXPECT_EQ(t.log.lines[12].sender, "");
        EXPECT_EQ(t.log.last_activity, 100.0);
        if (c.lines == 2) {
            EXPECT_EQ(t.log.lines[13].sender, "System");
            EXPECT_EQ(t.log.lines[13].text, "Unknown command.");
            EXPECT_EQ(t.log.lines[13].target.channel, c.echo);
            // The echo is meant to be read, so a view that was scrolled up returns to the newest
            // row.
            EXPECT_EQ(t.log.scroll, 0.0f);
            EXPECT_EQ(t.log.scroll_animation.target, 0.0f);
        }
    }
}

TEST(ChatLog, SystemTabLinesRaiseThePing) {
    const struct {
        const char* name;
        bool ping_option;
        bool filter;
        bool item;
        bool ping;
    } cases[] = {
        {"notice", true, false, false, true},
        {"ping off", false, false, false, false},
        {"item notice", true, false, true, true},
        {"filtered item notice", true, true, true, false},
        {"filtered plain notice", true, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestLog t;
        t.log.layout.message_ping = c.ping_option;
        t.log.filter_system = c.filter;
        t.log.tab = ChatTab::System;
        // The ping needs both the option and a line that is visible on the System tab. A filtered
        // item notice therefore gives none, while a plain notice still does.
        if (c.item) post_item_notice(t.log, "Potion", 3); else post_system_notice(t.log, "A notice.");
        EXPECT_EQ(t.log.message_ping, c.ping);
        // Activity depends on visibility alone, so it is noted even with the ping option off.
        EXPECT_EQ(t.log.last_activity.has_value(), !(c.filter && c.item));
    }
    TestLog t;
    // The quantity is written only above one: 3 gives "3 x Potion" and 1 gives the bare name.
    post_item_notice(t.log, "Potion", 3);
    post_item_notice(t.log, "Ether", 1);
    EXPECT_EQ(t.log.lines[0].text, "You acquired 3 x Potion.");
    EXPECT_EQ(t.log.lines[1].text, "You acquired Ether.");
    EXPECT_TRUE(t.log.lines[1].item_notice);
    EXPECT_FALSE(t.log.message_ping);  // not on the System tab
}

TEST(ChatLog, ServerLinesNoteActivityOnlyWhereTheyShow) {
    const struct {
        ChatTab tab;
        std::uint8_t channel;
        bool activity;
    } cases[] = {
        {ChatTab::All, 2, true},     {ChatTab::World, 2, true}, {ChatTab::Party, 2, false},
        {ChatTab::System, 3, true},  {ChatTab::Area, 0, true},  {ChatTab::System, 0, false},
    };
    // Channel 2 shows on the World and All tabs but not on Party, and channel 3, a tell, shows
    // even on the System tab. Activity follows exactly that, while the line itself is stored in
    // all cases.
    for (const auto& c : cases) {
        TestLog t;
        t.log.tab = c.tab;
        ostwend::protocol::ChatEntry entry;
        entry.target.channel = c.channel;
        entry.sender_name = "Ash";
        append_server_chat_line(t.log, entry);
        EXPECT_EQ(t.log.last_activity.has_value(), c.activity) << int(c.tab) << " " << int(c.channel);
        EXPECT_EQ(t.log.lines.back().sender, "Ash");
        EXPECT_EQ(static_cast<std::uint8_t>(t.log.lines.back().target.channel), c.channel);
        EXPECT_FALSE(t.log.message_ping);
    }
}

TEST(ChatLog, TabsSelectAndCycleWithinTheAvailableOnes) {
    TestLog t;
    t.log.layout.show_party = false;
    t.log.scroll = 2.0f;
    // Choosing a hidden tab must not reset the scroll or count as activity.
    select_chat_tab(t.log, ChatTab::Party);  // not available: nothing changes
    EXPECT_EQ(t.log.tab, ChatTab::All);
    EXPECT_EQ(t.log.scroll, 2.0f);
    EXPECT_FALSE(t.log.last_activity);

    const struct {
        ChatTab from;
        int step;
        ChatTab to;
    } cases[] = {
        {ChatTab::All, +1, ChatTab::Area},     {ChatTab::Area, +1, ChatTab::World},
        {ChatTab::System, +1, ChatTab::System}, {ChatTab::All, -1, ChatTab::All},
        {ChatTab::Party, +1, ChatTab::Area},    // no longer available: counted from position 0
        {ChatTab::World, -1, ChatTab::Area},
    };
    // With Party hidden the order is All, Area, World, System, and steps stop at both ends instead
    // of wrapping round.
    for (const auto& c : cases) {
        t.log.tab = c.from;
        t.log.scroll = 2.0f;
        cycle_chat_tab(t.log, c.step);
        EXPECT_EQ(t.log.tab, c.to) << chat_tab_label(c.from) << " " << c.step;
        // The scroll is reset only when the tab really changes, so a step against an end leaves
        // the view where it was.
        EXPECT_EQ(t.log.scroll, c.from == c.to ? 2.0f : 0.0f);
    }
    EXPECT_EQ(t.log.last_activity, 100.0);
}

TEST(ChatLog, PadInputTakesFocusTabsAndTheStick) {
    TestLog t;
    // Thirty single rows with five to a page allow offsets up to 25, so a start at 5 is well clear
    // of both limits for the stick steps.
    for (int i = 0; i < 30; ++i) add_chat(t.log, ChatChannel::Area);
    t.log.scroll = 5.0f;
    // One of the two buttons alone does nothing, and the full combination does nothing while the
    // last argument is false.
    EXPECT_FALSE(handle_chat_pad_input(t.log, {.held = 0x0100}, true));
    EXPECT_FALSE(handle_chat_pad_input(t.log, {.held = 0x0300, .pressed = 0x0300}, false));
    EXPECT_FALSE(t.log.focus);
    // Both buttons have to be held but just one newly pressed, so they need not go down in the
    // same step.
    EXPECT_TRUE(handle_chat_pad_input(t.log, {.held = 0x0300, .pressed = 0x0200}, true));
    EXPECT_TRUE(t.log.focus);

    const struct {
        const char* name;
        float angle;
        std::uint8_t magnitude;
        float scroll;
    } sticks[] = {
        {"down the log", 0.0f, 255, 4.8f},
        {"up the log", static_cast<float>(M_PI), 255, 5.2f},
        {"exactly 70", 0.0f, 70, 5.0f},
        {"half way", 0.0f, 162, 5.0f - (92.0f / 185.0f) * 12.0f / 60.0f},
    };
    for (const auto& s : sticks) {
        SCOPED_TRACE(s.name);
        t.log.scroll = 5.0f;
        // A full push moves 12 / 60 = 0.2 rows per call, and a magnitude of 70 or less moves
        // nothing. At 162 the share is (162 - 70) / (255 - 70), about 0.497, so 5 becomes about
        // 4.9.
        EXPECT_TRUE(handle_chat_pad_input(t.log, {.stick_angle = s.angle, .stick_magnitude = s.magnitude}, true));
        EXPECT_NEAR(t.log.scroll, s.scroll, 1e-5f);
    }
    handle_chat_pad_input(t.log, {.pressed = 0x2000}, true);
    EXPECT_EQ(t.log.tab, ChatTab::Area);
    // Both directions in one step cancel out, so the tab stays on Area.
    handle_chat_pad_input(t.log, {.pressed = 0x8000 | 0x2000}, true);  // left, then right
    EXPECT_EQ(t.log.tab, ChatTab::Area);

    t.log.scroll = 3.0f;
    t.log.pointer_present = 1;
    // Giving up the focus also returns to the newest row and drops the pointer. The call still
    // reports the input as taken, and the next press is no longer the log's.
    EXPECT_TRUE(handle_chat_pad_input(t.log, {.pressed = 0x0040}, true));
    EXPECT_FALSE(t.log.focus);
    EXPECT_EQ(t.log.scroll, 0.0f);
    EXPECT_EQ(t.log.pointer_present, 0u);
    EXPECT_FALSE(handle_chat_pad_input(t.log, {.pressed = 0x2000}, true));

    t.log.dragging = 1;  // a drag holds the pad without focus
    EXPECT_TRUE(handle_chat_pad_input(t.log, {}, true));
    t.log.layout.enabled = false;
    // Switching the log off has to end the drag as well, or the pad would stay held by a window
    // that is gone.
    EXPECT_FALSE(handle_chat_pad_input(t.log, {}, true));
    EXPECT_EQ(t.log.dragging, 0u);
}

TEST(ChatLog, RelayoutKeepsTheTopRowInPlace) {
    TestLog t;
    for (int i = 0; i < 20; ++i) add_chat(t.log, ChatChannel::Area, "line " + std::to_string(i) + " " + THREE_ROWS);
    // Scrolled so that a row in the middle of a line in the middle is the page's top row.
    const std::uint64_t before = count_visible_chat_rows(t.log);
    const std::uint64_t k = before / 2 + 1;
    // The top row is the row count minus the page and the scroll, so this offset puts row k on
    // top: with 60 rows it is 60 - 5 - 31 = 24.
    t.log.scroll = static_cast<float>(before - 5 - k);
    ChatLogLayout bigger = t.log.wrap_layout;
    bigger.font_size = 14;
    const auto top_before = visible_chat_rows(t.log, k, 1).front();
    // The row has to begin inside its line. From a line's first row, keeping just the line in
    // place would already pass.
    ASSERT_GT(top_before.row.start, 0u);
    relayout_chat_log(t.log, bigger);
    const std::uint64_t rows = count_visible_chat_rows(t.log);
    // The same formula turned round, to find the top row from the scroll after the relayout.
    const auto top = static_cast<std::uint64_t>(static_cast<float>(rows) - 5.0f - t.log.scroll);
    const auto top_after = visible_chat_rows(t.log, top, 1).front();
    // Row numbers change with the font, so the place is compared by line and byte: the new top row
    // has to contain the byte at which the old one started.
    EXPECT_EQ(top_after.line_index, top_before.line_index);
    EXPECT_LE(top_after.row.start, top_before.row.start);
    EXPECT_GT(top_after.row.end, top_before.row.start);
    EXPECT_EQ(t.log.wrap_layout, bigger);

    bigger.visible_lines = 12;  // more rows to a page than the scroll leaves room for: clamped
    // Far out of range on purpose, to show that a relayout also brings a bad offset back to the
    // limit.
    t.log.scroll = 1000.0f;
    relayout_chat_log(t.log, bigger);
    EXPECT_EQ(t.log.page_rows, 12u);
    EXPECT_EQ(t.log.scroll, max_chat_scroll(t.log));
}

TEST(ChatLog, ViewOptionsFallBackAndCloseWhenDisabled) {
    TestLog t;
    t.log.tab = ChatTab::World;
    t.log.scroll = 1.0f;
    t.log.focus = true;
    t.log.buttons.push_back({});
    t.log.channel_menu_open = true;
    t.log.tell_query = "As";
    t.log.fade = 0.2f;
    t.log.previous_draw = 3.0;
    ChatLogLayout layout = t.log.layout;
    layout.show_world = false;
    layout.font_size = 200;
    // The result is false while the log stays enabled and true when the new options switch it off,
    // as happens below.
    EXPECT_FALSE(apply_chat_log_view_options(t.log, layout));
    EXPECT_EQ(t.log.layout.font_size, 14);  // normalised
    EXPECT_EQ(t.log.wrap_layout, t.log.layout);
    // The selected tab was taken away, so the view falls back to All and starts at the newest row.
    EXPECT_EQ(t.log.tab, ChatTab::All);
    EXPECT_EQ(t.log.scroll, 0.0f);
    EXPECT_EQ(t.log.fade, 1.0f);  // auto hide is off: fully visible again
    EXPECT_FALSE(t.log.previous_draw);
    // Hiding a tab must not cost the focus. Only disabling the log does that.
    EXPECT_TRUE(t.log.focus);

    layout.enabled = false;
    EXPECT_TRUE(apply_chat_log_view_options(t.log, layout));
    // Disabling drops whatever was open or held, so that no button, menu or half-typed recipient
    // is left over.
    EXPECT_FALSE(t.log.focus);
    EXPECT_TRUE(t.log.buttons.empty());
    EXPECT_FALSE(t.log.channel_menu_open);
    EXPECT_FALSE(t.log.tell_query);
}

TEST(ChatLog, ScrollStaysInRangeThroughRandomScripts) {
    // A fixed seed repeats the same scripts on each run, and the failure messages name the script
    // and step to look at.
    std::mt19937 random(75);
    for (int script = 0; script < 40; ++script) {
        TestLog t;
        for (int step = 0; step < 300; ++step) {
            switch (random() % 9) {
            case 0: add_chat(t.log, static_cast<ChatChannel>(random() % 4), std::string(random() % 150, 'x')); break;
            case 1: add_system(t.log, std::string(random() % 90, 's')); break;
            case 2: post_item_notice(t.log, "Potion", random() % 4); break;
            case 3: post_system_message(t.log, "message"); break;
            // Steps run from -7.5 to 7.5 rows, which overshoots both limits while the log is
            // short.
            case 4: scroll_chat_log(t.log, static_cast<float>(static_cast<int>(random() % 21) - 10) * 0.75f); break;
            case 5: select_chat_tab(t.log, static_cast<ChatTab>(random() % 5)); break;
            case 6: set_chat_filter_system(t.log, random() % 2 == 0); break;
            case 7: {
                // Font size 4 to 14 changes the number of rows a line takes, and 4 to 20 visible
                // lines changes the page, so both parts of the upper limit move.
                ChatLogLayout layout = t.log.layout;
                layout.font_size = static_cast<std::uint8_t>(4 + random() % 11);
                layout.visible_lines = static_cast<std::uint8_t>(4 + random() % 17);
                layout.timestamps = random() % 2 == 0;
                apply_chat_log_view_options(t.log, layout);
                break;
            }
            // Reached by the remainder 8: the focus buttons together with a full push towards
            // older lines.
            default: handle_chat_pad_input(t.log, {.held = 0x0300, .pressed = 0x0300, .stick_angle = 3.1f,
                                                   .stick_magnitude = 255}, true);
            }
            // Checked after each step and not just at the end, since a later step could hide an
            // offset that had left the range.
            ASSERT_GE(t.log.scroll, 0.0f) << script << " " << step;
            ASSERT_LE(t.log.scroll, max_chat_scroll(t.log)) << script << " " << step;
        }
    }
}

TEST(ChatLog, FeedNoticesNamingACatalogueRowAreDropped) {
    ostwend::data::Catalog catalog;
    catalog.items.push_back({});
    catalog.items.back().english_name = "Healing Herb";
    catalog.equipment.push_back({});
    catalog.equipment.back().english_name = "Iron Sword";
    const struct {
        const char* text;
        bool kept;
    } cases[] = {
        {"Healing Herb", true},          {"Found: Healing Herb", false}, {"Found: Iron Sword", false},
        {"Found: healing herb", true},   {"Found:Healing Herb", true},   {"A: B: Iron Sword", true},
        {"Found: Healing Herb x 2", true},
    };
    // A notice is dropped when the text after its first ": " is exactly the English name of an
    // item or a piece of equipment. Case, the space after the colon and the end of the text all
    // count, so "Found: Healing Herb x 2" is kept.
    for (const auto& c : cases) EXPECT_EQ(feed_notice_is_kept(catalog, c.text), c.kept) << c.text;
}

// The pooled lines against a plain deque over random appends, drops anywhere and clears: the same lines in the
// same order after every step, and logs with the same lines equal whatever their pools went through.
TEST(ChatLines, KeepTheOrderOfAPlainListWhereverLinesAreDropped) {
    std::mt19937 random(90);
    ChatLines lines;
    std::deque<ChatLine> model;
    int added = 0;
    for (int step = 0; step < 3000; ++step) {
        const unsigned op = random() % 10;
        // An empty model has to append, since the branch below takes a remainder by its size.
        // Appends come up twice as often as drops, so the list tends to grow between clears.
        if (op < 6 || model.empty()) {
            ChatLine line;
            line.sender = "s" + std::to_string(added % 5);
            // The running number makes each text unique, so a line in the wrong place cannot pass
            // for its neighbour.
            line.text = std::string(added % 40, 'a') + std::to_string(added);
            line.kind = added % 3 == 0 ? ChatLineKind::System : ChatLineKind::Chat;
            ++added;
            lines.push_back(line);
            model.push_back(line);
        } else if (op < 9) {
            // The same position is dropped from both, which may be the front, the back or anywhere
            // between.
            const std::size_t at = random() % model.size();
            lines.erase_at(at);
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
        } else if (random() % 50 == 0) {
            lines.clear();
            model.clear();
        }
        ASSERT_EQ(lines.size(), model.size()) << step;
        ASSERT_TRUE(std::equal(lines.begin(), lines.end(), model.begin(), model.end())) << step;
        // front and back need at least one line, so they are compared only when there is one.
        if (!model.empty()) {
            ASSERT_EQ(lines.front(), model.front());
            ASSERT_EQ(lines.back(), model.back());
        }
    }
    // Built by appends alone, so it reaches the same lines without the drops and clears the other
    // container went through.
    ChatLines fresh;
    for (const ChatLine& line : model) fresh.push_back(line);
    EXPECT_EQ(fresh, lines);
    if (!model.empty()) {
        // One line fewer must make the two unequal, which shows that the comparison above can fail
        // at all.
        fresh.erase_at(0);
        EXPECT_NE(fresh, lines);
    }
}

}  // namespace
