/*
 * Builds and draws a member's status panel, steps the slot's colour and shake from frame to frame,
 * and places the marker of a target on the screen. The panel is first computed as three lists of
 * cells (portrait, plate, numbers) and then handed to the layers, with the name drawn as separate
 * text. The colours and offset that the style step leaves in a slot's style are what callers pass
 * back in as portrait colour, tint and position. Marker placement is independent of the panel and
 * works from a projected point, or from a bearing when that projection fails.
 */
#include "fieldui/hud/status_panels.hpp"

#include "data/core/invariant.hpp"
#include "data/effect/coordinate_space.hpp"
#include "data/native/host_single.hpp"
#include "data/native/native_operators.hpp"
#include "data/native/native_trig.hpp"
#include "data/view/screen_projection.hpp"
#include "desktop/kanji.hpp"
#include "desktop/layers.hpp"
#include "fieldui/cells/cell_batch.hpp"
#include "fieldui/cells/cell_render.hpp"
#include "fieldui/cells/text_canvas.hpp"
#include "fieldui/cells/window_skins.hpp"
#include "fieldui/cells/window_stream.hpp"
#include "fieldui/state/field_ui.hpp"
#include "fieldui/state/presence_types.hpp"

#include <algorithm>
#include <array>

namespace ostwend::fieldui {

namespace {

using data::NativeFloat;
using data::native_f32_to_i32;
using data::native_less;
using data::native_word;

constexpr std::uint32_t PANEL_GREY_WORD = 0x80808080u;
constexpr std::int16_t PANEL_TEXT_LAYER = 242;
constexpr std::int32_t PANEL_GAUGE_UNITS = 56;
// The greys are added to whole colour words, so no channel may carry into the next. The brightest,
// 0x7F, on a base of 0x80 gives 0xFF and just fits.
constexpr std::array<std::uint32_t, 5> PANEL_FLASH_GREYS{0x2A2A2A, 0x3F3F3F, 0x545454, 0x696969, 0x7F7F7F};

// Red is the lowest byte and the top byte is dropped: 0x80508030 becomes red 0x30, green 0x80,
// blue 0x50.
CellRgb panel_rgb(std::uint32_t word) {
    return {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word >> 16)};
}

// The origin is given in whole units and stored times 16, while the unit size is stored unscaled.
CellGrid panel_grid(std::int32_t w, std::int32_t h, std::int32_t u, std::int32_t v, std::int32_t columns) {
    return {.unit_width = w, .unit_height = h, .origin_u = u * 16, .origin_v = v * 16, .columns = columns};
}

NativeFloat panel_at(NativeFloat base, std::int32_t offset) { return data::native_plus(base, cell_units(offset)); }

// Sets position and width for one cell; the grid, height and colour are whatever the caller left
// in the batch. The mirror flag is cleared afterwards so that it cannot leak into later cells.
void panel_push(CellBatch& batch, std::uint8_t cell, NativeFloat x, NativeFloat y, std::int32_t width, bool mirrored) {
    batch.pen_x = x;
    batch.pen_y = y;
    batch.cell_width = cell_units(width);
    batch.mirror_x = mirrored ? 1 : 0;
    push_cell(batch, cell, cell_payload(), 0);
    batch.mirror_x = 0;
}

struct PanelGauge {
    std::int32_t current;
    std::int32_t maximum;  // 1 or more
    std::int32_t y;        // relative to the panel
    std::uint32_t colour;
};

void draw_panel_gauge(CellBatch& batch, NativeFloat x, NativeFloat y, const PanelGauge& g, std::uint32_t tint) {
    // The value is clamped to 0..maximum and rounded down: 50 of 200 fills 50 * 56 / 200 = 14
    // units, and the remaining 42 start at 106 + 14 = 120. A small value such as 3 of 200 shows as
    // an empty bar.
    const std::int32_t filled = std::min(std::max(g.current, 0), g.maximum) * PANEL_GAUGE_UNITS / g.maximum;
    batch.base_colour = panel_rgb(g.colour + tint);
    panel_push(batch, 0, panel_at(x, 106), panel_at(y, g.y), filled, false);
    // A full gauge has no remainder to draw. The remainder's colour is fixed and does not take the
    // tint.
    if (filled <= PANEL_GAUGE_UNITS - 1) {
        batch.base_colour = {0x80, 0x38, 0x38};
        panel_push(batch, 0, panel_at(x, 106 + filled), panel_at(y, g.y), PANEL_GAUGE_UNITS - filled, false);
    }
}

std::int32_t panel_digits(std::int32_t maximum) { return maximum >= 1000 ? 4 : maximum >= 100 ? 3 : 2; }

std::uint32_t panel_number_colour(std::int32_t current, std::int32_t maximum) {
    // The product is widened to 64 bits so that a large value cannot overflow. The maximum must
    // not be 0; the gauges are built with at least 1. For 39 of 100 the index is 23, for 40 it is
    // 6.
    const std::int64_t p = std::int64_t{current} * 100 / maximum;
    return p < 20 ? 2 : p < 40 ? 23 : p < 60 ? 6 : 22;
}

void draw_panel_numbers(CellBatch& batch, NativeFloat x, NativeFloat y, const PanelGauge& g, std::uint8_t alpha) {
    const std::int32_t w = panel_digits(g.maximum);
    const auto colour = ui_colour(panel_number_colour(g.current, g.maximum));
    batch.base_colour = {colour[0], colour[1], colour[2]};
    batch.alpha = alpha;
    // Each further digit moves the start 10 units left, which keeps 2w + 1 cells of width 10
    // centred on 121: two digits span 96 to 146, four span 76 to 166.
    batch.pen_x = panel_at(x, 96 - 10 * (w - 2));
    batch.pen_y = panel_at(y, g.y + 10);
    // A negative value would print as the tail of its unsigned form; it shows as 0, as its gauge does.
    draw_number(batch, w, static_cast<std::uint32_t>(std::max(g.current, 0)));
    push_cell(batch, 0, text_payload("/"), 1);
    draw_number(batch, w, static_cast<std::uint32_t>(g.maximum));
}

void draw_panel_name(const WindowSkins& skins, desktop::Layers& layers, std::string_view name, NativeFloat x,
                     NativeFloat y, std::uint8_t alpha) {
    desktop::KanjiText canvas = desktop::new_kanji_text(128);  // 8,192 bytes
    canvas.sprite_limit = 128;
    canvas.x = panel_at(x, 50);
    canvas.y = panel_at(y, 5);
    canvas.colour = {0x80, 0x80, 0x80, alpha};
    const desktop::Scissor scissor = desktop::scissor_for_rect(data::NATIVE_ZERO, data::NATIVE_ZERO, cell_units(512),
                                                               cell_units(384), data::NATIVE_ONE, SIX_SEVENTHS);
    desktop::push_text(layers, skins.area_server_font, canvas, PANEL_TEXT_LAYER, scissor, text_bytes(name),
                       skins.name_substitution);
}

}  // namespace

// The plate batch is reused for several groups of cells, and its grid and height are switched
// between them. Each group must therefore be pushed right after its own setup, since the same cell
// number picks a different image under another grid.
StatusPanelCells build_status_panel_cells(const HudMember& member, std::uint8_t portrait, float x_units, float y_units,
                                          std::int32_t alpha_in, std::uint32_t portrait_colour, std::uint32_t tint) {
    const auto alpha = static_cast<std::uint8_t>(std::clamp(alpha_in, 0, 128));
    const NativeFloat x = native_word(x_units);
    const NativeFloat y = native_word(y_units);

    CellBatch face = new_cell_batch(12, portrait, 1);
    face.base_colour = panel_rgb(portrait_colour + tint);
    face.alpha = alpha;
    face.grid = panel_grid(96, 96, 0, 0, 1);
    face.cell_height = cell_units(96);
    panel_push(face, 0, x, y, 96, false);

    CellBatch plate = new_cell_batch(1, 0, 32);
    plate.base_colour = panel_rgb(PANEL_GREY_WORD + tint);
    plate.alpha = alpha;
    plate.pen_x = x;
    plate.pen_y = y;
    // A server's name is drawn whole, but its plate stops growing at a sane width.
    const std::size_t bytes = std::min(member.name.size(), STATUS_NAME_PLATE_BYTES);
    // The count is half the bytes, rounded up, so an odd byte still gets a cell: 7 bytes give 7 -
    // 3 = 4.
    draw_full_cell_name(plate, static_cast<std::int32_t>(bytes - bytes / 2), true);

    plate.grid = panel_grid(8, 16, 68, 128, 2);
    plate.cell_height = cell_units(25);
    // Each row is a left cap, a stretched body and a right cap, the left one being the right cap
    // mirrored. The first row runs from 74 through the body at 82 to 162 and ends at 170; the
    // second spans 84 to 160.
    for (const auto& [row, left, body] : {std::array{30, 74, 80}, std::array{58, 84, 60}}) {
        const NativeFloat ry = panel_at(y, row);
        panel_push(plate, 1, panel_at(x, left), ry, 8, true);
        panel_push(plate, 0, panel_at(x, left + 8), ry, body, false);
        panel_push(plate, 1, panel_at(x, left + 8 + body), ry, 8, false);
    }
    plate.grid = panel_grid(84, 16, 0, 128, 1);
    plate.cell_height = cell_units(16);
    panel_push(plate, 0, panel_at(x, 80), panel_at(y, 24), 84, false);
    panel_push(plate, 1, panel_at(x, 80), panel_at(y, 52), 84, false);

    const std::array<std::uint8_t, 16>& s = member.status;
    // Raising a maximum of 0 to 1 keeps the divisions in the gauge and the number colour valid. A
    // block without a maximum then shows an empty gauge if its current value is 0 too.
    const std::array<PanelGauge, 2> gauges{
        PanelGauge{status_hp(s), std::max<std::int32_t>(status_max_hp(s), 1), 28, 0x80508030u},
        PanelGauge{status_sp(s), std::max<std::int32_t>(status_max_sp(s), 1), 56, 0x80805030u},
    };
    plate.grid = panel_grid(8, 8, 84, 128, 1);
    plate.cell_height = cell_units(8);
    for (const PanelGauge& g : gauges) draw_panel_gauge(plate, x, y, g, tint);

    CellBatch numbers = new_cell_batch(10, 0, 20);
    numbers.grid = panel_grid(10, 12, 128, 96, 12);
    numbers.cell_width = cell_units(10);
    numbers.cell_height = cell_units(12);
    for (const PanelGauge& g : gauges) draw_panel_numbers(numbers, x, y, g, alpha);
    return {std::move(face.items), std::move(plate.items), std::move(numbers.items)};
}

void draw_status_panel(const WindowSkins& skins, const HudMember& member, std::uint8_t portrait, float x, float y,
                       desktop::Layers& layers, std::int32_t alpha, const std::optional<SkinRecord>& portrait_skin,
                       std::uint32_t portrait_colour, std::uint32_t tint) {
    const StatusPanelCells cells = build_status_panel_cells(member, portrait, x, y, alpha, portrait_colour, tint);
    draw_panel_name(skins, layers, member.name, native_word(x), native_word(y),
                    static_cast<std::uint8_t>(std::clamp(alpha, 0, 128)));
    present_cell_batch(cells.numbers, skins, layers, 1.0f);
    present_cell_batch(cells.plate, skins, layers, 1.0f);
    // A supplied skin is drawn on the text layer and clipped to the full 512 by 384 area; without
    // one the portrait takes the skins' own sheet 12 and that sheet's scissor.
    if (portrait_skin) {
        const desktop::Scissor scissor = desktop::scissor_for_rect(
            data::NATIVE_ZERO, data::NATIVE_ZERO, cell_units(512), cell_units(384), data::NATIVE_ONE, SIX_SEVENTHS);
        render_cell_batch(cells.portrait, *portrait_skin, layers, 1.0f, scissor, PANEL_TEXT_LAYER);
    } else {
        render_batch_with_skin(cells.portrait, skins, layers, 1.0f, sheet_scissor(12));
    }
}

void step_slot_style(SlotStyle& style, bool faded, std::int32_t hp, std::int32_t max_hp, std::uint32_t frame,
                     bool enabled) {
    // The count is kept from before the decrement because it decides whether this step still
    // flashes. From 3 the count drops to 2 and picks 0x545454; from 1 it drops to 0 and the flash
    // ends.
    const std::uint8_t flash_before = style.flash_frames;
    if (style.shake_frames != 0) --style.shake_frames;
    if (style.flash_frames != 0) --style.flash_frames;
    // The counters have already run down at this point, so a disabled style still uses up its
    // shake and flash while its colours and offset stay as they were.
    if (!enabled) return;

    if (faded) {
        // The fade continues from the green channel of the last combined colour, losing 16 per
        // step down to a floor of 16: 128, 112, 96 and so on. The test for g below 16 keeps the
        // unsigned subtraction from wrapping.
        const std::uint32_t g = (style.colour >> 8) & 0xFFu;
        const std::uint32_t fade = std::max<std::uint32_t>(g < 16 ? 0 : g - 16, 16);
        style.base_colour = 0x80u | (fade << 8) | (fade << 16);
    } else if (max_hp != 0 && std::int64_t{hp} * 100 / max_hp >= 20) {
        style.base_colour = PANEL_GREY_WORD;
    } else {
        // From 20 percent health down, or with a maximum of 0, green and blue swing over 28 frames
        // while red stays at 0x80: 16 at phase 0, 128 at phase 14, then back. Exactly 20 percent
        // still counts as healthy.
        const std::uint32_t phase = frame % 28;
        const std::uint32_t pulse = 16 + 8 * std::min(phase, 28 - phase);
        style.base_colour = 0x80u | (pulse << 8) | (pulse << 16);
    }
    // The greys are indexed by the frames left; a count set past the table's end holds at its brightest.
    style.flash = flash_before >= 2 ? PANEL_FLASH_GREYS[std::min<std::size_t>(style.flash_frames, 4)] : 0;
    // The sign alternates with the parity of the count while the size shrinks with it: 5 gives -5,
    // 4 gives 4, and 0 rests at 0. Counts above 16 shake at the full 16.
    const std::int32_t k = std::min<std::int32_t>(style.shake_frames, 16);
    style.offset_y = (style.shake_frames & 1) != 0 ? -k : k;
    style.colour = style.base_colour + style.flash;
}

MarkerPlacement place_marker(const data::ScreenTransform& view, const MarkerTarget& target,
                             const data::NativeVec4& camera, NativeFloat heading, bool wide) {
    using namespace data::native_operators;
    // The wide view extends the horizontal limits by 85 units on both sides; the vertical limits
    // stay the same.
    const std::int32_t m = wide ? 85 : 0;
    const auto edge = [m](std::int32_t x, std::int32_t y) {
        return MarkerPlacement{.kind = MarkerKind::OffScreen,
                               .x = std::clamp(x, 36 - m, 476 + m),
                               .y = std::clamp(y, 4, 336)};
    };
    data::NativeVec4 raised = target.position;
    const data::ScreenPoint head = data::project_to_screen(view, raised, {data::NATIVE_ZERO, data::NATIVE_ZERO, cell_units(160)});
    if (head.valid == 0) {
        // With no valid projection the bearing relative to the heading picks a point on a circle
        // of radius 384 around (256, 256), which is then clamped to the edge. An angle of 0 gives
        // (256, -128) and so the top edge at y = 4.
        const NativeFloat theta = data::plain_yaw_towards(camera, target.position) - heading;
        const data::NativeSinCos sc = data::native_sin_cos(theta);
        return edge(native_f32_to_i32(cell_units(256) - cell_units(384) * sc.sin),
                    native_f32_to_i32(cell_units(256) - cell_units(384) * sc.cos));
    }
    // A point slightly outside the screen still counts as on screen and is pulled in by the final
    // clamp. Further out, the marker becomes an edge marker: x = 600 ends at 476 in the normal
    // view.
    if (head.x < -19 - m || head.x >= 532 + m || head.y < -15 || head.y >= 464) return edge(head.x, head.y);

    data::NativeVec4 label = target.position;
    const data::ScreenPoint at =
        data::project_to_screen(view, label, {data::NATIVE_ZERO, data::NATIVE_ZERO, native_word(0.9f) * target.height});
    // The marker sits at nine tenths of the target's height, or at the first point when that one
    // does not project.
    const data::ScreenPoint& p = at.valid != 0 ? at : head;
    std::int32_t size = 0;
    const NativeFloat d = target.distance;
    if (native_less(d, cell_units(400))) {
        size = 102;
    } else if (!native_less(d, cell_units(2200))) {
        size = 12;
    } else {
        // The size falls with distance and meets the fixed sizes at both ends: 400 gives x = 112
        // and (448 + 64) / 5 = 102, 1300 gives x = 56 and 57, and near 2200 it reaches 12.
        const std::int32_t x = native_f32_to_i32((cell_units(2200) - d) / cell_units(1800) * cell_units(112));
        size = (4 * x + 64) / 5;
    }
    return MarkerPlacement{.kind = MarkerKind::OnScreen,
                           .size = size,
                           .x = std::clamp(p.x, 26 - m, 486 + m),
                           .y = std::clamp(p.y, 90, 436)};
}

}  // namespace ostwend::fieldui
