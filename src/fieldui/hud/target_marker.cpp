/*
 * Builds the target marker as a batch of five cells, four corners and a centre, and draws it. The
 * low five bits of the timer drive what moves: the fade, how far the corners stand out and the
 * size of the centre. The target's position is first held to the screen, and that held point is
 * both the middle of the cells and the batch's pivot.
 */
#include "fieldui/hud/target_marker.hpp"

#include "data/native/host_single.hpp"
#include "data/native/native_operators.hpp"
#include "desktop/layers.hpp"
#include "fieldui/cells/cell_batch.hpp"
#include "fieldui/cells/cell_render.hpp"
#include "fieldui/cells/window_skins.hpp"
#include "fieldui/state/field_ui.hpp"

#include <algorithm>

namespace ostwend::fieldui {

namespace {

// The marker's cells all lie on texel row 128 of the sheet (origins in 1/16 texels).
constexpr CellGrid MARKER_CORNERS{14, 16, 99 * 16, 128 * 16, 4};
constexpr CellGrid MARKER_SQUARE{24, 24, 154 * 16, 128 * 16, 1};
constexpr CellGrid MARKER_WIDE{72, 32, 182 * 16, 128 * 16, 1};
constexpr data::NativeFloat MARKER_QUARTER_TURN{0x3F490FDBu};  // 0.7853982

// The first match wins, so a target with `object` set takes entry 6 whatever its `friendly_kind`
// is.
std::uint32_t marker_colour_entry(const TargetMarker& target) {
    if (target.object != 0) return 6;
    if (target.friendly_kind != 0) return 17;
    return 2;
}

}  // namespace

MarkerFrame target_marker_frame(std::uint8_t timer) {
    const std::int32_t g = timer & 31;
    // Fades in over steps 0..7, holds 128 for 8..11, then falls by 6 a step: step 12 gives 6 * 19
    // = 114, step 31 gives 0.
    const std::int32_t alpha = g < 8 ? 16 * g : g < 12 ? 128 : 6 * (31 - g);
    return {alpha, 31 - g};
}

std::vector<CellItem> target_marker_cells(const TargetMarker& target, bool wide) {
    using namespace data::native_operators;
    if (target.visible == 0) return {};
    const std::int32_t x = wide ? std::clamp(target.x, -64, 576) : std::clamp(target.x, 16, 496);
    const std::int32_t y = std::clamp(target.y, 16, 440);
    const std::int32_t g = target.timer & 31;
    const MarkerFrame frame = target_marker_frame(target.timer);
    const std::int32_t m = frame.spread;
    // With `approach` set the centre starts large, 90 at step 0 down to 20 at step 7, then joins
    // the slow shrink at 16 on step 8.
    const NativeFloat o = g < 8 && target.approach != 0
                              ? cell_units((9 - g) * 10)
                              : cell_units(32 - g) / cell_units(3) + cell_units(8);
    const NativeFloat o16 = o / cell_units(16);

    CellBatch batch = new_cell_batch(4, 0, 8);
    batch.scale_x_about_pivot = 1;
    batch.scale_y_about_pivot = 1;
    batch.pivot_x = cell_units(x);
    batch.pivot_y = cell_units(y);
    batch.cell_width = cell_units(14);
    batch.cell_height = cell_units(16);
    batch.grid = MARKER_CORNERS;
    batch.alpha = static_cast<std::uint32_t>(frame.alpha);
    const auto colour = ui_colour(marker_colour_entry(target));
    batch.base_colour = {colour[0], colour[1], colour[2]};
    const auto corner = [&](std::uint8_t cell, std::int32_t cx, std::int32_t cy) {
        batch.pen_x = cell_units(cx);
        batch.pen_y = cell_units(cy);
        push_cell(batch, cell, cell_payload(), 0);
    };
    // The left and top corners also back off by the cell's own 14 x 16, so the gap between corners
    // is 2 * m both ways.
    corner(3, x - m - 14, y - m - 16);
    corner(0, x + m, y - m - 16);
    corner(2, x - m - 14, y + m);
    corner(1, x + m, y + m);

    batch.pen_x = cell_units(x);
    batch.pen_y = cell_units(y);
    if (target.wide_centre != 0) {
        const NativeFloat a = ((cell_units(32) - o16) / data::native_word(3.5f) + cell_units(8)) / cell_units(16);
        batch.grid = MARKER_WIDE;
        batch.cell_width = a * cell_units(72);
        batch.cell_height = a * cell_units(32);
        batch.offset_x = -(cell_units(36) * a);
        batch.offset_y = -(cell_units(16) * a);
    } else {
        batch.grid = MARKER_SQUARE;
        // At step 8 `o16` is 1 and the square is 32 units; the offset of minus half its size keeps
        // it centred on the pen.
        batch.cell_width = o16 * cell_units(32);
        batch.cell_height = o16 * cell_units(32);
        batch.offset_x = -(cell_units(16) * o16);
        batch.offset_y = -(cell_units(16) * o16);
        batch.rotation = MARKER_QUARTER_TURN;
    }
    push_cell(batch, 0, cell_payload(), 0);
    return std::move(batch.items);
}

void draw_target_panel(const WindowSkins& skins, const TargetMarker& target, desktop::Layers& layers, float scale,
                       bool wide) {
    // Taken before drawing, so that only what this marker adds is flagged.
    const desktop::LayerMark mark = desktop::layer_marks(layers);
    const std::vector<CellItem> cells = target_marker_cells(target, wide);
    if (cells.empty()) return;
    present_cell_batch(cells, skins, layers, scale);
    desktop::flag_prims_since(layers, mark);
}

}  // namespace ostwend::fieldui
