/*
 * Resets the transient state the personal menu keeps in the shared FieldUi, and brings up the
 * status page. Asking for that page while a list page is up runs the same reset, and ends with the
 * menu closed and no status page shown.
 */
#include "fieldui/core/input_driver.hpp"

#include "fieldui/state/field_ui.hpp"

namespace ostwend::fieldui {

// Leaves ui.menu_mode alone, so a caller that wants the menu itself gone sets the mode afterwards,
// as open_status_page does.
void close_open_windows(FieldUi& ui) {
    UiWindowStates& w = ui.windows;
    w.viewing_member = false;
    w.viewed_member.reset();
    w.item_use_pending = false;
    w.social_list = SocialList{};
    ui.idol_state.reset();
    w.idol = false;
    ui.overlay = 255;
    w.menu_page = 0;
    w.status_scroll = 0;
    ui.shortcut_label.reset();
    ui.shortcut_suspended = 0;
    ui.shortcut_editor.reset();
    ui.shortcut_palette.editor_open = false;
    ui.action = ActionSelection{};
    ui.target_rows.clear();
    ui.targets_ready = 0;
    ui.dialog = -1;
    ui.dialog_payload = DialogPayload{};
    ui.list_page = 255;
    ui.personal_page = 255;
    ui.list_tab = 0;
    ui.list_cursor = ListCursor{};
    ui.saved_list_cursors = {};
    ui.list_cursor_trail = CursorTrail{};
    for (std::size_t i = 0; i < 4; ++i) ui.cursor_trails[i] = CursorTrail{};
    ui.status_page.reset();
    ui.equipment_page.detail_open = false;
}

void open_status_page(FieldUi& ui, std::uint8_t page, std::uint8_t flag) {
    // 255 means no list page is up; otherwise page and flag go unused.
    if (ui.list_page != 255) {
        close_open_windows(ui);
        ui.menu_mode = 0;
        ui.personal_page = 255;
        return;
    }
    ui.personal_page = PAGE_STATUS;
    // Without a player the page opens with an empty name.
    ui.status_page = StatusPageView{.page = page,
                                    .flag = flag,
                                    .name = ui.player ? ui.player->name : std::string{},
                                    .class_index = ui.class_index};
}

}  // namespace ostwend::fieldui
