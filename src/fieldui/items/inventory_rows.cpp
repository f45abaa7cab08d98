/*
 * Joins a character's holdings with the catalogue into lists of display rows, then picks and
 * orders the rows an open page shows. character_inventory flattens the holdings, and
 * build_inventory_rows looks the entries up and fails as a whole on the first one missing.
 * collect_list_rows chooses the collector for a page and sorts the item and discard pages by the
 * player's preferences. The collectors return pointers into the InventoryLists, so those lists
 * must stay alive and unchanged while a RowRefs is in use. item_display_row makes a row straight
 * from the catalogue for an item nobody needs to carry.
 */
#include "fieldui/items/inventory_rows.hpp"

#include "data/archive/lathrim_catalog.hpp"
#include "fieldui/items/equipment.hpp"
#include "fieldui/lists/menu_entries.hpp"
#include "protocol/admission/session_snapshot.hpp"

#include <algorithm>

namespace ostwend::fieldui {

namespace {

constexpr std::array<std::uint8_t, 15> CATEGORY_ICONS{0, 3, 5, 6, 7, 1, 9, 12, 11, 13, 14, 15, 17, 17, 8};
// Indexed by category: equipment 0..9 shares tab 3, categories 10 and 12 share tab 0, and key
// items (14) belong to no tab.
constexpr std::array<std::uint8_t, 15> CATEGORY_TABS{3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 0, 1, 0, 2, ROW_NO_TAB};
constexpr std::uint8_t KEY_ITEM_CATEGORY = 14;
constexpr std::string_view RARE_MARK = "#YRare#W";

constexpr bool awakening_skill(std::int32_t id) { return id >= 304 && id <= 339; }

EquipmentStats stats_of(const data::Equipment& e) {
    EquipmentStats s{.combat_stats = e.combat_stats,
                     .affinities = e.affinities,
                     .tolerances = e.tolerances,
                     .level = e.level,
                     .battle_effects = e.battle_effects,
                     .skill_ids = e.skill_ids,
                     .aura = e.aura};
    // Skills 304..339 become -1, the value of NO_SKILL, so a row shows them as empty places. The
    // catalogue entry itself keeps them, as `s` is a copy.
    for (std::int16_t& id : s.skill_ids) {
        if (awakening_skill(id)) id = -1;
    }
    return s;
}

InventoryRow equipment_row(const data::Equipment& e, InventoryRowKind kind, std::uint8_t category) {
    InventoryRow row;
    row.name = e.english_name;
    row.description = equipment_description(e.english_description);
    row.kind = kind;
    row.stats = stats_of(e);
    row.id = e.entry_id;
    row.category = category;
    row.icon = category_icon(category);
    row.tab = category_tab(category);
    return row;
}

InventoryRow item_row(const data::Item& item, std::uint8_t category) {
    InventoryRow row;
    row.name = item.english_name;
    row.description = item.english_description;
    row.kind = InventoryRowKind::Item;
    row.id = item.entry_id;
    row.category = category;
    row.icon = category_icon(category);
    row.tab = category_tab(category);
    return row;
}

std::unexpected<std::string> missing(std::string_view what) {
    return std::unexpected(std::string(what) + " is missing from the Lathrim catalog");
}

// Reads type_flags without a check, so the caller must have made sure the row has them.
bool skill_in_tab(const InventoryRow& row, std::uint64_t tab) {
    const auto flags = static_cast<std::uint32_t>(*row.type_flags);
    // These three ids are listed under tab 2 whatever their flags say, and are kept out of tab 3.
    const bool recovery_id = row.id >= 178 && row.id <= 180;
    switch (tab) {
        case 0: return (flags & 0x1u) != 0;
        // Needs bit 1 set and bits 16 to 18 all clear. Flags 0x10002 masked give 0x10002, not 2,
        // so such a skill is left to tab 3.
        case 1: return (flags & 0x70002u) == 2 && !(row.id >= 2 && row.id <= 5);
        case 2: return (flags & 0x40000u) != 0 || recovery_id;
        case 3: return (flags & 0x10000u) != 0 && !recovery_id;
        case 4: return (flags & 0x20000u) != 0;
        default: return false;
    }
}

// The tests run in ascending order, so the second one means 26..41. An id with no group compares
// unequal to any tab number and is therefore listed under none.
std::optional<std::uint64_t> key_item_group(std::uint16_t id) {
    if (id <= 25) return 2;
    if (id <= 41) return 1;
    if (id == 43 || (id >= 46 && id <= 61)) return 0;
    if (id == 44 || id == 45) return 3;
    return std::nullopt;  // 42 and from 62 on
}

}  // namespace

CharacterInventory character_inventory(const protocol::Holdings& holdings) {
    CharacterInventory c;
    c.bag.reserve(holdings.items.size());
    for (const protocol::HoldingsItem& item : holdings.items) {
        c.bag.push_back({.id = item.id, .category = item.category, .slot = item.slot, .quantity = item.count});
    }
    c.storage.reserve(holdings.store.size());
    for (const protocol::StoredItem& stored : holdings.store) {
        c.storage.push_back(
            {.id = stored.item.entry, .category = stored.item.category, .slot = stored.slot, .quantity = stored.count});
    }
    c.worn.reserve(holdings.equipment.size());
    for (const protocol::EquipmentEntry& worn : holdings.equipment) {
        // For worn pieces the slot is the loadout position, which collect_slot_rows later compares
        // with the slot of the page's tab.
        c.worn.push_back({.id = worn.item.entry, .category = worn.item.category, .slot = worn.position, .quantity = 0});
    }
    c.skills = holdings.values;
    c.stamp = holdings.value;
    c.identity = holdings.identity;
    return c;
}

std::uint8_t category_icon(std::uint8_t category) {
    // An unknown category falls back to 0, which is also the icon of category 0.
    return category < CATEGORY_ICONS.size() ? CATEGORY_ICONS[category] : 0;
}

std::uint8_t category_tab(std::uint8_t category) {
    return category < CATEGORY_TABS.size() ? CATEGORY_TABS[category] : ROW_NO_TAB;
}

std::expected<InventoryLists, std::string> build_inventory_rows(const data::Catalog& catalog,
                                                                const CharacterInventory& character,
                                                                std::uint8_t class_index) {
    InventoryLists lists;
    lists.equipment_rows.reserve(character.worn.size() + character.bag.size());
    // Worn rows go in before the bag, so the worn piece comes first in the rows collect_slot_rows
    // picks.
    for (const InventoryEntry& worn : character.worn) {
        const data::Equipment* e = data::catalog_equipment(catalog, worn.category, worn.id);
        if (!e) return missing("loadout definition");
        InventoryRow row = equipment_row(*e, InventoryRowKind::Worn, worn.category);
        row.slot = worn.slot;
        row.tab = 3;
        lists.equipment_rows.push_back(std::move(row));
    }
    for (const InventoryEntry& entry : character.bag) {
        // Categories above 9 have their own catalogue lookup and go to item_rows. Key items are
        // among them, told apart later by their category.
        if (entry.category > 9) {
            const data::Item* item = data::catalog_item(catalog, entry.category, entry.id);
            if (!item) return missing("inventory item");
            InventoryRow row = item_row(*item, entry.category);
            row.slot = entry.slot;
            row.quantity = entry.quantity;
            lists.item_rows.push_back(std::move(row));
            continue;
        }
        const data::Equipment* e = data::catalog_equipment(catalog, entry.category, entry.id);
        if (!e) return missing("inventory equipment");
        InventoryRow row = equipment_row(*e, InventoryRowKind::BagEquipment, entry.category);
        row.slot = entry.slot;
        // Decided here once for the given class, so the lists must be built again when the class
        // changes.
        row.equipable = class_may_wear(*e, class_index) ? 1 : 0;
        row.quantity = entry.quantity;
        row.tab = 3;
        lists.equipment_rows.push_back(std::move(row));
    }
    // A different overload from the one further down: this one builds the rows from the skills and
    // can fail, the other filters finished rows by tab.
    auto skills = collect_skill_rows(character.skills, catalog);
    if (!skills) return std::unexpected(std::move(skills.error()));
    lists.skill_rows = std::move(*skills);
    auto storage = storage_rows(character.storage, catalog);
    if (!storage) return std::unexpected(std::move(storage.error()));
    lists.storage_rows = std::move(*storage);
    lists.stamp = character.stamp;
    // Counts bag entries, not their quantities: a stack of 20 adds one. Key items are not counted.
    lists.bag_count = static_cast<std::uint32_t>(std::ranges::count_if(
        character.bag, [](const InventoryEntry& e) { return e.category != KEY_ITEM_CATEGORY; }));
    return lists;
}

std::string equipment_description(std::string_view text) {
    const std::size_t newline = text.find('\n');
    // Without a newline the length is npos, and the whole text is the first line.
    std::string first(text.substr(0, newline));
    if (first.find(RARE_MARK) == std::string::npos) return std::string(text);
    // After an erase the following text has moved to `at`, so the search goes on from there
    // without a step. Adjacent marks are all found this way.
    for (std::size_t at = first.find(RARE_MARK); at != std::string::npos; at = first.find(RARE_MARK, at)) {
        first.erase(at, RARE_MARK.size());
    }
    // "Old Blade#YRare#W\nSharp" becomes "Old Blade #YRare#W\nSharp". Several marks end up as one,
    // and marks on later lines stay where they are.
    first += ' ';
    first += RARE_MARK;
    // A newline with nothing after it is dropped.
    if (newline != std::string_view::npos && newline + 1 < text.size()) {
        first += '\n';
        first += text.substr(newline + 1);
    }
    return first;
}

std::optional<InventoryRow> item_display_row(const data::Catalog& catalog, std::uint16_t id, std::uint8_t category) {
    if (category <= 9) {
        const data::Equipment* e = data::catalog_equipment(catalog, category, id);
        if (!e) return std::nullopt;
        // The kind is Item even for equipment, so filters on Worn or BagEquipment pass this row
        // over.
        return equipment_row(*e, InventoryRowKind::Item, category);
    }
    const data::Item* item = data::catalog_item(catalog, category, id);
    if (!item) return std::nullopt;
    return item_row(*item, category);
}

RowRefs collect_skill_rows(const InventoryLists& lists, std::uint64_t tab) {
    RowRefs rows;
    for (const InventoryRow& row : lists.skill_rows) {
        // The flags are tested first because skill_in_tab dereferences them.
        if (row.type_flags && skill_in_tab(row, tab)) rows.push_back(&row);
    }
    return rows;
}

RowRefs collect_tab_rows(const InventoryLists& lists, std::uint64_t tab) {
    RowRefs rows;
    for (const InventoryRow& row : lists.item_rows) {
        if (row.tab == tab) rows.push_back(&row);
    }
    for (const InventoryRow& row : lists.equipment_rows) {
        // The kind has to be tested as well, since worn rows also carry tab 3.
        if (row.kind == InventoryRowKind::BagEquipment && row.tab == tab) rows.push_back(&row);
    }
    return rows;
}

RowRefs collect_key_item_rows(const InventoryLists& lists, std::uint64_t tab) {
    RowRefs rows;
    for (const InventoryRow& row : lists.item_rows) {
        if (row.category == KEY_ITEM_CATEGORY && key_item_group(row.id) == tab) rows.push_back(&row);
    }
    // Bag entries with the same id keep their bag order.
    std::ranges::stable_sort(rows, {}, [](const InventoryRow* r) { return r->id; });
    return rows;
}

RowRefs collect_slot_rows(const InventoryLists& lists, std::uint64_t slot, std::uint8_t class_index) {
    const std::size_t s = std::min<std::uint64_t>(slot, 4);
    const std::uint8_t loadout = equipment_slot_of_tab(s);
    // The weapon's category is the class index itself, while armour pages 1..4 map to categories
    // 6..9. Page slot 2, for example, lists category 7 and the piece worn in loadout slot 1.
    // Without a class the category is empty and equals no row's, so at most the worn weapon is
    // listed.
    const std::optional<std::uint8_t> category =
        s == 0 ? (class_index == NO_CLASS ? std::nullopt : std::optional<std::uint8_t>(class_index))
               : std::optional<std::uint8_t>(static_cast<std::uint8_t>(5 + s));
    RowRefs rows;
    for (const InventoryRow& row : lists.equipment_rows) {
        const bool worn = row.kind == InventoryRowKind::Worn && row.slot == loadout;
        const bool wearable = row.kind == InventoryRowKind::BagEquipment && row.equipable == 1 &&
                              row.category == category;
        if (worn || wearable) rows.push_back(&row);
    }
    return rows;
}

RowRefs collect_list_rows(const InventoryLists* lists, const InventoryPreferences& preferences, std::uint8_t page,
                          std::uint64_t tab, std::uint8_t class_index) {
    if (!lists) return {};
    switch (page) {
        case PAGE_SKILLS: return collect_skill_rows(*lists, tab);
        case PAGE_ITEMS:
        case PAGE_DISCARD: {
            RowRefs rows = collect_tab_rows(*lists, tab);
            sort_inventory_rows(preferences, rows, tab);
            return rows;
        }
        case PAGE_KEY_ITEMS: return collect_key_item_rows(*lists, tab);
        case PAGE_EQUIPMENT: return collect_slot_rows(*lists, tab, class_index);
        default: return {};
    }
}

void sort_inventory_rows(const InventoryPreferences& preferences, RowRefs& rows, std::uint64_t tab) {
    // Tabs above 3 share the mode of tab 3, which keeps the index in range.
    const SortMode mode = preferences.sort_modes[std::min<std::uint64_t>(tab, 3)];
    if (mode == SortMode::ByType) {
        std::ranges::stable_sort(rows, {}, [](const InventoryRow* r) { return std::pair{r->category, r->id}; });
        return;
    }
    // Any remaining mode leaves the rows in the order they were collected.
    if (mode != SortMode::ByName) return;
    // The keys end in the row's position, so equal names keep their type order and then their list order.
    std::vector<RowSortKey> keys = row_sort_keys(rows);
    std::ranges::sort(keys);
    // The pointers are read from a copy because writing in place would lose some of them. With
    // positions 2, 0, 1 the first write replaces rows[0], which the second still needs.
    const RowRefs unsorted = rows;
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = unsorted[keys[i].position];
}

std::vector<InventoryRow> clone_bag_equipment_rows(std::span<const InventoryRow> rows) {
    std::vector<InventoryRow> out;
    for (const InventoryRow& row : rows) {
        // Copies whole rows, so the result does not depend on the lists staying alive.
        if (row.kind == InventoryRowKind::BagEquipment) out.push_back(row);
    }
    return out;
}

}  // namespace ostwend::fieldui
