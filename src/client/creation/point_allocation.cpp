/*
 * Runs the bonus-point screen: loading fills the clips and sheets, opening resets the allocation
 * for one appearance, and each step takes the input before it draws. Loading has to come first,
 * because opening writes into the portrait slot that loading put in place. Input moves points
 * between `remaining` and `points` and sets `result`; the drawing half reads the same state, so a
 * press shows in the step that handles it. The stat values are worked out again on each step
 * instead of being stored. Failures while opening go to `error`, and the screen can still be
 * stepped without its preview.
 */
#include "client/creation/point_allocation.hpp"

#include "client/creation/creation_status_card.hpp"
#include "data/archive/archive.hpp"
#include "data/archive/lathrim_catalog.hpp"
#include "data/core/load_profile.hpp"
#include "data/scene/scene_resource.hpp"
#include "data/effect/creation.hpp"
#include "desktop/layers.hpp"
#include "desktop/screen_frame.hpp"
#include "fieldui/cells/cell_batch.hpp"
#include "fieldui/cells/cell_render.hpp"
#include "fieldui/cells/window_stream.hpp"

#include <fmt/core.h>

namespace ostwend::client {

namespace {

constexpr std::uint32_t ALLOCATION_UP = 0x1000;
constexpr std::uint32_t ALLOCATION_RIGHT = 0x2000;
constexpr std::uint32_t ALLOCATION_DOWN = 0x4000;
constexpr std::uint32_t ALLOCATION_LEFT = 0x8000;
constexpr std::int16_t ALLOCATION_LAYER = 232;
constexpr std::int16_t ALLOCATION_TEXT_LAYER = 236;
constexpr std::array<std::uint8_t, 4> ALLOCATION_HIGHLIGHT{128, 128, 0, 128};
// Each label is six characters long, padded with leading spaces, so the values after them line up
// in one column.
constexpr std::array<std::string_view, 8> ALLOCATION_STAT_LABELS{"P. Atk", "   Def", "   Acc", "   Eva",
                                                      "M. Atk", "   Def", "   Acc", "   Eva"};

// Rows 0 to 7 are 20 units apart, so row 7 sits at y 345; rows 8 and 9 follow after a wider gap.
// The cursor, gauges and stat texts share this mapping, but the "Done" and "Cancel" texts are
// drawn at literal 375 and 395 and must be changed along with it.
std::array<std::int32_t, 2> allocation_row_position(std::uint8_t row) {
    if (row < 8) return {205, 205 + 20 * row};
    return {205, row == 8 ? 375 : 395};
}

data::NativeFloat allocation_units(std::int32_t n) { return fieldui::cell_units(n); }

// Pen position and cell size are state of the batch, so all four are set before each push;
// otherwise the previous cell's values would carry over.
void allocation_push_at(fieldui::CellBatch& batch, std::uint8_t cell, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
    batch.pen_x = allocation_units(x);
    batch.pen_y = allocation_units(y);
    batch.cell_width = allocation_units(w);
    batch.cell_height = allocation_units(h);
    fieldui::push_cell(batch, cell, fieldui::cell_payload(), 1);
}

// Builds a three-cell track, a knob and a fill bar at 13 units per point. At 10 points the fill is
// 130 wide and ends at x + 246, just inside the track's end at x + 250; at 11 it would run past
// it.
void allocation_push_gauge(fieldui::CellBatch& batch, std::array<std::int32_t, 2> at, std::int32_t value) {
    const std::int32_t x = at[0];
    const std::int32_t y = at[1];
    // The fill bar below leaves its own grid and tint in the batch, so both are set again for the
    // next gauge pushed into it.
    fieldui::use_standard_grid(batch);
    batch.base_colour = {128, 128, 128};
    allocation_push_at(batch, 11, x + 110, y, 14, 16);
    allocation_push_at(batch, 12, x + 124, y, 112, 16);
    allocation_push_at(batch, 13, x + 236, y, 14, 16);
    allocation_push_at(batch, 29, x + 111 + 13 * value, y + 6, 14, 16);
    // Cell indices now refer to this one-column grid, so the 0 pushed below is the cell at its
    // origin and not one of the standard grid.
    batch.grid = fieldui::CellGrid{.unit_width = 8, .unit_height = 8, .origin_u = 1344, .origin_v = 2048, .columns = 1};
    batch.base_colour = {128, 128, 72};
    allocation_push_at(batch, 0, x + 116, y + 4, 13 * value, 8);
}

// Without a window sheet the frame, gauges and cursor are left out, while the rest of the picture
// is still drawn.
void render_window_cells(const PointAllocationScreen& screen, const fieldui::CellBatch& batch, desktop::Layers& layers) {
    if (!screen.skin.window_sheet) return;
    fieldui::render_cell_batch(batch.items, *screen.skin.window_sheet, layers, 1.0f, fieldui::text_scissor(),
                               ALLOCATION_LAYER);
}

void allocation_text(PointAllocationScreen& screen, desktop::Layers& layers, std::string_view line, std::int32_t x, std::int32_t y,
          const std::array<std::uint8_t, 4>& colour) {
    draw_creation_text(layers, screen.fonts, screen.name_substitution, line, static_cast<float>(x),
                       static_cast<float>(y), ALLOCATION_TEXT_LAYER, colour);
}

// Handles one action per step, in the order up, down, right, left, confirm, cancel, so a direction
// hides a confirm in the same frame. Each change moves exactly one point, which keeps `remaining`
// plus the sum of `points` at CREATION_POINTS. Sounds are only appended here; opening the screen
// empties the list.
void allocation_input(PointAllocationScreen& screen, const input::PadFrame& pad) {
    // Directions also act on repeat, while confirm and cancel read `pressed` alone.
    const std::uint32_t moves = pad.pressed | pad.repeat;
    const auto sound = [&](std::uint32_t effect) { screen.sounds.push_back(creation_sound(effect)); };
    if ((moves & ALLOCATION_UP) != 0) {
        // Adding 9 modulo 10 steps back without going below zero: row 0 becomes 9 and row 5
        // becomes 4.
        screen.row = static_cast<std::uint8_t>((screen.row + 9) % 10);
        sound(CREATION_SOUND_MOVE);
    } else if ((moves & ALLOCATION_DOWN) != 0) {
        screen.row = static_cast<std::uint8_t>((screen.row + 1) % 10);
        sound(CREATION_SOUND_MOVE);
    } else if ((moves & ALLOCATION_RIGHT) != 0) {
        // The row test comes first because rows 8 and 9 would index past the eight points. A full
        // stat or an empty pool changes nothing and makes no sound.
        if (screen.row < 8 && screen.points[screen.row] < data::CREATION_POINTS && screen.remaining > 0) {
            ++screen.points[screen.row];
            --screen.remaining;
            sound(CREATION_SOUND_MOVE);
        }
    } else if ((moves & ALLOCATION_LEFT) != 0) {
        if (screen.row < 8 && screen.points[screen.row] > 0 && screen.remaining < data::CREATION_POINTS) {
            --screen.points[screen.row];
            ++screen.remaining;
            sound(CREATION_SOUND_MOVE);
        }
    } else if ((pad.pressed & screen.confirm_mask) != 0) {
        // Confirming on a stat row stores NONE and stays silent, so nothing is chosen.
        screen.result = screen.row == 8 ? POINT_ALLOCATION_DONE : screen.row == 9 ? POINT_ALLOCATION_CANCEL
                                                                                : POINT_ALLOCATION_NONE;
        if (screen.row >= 8) sound(CREATION_SOUND_CONFIRM);
    } else if ((pad.pressed & ((screen.confirm_mask & 0x20) + 0x20)) != 0) {
        // The cancel mask follows from the confirm mask: 0x20 gives 0x20 + 0x20 = 0x40, while 0x40
        // gives 0 + 0x20 = 0x20, so the two buttons swap roles. It works from any row.
        screen.result = POINT_ALLOCATION_CANCEL;
        sound(CREATION_SOUND_CONFIRM);
    }
}

}  // namespace

std::expected<PointAllocationScreen, std::string> load_point_allocation_screen(
    std::shared_ptr<const data::Archive> source, desktop::FontBundle fonts, std::uint32_t confirm_mask,
    std::shared_ptr<const data::Catalog> catalog) {
    data::LoadProfile profile("character-edit", CREATION_MEMBER);
    auto stage = load_creation_stage(*source, "allocation");
    if (!stage) return std::unexpected(std::move(stage.error()));

    PointAllocationScreen screen;
    screen.scene = std::move(stage->scene);
    screen.name_substitution = desktop::default_name_substitution();
    screen.fonts = std::move(fonts);
    screen.skin.window_sheet = std::move(stage->window_sheet);
    screen.skin.ascii_sheet = std::move(stage->ascii_sheet);
    // Becomes portraits[0], which opening reaches through `front()`; that call needs a non-empty
    // vector.
    screen.skin.portraits.push_back(std::move(stage->portrait));
    screen.camera_clip = std::move(stage->camera_clip);
    screen.stage_clip = std::move(stage->stage_clip);
    screen.background_clip = std::move(stage->background_clip);
    // Moved only after the stage load, which still reads through `source`.
    screen.source = std::move(source);
    // A null catalog becomes an empty one, since allocation_values dereferences the pointer
    // without testing it.
    screen.catalog = catalog ? std::move(catalog) : std::make_shared<const data::Catalog>();
    screen.confirm_mask = confirm_mask;
    return screen;
}

// May be called again on a used screen, as the earlier attempt's state is reset first. Portrait
// and avatar both need the packed code, so a failure to pack it ends the opening early.
void open_point_allocation_screen(PointAllocationScreen& screen, const data::CreationAppearance& appearance) {
    screen.appearance = appearance;
    screen.points = {};
    screen.remaining = data::CREATION_POINTS;
    screen.row = 0;
    reset_creation_cursor(screen.cursor);
    screen.result = POINT_ALLOCATION_NONE;
    screen.sounds.clear();
    screen.error.reset();
    desktop::select_animation(screen.background_clip, screen.scene, CREATION_BACKGROUND);

    const auto code = data::pack_appearance_code(appearance);
    if (!code) {
        screen.error = code.error().text();
        // Otherwise the avatar of an earlier opening would be drawn for the new appearance.
        screen.avatar.reset();
        return;
    }
    // A portrait failure does not stop the avatar build; if that fails too, its text replaces the
    // portrait's.
    load_code_portrait(*screen.source, *code, screen.skin.portraits.front(), screen.error);
    auto avatar = build_creation_avatar(world::archive_scene_source(screen.source), *code);
    if (!avatar) {
        screen.error = std::move(avatar.error());
        screen.avatar.reset();
        return;
    }
    screen.avatar = std::move(*avatar);
}

// Calculates the stats without points and with the current ones, adding the same starter equipment
// to both, so a difference comes from the points. If packing or either calculation fails, all
// eight values are 0 and none is raised.
std::array<AllocationValue, 8> allocation_values(const PointAllocationScreen& screen) {
    std::array<AllocationValue, 8> out{};
    const auto code = data::pack_appearance_code(screen.appearance);
    if (!code) return out;
    const data::CreationAppearance& a = screen.appearance;
    const auto base = data::creation_stats(*code, a.model, a.body_code, 0);
    const auto boosted = data::creation_stats(*code, a.model, a.body_code, data::pack_creation_points(screen.points));
    if (!base || !boosted) return out;
    const auto cls = static_cast<std::uint8_t>(a.class_index);
    const auto e_base = data::add_starter_equipment_stats(*screen.catalog, base->combat_stats, cls);
    const auto e_boost = data::add_starter_equipment_stats(*screen.catalog, boosted->combat_stats, cls);
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Both sides are divided before the comparison, so `raised` follows the number on display:
        // 124 and 129 both show 12 and count as equal, while 129 to 131 goes from 12 to 13 and is
        // raised.
        const auto v = static_cast<std::int16_t>(e_boost[i] / 10);
        out[i] = AllocationValue{.value = v, .raised = v > e_base[i] / 10};
    }
    return out;
}

draw::DrawList point_allocation_screen(PointAllocationScreen& screen, const input::PadFrame& pad) {
    desktop::advance_animation(screen.background_clip);
    allocation_input(screen, pad);

    desktop::Layers layers = desktop::screen_layers(screen.camera_clip);
    desktop::draw_animation(screen.background_clip, layers);
    desktop::draw_animation(screen.stage_clip, layers);
    if (screen.avatar) draw_creation_avatar(layers, *screen.avatar, screen.appearance, -165.0f, 0.0f);

    const auto at = allocation_row_position(screen.row);
    fieldui::CellBatch cursor = fieldui::new_cell_batch(0, 0, 48);
    cursor.alpha = 128;
    draw_creation_cursor(screen.cursor, cursor, allocation_units(at[0] - 10), allocation_units(at[1]), screen.row, 7,
                         CREATION_CURSOR_POINTER | CREATION_CURSOR_BARS);
    render_window_cells(screen, cursor, layers);

    fieldui::CellBatch gauges = fieldui::new_cell_batch(0, 0, 45);
    // The pool uses the same gauge as the stats, 30 units above row 0, and empties as theirs fill.
    allocation_push_gauge(gauges, {205, 175}, screen.remaining);
    for (std::uint8_t i = 0; i < 8; ++i) allocation_push_gauge(gauges, allocation_row_position(i), screen.points[i]);
    render_window_cells(screen, gauges, layers);

    draw_creation_status_card(layers, screen.skin, screen.fonts, screen.name_substitution, screen.appearance, std::nullopt);

    fieldui::CellBatch window = fieldui::new_cell_batch(0, 0, 12);
    fieldui::draw_framed_window(window, 190, 100, 18, 15, "");
    render_window_cells(screen, window, layers);

    allocation_text(screen, layers, "Points", 205, 175, ALLOCATION_HIGHLIGHT);
    allocation_text(screen, layers, std::to_string(screen.remaining), 254, 175, CREATION_GREY);
    const auto values = allocation_values(screen);
    for (std::uint8_t i = 0; i < 8; ++i) {
        const std::int32_t y = allocation_row_position(i)[1];
        allocation_text(screen, layers, ALLOCATION_STAT_LABELS[i], 205, y, CREATION_GREY);
        // The value starts one character after the label, at 7 units per character: 205 + 7 * (6 +
        // 1) = 254, the same x as the remaining points above.
        allocation_text(screen, layers, std::to_string(values[i].value), 205 + 7 * (static_cast<std::int32_t>(ALLOCATION_STAT_LABELS[i].size()) + 1),
             y, values[i].raised ? ALLOCATION_HIGHLIGHT : CREATION_GREY);
    }
    allocation_text(screen, layers, "Done", 205, 375, CREATION_GREY);
    allocation_text(screen, layers, "Cancel", 205, 395, CREATION_GREY);
    return desktop::finish_layers(std::move(layers));
}

// Loads nothing: it gives up its reference to the archive, ignores the fonts and returns a fixed
// text.
std::string reject_point_allocation_comparison(std::shared_ptr<const data::Archive> source, desktop::FontBundle fonts) {
    source.reset();
    (void)fonts;
    return "lathrim-point-allocation comparison is development-only";
}

}  // namespace ostwend::client
