/*
 * Draws a character card from an appearance alone. The appearance is packed into a code, the code
 * yields the stats, and these fill three cell batches: portrait, frame with gauges, and numbers.
 * Each batch is rendered with its own sheet into one shared layer, so the order of the calls
 * matters. A missing sheet drops only its own batch.
 */
#include "client/creation/creation_status_card.hpp"

#include "client/creation/creation_assets.hpp"
#include "desktop/layers.hpp"
#include "fieldui/cells/cell_batch.hpp"
#include "fieldui/cells/cell_render.hpp"
#include "fieldui/cells/window_skins.hpp"

#include <algorithm>

namespace ostwend::client {

namespace {

constexpr std::int16_t CARD_LAYER = 235;

struct CardCell {
    std::uint8_t cell;
    fieldui::CellGrid grid;
    std::int32_t x, y, w, h;
};

// The last parameter, called rows here, is what fills the grid's columns.
constexpr fieldui::CellGrid card_grid(std::int32_t w, std::int32_t h, std::int32_t u, std::int32_t v, std::int32_t rows) {
    return fieldui::CellGrid{.unit_width = w, .unit_height = h, .origin_u = u, .origin_v = v, .columns = rows};
}

constexpr fieldui::CellGrid CARD_BAR_EDGE = card_grid(8, 16, 1088, 2048, 2);
// Each entry holds a cell number, its grid, then the pen position and the drawn size, which may
// differ from the grid's: the fourth stretches a 16-wide cell to 116, from x 236 to 352, where the
// fifth begins. Keep such sums intact when moving a piece.
constexpr CardCell CARD_FRAME_CELLS[] = {
    {1, card_grid(90, 44, 1024, 3072, 2), 186, 127, 90, 44},
    {0, card_grid(50, 44, 1024, 3072, 2), 186, 83, 50, 44},
    {0, card_grid(40, 20, 1824, 3456, 1), 236, 107, 40, 13},
    {4, card_grid(16, 24, 0, 1536, 6), 236, 83, 116, 24},
    {0, card_grid(8, 24, 640, 1536, 1), 352, 83, 8, 24},
    {1, CARD_BAR_EDGE, 260, 113, 8, 25},
    {1, CARD_BAR_EDGE, 270, 141, 8, 25},
    {0, CARD_BAR_EDGE, 268, 113, 80, 25},
    {0, CARD_BAR_EDGE, 278, 141, 60, 25},
    {1, CARD_BAR_EDGE, 348, 113, 8, 25},
    {1, CARD_BAR_EDGE, 338, 141, 8, 25},
    {0, card_grid(84, 16, 0, 2048, 1), 266, 107, 84, 16},
    {1, card_grid(84, 16, 0, 2048, 1), 266, 135, 84, 16},
};
constexpr fieldui::CellGrid CARD_GAUGE_GRID = card_grid(8, 8, 1344, 2048, 1);
constexpr fieldui::CellGrid CARD_ASCII_GRID = card_grid(10, 12, 2048, 1536, 12);

data::NativeFloat card_units(std::int32_t n) { return fieldui::cell_units(n); }

// Sets grid, pen and size for each cell but leaves the colour alone, so a base_colour set between
// two calls holds for the cells that follow.
void push_card_cell(fieldui::CellBatch& batch, const CardCell& c) {
    batch.grid = c.grid;
    batch.pen_x = card_units(c.x);
    batch.pen_y = card_units(c.y);
    batch.cell_width = card_units(c.w);
    batch.cell_height = card_units(c.h);
    fieldui::push_cell(batch, c.cell, fieldui::cell_payload(), 1);
}

void card_render_on(const std::optional<fieldui::SkinRecord>& skin, const fieldui::CellBatch& batch, desktop::Layers& layers) {
    if (!skin || batch.items.empty()) return;
    fieldui::render_cell_batch(batch.items, *skin, layers, 1.0f, fieldui::text_scissor(), CARD_LAYER);
}

// Writes the same value on both sides of the slash. Negative values are raised to 0 before the
// unsigned cast, which would otherwise make them huge. Grid, cell size and colour must already be
// set in the batch.
void card_push_gauge_value(fieldui::CellBatch& batch, std::int32_t x, std::int32_t y, std::int16_t value) {
    batch.pen_x = card_units(x);
    batch.pen_y = card_units(y);
    const auto shown = static_cast<std::uint32_t>(std::max<std::int16_t>(value, 0));
    fieldui::draw_number(batch, 2, shown);
    fieldui::push_cell(batch, 0, fieldui::text_payload("/"), 1);
    fieldui::draw_number(batch, 2, shown);
}

}  // namespace

std::int32_t creation_gauge_width(std::int32_t value) {
    // Up to 999 the value cancels out and leaves 56; above that the bar shrinks, as 1500 gives
    // 55944 / 1500 = 37. The cap also bounds the product, and the divisor is at least 1, so 0 and
    // negative values give 0.
    return 56 * std::min(std::max(value, 0), 999) / std::max(value, 1);
}

void draw_creation_status_card(desktop::Layers& layers, const fieldui::SkinSheets& skins,
                               const desktop::FontBundle& fonts, const desktop::NameSubstitution& names,
                               const data::CreationAppearance& appearance,
                               std::optional<std::span<const std::uint8_t>> encoded_name) {
    const auto code = data::pack_appearance_code(appearance);
    if (!code) return;
    // The last argument is 0, so the gauges show the appearance's stats without allocated points.
    const auto stats = data::creation_stats(*code, appearance.model, appearance.body_code, 0);
    if (!stats) return;

    fieldui::CellBatch portrait = fieldui::new_cell_batch(12, 0, 1);
    push_card_cell(portrait, {0, card_grid(96, 96, 0, 0, 1), 186, 83, 96, 96});
    if (!skins.portraits.empty()) card_render_on(skins.portraits.front(), portrait, layers);

    // Room for the 13 frame cells and the two gauge fills; raise the 2 if another fill is added.
    fieldui::CellBatch frame = fieldui::new_cell_batch(0, 0, std::size(CARD_FRAME_CELLS) + 2);
    for (const CardCell& c : CARD_FRAME_CELLS) push_card_cell(frame, c);
    // The tint is set only after the frame cells are pushed, so it colours the gauge fills and not
    // the frame.
    frame.base_colour = {48, 80, 128};
    push_card_cell(frame, {0, CARD_GAUGE_GRID, 292, 111, creation_gauge_width(stats->gauge_1), 8});
    frame.base_colour = {48, 128, 80};
    push_card_cell(frame, {0, CARD_GAUGE_GRID, 292, 139, creation_gauge_width(stats->gauge_2), 8});
    card_render_on(skins.window_sheet, frame, layers);

    fieldui::CellBatch numbers = fieldui::new_cell_batch(10, 0, 6);
    numbers.grid = CARD_ASCII_GRID;
    numbers.cell_width = card_units(10);
    numbers.cell_height = card_units(12);
    numbers.base_colour = {128, 128, 72};
    card_push_gauge_value(numbers, 282, 121, stats->gauge_1);
    card_push_gauge_value(numbers, 282, 149, stats->gauge_2);
    card_render_on(skins.ascii_sheet, numbers, layers);

    // Drawn last so that the name comes after the frame in the same layer. Without a value there
    // is no name line, which differs from an empty name.
    if (encoded_name) draw_creation_text(layers, fonts, names, *encoded_name, 236.0f, 88.0f, CARD_LAYER, CREATION_GREY);
}

}  // namespace ostwend::client
