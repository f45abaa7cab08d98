/*
 * Tells whether a shortcut entry can be used right now, without changing the UI state it reads.
 * shortcut_usable first refuses on the player's conditions, a missing inventory or no right to
 * act, then hands types 3 and 5 to the item check and types 2 and 4 to the skill check, and last
 * asks for a target where the action needs one. Both checks dereference ui.inventory and rely on
 * the null test made before them. Outside a field, type 1 alone can pass.
 */
#include "fieldui/shortcuts/shortcuts.hpp"

#include "data/archive/lathrim_catalog.hpp"
#include "fieldui/state/field_ui.hpp"
#include "fieldui/state/presence_types.hpp"

#include <algorithm>

namespace ostwend::fieldui {

namespace {


bool shortcut_item_usable(const FieldUi& ui, const data::Catalog& catalog, const ShortcutEntry& e, bool in_field) {
    const auto& rows = ui.inventory->item_rows;
    const bool held = std::ranges::any_of(rows, [&](const InventoryRow& r) {
        return r.category == e.category && r.id == e.id && r.quantity.value_or(0) != 0;
    });
    if (!held) return false;
    // An unset area kind refuses this item just as kinds 8 and 9 do.
    if (e.category == 12 && e.id == 1) {
        return in_field && ui.area_kind && *ui.area_kind != 8 && *ui.area_kind != 9 && ui.item_blocks[0] == 0 &&
               ui.item_blocks[1] == 0;
    }
    if (e.category == 12 && e.id == 2) return in_field && ui.item_blocks[2] == 0;
    const bool usable_kind = e.category == 10 || e.category == 11 || e.category == 12 ||
                             (e.category == 14 && (e.id == 42 || e.id == 44 || e.id == 45));
    if (!usable_kind) return false;
    // Category 12, id 0 passes without a use effect in the catalog.
    return in_field && ((e.category == 12 && e.id == 0) || data::item_has_use_effect(catalog, e.category, e.id));
}

bool shortcut_skill_usable(const FieldUi& ui, const data::Catalog& catalog, const ShortcutEntry& e, bool in_field) {
    const auto& rows = ui.inventory->skill_rows;
    if (std::ranges::none_of(rows, [&](const InventoryRow& r) { return r.id == e.id; })) return false;
    if (!in_field || !ui.player_slot) return false;
    const data::Skill* skill = data::usable_normal_skill(catalog, e.id);
    // SP equal to the cost is enough: 10 SP pay for a cost of 10.
    return skill != nullptr && status_sp(ui.player_slot->status) >= skill->sp_cost;
}

}  // namespace

bool shortcut_usable(const FieldUi& ui, const data::Catalog& catalog, const ShortcutEntry& e) {
    if (e.type == 0) return false;
    const bool in_field = ui.in_field == 1;
    if (in_field && ui.player_slot) {
        const std::uint64_t conditions = status_conditions(ui.player_slot->status);
        // Conditions 0x12 share bit 0x10 with this mask and refuse every type; 0x02 alone refuses
        // types 2 and 4 and leaves the item types open.
        if ((conditions & 0x38) != 0) return false;
        if (e.type == 1) return true;
        if ((conditions & 0x02) != 0 && (e.type == 2 || e.type == 4)) return false;
    } else if (e.type == 1) {
        return true;
    }
    if (e.type > 5) return false;
    if (!ui.inventory) return false;
    if (in_field && !(ui.can_act == 1 && (!ui.player_slot || status_hp(ui.player_slot->status) >= 1))) return false;
    const bool usable = e.type == 3 || e.type == 5 ? shortcut_item_usable(ui, catalog, e, in_field)
                                                   : shortcut_skill_usable(ui, catalog, e, in_field);
    if (!usable) return false;
    // An action that aims at a target needs one at hand.
    if (shortcut_action_target(catalog, e)) return ui.targets_ready == 1 && !ui.target_rows.empty();
    return true;
}

}  // namespace ostwend::fieldui
