/*
 * These tests step the field UI frame by frame with tick_field_ui and compare the counters and
 * fades it leaves behind. One tick advances the frame counter, the menu, HUD and banner fades, the
 * timed notice, the keyword queue and the party slot styles. The keyword tests also call the
 * lookups directly: a word counts as known when the area word table lists it and its bit is set in
 * the bitmap. The learned-keyword test joins the two, as the tick checks queued words against the
 * table before announcing them.
 */
#include "fieldui/menu/field_ui_tick.hpp"

#include "fieldui/menu/keywords.hpp"

#include "data/tables/native_text.hpp"
#include "data/tables/offline_tables.hpp"
#include "fieldui/core/ui_requests.hpp"
#include "fieldui/notices/field_notices.hpp"
#include "support/personal_menu.hpp"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace ostwend;
using namespace ostwend::fieldui;

struct Frame {
    std::int32_t first;
    std::int32_t second;
    std::uint16_t state;
};

// Records the state after each tick, so the first entry already holds one step of the fade and not
// the starting values.
std::vector<Frame> run_menu(FieldUi& ui, int frames) {
    std::vector<Frame> out;
    for (int i = 0; i < frames; ++i) {
        tick_field_ui(ui);
        out.push_back({ui.menu_alpha[0], ui.menu_alpha[1], ui.menu_mode});
    }
    return out;
}

// Stands in the same namespace as Frame so that the vector comparison inside EXPECT_EQ finds it by
// argument-dependent lookup.
bool operator==(const Frame& a, const Frame& b) {
    return a.first == b.first && a.second == b.second && a.state == b.state;
}

// Fading in adds 24 a frame and stops at 128: the sixth step from 120 would give 144, is held at
// 128 and moves the mode to 2. Fading out takes 28 a frame, so 16 goes to 0 and not below, and the
// mode becomes 0 in that same frame.
TEST(FieldUiTick, TheMenuFadesInAndOutInItsSteps) {
    FieldUi ui = support::menu_field_ui();
    ui.menu_mode = 1;
    const std::vector<Frame> in{{24, 24, 1}, {48, 48, 1}, {72, 72, 1}, {96, 96, 1}, {120, 120, 1}, {128, 128, 2}};
    EXPECT_EQ(run_menu(ui, 6), in);
    ui.menu_mode = 3;
    ui.personal_page = 6;  // closed once the fade ends
    const std::vector<Frame> out{{100, 100, 3}, {72, 72, 3}, {44, 44, 3}, {16, 16, 3}, {0, 0, 0}};
    EXPECT_EQ(run_menu(ui, 5), out);
    EXPECT_EQ(ui.personal_page, 255);

    ui.menu_mode = 1;
    // Two frames in reach 48, so the way out is 20 and then 0. Three ticks are enough to end the
    // fade.
    run_menu(ui, 2);
    ui.menu_mode = 3;
    ui.list_page = 7;  // a list picker waits: the windows stay for it
    ui.personal_page = 3;
    run_menu(ui, 3);
    EXPECT_EQ(ui.menu_mode, 0);
    EXPECT_EQ(ui.personal_page, 3);
}

TEST(FieldUiTick, HudBannerNoticeAndFrameCounter) {
    FieldUi ui = support::menu_field_ui();
    ui.hud_fade = 3;
    ui.banner_fade = 1;
    ui.notice_line = TimedNotice{.text = "x", .frames = 2};
    const std::uint32_t frame = ui.frame_counter;
    tick_field_ui(ui);
    EXPECT_EQ(ui.hud_alpha, 100);
    EXPECT_EQ(ui.banner_alpha, 15);
    ASSERT_TRUE(ui.notice_line);
    EXPECT_EQ(ui.notice_line->frames, 1);
    tick_field_ui(ui);
    EXPECT_FALSE(ui.notice_line);
    EXPECT_EQ(ui.frame_counter, frame + 2);
    // With the two ticks above this makes eight, and the banner gains 15 in each: 8 * 15 = 120.
    // The ninth tick then ends its fade in.
    for (int i = 0; i < 6; ++i) tick_field_ui(ui);
    EXPECT_EQ(ui.hud_fade, 0);
    EXPECT_EQ(ui.hud_alpha, 0);
    EXPECT_EQ(ui.banner_alpha, 120);
    tick_field_ui(ui);
    EXPECT_EQ(ui.banner_fade, 2);
}

// Each server has 60 bytes, eight words to a byte with the lowest bit first. Word 367 is 45 * 8 +
// 7, so it sits in byte 45 of its server as bit 0x80. Words from 480 up and servers from 5 up are
// answered with false, as they lie past the 60 bytes or the five servers.
TEST(Keywords, TheBitmapByServerAndWord) {
    KnownKeywords bits{};
    bits[0 * 60 + 0] = 0x01;     // server 0, word 0
    bits[2 * 60 + 45] = 0x80;    // server 2, word 367
    bits[4 * 60 + 59] = 0xFF;    // server 4, words 472..479
    const struct {
        std::uint8_t server;
        std::uint32_t word;
        bool known;
    } cases[] = {{0, 0, true}, {0, 1, false}, {2, 367, true}, {1, 367, false}, {4, 479, true},
                 {4, 480, false}, {4, 487, false}, {5, 0, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(keyword_bit_set(bits, c.server, c.word), c.known) << int{c.server} << " " << c.word;
    }
}

TEST(Keywords, ServerLabelsEncodeAsTheGameText) {
    // The bytes Python's cp932 codec gives for each label.
    const std::vector<std::string> want{"\x83\xA2", "\x83\xA6", "\x83\xA9", "\x83\xB0", "\x83\xB6"};
    for (std::uint8_t s = 0; s < 5; ++s) {
        EXPECT_EQ(data::encode_native_text(keyword_server_label(s)), want[s]) << int{s};
    }
}

// Server 0's table holding word 8 in part A and 49 in a short list only; the word table naming both.
FieldUi keyword_ui() {
    // The word table and the offline tables are shared pointers held by the UI. The bitmap is left
    // unset, so a test has to supply it before any word counts as known.
    FieldUi ui = support::menu_field_ui();
    auto table = std::make_shared<AreaWordTable>();
    table->lists[0][0] = {0, 1, 8, 39};
    table->lists[0][4] = {13, 49};
    ui.area_word_table = table;
    auto tables = std::make_shared<data::OfflineTables>();
    tables->words.push_back({.text = {'M', 'i', 's', 't'}, .slot = 0, .id = 8});
    tables->words.push_back({.text = {'R', 'a', 'i', 'n'}, .slot = 0, .id = 49});
    ui.offline_tables = tables;
    return ui;
}

// Word 49 has its bit set (6 * 8 + 1, so bit 0x02 of byte 6) and is still refused, which shows
// that the list decides there. Words 0, 1 and 39 are the opposite case: listed but without a bit,
// so the collected words are 8 alone.
TEST(Keywords, KnownWordsNeedTheListAndTheBit) {
    FieldUi ui = keyword_ui();
    EXPECT_FALSE(is_word_known(ui, 0, 0, 8));  // no bitmap yet
    KnownKeywords bits{};
    bits[1] = 0x01;  // word 8
    bits[6] = 0x02;  // word 49
    ui.known_keywords = bits;
    EXPECT_TRUE(is_word_known(ui, 0, 0, 8));
    EXPECT_FALSE(is_word_known(ui, 0, 1, 8));   // not a part B word
    EXPECT_FALSE(is_word_known(ui, 0, 0, 49));  // a short-list word only
    EXPECT_EQ(collect_known_area_words(ui, 0, 100, 0), std::vector<std::uint32_t>{8});
}

TEST(Keywords, ALearnedKeywordIsAnnouncedOnceTheNoticesAreShown) {
    FieldUi ui = keyword_ui();
    // The first entry is in a short list only and the second names a server outside the five. Both
    // leave the queue without a feed entry, a window text or a sound.
    ui.keyword_queue = {{.word = 49, .server = 0}, {.word = 8, .server = 7}, {.word = 8, .server = 0}};
    ui.field_notices.queue.push_back(FieldNotice{.kind = NoticeKind::InventoryFull});
    tick_field_ui(ui);
    EXPECT_EQ(ui.keyword_queue.size(), 3u);  // the notice comes first
    ui.field_notices.queue.clear();
    for (int i = 0; i < 3; ++i) tick_field_ui(ui);
    EXPECT_TRUE(ui.keyword_queue.empty());
    ASSERT_EQ(ui.notification_feed.entries.size(), 1u);  // the two bad entries were dropped
    EXPECT_EQ(ui.notification_feed.entries[0].keyword_server, 0);
    ASSERT_TRUE(ui.keyword_window.lines[1]);
    const std::string second(ui.keyword_window.lines[1]->begin(), ui.keyword_window.lines[1]->end());
    EXPECT_EQ(second, "#B\x83\xA2 Mist#W keyword!");
    EXPECT_EQ(ui.keyword_countdown, 180);
    EXPECT_EQ(drain_ui_events(ui), std::vector<std::uint32_t>{SOUND_NOTICE});
}

// Entries logged before the table arrived have no server yet. Installing it matches them by name
// and fills the server in where the word is in a main list; the others stay nullopt.
TEST(Keywords, InstallingTheTableTagsTheLoggedKeywords) {
    FieldUi ui = keyword_ui();
    const auto table = ui.area_word_table;
    ui.area_word_table.reset();
    ui.notification_feed.entries.push_back({.name = "Mist keyword", .quantity = 1});
    ui.notification_feed.entries.push_back({.name = "Rain keyword", .quantity = 1});  // a short-list word
    install_area_word_table(ui, table);
    EXPECT_EQ(ui.area_word_table, table);
    EXPECT_EQ(ui.notification_feed.entries[0].keyword_server, std::optional<std::uint8_t>(0));
    EXPECT_EQ(ui.notification_feed.entries[1].keyword_server, std::nullopt);
}

// Writes HP and maximum HP as 16-bit values, low byte first, into bytes 0 to 3. A value of 300
// would be stored as 0x2C, 0x01.
std::array<std::uint8_t, 16> gauge_block(std::uint16_t hp, std::uint16_t max_hp) {
    std::array<std::uint8_t, 16> s{};
    s[0] = static_cast<std::uint8_t>(hp);
    s[1] = static_cast<std::uint8_t>(hp >> 8);
    s[2] = static_cast<std::uint8_t>(max_hp);
    s[3] = static_cast<std::uint8_t>(max_hp >> 8);
    return s;
}

// The low byte stays at 0x80 while the next two share one level, so a lower level looks redder: 72
// gives 0x00484880.
std::uint32_t slot_red(std::uint32_t gb) { return 0x80u | (gb << 8) | (gb << 16); }

// One slot for each case: full HP rests at the plain colour, 10 of 200 pulses with the frame
// counter, and an offline member fades by 0x10 from 0x80 to 0x70. The pulse depends on the frame,
// so the counter is set by hand before the tick.
TEST(FieldUiTick, PartySlotsPulseFadeAndRestWithTheHud) {
    FieldUi ui = support::menu_field_ui();
    ui.frame_counter = 6;  // counted to 7 before the slots step
    ui.hud_members = {{.name = "Wren", .status = gauge_block(150, 150)},
                      {.name = "Birch", .status = gauge_block(10, 200)},
                      {.name = "Cedar", .status = gauge_block(80, 100)}};
    ui.party_roster = std::vector<RosterMember>{{.name = "Wren"}, {.name = "Birch"}, {.name = "Cedar", .online = 0}};
    ui.slot_styles[1].shake_frames = 3;
    tick_field_ui(ui);
    EXPECT_EQ(ui.slot_styles[0].colour, 0x80808080u);
    EXPECT_EQ(ui.slot_styles[1].colour, slot_red(72));  // low HP at frame 7
    EXPECT_EQ(ui.slot_styles[1].offset_y, 2);
    EXPECT_EQ(ui.slot_styles[2].colour, slot_red(0x70));  // offline: the green steps down

    // With the HUD gone only the timers run.
    ui.hud_fade = 0;
    // Taken after the first tick, when the shake is at 2. The next tick lowers it to 1 but leaves
    // the colour and offset alone, though the frame counter has moved on.
    const SlotStyle before = ui.slot_styles[1];
    tick_field_ui(ui);
    EXPECT_EQ(ui.hud_alpha, 0);
    EXPECT_EQ(ui.slot_styles[1].colour, before.colour);
    EXPECT_EQ(ui.slot_styles[1].shake_frames, 1);
    EXPECT_EQ(ui.slot_styles[1].offset_y, 2);

    // Without a party the player's own slot takes slot 0's style.
    FieldUi alone = support::menu_field_ui();
    alone.frame_counter = 13;
    alone.player_slot = HudMember{.name = "Wren", .status = gauge_block(1, 100)};
    tick_field_ui(alone);
    EXPECT_EQ(alone.slot_styles[0].colour, slot_red(128));
    EXPECT_EQ(alone.slot_styles[1].colour, 0x80808080u);
}

}  // namespace
