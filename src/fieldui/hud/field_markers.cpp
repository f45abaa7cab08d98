/*
 * Turns the field's marker list into two cell batches, letters in one and flat-filled rectangles
 * in the other, and renders both through the window skins. A marker with a nonzero tag becomes a
 * pulsing word on a translucent plate; any other becomes a two-colour gauge. The pulse is worked
 * out from the frame counter alone, so no fade state is kept between frames.
 */
#include "fieldui/hud/field_markers.hpp"

#include "fieldui/cells/cell_batch.hpp"
#include "fieldui/cells/cell_render.hpp"
#include "fieldui/cells/window_skins.hpp"
#include "fieldui/state/field_ui.hpp"

#include "desktop/layers.hpp"
#include "desktop/scene_view.hpp"

#include <algorithm>

namespace ostwend::fieldui {

namespace {

// Full width of a gauge in pixels; the filled and the empty part add up to it.
constexpr std::int32_t BAR_UNITS = 50;

CellGrid marker_grid(std::int32_t w, std::int32_t h, std::int32_t u, std::int32_t v, std::int32_t columns) {
    return {.unit_width = w, .unit_height = h, .origin_u = u * 16, .origin_v = v * 16, .columns = columns};
}

// Position, size, colour and alpha are rewritten for each plate because one batch carries tag
// plates and gauge parts alike.
void push_plate(CellBatch& batch, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, CellRgb colour,
                std::uint32_t alpha) {
    batch.base_colour = colour;
    batch.alpha = alpha;
    batch.pen_x = cell_units(x);
    batch.pen_y = cell_units(y);
    batch.cell_width = cell_units(w);
    batch.cell_height = cell_units(h);
    push_cell(batch, 0, cell_payload(), 0);
}

}  // namespace

std::uint32_t field_marker_tag_alpha(std::uint32_t frame_counter) {
    // A triangle wave: t climbs 0 to 15 and falls again. 4370 / 65536 is just over 1/15, so t = 15
    // gives 80 + 80 = 160; with 4369 the truncation would stop at 159.
    const std::uint32_t a = frame_counter % 30;
    const std::uint32_t t = std::min(a, 30 - a);
    return 80 + ((80 * t * 4370) >> 16);
}

void draw_field_status_hud(FieldUi& ui, desktop::Layers& layers) {
    if (!ui.window_skins || ui.markers.empty()) return;
    const WindowSkins& skins = *ui.window_skins;
    constexpr CellRgb RED{128, 24, 20};
    // The tags' letters come from the glyph grid the number sheet uses; the plates and bars from the window
    // sheet's flat fill, as the target label's gauges.
    CellBatch tags = new_cell_batch(11, 0, FIELD_MARKERS_DRAWN);
    tags.grid = marker_grid(10, 12, 128, 96, 12);
    tags.cell_width = cell_units(10);
    tags.cell_height = cell_units(12);
    tags.base_colour = RED;
    tags.alpha = field_marker_tag_alpha(ui.frame_counter);
    CellBatch plates = new_cell_batch(3, 0, 2 * FIELD_MARKERS_DRAWN);
    plates.grid = marker_grid(8, 8, 84, 128, 1);
    const std::size_t shown = std::min(ui.markers.size(), FIELD_MARKERS_DRAWN);
    // Counts down so that the first marker is pushed last within each batch.
    for (std::size_t i = shown; i-- > 0;) {
        const FieldMarker& m = ui.markers[i];
        if (m.tag != 0) {
            tags.pen_x = cell_units(m.x - 25);
            tags.pen_y = cell_units(m.y);
            push_cell(tags, 0, text_payload("ENEMY"), 5);
            push_plate(plates, m.x - 33, m.y - 6, 68, 24, RED, 80);
            continue;
        }
        // A maximum of at least 1 keeps the clamp's bounds in order and the division below away
        // from zero.
        const std::int32_t maximum = m.maximum < 2 ? 1 : m.maximum;
        // Held to the bar: a server value beyond its maximum fills it, a negative one leaves it empty.
        const std::int32_t value = std::clamp(m.value, 0, maximum);
        // Widened to 64 bits so that a large value cannot overflow. 30 of 80 gives 18 after
        // truncation: 18 pixels filled, 32 empty.
        const auto filled = static_cast<std::int32_t>(std::int64_t{BAR_UNITS} * value / maximum);
        if (filled > 0) push_plate(plates, m.x - 20, m.y, filled, 6, {32, 128, 64}, m.alpha);
        if (filled < BAR_UNITS) push_plate(plates, m.x - 20 + filled, m.y, BAR_UNITS - filled, 6, {128, 56, 56}, m.alpha);
    }
    const desktop::Scissor desktop_scissor = desktop::scissor_for_rect(
        data::NATIVE_ZERO, data::NATIVE_ZERO, cell_units(512), cell_units(384), data::NATIVE_ONE, data::NATIVE_ONE);
    render_batch_with_skin(tags.items, skins, layers, 1.0f, desktop_scissor);
    render_batch_with_skin(plates.items, skins, layers, 1.0f, desktop_scissor);
}

}  // namespace ostwend::fieldui
