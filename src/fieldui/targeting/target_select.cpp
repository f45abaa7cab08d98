/*
 * Runs the choice of a target from the first key press to the request. step_target_select moves
 * the index through target_rows, and its decide key calls confirm_target_action, which checks the
 * action again before select_send queues it. A queued request sets the dialog to 3, which stops
 * the stepping until the dialog is -1 again. quick_party_target sets the index from a held
 * direction, and draw_selected_name shows what is being aimed.
 */
#include "fieldui/targeting/target_select.hpp"

#include "data/archive/lathrim_catalog.hpp"
#include "data/effect/coordinate_space.hpp"
#include "data/native/host_single.hpp"
#include "desktop/message.hpp"
#include "fieldui/cells/cell_render.hpp"
#include "fieldui/core/input_driver.hpp"
#include "fieldui/core/ui_requests.hpp"
#include "fieldui/items/inventory_rows.hpp"
#include "fieldui/notices/field_notices.hpp"
#include "fieldui/menu/shortcuts.hpp"
#include "fieldui/state/field_ui.hpp"
#include "fieldui/state/presence_types.hpp"
#include "fieldui/targeting/action_availability.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>

namespace ostwend::fieldui {

namespace {

constexpr std::uint32_t SELECT_DECIDE = 0x20;
constexpr std::uint32_t SELECT_BACK = 0x40;
constexpr std::uint32_t SELECT_UP = 0x1000;
constexpr std::uint32_t SELECT_DOWN = 0x4000;
constexpr std::uint8_t SELECT_BATTLE_FLAGS = 0x22;
constexpr std::int32_t SELECT_CONFIRMED = 3;

// Only bit 0 counts, the same test selected_action_target makes, so both must change together.
bool select_is_skill(const ActionSelection& action) { return (action.kind & 1) != 0; }

// A new snapshot may have replaced the rows under the selection: the index stays inside them.
void select_clamp_index(FieldUi& ui) {
    // With index 4 and a list shrunk to 3 rows the index becomes 2. An empty list leaves it
    // unchanged, so callers must rule that out before indexing.
    if (!ui.target_rows.empty() && ui.action.target_index >= ui.target_rows.size()) {
        ui.action.target_index = ui.target_rows.size() - 1;
    }
}

void select_refuse_with_status(FieldUi& ui) {
    ui.menu_mode = 3;
    open_status_page(ui, 1, 1);
}

void select_hide_window(desktop::MessageWindow& w) {
    w.text_state = desktop::WINDOW_HIDDEN;
    w.frame_state = desktop::WINDOW_HIDDEN;
    w.close_request = desktop::CLOSE_IDLE;
}

// Looks the skill up anew from the current selection. A cost equal to the SP left passes, so 12 SP
// pay for a cost of 12; without a player slot the check fails.
bool select_skill_passes(const FieldUi& ui, const data::Catalog& catalog) {
    const std::optional<ActionKey> key = selected_action_target(ui, catalog);
    if (!key || key->kind != ACTION_SKILL) return false;
    const data::Skill* skill = data::usable_normal_skill(catalog, key->skill_id);
    return skill != nullptr && ui.player_slot && skill->sp_cost <= status_sp(ui.player_slot->status);
}

void select_send(FieldUi& ui, std::uint8_t kind, const TargetActionPayload& payload, const TargetRow& row) {
    UiRequest request;
    request.kind = kind;
    request.target_action = payload;
    // Only a request that went out waits for its answer under dialog 3.
    if (!set_ui_request(ui, UiRequestSetter::Window, request)) return;
    ui.dialog = SELECT_CONFIRMED;
    // Keeps the row's own kind, not the payload's: the trap-disarming item is sent as kind 8 but
    // remembered as 2, the kind answer_target_action tests for.
    ui.dialog_payload = DialogPayload{.target_kind = row.kind, .target_id = row.id, .value = row.value};
}

}  // namespace

void step_target_select(FieldUi& ui, const data::Catalog& catalog, std::uint32_t pressed, std::uint32_t repeat) {
    if ((ui.menu_mode != 1 && ui.menu_mode != 2) || ui.dialog != -1) return;
    // With no targets the status page opens instead, and the keys of this step, back included, are
    // not looked at.
    if (ui.target_rows.empty()) {
        open_status_page(ui, 3, 0);
        return;
    }
    if (!ui.action.is_set()) return;
    select_clamp_index(ui);
    const std::uint64_t count = ui.target_rows.size();
    const std::uint64_t before = ui.action.target_index;
    // The count is added first because the index is unsigned: from row 0 of 4, (4 + 0 - 1) % 4
    // gives 3. Up wins when both directions are set.
    if ((repeat & SELECT_UP) != 0) {
        ui.action.target_index = (count + before - 1) % count;
    } else if ((repeat & SELECT_DOWN) != 0) {
        ui.action.target_index = (before + 1) % count;
    }
    // In a list of one row the index wraps onto itself, so no sound is queued.
    if (ui.action.target_index != before) push_ui_event(ui, SOUND_CURSOR);

    // Tested before decide, so pressing both goes back and sends nothing.
    if ((pressed & SELECT_BACK) != 0) {
        // Pages 2 to 5 use the saved cursors 0 to 3; the range test keeps other pages from
        // indexing outside them.
        if (ui.personal_page >= 2 && ui.personal_page <= 5) ui.saved_list_cursors[ui.personal_page - 2] = ui.list_cursor;
        ui.list_page = 5;
        ui.menu_mode = 3;
        ui.list_cursor_trail.last_row = -1;
        ui.list_cursor_trail.current_ghost = 0;
        for (CursorGhost& ghost : ui.list_cursor_trail.ghosts) ghost.life = 0;
        push_ui_event(ui, SOUND_BACK);
        return;
    }
    if ((pressed & SELECT_DECIDE) != 0) {
        push_ui_event(ui, SOUND_DECIDE);
        confirm_target_action(ui, catalog);
    }
}

void confirm_target_action(FieldUi& ui, const data::Catalog& catalog) {
    if (!ui.action.is_set()) return;
    // The checks and the payload read this copy, but the target index is read from ui.action,
    // where select_clamp_index corrects it.
    const ActionSelection action = ui.action;
    const bool skill = select_is_skill(action);
    // In a field either bit of the mask, 0x02 or 0x20, is enough to refuse. The action stays
    // pending, and an action of kind 0 is exempt.
    if (ui.in_field == 1 && ui.player_slot && (status_flag_byte(ui.player_slot->status) & SELECT_BATTLE_FLAGS) != 0 &&
        action.kind != 0) {
        push_ui_event(ui, SOUND_REFUSED);
        return;
    }
    if (skill && !select_skill_passes(ui, catalog)) {
        select_refuse_with_status(ui);
        return;
    }
    if (ui.shortcut_label) {
        // Rebuilds the action as a shortcut entry so that shortcut_usable can judge it; types 2
        // and 3 are the ones that aim at once.
        const ShortcutEntry probe{.type = static_cast<std::uint8_t>(skill ? 2 : 3),
                                  .id = action.shortcut_value,
                                  .category = static_cast<std::uint8_t>(skill ? 0 : action.shortcut_item)};
        if (!shortcut_usable(ui, catalog, probe)) {
            push_ui_event(ui, SOUND_REFUSED);
            close_open_windows(ui);
            ui.menu_mode = 0;
            ui.menu_mode_next = 1;
            select_hide_window(ui.prompt_window);
            select_hide_window(ui.windows.menu_message);
            return;
        }
    }
    // Until the targets are marked ready a confirmation does nothing and leaves the selection as
    // it is.
    if (ui.targets_ready != 1 || ui.target_rows.empty()) return;
    select_clamp_index(ui);
    const TargetRow row = ui.target_rows[ui.action.target_index];
    TargetActionPayload payload{.target_kind = row.kind, .target_id = row.id, .target_value = row.value,
                                .action_value = action.value};
    if (skill) {
        if (row.kind == 2) return;
        // The skill id goes out low byte first: 0x0123 becomes 0x23, 0x01.
        payload.bytes = {static_cast<std::uint8_t>(action.shortcut_value),
                         static_cast<std::uint8_t>(action.shortcut_value >> 8)};
        // Request kind 33 carries a skill, 32 an item.
        select_send(ui, 33, payload, row);
        return;
    }
    payload.bytes = {action.id, 0};
    if (row.kind == 2) {
        // Only the trap-disarming item goes at such a target, as kind 8 with the values the other way round.
        if (action.shortcut_value != 0 || action.shortcut_item != 12) return;
        payload.target_kind = 8;
        std::swap(payload.target_value, payload.action_value);
        payload.bytes[1] = 1;
    }
    select_send(ui, 32, payload, row);
}

// Returns false only when a direction asks for a party member who cannot be selected; true means
// either that the row was selected or that there was nothing to preselect.
bool quick_party_target(FieldUi& ui, const data::Catalog& catalog, std::uint32_t held) {
    if ((held & (SELECT_UP | SELECT_DOWN)) == 0) return true;
    const std::optional<ActionKey> key = selected_action_target(ui, catalog);
    if (!key) return true;
    // Only party skills and the directly used items go on; for other keys the held direction is
    // ignored.
    if (key->kind == ACTION_SKILL ? !data::is_party_skill(key->skill_id) : key->kind != ACTION_DIRECT_ITEM) return true;
    if (!ui.party_roster) return true;
    std::vector<std::size_t> others;
    // Stores roster positions, not a fresh numbering, because the same number indexes party_slots
    // below. With the player at position 0 and two others, the list is 1, 2: up picks slot 1, down
    // slot 2. With a single other member both directions pick that one.
    for (std::size_t k = 0; k < ui.party_roster->size() && others.size() < 3; ++k) {
        if (ui.local_identity && (*ui.party_roster)[k].player_id == *ui.local_identity) continue;
        others.push_back(k);
    }
    if (others.empty()) return true;
    const std::size_t pick = (held & SELECT_UP) != 0 || others.size() == 1 ? others[0] : others[1];
    if (pick >= ui.party_slots.size() || ui.party_slots[pick].present == 0 || !ui.action.is_set()) return false;
    const auto id = static_cast<std::int32_t>(ui.party_slots[pick].presence_id);
    // Rows of kind 0 carry the presence index as their id, so the slot's presence id finds the
    // row; the kind must match too, as another kind may use the same number.
    const auto row = std::ranges::find_if(ui.target_rows, [id](const TargetRow& r) { return r.kind == 0 && r.id == id; });
    if (row == ui.target_rows.end()) return false;
    ui.action.target_index = static_cast<std::uint64_t>(row - ui.target_rows.begin());
    return true;
}

void draw_selected_name(FieldUi& ui, desktop::Layers& layers) {
    if (!ui.window_skins) return;
    std::string name;
    // A shortcut's label goes before the list row, so the list is not consulted while one is set.
    if (ui.shortcut_label) {
        name = *ui.shortcut_label;
    } else if (ui.personal_page != 255) {
        const RowRefs rows = collect_list_rows(ui.inventory ? &*ui.inventory : nullptr, ui.inventory_preferences,
                                               ui.personal_page, ui.list_tab, ui.class_index);
        if (ui.list_cursor.index >= rows.size()) return;
        name = rows[ui.list_cursor.index]->name;
    } else {
        return;
    }
    const WindowSkins& skins = *ui.window_skins;
    desktop::MessageWindow& w = ui.prompt_window;
    const data::NativeFloat x = data::native_word(39.0f);
    const data::NativeFloat y = data::native_word(328.0f);
    // A call that finds the window at CLOSE_NEXT_STEP only renews its text and place; starting the
    // fade each time would keep restarting it.
    if (w.close_request != desktop::CLOSE_NEXT_STEP) {
        desktop::start_window_fade(w, desktop::WINDOW_KIND_PANEL);
        w.x = x;
        w.y = y;
    }
    desktop::MessageLines lines;
    lines[0] = message_bytes(fmt::format("{}: Select target.", name));
    desktop::set_message_text(w, 256, lines, skins.name_substitution);
    // Written after the test above, which has to see the value left from the earlier call.
    w.close_request = desktop::CLOSE_REQUESTED;
    w.x = x;
    w.y = y;
    step_skinned_message(w, skins, 0x8080808080808080ull, layers);
}

}  // namespace ostwend::fieldui
