/*
 * Exercises small helpers that build or compare lists for the field menus: chat layouts and rows,
 * server and gate lists, equipment and trade slots, gradients and notifications. The tests call
 * them directly on hand-built input and share no mutable state. For the chat tests, row_walk_log
 * builds a log with hidden, wrapped and dropped lines, and every_visible_row works out the
 * expected rows by plain wrapping, against which the stepwise walkers are compared. Call order
 * matters where progress is kept in a ChatRowWalk or a notification list is changed in place.
 */
#include "fieldui/lists/list_operations.hpp"

#include "data/archive/lathrim_catalog.hpp"
#include "data/native/host_single.hpp"
#include "fieldui/chat/chat_layout.hpp"
#include "fieldui/lists/menu_entries.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ostwend::fieldui {
namespace {

using data::native_word;

TEST(ListOperations, ChatLayoutsEqualCountsPositionOnlyWhenCustomAndNeverNaN) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each change is applied to the second of two equal layouts. While the position stays at its
    // default, x is ignored, so a coordinate that has no effect does not make two layouts differ.
    const struct {
        const char* name;
        void (*change)(ChatLogLayout&);
        bool equal;
    } cases[] = {
        {"the same", [](ChatLogLayout&) {}, true},
        {"x under the default position", [](ChatLogLayout& l) { l.x = 40.0f; }, true},
        {"x under a custom position", [](ChatLogLayout& l) { l.position = ChatPosition::Custom; l.x = 40.0f; }, false},
        {"a flag", [](ChatLogLayout& l) { l.condense_names = true; }, false},
        {"a colour", [](ChatLogLayout& l) { l.world_color.g = 1; }, false},
        {"the lines", [](ChatLogLayout& l) { l.visible_lines = 4; }, false},
        {"negative zero scale", [](ChatLogLayout& l) { l.scale = -0.0f; l.opacity = -0.0f; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChatLogLayout a;
        ChatLogLayout b;
        // Both start at positive zero so that the negative zero case differs in the sign bit
        // alone. The comparison must go by value, where -0.0 equals 0.0, and not by bytes.
        a.scale = b.scale = 0.0f;
        a.opacity = b.opacity = 0.0f;
        c.change(b);
        EXPECT_EQ(chat_layouts_equal(a, b), c.equal);
    }
    ChatLogLayout a;
    a.opacity = nan;
    // b is an exact copy, yet the layouts must compare unequal, because NaN is not equal to
    // itself. A byte comparison would get this wrong.
    ChatLogLayout b = a;
    EXPECT_FALSE(chat_layouts_equal(a, b));
    // The opacity is made comparable again so that y holds the only NaN, and the position is set
    // to Custom because coordinates count only then.
    a.opacity = b.opacity = 0.5f;
    a.position = b.position = ChatPosition::Custom;
    a.y = b.y = nan;
    EXPECT_FALSE(chat_layouts_equal(a, b));
}

TEST(ListOperations, CompletionRowsAndChannelPicker) {
    std::vector<MemberAddress> book(9);
    std::vector<const MemberAddress*> candidates;
    // The candidates point into book, so book must not grow or move while they are in use.
    for (const MemberAddress& a : book) candidates.push_back(&a);
    // The results fit pages of five: 7 falls in the page starting at 5, which holds the last four
    // of nine entries, 4 falls in the full first page, and 10 lies past the end.
    const auto rows = collect_completion_rows(candidates, 7);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows.front(), &book[5]);
    EXPECT_EQ(collect_completion_rows(candidates, 4).size(), 5u);
    EXPECT_TRUE(collect_completion_rows(candidates, 10).empty());

    ChatLog log;
    log.channel = {.channel = ChatChannel::Party};
    const auto picker = collect_channel_picker_rows(log);
    ASSERT_EQ(picker.size(), 3u);
    EXPECT_EQ(picker[0].label, "Area");
    EXPECT_EQ(picker[2].label, "World");
    EXPECT_FALSE(picker[0].selected);
    EXPECT_TRUE(picker[1].selected);
    // Tell is not among the three picker rows, so no row may be marked rather than some default
    // one.
    log.channel.channel = ChatChannel::Tell;
    for (const ChatPickerRow& r : collect_channel_picker_rows(log)) EXPECT_FALSE(r.selected);
}

TEST(ListOperations, TotalOrderKeyRanksEveryFloat) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Ordinary float comparison cannot give this order: it treats -0.0 and 0.0 as equal and is
    // false for every NaN. The minus on nan flips its sign bit, which puts it below negative
    // infinity. Checking neighbours is enough, since less-than on the keys is transitive.
    const std::vector<float> ascending{-nan, -inf, -1.0f, -std::numeric_limits<float>::denorm_min(), -0.0f, 0.0f,
                                       std::numeric_limits<float>::denorm_min(), 1.0f, inf, nan};
    for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LT(float_total_order_key(native_word(ascending[i])), float_total_order_key(native_word(ascending[i + 1])));
    }
}

TEST(ListOperations, PartyTargetIndices) {
    using Id = std::array<std::uint8_t, 16>;
    const std::vector<Id> members{Id{1}, Id{2}, Id{3}, Id{4}};
    EXPECT_EQ(party_target_indices(members, 3, std::nullopt), (std::vector<std::size_t>{0, 1, 2}));
    // The limit of 3 applies to the members before the given id is left out. Index 1 is dropped
    // and index 3 does not move up to take its place.
    EXPECT_EQ(party_target_indices(members, 3, Id{2}), (std::vector<std::size_t>{0, 2}));
    // A count above the list size is cut to the four members present, so 9 does not read past the
    // end.
    EXPECT_EQ(party_target_indices(members, 9, Id{4}), (std::vector<std::size_t>{0, 1, 2}));
}

TEST(ListOperations, GateWidthsAndServers) {
    // Even an empty text needs room for the symbol: 0 + 3 = 3 half-width units, and two units make
    // a cell, rounded up to 2.
    EXPECT_EQ(widest_text_cells(std::vector<std::string>{""}), 2);
    EXPECT_EQ(widest_text_cells(std::vector<std::string>{"A3 B2 C7"}), 6);  // 8 units and the symbol's 3
    // The Greek letter counts as two units, and the space and four letters as one each: 2 + 5 = 7.
    EXPECT_EQ(half_width_units("\xce\x94 Town"), 7u);
    const std::vector<std::string> towns{"\xce\x94 Lo", "\xce\x98 A much longer", "\xce\x9b B", "C", "D", "E"};
    // Servers count from 1, so server 2 reads towns[1]. No symbol is added to server labels: 16
    // units make exactly 8 cells.
    EXPECT_EQ(widest_server_label_cells(std::vector<std::uint16_t>{1, 2, 3}, towns), 8);  // 16 units: server 2
    // Server 0 has no town and takes a fallback label of 11 units, which rounds up to 6 cells.
    // Server 7, past the six towns, gives the same width.
    EXPECT_EQ(widest_server_label_cells(std::vector<std::uint16_t>{0, 1}, towns), 6);   // "Zere Dezezu", 11
    EXPECT_EQ(widest_server_label_cells(std::vector<std::uint16_t>{7}, towns), 6);
    EXPECT_EQ(widest_gate_entry_cells(std::vector<std::uint8_t>{0, 4, 2}), 7);  // "Switch Server", 13
    EXPECT_EQ(widest_gate_entry_cells(std::vector<std::uint8_t>{2}), 5);

    const std::vector<std::uint16_t> all{1, 2, 3, 4, 5, 6};
    EXPECT_EQ(other_servers(3, all), (std::vector<std::uint16_t>{1, 2, 4, 5, 6}));
    // The result comes out ascending whatever the input order, and 9 is dropped because it is not
    // one of the six area servers.
    EXPECT_EQ(other_servers(1, std::vector<std::uint16_t>{6, 2, 9}), (std::vector<std::uint16_t>{2, 6}));
    const std::vector<std::uint16_t> two_six{2, 6};
    // Server 6 is listed only when the optional value is high enough: 99 shows it, while 98 or no
    // value hides it.
    EXPECT_EQ(visible_servers(two_six, std::int16_t{98}), (std::vector<std::uint16_t>{2}));
    EXPECT_EQ(visible_servers(two_six, std::nullopt), (std::vector<std::uint16_t>{2}));
    EXPECT_EQ(visible_servers(two_six, std::int16_t{99}), two_six);

    data::LathrimWordAttrs w;
    w.field_type = 3;
    w.dungeon_size = 0;
    w.circle_ofs = 9;
    // The outer index is the word's position and the inner one the attribute. A dungeon_size of 0
    // comes out as 255, the same as for an absent word, while 4 passes through unchanged.
    const auto attrs = selected_word_attrs({w, std::nullopt, std::nullopt});
    EXPECT_EQ(attrs[0], (std::array<std::uint32_t, 9>{3, 255, 255, 255, 255, 255, 255, 255, 9}));
    EXPECT_EQ(attrs[1], (std::array<std::uint32_t, 9>{255, 255, 255, 255, 255, 255, 255, 255, 255}));
    w.dungeon_size = 4;
    EXPECT_EQ(selected_word_attrs({std::nullopt, std::nullopt, w})[2][1], 4u);
}

TEST(ListOperations, EquipmentViews) {
    // Only entries equal to 1 count, and the second argument is added to each index: 0 + 3 = 3 and
    // 3 + 3 = 6. The 2 at index 2 is passed over.
    EXPECT_EQ(flagged_entry_positions(std::vector<std::uint8_t>{1, 0, 2, 1}, 3), (std::vector<std::size_t>{3, 6}));
    const std::vector<std::int32_t> ids{5, -1, 9, 12};
    // The id -1 yields no style, so four ids give three results. Id 5 is not among the seven
    // equipped ids and gets 20; 9 and 12 are and get 7. With no equipment given, each remaining id
    // gets 7.
    EXPECT_EQ(equipped_styles(ids, std::array<std::int32_t, 7>{9, 0, 0, 0, 0, 0, 12}),
              (std::vector<std::uint8_t>{20, 7, 7}));
    EXPECT_EQ(equipped_styles(ids, std::nullopt), (std::vector<std::uint8_t>{7, 7, 7}));
    std::array<std::int16_t, 16> a;
    a.fill(-1);
    std::array<std::int16_t, 16> b = a;
    a[3] = 40;
    b[0] = 7;
    // Id 0 is a real id and must be kept; only -1 marks an empty slot. The ids come out array by
    // array, each in slot order.
    b[15] = 0;
    EXPECT_EQ(collect_slot_ids(std::vector{a, b}), (std::vector<std::uint16_t>{40, 7, 0}));
}

TEST(ListOperations, TradeSlotsAndRewards) {
    const TradeOfferSlot empty{};
    // Flags match when they share a bit, not when they are equal: 0x3 & 0x2 is nonzero and
    // matches, 0x3 & 0x4 is zero and does not.
    const TradeOfferSlot sword{.flags = 0x3, .id = 9, .category = 1, .count = 1};
    const struct {
        const char* name;
        std::vector<TradeOfferSlot> a;
        std::vector<TradeOfferSlot> b;
        bool equal;
    } cases[] = {
        {"both empty, whatever the rest", {empty}, {{.id = 5}}, true},
        {"an empty slot never matches an occupied one", {empty}, {sword}, false},
        {"a shared flag bit and the same item", {sword}, {{.flags = 0x2, .id = 9, .category = 1, .count = 1}}, true},
        {"no shared flag bit", {sword}, {{.flags = 0x4, .id = 9, .category = 1, .count = 1}}, false},
        {"another count", {sword}, {{.flags = 0x3, .id = 9, .category = 1, .count = 2}}, false},
        {"other lengths", {sword}, {sword, empty}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(slots_equal(c.a, c.b), c.equal);
        // Swapping the sides must not change the answer, which matters most for the cases with an
        // empty slot or differing lengths.
        EXPECT_EQ(slots_equal(c.b, c.a), c.equal);
    }
    // The low 16 bits give the first field and the next 8 the second; the top byte is ignored, so
    // 0xFF0C0007 unpacks to {7, 0x0C}. The result is not in input order: the second word's entry
    // comes first.
    EXPECT_EQ(unpack_reward_entries(std::vector<std::uint32_t>{0xAB0102u, 0xFF0C0007u}),
              (std::vector<RewardEntry>{{7, 0x0C}, {0x0102, 0xAB}}));
}


// A log with lines of one, three and two rows, a System line the All tab hides between them, and a dropped line.
ChatLog row_walk_log() {
    ChatLog log;
    log.layout.system_tab = true;
    // The layout is copied after system_tab is set, so the layout used for wrapping agrees with
    // the visible one.
    log.wrap_layout = log.layout;
    const auto add = [&](ChatLineKind kind, ChatChannel channel, std::string text) {
        append_chat_line(log, kind, ChatTarget{.channel = channel}, "Wren", std::move(text), false);
    };
    add(ChatLineKind::Chat, ChatChannel::Area, "dropped");
    add(ChatLineKind::Chat, ChatChannel::Area, "one row");
    add(ChatLineKind::System, ChatChannel::Area, std::string(130, 's'));
    add(ChatLineKind::Chat, ChatChannel::Party, std::string(130, 'w'));
    add(ChatLineKind::Chat, ChatChannel::World, std::string(70, 'v'));
    log.lines.erase_at(0);
    return log;
}

// Every row of the view in order, built line by line from the wrap: what both walkers must agree with.
std::vector<VisibleChatRow> every_visible_row(const ChatLog& log) {
    std::vector<VisibleChatRow> rows;
    for (std::size_t i = 0; i < log.lines.size(); ++i) {
        // A hidden line gives no rows but still uses up its index, so line_index can jump, here
        // from 0 to 2 in the All tab.
        if (!chat_line_shown(log, log.lines[i])) continue;
        for (const ChatRow& row : wrap_chat_line(log.lines[i], log.wrap_layout)) rows.push_back({i, row});
    }
    return rows;
}

TEST(ListOperations, ChatRowWalkersFollowTheWrappedViewAndEndExhausted) {
    for (const ChatTab tab : {ChatTab::All, ChatTab::System}) {
        ChatLog log = row_walk_log();
        log.tab = tab;
        const std::vector<VisibleChatRow> expected = every_visible_row(log);
        // All shows 1 + 3 + 2 = 6 rows and leaves out the System line; the System tab shows only
        // that line's three rows.
        ASSERT_EQ(expected.size(), tab == ChatTab::All ? 6u : 3u);
        // The walk object holds the position between calls, so each independent pass needs a fresh
        // one.
        ChatRowWalk walk;
        std::vector<VisibleChatRow> walked;
        while (const auto row = next_visible_chat_row(log, walk)) walked.push_back(*row);
        ASSERT_EQ(walked.size(), expected.size());
        for (std::size_t i = 0; i < walked.size(); ++i) {
            EXPECT_EQ(walked[i].line_index, expected[i].line_index) << i;
            EXPECT_EQ(walked[i].row, expected[i].row) << i;
        }
        // Skipping n rows from the start, or from the middle of a line, lands on row n of the sequence.
        for (std::size_t n = 0; n < expected.size(); ++n) {
            ChatRowWalk fresh;
            // Skipping n rows also consumes and returns row n, so n = 0 acts like a plain step.
            const auto row = skip_visible_chat_rows(log, fresh, n);
            ASSERT_TRUE(row) << n;
            EXPECT_EQ(row->line_index, expected[n].line_index) << n;
            EXPECT_EQ(row->row, expected[n].row) << n;
            ChatRowWalk stepped;
            ASSERT_TRUE(next_visible_chat_row(log, stepped));
            // One row is already consumed, so n - 1 more skips lead to row n; at n = 0 the
            // subtraction would wrap around. In the System tab the walk resumes inside a wrapped
            // line, in the All tab at the start of the next visible one.
            if (n >= 1) {
                const auto later = skip_visible_chat_rows(log, stepped, n - 1);
                ASSERT_TRUE(later) << n;
                EXPECT_EQ(later->row, expected[n].row) << n;
                EXPECT_EQ(later->line_index, expected[n].line_index) << n;
            }
        }
        ChatRowWalk past;
        EXPECT_FALSE(skip_visible_chat_rows(log, past, expected.size()));
        EXPECT_FALSE(next_visible_chat_row(log, past));  // the view stays exhausted
        EXPECT_FALSE(skip_visible_chat_rows(log, past, 0));
    }
}

TEST(ListOperations, GradientVerticesPairEachStopInOrder) {
    const GradientStop head{1.0f, {1, 2, 3}};
    const GradientStop middle{5.0f, {4, 5, 6}};
    const GradientStop tail{9.0f, {7, 8, 9}};
    // EXPECT is used here because ASSERT needs a function returning void, and this lambda returns
    // the heights.
    const auto pair_ys = [](const std::vector<draw::Vertex>& v) {
        std::vector<float> ys;
        for (std::size_t i = 0; i < v.size(); i += 2) {
            EXPECT_EQ(v[i].x, 10.0f);
            EXPECT_EQ(v[i + 1].x, 30.0f);
            EXPECT_EQ(v[i].y, v[i + 1].y);
            EXPECT_EQ(v[i].rgba, v[i + 1].rgba);
            EXPECT_EQ(v[i].rgba[3], 77);
            ys.push_back(v[i].y);
        }
        return ys;
    };
    const std::array<GradientStop, 1> inner{middle};
    const struct {
        const char* name;
        // A missing head or tail adds no vertices at all, so the ys list shrinks with it instead
        // of holding a placeholder.
        std::vector<draw::Vertex> vertices;
        std::vector<float> ys;
    } cases[] = {
        {"box with head and tail", box_gradient_vertices(10, 30, head, inner, tail, 77), {1, 5, 9}},
        {"box without head", box_gradient_vertices(10, 30, std::nullopt, inner, tail, 77), {5, 9}},
        {"box without either", box_gradient_vertices(10, 30, std::nullopt, inner, std::nullopt, 77), {5}},
        {"tab", tab_gradient_vertices(10, 30, head, inner, tail, 77), {1, 5, 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // pair_ys reads v[i + 1] for every even i, so an odd count must stop the test before it
        // runs.
        ASSERT_EQ(c.vertices.size() % 2, 0u);
        EXPECT_EQ(pair_ys(c.vertices), c.ys);
    }
    const auto tab = tab_gradient_vertices(10, 30, head, inner, tail, 77);
    EXPECT_EQ(tab.front().rgba, (std::array<std::uint8_t, 4>{1, 2, 3, 77}));
    EXPECT_EQ(tab.back().rgba, (std::array<std::uint8_t, 4>{7, 8, 9, 77}));
}

TEST(ListOperations, ClonedChatLinesKeepTheOrderAndStandAlone) {
    const ChatLog log = row_walk_log();
    ChatLines copy = clone_chat_lines(log.lines);
    EXPECT_EQ(copy, log.lines);
    EXPECT_EQ(clone_chat_line(log.lines[1]), log.lines[1]);
    // Both changes go to the copy only. If the lines shared storage, the original's last text
    // would read "changed".
    copy.back().text = "changed";
    copy.push_back(ChatLine{.text = "new"});
    EXPECT_EQ(log.lines.back().text, std::string(70, 'v'));
    EXPECT_EQ(copy.size(), log.lines.size() + 1);
    EXPECT_EQ(copy[0], log.lines[0]);
}

TEST(ListOperations, NotificationRowsPadAndCarryTheEntrysMarks) {
    std::vector<NotificationRow> rows{{.text = "kept"}, {.text = "dropped"}, {.text = "also dropped"}};
    // Padding also cuts: the list is brought to exactly the given length, losing rows from the end
    // or gaining default ones.
    pad_notification_rows(rows, 1);
    EXPECT_EQ(rows, (std::vector<NotificationRow>{{.text = "kept"}}));
    pad_notification_rows(rows, 3);
    EXPECT_EQ(rows, (std::vector<NotificationRow>{{.text = "kept"}, {}, {}}));

    // Only the first row of an entry carries the icon and the server; the keyword mark is repeated
    // on each of its rows.
    push_entry_rows(rows, {"Ondo", "keyword"}, true, 4, 2);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[3], (NotificationRow{.text = "Ondo", .icon = 4, .keyword_server = 2, .is_keyword = true}));
    EXPECT_EQ(rows[4], (NotificationRow{.text = "keyword", .is_keyword = true}));
    // An entry without text lines adds nothing, not even a row for its icon.
    push_entry_rows(rows, {}, false, 4, std::nullopt);
    EXPECT_EQ(rows.size(), 5u);
}

TEST(ListOperations, FeedEntriesKeepTheStoredOrderOfWhatTheTextTestKeeps) {
    data::Catalog catalog;
    catalog.items.push_back({});
    catalog.items.back().english_name = "Healing Herb";
    const std::vector<NotificationEntry> stored{
        {.name = "Ondo keyword", .quantity = 1, .keyword_server = 3},
        {.name = "Found: Healing Herb", .quantity = 2},
        {.name = "Healing Herb", .quantity = 5},
    };
    // The second entry is dropped although it contains an item's name, while the entry that equals
    // the name and the one that mentions no item are kept in their stored order.
    EXPECT_EQ(collect_feed_entries(catalog, stored),
              (std::vector<NotificationEntry>{stored[0], stored[2]}));
    EXPECT_EQ(clone_notification_entry(stored[0]), stored[0]);
}

}  // namespace
}  // namespace ostwend::fieldui
