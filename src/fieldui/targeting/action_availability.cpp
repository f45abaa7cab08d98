/*
 * Works out whether the skills and items on screen can be used and on whom, and keeps that answer
 * in the UI state. Rows and shortcut entries are reduced to an ActionKey, the evaluator is asked
 * about each distinct key, and the results become usable flags in action_availability plus
 * target_rows for the selected action. The selection is a pending action if one is set, otherwise
 * the row under the list cursor. The target cursor is carried over whenever the rows are replaced.
 * A separate lookup finds the inventory row whose details the current page or window shows.
 */
#include "fieldui/targeting/action_availability.hpp"

#include "data/archive/lathrim_catalog.hpp"
#include "fieldui/commerce/pond_window.hpp"
#include "fieldui/commerce/shop_window.hpp"
#include "fieldui/items/equipment.hpp"
#include "fieldui/items/inventory_rows.hpp"
#include "fieldui/state/field_ui.hpp"

#include <algorithm>

namespace ostwend::fieldui {

namespace {

constexpr std::size_t ACTION_LIST_ROWS = 8;  // the rows a list page shows
constexpr std::size_t ACTION_TARGETS_KEPT = 8;

// The answers of one refresh, in the order the keys were first asked.
using OutcomeMap = std::vector<std::pair<ActionKey, ActionOutcome>>;

OutcomeMap::iterator find_outcome(OutcomeMap& map, const ActionKey& key) {
    return std::ranges::find_if(map, [&](const auto& entry) { return entry.first == key; });
}

// A usable outcome without targets still counts when strict is false; under strict it needs at
// least one target. Any usable value other than 1 gives 0.
std::uint8_t usable_flag(const ActionOutcome& outcome, bool strict) {
    return outcome.usable == 1 && (!outcome.targets.empty() || !strict) ? 1 : 0;
}

}  // namespace

bool same_action_target(const ActionTarget& a, const ActionTarget& b) {
    if (a.kind != b.kind) return false;
    // Kind 2 and the odd kinds are compared by value, the remaining even kinds by id, so the field
    // that is not compared may differ between two equal targets.
    const bool by_actor = a.kind == 2 || (a.kind & 1) != 0;
    return by_actor ? a.value == b.value : a.id == b.id;
}

// An empty result means the key has no entry, which is different from a stored 0.
std::optional<std::uint8_t> action_usable_flag(const ActionAvailability& set, const ActionKey& key) {
    const auto it = std::ranges::find_if(set.keys, [&](const auto& entry) { return entry.first == key; });
    if (it == set.keys.end()) return std::nullopt;
    return it->second;
}

void set_action_usable_flag(ActionAvailability& set, const ActionKey& key, std::uint8_t flag) {
    const auto it = std::ranges::find_if(set.keys, [&](const auto& entry) { return entry.first == key; });
    if (it == set.keys.end()) set.keys.emplace_back(key, flag);
    else it->second = flag;
}

std::optional<ActionKey> skill_action_key(const data::Catalog& catalog, std::uint16_t id) {
    if (data::usable_normal_skill(catalog, id) == nullptr) return std::nullopt;
    return ActionKey{ACTION_SKILL, id};
}

std::optional<ActionKey> item_action_key(const data::Catalog& catalog, std::uint8_t category, std::uint16_t entry) {
    if (category == 12 && entry == 0) return ActionKey{ACTION_TRAP_ITEM, 0};
    if (data::catalog_item(catalog, category, entry) == nullptr) return std::nullopt;
    const data::Skill* effect = nullptr;
    // Entries 18 to 22 of category 10 need no effect skill. From 23 on the lookup must succeed,
    // yet the key is still the direct one: entry 20 skips the lookup, entry 25 needs it, and both
    // end as ACTION_DIRECT_ITEM with id 0.
    if (!(category == 10 && entry >= 18 && entry <= 22)) {
        effect = data::item_effect_skill(catalog, category, entry);
        if (effect == nullptr) return std::nullopt;
    }
    if (category == 10 && entry >= 18) return ActionKey{ACTION_DIRECT_ITEM, 0};
    // effect cannot be null here, because the one range that skips the lookup has already
    // returned. Items with the same effect skill share a key with each other and with that skill.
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
    // Without a pending action a selection needs the field, an open page and a loaded inventory.
    if (ui.in_field != 1 || ui.personal_page == 255 || !ui.inventory) return std::nullopt;
    const RowRefs rows =
        collect_list_rows(&*ui.inventory, ui.inventory_preferences, ui.personal_page, ui.list_tab, ui.class_index);
    if (ui.list_cursor.index >= rows.size()) return std::nullopt;
    return row_action(catalog, *rows[ui.list_cursor.index]);
}

void refresh_action_availability(FieldUi& ui, const data::Catalog& catalog, FieldActionEvaluator* evaluator) {
    if (evaluator == nullptr) return;
    // Sized for one list page plus one palette page, 12 keys; widening either loop means enlarging
    // this array, as the writes are not bounds-checked.
    std::array<ActionKey, ACTION_LIST_ROWS + 4> asked{};
    std::size_t count = 0;
    if (ui.personal_page != 255 && ui.inventory) {
        const RowRefs rows =
            collect_list_rows(&*ui.inventory, ui.inventory_preferences, ui.personal_page, ui.list_tab, ui.class_index);
        // A scroll position past the end gives an empty range. With 10 rows and top 6, the loop
        // covers rows 6 to 9.
        const std::size_t first = std::min<std::uint64_t>(ui.list_cursor.top, rows.size());
        const std::size_t last = std::min(rows.size(), first + ACTION_LIST_ROWS);
        for (std::size_t i = first; i < last; ++i) {
            if (const auto key = row_action(catalog, *rows[i])) asked[count++] = *key;
        }
    }
    if (ui.in_field == 1) {
        // The page is capped at 3, so the highest entries read are 12 to 15.
        const std::size_t page = std::min<std::size_t>(ui.shortcut_palette.page, 3);
        for (std::size_t i = 4 * page; i < 4 * page + 4; ++i) {
            if (const auto key = shortcut_action_target(catalog, ui.shortcut_palette.entries[i])) asked[count++] = *key;
        }
    }
    OutcomeMap outcomes;
    outcomes.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // A key that is both in the list and on the palette is evaluated once.
        if (find_outcome(outcomes, asked[i]) == outcomes.end()) {
            outcomes.emplace_back(asked[i], evaluator->evaluate_field_action(ui, asked[i]));
        }
    }
    const std::optional<ActionKey> selected = selected_action_target(ui, catalog);
    std::optional<ActionOutcome> selected_outcome;
    if (selected) {
        const auto it = find_outcome(outcomes, *selected);
        if (it != outcomes.end()) {
            selected_outcome = std::move(it->second);
            // Removed because its targets were moved out; the loop below would otherwise read an
            // emptied outcome. The selected key gets its flag at the end instead.
            outcomes.erase(it);
        } else {
            selected_outcome = evaluator->evaluate_field_action(ui, *selected);
        }
    }
    const bool strict = ui.shortcut_palette.open || ui.personal_page == 255;
    ui.action_availability.keys.clear();
    for (const auto& [key, outcome] : outcomes) ui.action_availability.keys.emplace_back(key, usable_flag(outcome, strict));
    if (!selected) {
        set_action_targets(ui, catalog, {});
        return;
    }
    // Taken before the targets are moved away on the next line.
    const std::uint8_t flag = usable_flag(*selected_outcome, strict);
    set_action_targets(ui, catalog, std::move(selected_outcome->targets));
    // Must follow set_action_targets, which derives the flag from the targets alone. A usable
    // action with no targets gets 0 there and, when not strict, is put back to 1 here.
    set_action_usable_flag(ui.action_availability, *selected, flag);
}

// Replaces the target rows, keeping the first eight, and sets the selected key's flag to 1 if any
// remain. A pending action's cursor follows its target to the new position.
void set_action_targets(FieldUi& ui, const data::Catalog& catalog, std::vector<ActionTarget> targets) {
    if (targets.size() > ACTION_TARGETS_KEPT) targets.resize(ACTION_TARGETS_KEPT);
    const bool pending = ui.action.is_set();
    const std::uint64_t old_index = ui.action.target_index;
    std::optional<ActionTarget> remembered;
    // Copied before target_rows is overwritten, since the search below needs the old target.
    if (pending && old_index < ui.target_rows.size()) remembered = ui.target_rows[old_index];
    if (const auto key = selected_action_target(ui, catalog)) {
        set_action_usable_flag(ui.action_availability, *key, targets.empty() ? 0 : 1);
    }
    ui.target_rows = std::move(targets);
    if (remembered) {
        const auto it = std::ranges::find_if(ui.target_rows,
                                             [&](const ActionTarget& t) { return same_action_target(t, *remembered); });
        if (it != ui.target_rows.end()) {
            ui.action.target_index = static_cast<std::uint64_t>(it - ui.target_rows.begin());
            return;
        }
    }
    // The old target is gone or was not tracked, so the index is clamped: old index 5 with 3 new
    // rows becomes 2.
    ui.action.target_index = ui.target_rows.empty() ? 0 : std::min<std::uint64_t>(old_index, ui.target_rows.size() - 1);
}

// The shop's status view comes before the pond's, and both before the personal page. The result
// may point into lists held by ui, so do not keep it across an inventory change.
const InventoryRow* selected_item_row(const FieldUi& ui) {
    // The status view of the shop's list shows the shop's row.
    if (ui.shop_window && ui.shop_window->state == ShopState::StatusView) {
        const InventoryRow* row = selected_shop_row(*ui.shop_window);
        return row && row->stats ? row : nullptr;
    }
    if (ui.pond_window && ui.pond_window->state == PondState::StatusView) {
        const InventoryRow* row = selected_pond_row(*ui.pond_window);
        return row && row->stats ? row : nullptr;
    }
    const std::uint8_t page = ui.personal_page;
    if (page == PAGE_ITEMS || page == PAGE_DISCARD) {
        const RowRefs rows = collect_list_rows(ui.inventory ? &*ui.inventory : nullptr, ui.inventory_preferences,
                                               page, ui.list_tab, ui.class_index);
        if (ui.list_cursor.index >= rows.size()) return nullptr;
        const InventoryRow* row = rows[ui.list_cursor.index];
        return row->stats ? row : nullptr;
    }
    if (page == 6) {
        const std::int16_t b = ui.status_cursor.row;
        if (b < 0 || b > 4) return nullptr;
        // Bound by reference because the returned pointer refers to a row inside this list; a
        // local copy would leave it dangling.
        const std::optional<InventoryLists>& lists = ui.windows.viewing_member ? ui.inspected_inventory : ui.inventory;
        if (!lists) return nullptr;
        const std::uint8_t slot = EQUIPMENT_SLOT_ORDER[static_cast<std::size_t>(b)];
        for (const InventoryRow& row : lists->equipment_rows) {
            if (row.kind == InventoryRowKind::Worn && row.slot == slot) return &row;
        }
        return nullptr;
    }
    return selected_equipment_row(ui);
}

}  // namespace ostwend::fieldui
