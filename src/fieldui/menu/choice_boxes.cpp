#include "fieldui/menu/choice_boxes.hpp"

#include "data/core/invariant.hpp"
#include "fieldui/cells/cell_render.hpp"
#include "fieldui/cells/cursor.hpp"
#include "fieldui/core/list_widgets.hpp"
#include "fieldui/core/ui_requests.hpp"
#include "fieldui/menu/chain_drawers.hpp"
#include "fieldui/state/field_ui.hpp"

#include <algorithm>

namespace ostwend::fieldui {

namespace {

constexpr TextColour CHOICE_TEXT{128, 128, 128};

std::uint8_t alpha_byte(std::uint32_t alpha) { return static_cast<std::uint8_t>(std::min<std::uint32_t>(alpha, 128)); }

}  // namespace

void draw_choice_box(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers, std::uint64_t cursor,
                     std::uint32_t alpha, std::uint32_t text_alpha) {
    CellBatch frame = new_cell_batch(0, 0, 16);
    frame.pen_x = cell_units(200);
    frame.pen_y = cell_units(248);
    frame.alpha = alpha;
    draw_box(frame, 6, 2, std::nullopt);

    CellBatch hand = new_cell_batch(0, 0, 16);
    const std::int32_t row = static_cast<std::int32_t>(std::min<std::uint64_t>(cursor, 1));
    draw_cursor(ui.choice_cursor_trail, hand, cell_units(200), cell_units(264 + 20 * row), 6, row,
                static_cast<std::int32_t>(alpha), 3, 2, 0x808080);

    draw_text_block(skins, layers, alpha_byte(text_alpha), cell_units(214), cell_units(264), "OK", CHOICE_TEXT);
    draw_text_block(skins, layers, alpha_byte(text_alpha), cell_units(214), cell_units(284), "Cancel", CHOICE_TEXT);
    present_batch_ref(skins, hand.items, layers);
    present_batch_ref(skins, frame.items, layers);
}

void draw_gate_out_choice(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers) {
    if (ui.gate_out_choice == 0) data::invariant_failure("validated Lathrim Gate Out choice");
    draw_choice_box(ui, skins, layers, ui.gate_out_selection, static_cast<std::uint32_t>(ui.menu_alpha[0]),
                    static_cast<std::uint32_t>(ui.menu_alpha[1]));
}

bool draw_discard_dialog(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers) {
    if (!ui.windows.item_use_pending) return false;
    // The count box and the OK and Cancel question come with the item pages; the menu message still shows.
    if (!menu_message_at_rest(ui.windows.menu_message)) draw_menu_message(ui, skins, layers);
    return true;
}

}  // namespace ostwend::fieldui
