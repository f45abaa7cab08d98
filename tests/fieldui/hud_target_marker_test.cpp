/*
 * Checks the marker drawn around a target, from its timer to the finished primitives. The timer
 * yields an alpha and a spread; target_marker_cells uses them to build four corner cells and a
 * centre cell about a clamped position, and draw_target_panel puts the result into the layers.
 * Most tests look at the cells directly, and the last one measures the bounds of what was drawn.
 * Cell geometry is stored as native words, so it is converted before it is compared with floats.
 */
#include "fieldui/hud/target_marker.hpp"

#include "data/native/host_single.hpp"
#include "desktop/layers.hpp"
#include "fieldui/cells/window_skins.hpp"
#include "fieldui/state/field_ui.hpp"
#include "support/archive_fixture.hpp"
#include "support/font_bundle.hpp"
#include "support/window_skins.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace ostwend::fieldui {
namespace {

using data::host_single;

// The skins are built on the first call and kept for the rest of the run, so the returned
// reference stays valid between tests.
const WindowSkins& marker_skins() {
    static const WindowSkins skins = [] {
        const auto archive = support::scanned_archive("fieldui_marker_skins", support::window_skin_members());
        auto made = load_window_skins(*archive, support::synthetic_font_bundle(), support::synthetic_font_bundle());
        EXPECT_TRUE(made.has_value());
        return std::move(*made);
    }();
    return skins;
}

TEST(TargetMarker, TimerGivesAlphaAndSpreadFromItsLowFiveBits) {
    // Only the timer modulo 32 counts, so 39 gives the same frame as 7. Alpha climbs by 16 a step
    // to 128 at 8, is still 128 at 11, then falls to 114 at 12 and 0 at 31. The spread is 31 minus
    // the step.
    const struct {
        std::uint8_t timer;
        MarkerFrame frame;
    } cases[] = {{0, {0, 31}},   {7, {112, 24}},  {39, {112, 24}}, {8, {128, 23}},
                 {11, {128, 20}}, {12, {114, 19}}, {31, {0, 0}},    {255, {0, 0}}};
    for (const auto& c : cases) EXPECT_EQ(target_marker_frame(c.timer), c.frame) << int{c.timer};
}

TEST(TargetMarker, CornersCloseInOnTheClampedPosition) {
    struct Case {
        const char* name;
        std::int32_t x, y;
        bool wide;
        float cx, cy;  // the centre the marker is drawn about
    };
    // The centre is held to 16..496 across, or -64..576 when wide, and to 16..440 down in both
    // modes.
    const Case cases[] = {
        {"inside", 200, 100, false, 200, 100}, {"right edge", 600, 100, false, 496, 100},
        {"right edge, wide", 600, 100, true, 576, 100}, {"left edge", -100, 500, false, 16, 440},
        {"left edge, wide", -100, -9, true, -64, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TargetMarker target{.visible = 1, .x = c.x, .y = c.y, .timer = 7};  // spread 24
        const auto cells = target_marker_cells(target, c.wide);
        ASSERT_EQ(cells.size(), 5u);
        const float m = 24;
        // Each row is cell index, pen x and pen y. Pieces on the left and top step back by their
        // own 14 x 16 size as well as the spread: about 200, 100 with spread 24 the left ones
        // start at 200 - 24 - 14 = 162 and the right ones at 224, the upper ones at 60 and the
        // lower ones at 124.
        const std::array<std::array<float, 3>, 4> corners{{{3, c.cx - m - 14, c.cy - m - 16},
                                                           {0, c.cx + m, c.cy - m - 16},
                                                           {2, c.cx - m - 14, c.cy + m},
                                                           {1, c.cx + m, c.cy + m}}};
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(cells[i].cell_index, corners[i][0]);
            EXPECT_EQ(host_single(cells[i].pen_x), corners[i][1]);
            EXPECT_EQ(host_single(cells[i].pen_y), corners[i][2]);
            EXPECT_EQ(host_single(cells[i].pivot_x), c.cx);
            EXPECT_EQ(cells[i].alpha, 112);
        }
        EXPECT_EQ(host_single(cells[4].pen_x), c.cx);
        EXPECT_EQ(host_single(cells[4].pen_y), c.cy);
    }
}

TEST(TargetMarker, CentreSizeFollowsTheApproachAndTheWideFrame) {
    struct Case {
        const char* name;
        TargetMarker target;
        float width, height, rotation;
        std::int32_t grid_u;
    };
    // The zero width and height in the wide row are placeholders that are not compared; that shape
    // is computed in the loop instead.
    const Case cases[] = {
        {"approach at timer 0", {.visible = 1, .approach = 1, .timer = 0}, 180.0f, 180.0f, 0.7853982f, 2464},
        {"approach past timer 7", {.visible = 1, .approach = 1, .timer = 8}, 32.0f, 32.0f, 0.7853982f, 2464},
        {"plain at timer 0", {.visible = 1, .timer = 0}, 37.333336f, 37.333336f, 0.7853982f, 2464},
        {"wide frame", {.visible = 1, .wide_centre = 1, .timer = 0}, 0.0f, 0.0f, 0.0f, 2912},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CellItem centre = target_marker_cells(c.target, false).back();
        EXPECT_EQ(centre.grid.origin_u, c.grid_u);
        EXPECT_EQ(host_single(centre.rotation), c.rotation);
        if (c.target.wide_centre == 0) {
            EXPECT_NEAR(host_single(centre.cell_width), c.width, 1e-4);
            EXPECT_EQ(centre.cell_width, centre.cell_height);
            EXPECT_EQ(host_single(centre.offset_x), -host_single(centre.cell_width) / 2);
        } else {
            // A = ((32 - o/16) / 3.5 + 8) / 16 with o = 32/3 + 8: the frame keeps its 72 x 32 shape.
            const float a = host_single(centre.cell_width) / 72.0f;
            // Here o is about 18.667 and a about 1.0506, so the frame measures roughly 75.64 x
            // 33.62 and starts 37.82 left of the centre.
            EXPECT_NEAR(a, ((32.0f - (32.0f / 3.0f + 8.0f) / 16.0f) / 3.5f + 8.0f) / 16.0f, 1e-5);
            EXPECT_NEAR(host_single(centre.cell_height), a * 32.0f, 1e-4);
            EXPECT_NEAR(host_single(centre.offset_x), -36.0f * a, 1e-4);
        }
    }
}

TEST(TargetMarker, ColourFollowsWhatTheTargetIs) {
    // The object flag outranks friendly_kind: with both set the colour is entry 6, not 17. All
    // five cells share the one colour.
    const struct {
        TargetMarker target;
        std::uint32_t entry;
    } cases[] = {{{.visible = 1}, 2}, {{.visible = 1, .friendly_kind = 3}, 17}, {{.visible = 1, .friendly_kind = 3, .object = 1}, 6}};
    for (const auto& c : cases) {
        const auto colour = ui_colour(c.entry);
        for (const CellItem& cell : target_marker_cells(c.target, false))
            EXPECT_EQ(cell.base_colour, (CellRgb{colour[0], colour[1], colour[2]})) << c.entry;
    }
}

TEST(TargetMarker, DrawsAnOverlayOnlyForAVisibleTarget) {
    desktop::Layers layers;
    const desktop::LayerMark start = desktop::layer_marks(layers);
    // A hidden target adds nothing, so the bounds keep their non-finite starting values and the
    // same mark can serve the next draw.
    draw_target_panel(marker_skins(), TargetMarker{.visible = 0, .x = 200, .y = 200}, layers, 1.0f, false);
    EXPECT_FALSE(std::isfinite(desktop::bounds_since(layers, start, desktop::EMPTY_BOUNDS)[0]));

    draw_target_panel(marker_skins(), TargetMarker{.visible = 1, .x = 200, .y = 200, .timer = 10}, layers, 1.0f, false);
    const auto drawn = desktop::bounds_since(layers, start, desktop::EMPTY_BOUNDS);
    ASSERT_TRUE(std::isfinite(drawn[0]));
    // Every primitive carries the overlay flag, so the menu scale passes it by.
    desktop::scale_unflagged_since(layers, start, 0.5f);
    EXPECT_EQ(desktop::bounds_since(layers, start, desktop::EMPTY_BOUNDS), drawn);

    // A scale below 1 draws it smaller about its centre.
    desktop::Layers small;
    // The smaller marker goes into layers of its own, because bounds taken over both drawings
    // would still include the full-size one.
    const desktop::LayerMark small_start = desktop::layer_marks(small);
    draw_target_panel(marker_skins(), TargetMarker{.visible = 1, .x = 200, .y = 200, .timer = 10}, small, 0.5f, false);
    const auto shrunk = desktop::bounds_since(small, small_start, desktop::EMPTY_BOUNDS);
    EXPECT_LT(shrunk[2] - shrunk[0], drawn[2] - drawn[0]);
}

}  // namespace
}  // namespace ostwend::fieldui
