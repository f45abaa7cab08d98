/*
 * Draws the window that lists the targets of the pending action and applies the server's answer
 * once that action was sent. The drawing reads target_rows, the action and the dialog state, sizes
 * the frame by the row count and scales everything it added at the end. The answer counts only
 * while the dialog shows a sent action; it either moves the dialog on or clears the action.
 */
#include "fieldui/targeting/target_picker.hpp"

#include "desktop/layers.hpp"
#include "fieldui/cells/cell_render.hpp"
#include "fieldui/cells/cursor.hpp"
#include "fieldui/cells/window_stream.hpp"
#include "fieldui/core/input_driver.hpp"
#include "fieldui/core/list_widgets.hpp"
#include "fieldui/core/ui_requests.hpp"
#include "fieldui/menu/list_pages.hpp"
#include "fieldui/menu/menu_common.hpp"
#include "fieldui/state/field_ui.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace ostwend::fieldui {

namespace {

// The dialog value while a sent action waits for its answer; it must equal SELECT_CONFIRMED in
// target_select.cpp, which sets it.
constexpr std::int32_t TARGET_ACTION_SENT = 3;
constexpr std::int32_t PICKER_X = 39;
constexpr std::int32_t PICKER_Y = 129;
constexpr std::uint8_t PICKER_WIDTH = 9;

// A party member target leaves the picker's first row free and its names start one row lower.
bool picker_has_extra_row(const FieldUi& ui) {
    // Before sending, the selected row tells the kind; afterwards the payload saved with the
    // request does, so the layout no longer depends on the current rows. Dialog 0 is what an
    // accepted action of kind 0 leaves.
    if (ui.dialog == -1) {
        return ui.action.is_set() && ui.action.target_index < ui.target_rows.size() &&
               ui.target_rows[ui.action.target_index].kind == 0;
    }
    return ui.dialog == 0 || (ui.dialog == TARGET_ACTION_SENT && ui.dialog_payload.target_kind == 0);
}

void reset_picker_trail(CursorTrail& trail) {
    trail.last_row = -1;
    trail.current_ghost = 0;
    for (CursorGhost& ghost : trail.ghosts) ghost.life = 0;
}

}  // namespace

void draw_target_picker(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers) {
    // Taken before anything is drawn, so that the scaling and flags at the end touch this window
    // alone.
    const desktop::LayerMark mark = desktop::layer_marks(layers);
    const bool extra = picker_has_extra_row(ui);
    // Rows are 20 apart and the free row moves the names down by one: target 2 stands at 20 * 2 +
    // 169 = 209 with it, at 189 without.
    const std::int32_t start_y = extra ? 169 : 149;
    const auto rows = static_cast<std::uint32_t>(ui.target_rows.size() + (extra ? 1 : 0));
    // Clamped before the cast, since a negative fade value would become a huge unsigned one.
    const std::int32_t alpha = std::clamp(ui.menu_alpha[0], 0, 128);

    CellBatch frame = new_cell_batch(0, 0, 64);
    frame.alpha = static_cast<std::uint32_t>(alpha);
    frame.pen_x = cell_units(PICKER_X);
    frame.pen_y = cell_units(PICKER_Y);
    use_standard_grid(frame);
    const std::array<std::uint8_t, 5> top{2, 6, PICKER_WIDTH, 3, 255};
    const std::array<std::uint8_t, 5> middle{8, 1, PICKER_WIDTH, 9, 255};
    const std::array<std::uint8_t, 5> bottom{4, 7, PICKER_WIDTH, 5, 255};
    draw_window_stream(frame, 1, 0, top);
    if (rows > 0) draw_window_stream(frame, 3, rows, middle);
    draw_window_stream(frame, 2, 0, bottom);

    CellBatch hand = new_cell_batch(0, 0, 16);
    if (ui.action.is_set() && !ui.target_rows.empty()) {
        const auto cursor = static_cast<std::int32_t>(ui.action.target_index);
        draw_cursor(ui.list_cursor_trail, hand, cell_units(PICKER_X), cell_units(20 * cursor + start_y), PICKER_WIDTH,
                    cursor, alpha, 3, 2, 0x808080);
    }
    const std::string_view substitution(reinterpret_cast<const char*>(skins.name_substitution.first.data()),
                                        skins.name_substitution.first.size());
    const auto text_alpha = static_cast<std::uint8_t>(std::clamp(ui.menu_alpha[1], 0, 255));
    for (std::size_t t = 0; t < ui.target_rows.size(); ++t) {
        draw_text_block(skins, layers, text_alpha, cell_units(53),
                        cell_units(20 * static_cast<std::int32_t>(t) + start_y),
                        expand_name_text(ui.target_rows[t].name, substitution), {128, 128, 128});
    }
    // Both batches are handed to the layers only here, the cursor ahead of the frame.
    render_batch_with_skin(hand.items, skins, layers, 1.0f, sheet_scissor(0));
    render_batch_with_skin(frame.items, skins, layers, 1.0f, sheet_scissor(0));

    const float s = ui.hud_scales.enemy_status;
    // The offset keeps the corner (-256, -224) in place: at s = 0.5 it is (-128, -112), and -256 *
    // 0.5 - 128 is -256 again.
    if (s != 1.0f) desktop::scale_prims_since(layers, mark, s, (1.0f - s) * -256.0f, (1.0f - s) * -224.0f);
    desktop::set_scale_class_since(layers, mark, draw::ScaleClass{2});
    desktop::flag_prims_since(layers, mark);
}

void answer_target_action(FieldUi& ui, bool accepted) {
    if (ui.dialog != TARGET_ACTION_SENT) return;
    if (accepted) {
        const std::int32_t kind = ui.dialog_payload.target_kind;
        // Kinds 0 and 1 become the dialog value themselves, while kind 2 becomes 5.
        ui.dialog = kind == 2 ? 5 : kind;
        ui.dialog_payload.flag = 1;
        ui.menu_mode = 3;
        ui.hud_fade = 1;
        return;
    }
    // Dialog -1 lets step_target_select run again, but with the action cleared it moves and sends
    // nothing until a new one is set.
    ui.dialog = -1;
    ui.action = ActionSelection{};
    reset_picker_trail(ui.list_cursor_trail);
    // An action begun from a list ends here, without a sound and with its windows left open.
    if (!ui.shortcut_label) return;
    push_ui_event(ui, SOUND_REFUSED);
    close_open_windows(ui);
    ui.menu_mode = 0;
    ui.hud_fade = 1;
    hide_message_at_once(ui.list_message);
    hide_message_at_once(ui.windows.menu_message);
}

}  // namespace ostwend::fieldui
