#pragma once

// The rows of every inventory, equipment, storage, stock and skill list, and the lists of the loaded character.

#include "fieldui/items/inventory_marks.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ostwend::fieldui {

/// An equipment row's values as the catalogue holds them; skill ids 304..339 read -1.
struct EquipmentStats {
    std::array<std::int16_t, 8> combat_stats{};
    std::array<std::int16_t, 6> affinities{};  // Earth, Water, Fire, Wood, Thunder, Darkness
    std::array<std::int16_t, 2> tolerances{};
    std::int16_t level = 0;  // 0 weapons, 1..3 armour from light to heavy
    std::array<std::int16_t, 5> battle_effects{};
    std::array<std::int16_t, 7> skill_ids{};  // -1 = none
    std::int16_t aura = -1;
    friend bool operator==(const EquipmentStats&, const EquipmentStats&) = default;
};

enum class InventoryRowKind : std::uint8_t { Worn = 0, BagEquipment = 1, Item = 2, Skill = 3 };

inline constexpr std::uint8_t ROW_NO_TAB = 255;

struct InventoryRow {
    std::string name;
    std::string description;
    std::optional<std::int32_t> sp_cost;     // skill rows
    std::optional<std::int32_t> type_flags;  // skill rows
    InventoryRowKind kind = InventoryRowKind::Item;
    std::uint8_t slot = 0;       // Worn: the loadout slot; BagEquipment and Item: the bag slot
    std::uint8_t equipable = 0;  // BagEquipment: 1 when the character may wear it
    std::optional<EquipmentStats> stats;  // every row of categories 0..9
    std::optional<std::uint8_t> quantity;  // bag and storage rows
    std::uint16_t id = 0;                  // catalogue entry, or skill id
    std::uint8_t category = 0;             // 0..14; skills 0
    std::uint8_t icon = 0;                 // cell of the category icon in the window sheet
    std::uint8_t tab = ROW_NO_TAB;         // 0 Items, 1 Magic Scrolls, 2 Treasures, 3 Equipment
    friend bool operator==(const InventoryRow&, const InventoryRow&) = default;
};

/// One bag, storage or worn entry of the character record; `slot` is the bag slot, or the loadout slot of a
/// worn entry.
struct InventoryEntry {
    std::uint16_t id = 0;
    std::uint8_t category = 0;
    std::uint8_t slot = 0;
    std::uint8_t quantity = 0;
    friend bool operator==(const InventoryEntry&, const InventoryEntry&) = default;
};

/// What the lists are built from.
struct CharacterInventory {
    std::vector<InventoryEntry> bag;
    std::vector<InventoryEntry> storage;
    std::vector<InventoryEntry> worn;
    std::vector<std::uint16_t> skills;  // available skill ids
    std::uint64_t stamp = 0;
    CharacterIdentity identity{};
};

/// The loaded character's lists, built from its holdings.
struct InventoryLists {
    std::vector<InventoryRow> equipment_rows;  // the worn rows, then the bag's equipment
    std::vector<InventoryRow> item_rows;
    std::vector<InventoryRow> storage_rows;
    std::vector<InventoryRow> skill_rows;
    std::uint64_t stamp = 0;  // sent back unchanged by item-use and shop requests
    std::uint32_t bag_count = 0;  // bag kinds that count against the 40 (key items do not)
    friend bool operator==(const InventoryLists&, const InventoryLists&) = default;
};

}  // namespace ostwend::fieldui
