// The field's status markers: the pulsing "ENEMY" tags and the enemies' small gauges, the first twelve only.

#include "fieldui/hud/field_markers.hpp"

#include "desktop/layers.hpp"
#include "fieldui/cells/window_skins.hpp"
#include "fieldui/state/field_ui.hpp"
#include "support/archive_fixture.hpp"
#include "support/font_bundle.hpp"
#include "support/layer_dump.hpp"
#include "support/window_skins.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ostwend::fieldui {
namespace {

const WindowSkins& status_hud_skins() {
    static const WindowSkins skins = [] {
        const auto archive = support::scanned_archive("fieldui_field_markers", support::window_skin_members());
        return *load_window_skins(*archive, support::synthetic_font_bundle(), support::synthetic_font_bundle());
    }();
    return skins;
}

std::size_t lines_with(const std::vector<std::string>& lines, std::string_view part) {
    return static_cast<std::size_t>(
        std::ranges::count_if(lines, [&](const std::string& l) { return l.find(part) != std::string::npos; }));
}

TEST(FieldStatusHud, TheTagsPulseOverThirtyFrames) {
    const struct { std::uint32_t frame; std::uint32_t alpha; } cases[] = {
        {0, 80}, {7, 117}, {15, 160}, {16, 154}, {29, 85}, {30, 80}, {45, 160},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        EXPECT_EQ(field_marker_tag_alpha(c.frame), c.alpha);
    }
}

TEST(FieldStatusHud, DrawsTheFirstTwelveMarkersTagsFirst) {
    FieldUi ui;
    ui.window_skins = status_hud_skins();
    desktop::Layers none;
    draw_field_status_hud(ui, none);
    EXPECT_TRUE(support::dump_layers(none).empty()) << "no markers, nothing drawn";

    ui.markers = {
        {.x = 100, .y = 100, .value = 25, .maximum = 50},  // half: 25 green, 25 red
        {.x = 200, .y = 150, .tag = 1},
        {.x = 300, .y = 100, .value = 99, .maximum = 9},  // beyond its maximum: full
        {.x = 300, .y = 200, .value = 5, .maximum = 1},   // a maximum below 2 counts as 1: full
        {.x = 300, .y = 300, .value = -4, .maximum = 8, .alpha = 64},  // empty
    };
    for (int i = 0; i < 9; ++i) ui.markers.push_back({.x = 400, .y = 10 * i, .value = 1, .maximum = 2});
    desktop::Layers layers;
    draw_field_status_hud(ui, layers);
    const std::vector<std::string> lines = support::dump_layers(layers);
    // Seven of the nine half gauges are within the first twelve; the last two are not drawn.
    EXPECT_EQ(lines_with(lines, "#20804080"), 1u + 2u + 7u);  // filled parts
    EXPECT_EQ(lines_with(lines, "#80383880"), 1u + 7u);       // empty rests at the marker's alpha
    EXPECT_EQ(lines_with(lines, "#80383840"), 1u);
    EXPECT_EQ(lines_with(lines, "#80181450"), 1u + 5u);  // the tag's plate, and its five letters at alpha 80
    // The half gauge's bar starts 20 left of the marker and is 25 filled (rows are 7/6 of the desktop's).
    EXPECT_EQ(lines_with(lines, "(80,116.6875 "), 1u);
    EXPECT_EQ(lines_with(lines, "(105,116.6875 "), 1u);
    // The tag's letters come before every plate.
    const auto letter = std::ranges::find_if(lines, [](const std::string& l) { return l.find("(175,175 ") != l.npos; });
    const auto plate = std::ranges::find_if(lines, [](const std::string& l) { return l.find("(167,168 ") != l.npos; });
    ASSERT_NE(letter, lines.end());
    ASSERT_NE(plate, lines.end());
    EXPECT_LT(letter, plate);
}

}  // namespace
}  // namespace ostwend::fieldui
