#pragma once

// The rows of the character's lists from the catalogue, the rows an open list page shows and their order.

#include "fieldui/items/inventory_types.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostwend::data {
struct Catalog;
}
namespace ostwend::protocol {
struct Holdings;
}

namespace ostwend::fieldui {

// Pages of the personal menu that list rows.
inline constexpr std::uint8_t PAGE_SKILLS = 2;
inline constexpr std::uint8_t PAGE_ITEMS = 3;
inline constexpr std::uint8_t PAGE_KEY_ITEMS = 4;
inline constexpr std::uint8_t PAGE_DISCARD = 5;
inline constexpr std::uint8_t PAGE_EQUIPMENT = 7;

inline constexpr std::uint8_t NO_CLASS = 255;

/// The holdings as the lists read them: the items are the bag, the store the storage, the equipment the worn
/// pieces (by loadout position), the values the available skills and the value the inventory stamp.
CharacterInventory character_inventory(const protocol::Holdings& holdings);

/// The category's icon cell and list tab; icon 0 and no tab above 14.
std::uint8_t category_icon(std::uint8_t category);
std::uint8_t category_tab(std::uint8_t category);

/// The rows of the character for class `class_index`; the first missing catalogue entry fails with its text
/// ("loadout definition", "inventory item", "inventory equipment", "available skill" or "storage definition"
/// "... is missing from the Lathrim catalog").
std::expected<InventoryLists, std::string> build_inventory_rows(const data::Catalog& catalog,
                                                                const CharacterInventory& character,
                                                                std::uint8_t class_index);

/// The description with the "#YRare#W" marks of its first line moved, once, to that line's end.
std::string equipment_description(std::string_view text);

/// A display row of kind Item for a key with no inventory entry behind it; none when the catalogue lacks it.
std::optional<InventoryRow> item_display_row(const data::Catalog& catalog, std::uint16_t id, std::uint8_t category);

using RowRefs = std::vector<const InventoryRow*>;

/// The skill rows tab 0..4 (Physical, Magic, Recovery, Buff, Debuff) lists; nothing above 4.
RowRefs collect_skill_rows(const InventoryLists& lists, std::uint64_t tab);
/// The item rows of the tab, then the bag's equipment rows of the tab; never the worn rows.
RowRefs collect_tab_rows(const InventoryLists& lists, std::uint64_t tab);
/// The key items of the tab's group, by ascending id.
RowRefs collect_key_item_rows(const InventoryLists& lists, std::uint64_t tab);
/// The worn row and the wearable bag rows of equipment page slot `slot` (0 the weapon, 1..4 head to legs).
RowRefs collect_slot_rows(const InventoryLists& lists, std::uint64_t slot, std::uint8_t class_index);

/// The rows list page `page` shows under `tab`, in the order shown; nothing without lists.
RowRefs collect_list_rows(const InventoryLists* lists, const InventoryPreferences& preferences, std::uint8_t page,
                          std::uint64_t tab, std::uint8_t class_index);

/// Orders the rows stably by the sort mode of tab min(tab, 3).
void sort_inventory_rows(const InventoryPreferences& preferences, RowRefs& rows, std::uint64_t tab);

/// Copies of the BagEquipment rows, in order.
std::vector<InventoryRow> clone_bag_equipment_rows(std::span<const InventoryRow> rows);

}  // namespace ostwend::fieldui
