/*
 * Connects the hub's drawer entries to the functions that draw the party slots and the current
 * target. Each entry is a lambda without captures that receives the field UI as an argument, so
 * skins and target are read at the moment of drawing and not when the entry is registered. The
 * entries dereference the skins without a check, which holds as long as the hub calls them only
 * while the skins exist.
 */
#include "fieldui/hud/party_hud_drawers.hpp"

#include "fieldui/hud/field_markers.hpp"
#include "fieldui/hud/hub.hpp"
#include "fieldui/hud/party_slots.hpp"
#include "fieldui/hud/target_marker.hpp"
#include "fieldui/social/player_interaction.hpp"
#include "fieldui/state/field_ui.hpp"
#include "fieldui/targeting/target_select.hpp"

namespace ostwend::fieldui {

void add_party_hud_drawers(FieldUiDrawers& d) {
    // The hub draws nothing of the field UI without its skins, so every entry may rely on them.
    d.party_member_slot = [](FieldUi& ui, const HudMember& member, std::uint64_t, float x, std::int32_t alpha,
                             const SlotStyle& style, desktop::Layers& layers) {
        draw_party_member_slot(*ui.window_skins, member, member.portrait, x, layers, alpha, style);
    };
    d.member_disconnected = [](FieldUi& ui, desktop::Layers& layers, float x, float y, std::int32_t alpha) {
        draw_member_disconnected(*ui.window_skins, layers, x, y, alpha);
    };
    d.target_panel = [](FieldUi& ui, desktop::Layers& layers, float scale) {
        // Without a target the entry leaves the layers untouched. Any nonzero wide_marker counts
        // as wide.
        if (ui.target) draw_target_panel(*ui.window_skins, *ui.target, layers, scale, ui.wide_marker != 0);
    };
    d.target_label = [](FieldUi& ui, desktop::Layers& layers, std::int32_t alpha, float scale) {
        if (ui.target)
            draw_target_label_layer(*ui.window_skins, target_record_label(*ui.target), layers, alpha, scale,
                                    ui.swap_confirm_cancel);
    };
    d.field_status_hud = [](FieldUi& ui, desktop::Layers& layers) { draw_field_status_hud(ui, layers); };
    d.selected_name = [](FieldUi& ui, desktop::Layers& layers) { draw_selected_name(ui, layers); };
}

}  // namespace ostwend::fieldui
