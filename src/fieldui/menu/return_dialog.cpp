/*
 * Carries the one dialog in ui.windows.return_dialog from question to outcome. Input only records
 * the answer and starts the fade; finish_return_dialog acts on it once alpha reaches 0, either
 * dropping the dialog or setting a request and moving to Waiting. answer_return_dialog marks that
 * state Answered, and the next step removes the dialog.
 */
#include "fieldui/menu/return_dialog.hpp"

#include "desktop/message.hpp"
#include "fieldui/core/pad_bits.hpp"
#include "fieldui/core/ui_requests.hpp"
#include "fieldui/menu/choice_boxes.hpp"
#include "fieldui/menu/list_pickers.hpp"
#include "fieldui/menu/menu_common.hpp"
#include "fieldui/notices/field_notices.hpp"
#include "fieldui/state/field_ui.hpp"

#include <algorithm>

namespace ostwend::fieldui {

namespace {

constexpr std::int32_t RETURN_DIALOG_FADE = 28;
constexpr std::uint8_t ITEM_PAGE = 5;

// Why a Yes cannot leave from here, or none.
std::optional<std::uint8_t> return_refusal(const FieldUi& ui) {
    // The order of the tests picks the reason when several hold; an area of unknown kind counts as
    // no dungeon.
    if (ui.in_field != 1 || !ui.area_kind) return RETURN_REFUSED_NOT_IN_DUNGEON;
    if (*ui.area_kind == 8 || *ui.area_kind == 9) return RETURN_REFUSED_DUNGEON_KIND;
    if (ui.statue_treasure_pending) return RETURN_REFUSED_TREASURE;
    if (ui.windows.engaged_count != 0) return RETURN_REFUSED_BATTLE;
    return std::nullopt;
}

void finish_return_dialog(FieldUi& ui) {
    // d refers into the optional, so it must not be read after a reset() below.
    ReturnDialog& d = *ui.windows.return_dialog;
    if (!d.accepted) {
        ui.windows.return_dialog.reset();
        open_list_picker(ui, ListPicker{.kind = PICKER_OPEN_PAGE, .list = ITEM_PAGE});
        if (ui.menu_mode == 0) ui.menu_mode = 1;
        return;
    }
    // Tested here and not at the button press, so a battle that begins during the fade still
    // refuses the Yes.
    if (const auto reason = return_refusal(ui)) {
        ui.windows.return_dialog.reset();
        ui.overlay = 0;
        ui.overlay_arg = *reason;
        ui.menu_mode = 3;
        return;
    }
    UiRequest request;
    request.kind = 32;
    request.action = d.action;
    if (!set_ui_request(ui, UiRequestSetter::Window, request)) return;  // tried again next step
    d.state = ReturnDialogState::Waiting;
}

}  // namespace

void open_return_dialog(FieldUi& ui, const protocol::ItemUseRequest& action) {
    ui.windows.return_dialog = ReturnDialog{.action = action};
    ui.windows.menu_message = desktop::MessageWindow{};
    desktop::MessageLines lines;
    lines[0] = message_bytes("Return to the field.");
    desktop::open_message_window(ui.windows.menu_message, lines, player_name_pair(ui));
}

void step_return_dialog(FieldUi& ui, std::uint32_t pressed, std::uint32_t repeat) {
    if (!ui.windows.return_dialog) return;
    ReturnDialog& d = *ui.windows.return_dialog;
    switch (d.state) {
        case ReturnDialogState::Asking: {
            // With two answers, up and down make the same flip, and it uses up the step: a button
            // pressed along with it is ignored.
            if ((repeat & (PAD_UP | PAD_DOWN)) != 0) {
                d.selection ^= 1;
                push_ui_event(ui, SOUND_CURSOR);
                return;
            }
            const bool circle = (pressed & PAD_CIRCLE) != 0;
            if (!circle && (pressed & PAD_CROSS) == 0) return;
            push_ui_event(ui, circle ? SOUND_DECIDE : SOUND_BACK);
            // Cross is a No wherever the cursor stands, and circle wins when both are pressed.
            d.accepted = circle && d.selection == 0;
            ask_message_close(ui.windows.menu_message);
            d.state = ReturnDialogState::Closing;
            return;
        }
        case ReturnDialogState::Closing:
            // From 128 the fifth step ends the fade: 100, 72, 44, 16, 0. A request that could not
            // be set leaves the state Closing at alpha 0, so the next step calls
            // finish_return_dialog again, refusal test included.
            d.alpha = std::max(d.alpha - RETURN_DIALOG_FADE, 0);
            if (d.alpha == 0) finish_return_dialog(ui);
            return;
        case ReturnDialogState::Answered: ui.windows.return_dialog.reset(); return;
        case ReturnDialogState::Waiting:
        case ReturnDialogState::Held: return;
    }
}

void answer_return_dialog(FieldUi& ui) {
    if (ui.windows.return_dialog && ui.windows.return_dialog->state == ReturnDialogState::Waiting)
        ui.windows.return_dialog->state = ReturnDialogState::Answered;
}

void draw_return_dialog(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers) {
    if (!ui.windows.return_dialog) return;
    const ReturnDialog& d = *ui.windows.return_dialog;
    if (d.state != ReturnDialogState::Asking && d.state != ReturnDialogState::Closing) return;
    const auto alpha = static_cast<std::uint32_t>(d.alpha);
    draw_choice_box(ui, skins, layers, d.selection, alpha, alpha, "Yes", "No");
}

}  // namespace ostwend::fieldui
