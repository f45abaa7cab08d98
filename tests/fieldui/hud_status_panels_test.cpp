/*
 * Checks the arithmetic behind three parts of the HUD: the cells of a status panel, the per-frame
 * step of a slot's style and the placing of a marker for a world position. The panel tests turn a
 * raw status block into cells and read back widths, text, colours and pen positions. The other two
 * run tables of inputs and expected results, each row independent of the rest. Cell geometry and
 * camera data are native words, so floats go in through native_word and geometry is read back
 * through host_single.
 */
#include "fieldui/hud/status_panels.hpp"

#include "data/native/host_single.hpp"
#include "data/view/screen_projection.hpp"
#include "fieldui/cells/window_skins.hpp"
#include "fieldui/state/field_ui.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostwend::fieldui {
namespace {

using data::native_word;

// Lays the four values out as 16-bit pairs, low byte first, and leaves the other eight bytes zero:
// 300 is 0x012C and becomes 2C 01. A negative hp keeps its sign through the shift, so -5 is stored
// as FB FF.
std::array<std::uint8_t, 16> panel_block(std::int16_t hp, std::uint16_t max_hp, std::int16_t sp, std::uint16_t max_sp) {
    const auto u = [](std::int32_t v) { return std::array{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)}; };
    std::array<std::uint8_t, 16> s{};
    const std::array<std::int32_t, 4> values{hp, max_hp, sp, max_sp};
    for (std::size_t i = 0; i < 4; ++i) {
        s[2 * i] = u(values[i])[0];
        s[2 * i + 1] = u(values[i])[1];
    }
    return s;
}

float panel_cell_width(const CellItem& item) { return data::host_single(item.cell_width); }

// The gauge cells are the 8-high cells of the plate; their widths and colours.
std::vector<std::pair<float, CellRgb>> gauge_cells(const StatusPanelCells& cells) {
    std::vector<std::pair<float, CellRgb>> out;
    for (const CellItem& item : cells.plate) {
        if (item.grid.unit_height == 8) out.emplace_back(panel_cell_width(item), item.base_colour);
    }
    return out;
}

std::string numbers_text(const StatusPanelCells& cells) {
    std::string text;
    for (const CellItem& item : cells.numbers) text.append(item.payload.text.begin(), item.payload.text.end());
    return text;
}

TEST(StatusPanel, GaugesNumbersAndColoursFollowTheStatusBlock) {
    const CellRgb hp_green{0x30, 0x80, 0x50};
    const CellRgb sp_blue{0x30, 0x50, 0x80};
    const CellRgb empty_red{0x80, 0x38, 0x38};
    struct Case {
        const char* name;
        std::array<std::uint8_t, 16> status;
        std::vector<std::pair<float, CellRgb>> gauges;
        std::string numbers;
        std::uint32_t hp_colour_entry;
    };
    // The two parts of a gauge add up to 56 and the filled part is cut to a whole number: 390 of
    // 1000 gives 21.84, so 21 and 35. The filled cell exists even at width 0, the empty one only
    // when something is left. A maximum of 0 is shown as 1 and a negative HP as 0, while 300 of
    // 200 fills the bar but keeps its 300 in the text. Numbers are padded to the digits of the
    // maximum, at least two.
    const Case cases[] = {
        {"30 of 200", panel_block(30, 200, 10, 10), {{8, hp_green}, {48, empty_red}, {56, sp_blue}}, " 30/200" "10/10", 2},
        {"full", panel_block(200, 200, 5, 20), {{56, hp_green}, {14, sp_blue}, {42, empty_red}}, "200/200" " 5/20", 22},
        {"above the maximum", panel_block(300, 200, 0, 0), {{56, hp_green}, {0, sp_blue}, {56, empty_red}}, "300/200" " 0/ 1", 22},
        {"negative HP, zero maximum", panel_block(-5, 0, 1, 1), {{0, hp_green}, {56, empty_red}, {56, sp_blue}}, " 0/ 1" " 1/ 1", 2},
        {"four digits, 39 %", panel_block(390, 1000, 3, 5), {{21, hp_green}, {35, empty_red}, {33, sp_blue}, {23, empty_red}},
         " 390/1000" " 3/ 5", 23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StatusPanelCells cells = build_status_panel_cells(HudMember{.name = "Wren", .status = c.status}, 0, 10.0f,
                                                                352.0f, 128, 0x80808080u, 0);
        EXPECT_EQ(gauge_cells(cells), c.gauges);
        EXPECT_EQ(numbers_text(cells), c.numbers);
        const auto colour = ui_colour(c.hp_colour_entry);
        EXPECT_EQ(cells.numbers.front().base_colour, (CellRgb{colour[0], colour[1], colour[2]}));
    }
}

TEST(StatusPanel, NumbersStandRightAlignedByDigitCount) {
    // Two, three and four digits start 10 units further left each.
    for (const auto& [max_hp, x] : {std::pair{99, 96.0f}, std::pair{100, 86.0f}, std::pair{1000, 76.0f}}) {
        // HP is 1 in every round, so the shift to the left comes from the digits of the maximum
        // alone.
        const StatusPanelCells cells = build_status_panel_cells(
            HudMember{.status = panel_block(1, static_cast<std::uint16_t>(max_hp), 1, 1)}, 0, 0.0f, 0.0f, 128, 0, 0);
        EXPECT_EQ(data::host_single(cells.numbers.front().pen_x), x) << max_hp;
        EXPECT_EQ(data::host_single(cells.numbers.front().pen_y), 38.0f);
    }
}

TEST(StatusPanel, ThePlateGrowsWithTheNameUpToItsBound) {
    const auto plate_cells = [](std::string name) {
        return build_status_panel_cells(HudMember{.name = std::move(name)}, 0, 0.0f, 0.0f, 128, 0, 0).plate.size();
    };
    const std::size_t empty = plate_cells("");
    EXPECT_EQ(plate_cells("Abcde"), empty + 1);  // 5 bytes, a plate of 3 cells: one stretched run more
    const auto run = [](std::string name) {
        const StatusPanelCells cells = build_status_panel_cells(HudMember{.name = std::move(name)}, 0, 0.0f, 0.0f, 128, 0, 0);
        return panel_cell_width(cells.plate[3]);  // the stretched run after the three frame pieces
    };
    EXPECT_EQ(run("Abcde"), 32.0f);  // 4 + 14 x (3 - 1)
    // Past the bound a longer name no longer widens the run: 4000 bytes measure the same as a name
    // exactly at the limit.
    EXPECT_EQ(run(std::string(STATUS_NAME_PLATE_BYTES, 'x')), run(std::string(4000, 'x')));
}

TEST(StatusPanel, TintAndAlphaReachEveryBatch) {
    // The portrait takes the sum of the last two arguments, 0x20 + 0x10 = 0x30 per channel; the
    // plate gets only the second on top of 0x80, so 0x90. Alpha is held to 0..128: 300 becomes 128
    // and -4 becomes 0.
    const StatusPanelCells cells =
        build_status_panel_cells(HudMember{.status = panel_block(1, 1, 1, 1)}, 2, 0.0f, 0.0f, 300, 0x00202020u, 0x00101010u);
    EXPECT_EQ(cells.portrait.front().base_colour, (CellRgb{0x30, 0x30, 0x30}));
    EXPECT_EQ(cells.portrait.front().sheet_index, 2);
    EXPECT_EQ(cells.plate.front().base_colour, (CellRgb{0x90, 0x90, 0x90}));
    for (const CellItem& item : cells.numbers) EXPECT_EQ(item.alpha, 128);
    EXPECT_EQ(build_status_panel_cells(HudMember{}, 0, 0.0f, 0.0f, -4, 0, 0).plate.front().alpha, 0);
}

// Red sits in the lowest byte and stays at 0x80, while green and blue share one value: 16 gives
// 0x101080.
std::uint32_t red_pulse(std::uint32_t gb) { return 0x80u | (gb << 8) | (gb << 16); }

TEST(SlotStyle, StepsTimersColoursFlashAndShake) {
    struct Case {
        const char* name;
        SlotStyle before;
        bool faded;
        std::int32_t hp, max_hp;
        std::uint32_t frame;
        bool enabled;
        SlotStyle after;
    };
    const SlotStyle plain{};
    // HP is low below a fifth of the maximum: 40 of 200 is still grey, 39 pulses. The pulse rows
    // fit a 28-frame triangle, 16 + 8 x frame up to 128 at frame 14 and then back down, so frame
    // 49 counts as 21 and gives 72. Fading takes 16 off the green of the previous colour: 0x14
    // would drop to 4 and is held at 16. A flash adds at most 0x7F to each 0x80, reaching 0xFF
    // without a carry into the next channel.
    const Case cases[] = {
        {"disabled only counts down", {.colour = 1, .base_colour = 2, .flash = 3, .offset_y = 4, .shake_frames = 3, .flash_frames = 1},
         false, 10, 100, 0, false,
         {.colour = 1, .base_colour = 2, .flash = 3, .offset_y = 4, .shake_frames = 2, .flash_frames = 0}},
        {"healthy is grey", plain, false, 40, 200, 5, true, plain},
        {"low HP, frame 0", plain, false, 39, 200, 0, true, {.colour = red_pulse(16), .base_colour = red_pulse(16)}},
        {"low HP, frame 7", plain, false, 1, 200, 7, true, {.colour = red_pulse(72), .base_colour = red_pulse(72)}},
        {"low HP, frame 14", plain, false, 1, 200, 14, true, {.colour = red_pulse(128), .base_colour = red_pulse(128)}},
        {"low HP, frame 21", plain, false, 1, 200, 21 + 28, true, {.colour = red_pulse(72), .base_colour = red_pulse(72)}},
        {"no maximum pulses", plain, false, 50, 0, 0, true, {.colour = red_pulse(16), .base_colour = red_pulse(16)}},
        {"faded steps green down", plain, true, 50, 50, 0, true, {.colour = red_pulse(0x70), .base_colour = red_pulse(0x70)}},
        {"faded stops at 16", {.colour = 0x1400u}, true, 50, 50, 0, true, {.colour = red_pulse(16), .base_colour = red_pulse(16)}},
        {"flash at its brightest", {.flash_frames = 5}, false, 1, 1, 0, true,
         {.colour = 0x80808080u + 0x7F7F7F, .flash = 0x7F7F7F, .flash_frames = 4}},
        {"flash from 2", {.flash_frames = 2}, false, 1, 1, 0, true,
         {.colour = 0x80808080u + 0x3F3F3F, .flash = 0x3F3F3F, .flash_frames = 1}},
        {"flash over at 1", {.flash = 0x2A2A2A, .flash_frames = 1}, false, 1, 1, 0, true, plain},
        {"flash past the table", {.flash_frames = 200}, false, 1, 1, 0, true,
         {.colour = 0x80808080u + 0x7F7F7F, .flash = 0x7F7F7F, .flash_frames = 199}},
        {"shake odd goes up", {.shake_frames = 4}, false, 1, 1, 0, true, {.offset_y = -3, .shake_frames = 3}},
        {"shake even goes down", {.shake_frames = 5}, false, 1, 1, 0, true, {.offset_y = 4, .shake_frames = 4}},
        {"shake held to 16", {.shake_frames = 20}, false, 1, 1, 0, true, {.offset_y = -16, .shake_frames = 19}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SlotStyle style = c.before;
        // The shake offset uses the count after the decrement: 4 becomes 3, which is odd and gives
        // -3; 5 becomes 4 and gives +4; 20 becomes 19, held to -16.
        step_slot_style(style, c.faded, c.hp, c.max_hp, c.frame, c.enabled);
        EXPECT_EQ(style, c.after);
    }
}

// Screen x = 256 + world x, y = 224 - world z, depth = world y: in front of the camera while y > 0.
data::ScreenTransform marker_view() {
    // The 2048 translation lands on x = 256, half the width of 512, and w stays 1, so depth does
    // not change the position on the screen.
    data::ScreenTransform t{.width = native_word(512.0f)};
    t.world_to_screen[0][0] = native_word(1.0f);
    t.world_to_screen[2][1] = native_word(-1.0f);
    t.world_to_screen[1][2] = native_word(1.0f);
    t.world_to_screen[3] = {native_word(2048.0f), native_word(2048.0f), native_word(0.0f), native_word(1.0f)};
    return t;
}

TEST(PlaceMarker, LabelsArrowsClampsAndSizes) {
    const data::NativeVec4 camera{native_word(0.0f), native_word(0.0f), native_word(0.0f), native_word(1.0f)};
    struct Case {
        const char* name;
        std::array<float, 3> at;
        float distance;
        float heading;
        bool wide;
        MarkerPlacement placed;
    };
    // Size follows the target's distance field, not its position: 102 up to 400, then 1 less for
    // every 20 units down to 12, so 1300 gives 102 - 45 = 57. The label sits 10 below the
    // projected top of the target: 224 - 100 + 10 = 134; at z = 60 the same sum is 74 and is held
    // to 90. World x = -330 projects to -74, which needs an arrow on the normal screen but is
    // accepted on the wide one and held to -59.
    const Case cases[] = {
        {"in front at 1300", {0, 1300, 0}, 1300, 0, false, {MarkerKind::OnScreen, 57, 256, 134}},
        {"near", {0, 300, 0}, 399, 0, false, {MarkerKind::OnScreen, 102, 256, 134}},
        {"at 400", {0, 300, 0}, 400, 0, false, {MarkerKind::OnScreen, 102, 256, 134}},
        {"just short of 2200", {0, 300, 0}, 2199, 0, false, {MarkerKind::OnScreen, 12, 256, 134}},
        {"far", {0, 300, 0}, 5000, 0, false, {MarkerKind::OnScreen, 12, 256, 134}},
        {"negative distance", {0, 300, 0}, -3, 0, false, {MarkerKind::OnScreen, 102, 256, 134}},
        {"high label held down to 90", {0, 300, 60}, 1000, 0, false, {MarkerKind::OnScreen, 72, 256, 90}},
        {"off to the left", {-330, 500, 0}, 800, 0, false, {MarkerKind::OffScreen, 0, 36, 64}},
        {"wide: on screen as far left as -59", {-330, 500, 0}, 800, 0, true, {MarkerKind::OnScreen, 82, -59, 134}},
        {"wide: far right past the edge", {400, 500, 0}, 800, 0, true, {MarkerKind::OffScreen, 0, 561, 64}},
        {"below the screen", {0, 500, -500}, 800, 0, false, {MarkerKind::OffScreen, 0, 256, 336}},
        // The bearing straight back is not exactly 0 in the console's arithmetic: x truncates to 255.
        {"behind, straight back", {0, -500, 0}, 500, 0, false, {MarkerKind::OffScreen, 0, 255, 4}},
        {"behind, to the right", {500, -500, 0}, 500, 1.5707964f, false, {MarkerKind::OffScreen, 0, 476, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MarkerTarget target{.position = {native_word(c.at[0]), native_word(c.at[1]), native_word(c.at[2]), native_word(1.0f)},
                                  .height = native_word(100.0f),
                                  .distance = native_word(c.distance)};
        EXPECT_EQ(place_marker(marker_view(), target, camera, native_word(c.heading), c.wide), c.placed);
    }
}

}  // namespace
}  // namespace ostwend::fieldui
