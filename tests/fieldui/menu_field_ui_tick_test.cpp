#include "fieldui/menu/field_ui_tick.hpp"

#include "fieldui/menu/keywords.hpp"

#include "data/tables/native_text.hpp"
#include "support/personal_menu.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace ostwend;
using namespace ostwend::fieldui;

struct Frame {
    std::int32_t first;
    std::int32_t second;
    std::uint16_t state;
};

std::vector<Frame> run_menu(FieldUi& ui, int frames) {
    std::vector<Frame> out;
    for (int i = 0; i < frames; ++i) {
        tick_field_ui(ui);
        out.push_back({ui.menu_alpha[0], ui.menu_alpha[1], ui.menu_mode});
    }
    return out;
}

bool operator==(const Frame& a, const Frame& b) {
    return a.first == b.first && a.second == b.second && a.state == b.state;
}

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
    for (int i = 0; i < 6; ++i) tick_field_ui(ui);
    EXPECT_EQ(ui.hud_fade, 0);
    EXPECT_EQ(ui.hud_alpha, 0);
    EXPECT_EQ(ui.banner_alpha, 120);
    tick_field_ui(ui);
    EXPECT_EQ(ui.banner_fade, 2);
}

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

}  // namespace
