#include "fieldui/hud/party_hud_drawers.hpp"

#include "fieldui/hud/hub.hpp"
#include "fieldui/hud/party_slots.hpp"
#include "fieldui/hud/target_marker.hpp"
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
        if (ui.target) draw_target_panel(*ui.window_skins, *ui.target, layers, scale, ui.wide_marker != 0);
    };
    d.selected_name = [](FieldUi& ui, desktop::Layers& layers) { draw_selected_name(ui, layers); };
}

}  // namespace ostwend::fieldui
