/*
 * Reduces a pending action, a list row or a shortcut to one ActionKey. Rows and shortcuts are
 * sorted by type and end in the skill or the item function, which check the catalogue. The
 * selection takes the pending action first and only then the row under the cursor. An empty result
 * on any of these paths means there is no action to ask about.
 */
#include "fieldui/targeting/action_targets.hpp"

#include "data/archive/lathrim_catalog.hpp"
#include "fieldui/items/inventory_rows.hpp"
#include "fieldui/state/field_ui.hpp"

namespace ostwend::fieldui {

std::optional<ActionKey> skill_action_key(const data::Catalog& catalog, std::uint16_t id) {
    if (data::usable_normal_skill(catalog, id) == nullptr) return std::nullopt;
    return ActionKey{ACTION_SKILL, id};
}

std::optional<ActionKey> item_action_key(const data::Catalog& catalog, std::uint8_t category, std::uint16_t entry) {
    // Decided before the catalogue lookup, so this item has a key even when the catalogue has no
    // entry for it.
    if (category == 12 && entry == 0) return ActionKey{ACTION_TRAP_ITEM, 0};
    if (data::catalog_item(catalog, category, entry) == nullptr) return std::nullopt;
    const data::Skill* effect = nullptr;
    // Entries 18 to 22 need no effect skill, later ones do: entry 20 gets its key without one,
    // entry 23 gets none if the lookup fails. The effect is null only for 18 to 22, and those
    // return before it is read.
    if (!(category == 10 && entry >= 18 && entry <= 22)) {
        effect = data::item_effect_skill(catalog, category, entry);
        if (effect == nullptr) return std::nullopt;
    }
    if (category == 10 && entry >= 18) return ActionKey{ACTION_DIRECT_ITEM, 0};
    return ActionKey{ACTION_SKILL, effect->entry_id};
}

std::optional<ActionKey> row_action(const data::Catalog& catalog, const InventoryRow& row) {
    switch (row.kind) {
        case InventoryRowKind::Skill: return skill_action_key(catalog, row.id);
        case InventoryRowKind::Item: return item_action_key(catalog, row.category, row.id);
        default: return std::nullopt;
    }
}

std::optional<ActionKey> shortcut_action_target(const data::Catalog& catalog, const ShortcutEntry& entry) {
    switch (entry.type) {
        case 2:
        case 4: return skill_action_key(catalog, entry.id);
        case 3:
        case 5: return item_action_key(catalog, entry.category, entry.id);
        default: return std::nullopt;
    }
}

std::optional<ActionKey> selected_action_target(const FieldUi& ui, const data::Catalog& catalog) {
    // The town aims party skills too, so its pending action has a key; its list rows have none.
    if (ui.action.is_set()) {
        if ((ui.action.kind & 1) != 0) return skill_action_key(catalog, ui.action.shortcut_value);
        return item_action_key(catalog, ui.action.shortcut_item, ui.action.shortcut_value);
    }
    if (ui.in_field != 1 || ui.personal_page == 255 || !ui.inventory) return std::nullopt;
    const RowRefs rows =
        collect_list_rows(&*ui.inventory, ui.inventory_preferences, ui.personal_page, ui.list_tab, ui.class_index);
    // The cursor may lie past the rows, as index 0 does in an empty list.
    if (ui.list_cursor.index >= rows.size()) return std::nullopt;
    return row_action(catalog, *rows[ui.list_cursor.index]);
}

}  // namespace ostwend::fieldui
