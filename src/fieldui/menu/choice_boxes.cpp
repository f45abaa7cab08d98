/*
 * Draws small modal boxes over the menu and decides what part of a discard is on screen.
 * draw_discard_dialog reads the discard state at each call: it shows either the count box over the
 * list page, or the menu message with an OK and Cancel box. The count box also writes the help
 * text into the list message, which the dialog steps straight afterwards. Pad input is not handled
 * here; cursors, counts and alphas are read from the field UI state.
 */
#include "fieldui/menu/choice_boxes.hpp"

#include "data/core/invariant.hpp"
#include "fieldui/cells/cell_render.hpp"
#include "fieldui/cells/cursor.hpp"
#include "fieldui/core/list_widgets.hpp"
#include "fieldui/core/ui_requests.hpp"
#include "fieldui/items/item_window_types.hpp"
#include "fieldui/menu/chain_drawers.hpp"
#include "fieldui/menu/list_pages.hpp"
#include "fieldui/menu/personal_page.hpp"
#include "fieldui/notices/field_notices.hpp"
#include "fieldui/state/field_ui.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace ostwend::fieldui {

namespace {

constexpr TextColour CHOICE_TEXT{128, 128, 128};
constexpr TextColour DISCARD_COUNT_TEXT{128, 128, 72};

// The cap must come before the narrowing: 256 cut to a byte would be 0, vanished text instead of
// fully visible text.
std::uint8_t alpha_byte(std::uint32_t alpha) { return static_cast<std::uint8_t>(std::min<std::uint32_t>(alpha, 128)); }

}  // namespace

void draw_choice_box(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers, std::uint64_t cursor,
                     std::uint32_t alpha, std::uint32_t text_alpha, std::string_view first, std::string_view second) {
    CellBatch frame = new_cell_batch(0, 0, 16);
    frame.pen_x = cell_units(200);
    frame.pen_y = cell_units(248);
    frame.alpha = alpha;
    draw_box(frame, 6, 2, std::nullopt);

    CellBatch hand = new_cell_batch(0, 0, 16);
    // Any cursor past 1 stays on the second row. The rows are 20 apart, so row 1 puts the cursor
    // at y 284, where the second label is drawn.
    const std::int32_t row = static_cast<std::int32_t>(std::min<std::uint64_t>(cursor, 1));
    draw_cursor(ui.choice_cursor_trail, hand, cell_units(200), cell_units(264 + 20 * row), 6, row,
                static_cast<std::int32_t>(alpha), 3, 2, 0x808080);

    draw_text_block(skins, layers, alpha_byte(text_alpha), cell_units(214), cell_units(264), first, CHOICE_TEXT);
    draw_text_block(skins, layers, alpha_byte(text_alpha), cell_units(214), cell_units(284), second, CHOICE_TEXT);
    present_batch_ref(skins, hand.items, layers);
    present_batch_ref(skins, frame.items, layers);
}

void draw_gate_out_choice(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers) {
    if (ui.gate_out_choice == 0) data::invariant_failure("validated Lathrim Gate Out choice");
    draw_choice_box(ui, skins, layers, ui.gate_out_selection, static_cast<std::uint32_t>(ui.menu_alpha[0]),
                    static_cast<std::uint32_t>(ui.menu_alpha[1]));
}

void draw_discard_count_box(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers) {
    const ListGeometry& g = ui.item_list_geometry;
    // Row on screen, held at 0 when the index is smaller than the scroll top, since the unsigned
    // subtraction would wrap.
    const std::uint64_t row = ui.list_cursor.index > ui.list_cursor.top ? ui.list_cursor.index - ui.list_cursor.top : 0;
    // With a list 10 cells wide x is 227; with the cursor on the third visible row y is
    // first_row_y + 40.
    const std::int32_t x = 14 * std::int32_t{g.width} + 87;
    const std::int32_t y = g.first_row_y + 20 * static_cast<std::int32_t>(std::min<std::uint64_t>(row, 255));
    const auto alpha = static_cast<std::uint32_t>(std::clamp(ui.menu_alpha[0], 0, 128));

    CellBatch frame = new_cell_batch(0, 0, 16);
    frame.pen_x = cell_units(x);
    frame.pen_y = cell_units(y - 16);
    frame.alpha = alpha;
    draw_split_box(frame, 5, 2, 1, std::nullopt);

    CellBatch bars = new_cell_batch(0, 0, 16);
    draw_cursor(ui.item_discard.dialog_trail, bars, cell_units(x), cell_units(y), 8, 0, static_cast<std::int32_t>(alpha),
                6, 2, 0x808080);

    // A negative alpha must be raised to 0 before the cast, as it would otherwise become a huge
    // unsigned value and be capped to 128, fully visible instead of hidden.
    const std::uint8_t text_alpha = alpha_byte(static_cast<std::uint32_t>(std::max(ui.menu_alpha[1], 0)));
    draw_text_block(skins, layers, text_alpha, cell_units(x + 14), cell_units(y), "Discard", CHOICE_TEXT);
    draw_text_block(skins, layers, text_alpha, cell_units(x + 106), cell_units(y),
                    fmt::format("{}", ui.item_discard.payload.count), DISCARD_COUNT_TEXT);
    present_batch_ref(skins, bars.items, layers);
    present_batch_ref(skins, frame.items, layers);

    desktop::MessageWindow& w = ui.list_message;
    if (w.close_request != desktop::CLOSE_NEXT_STEP) {
        desktop::start_window_fade(w, desktop::WINDOW_KIND_PANEL);
    }
    desktop::MessageLines lines;
    lines[0] = message_bytes("Choose how many to discard.");
    desktop::set_message_text(w, 256, lines, skins.name_substitution);
    w.close_request = desktop::CLOSE_REQUESTED;
    w.x = cell_units(39);
    w.y = cell_units(328);
}

bool draw_discard_dialog(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers) {
    const ItemDiscard& d = ui.item_discard;
    if (!ui.windows.item_use_pending && d.state == DISCARD_IDLE) return false;
    // From state 2 on, and for a pending item use, the list page is not drawn; the OK and Cancel
    // box appears only in states 2 and 3.
    if (ui.windows.item_use_pending || d.state >= 2) {
        if (!menu_message_at_rest(ui.windows.menu_message)) draw_menu_message(ui, skins, layers);
        if (d.state == 2 || d.state == 3) {
            const auto alpha = static_cast<std::uint32_t>(std::clamp(d.fade, 0, 128));
            draw_choice_box(ui, skins, layers, d.choice, alpha, alpha);
        }
        return true;
    }
    // Choosing the count over the open list page, or waiting for the menu to close.
    if (ui.menu_mode == 0) return true;
    draw_personal_page(ui, skins, layers, static_cast<std::uint32_t>(std::max(ui.menu_alpha[0], 0)), ui.personal_page);
    // Must come before draw_list_message, which shows the text this call sets. State 1 keeps the
    // page without the count box.
    if (d.state == 0) draw_discard_count_box(ui, skins, layers);
    draw_list_message(ui, skins, layers);
    return true;
}

}  // namespace ostwend::fieldui
