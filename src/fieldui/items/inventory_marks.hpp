#pragma once

// The check of a character's stored item marks and sort modes against the catalogue.

#include "fieldui/state/field_ui_types.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace ostwend::data {
struct Catalog;
}

namespace ostwend::fieldui {

/// Items per character that may carry a mark.
inline constexpr std::size_t MAX_MARKED_ITEMS = 2048;
/// The highest category that can be marked: key items (14) cannot.
inline constexpr std::uint8_t MAX_MARKED_CATEGORY = 13;

/// Whether the catalogue knows the item: an equipment row for categories 0..9, an item row for the others.
bool item_in_catalog(const data::Catalog& catalog, std::uint16_t id, std::uint8_t category);

/// An entry as the preference file packs it: (mark << 24) | (category << 16) | id.
constexpr std::uint32_t pack_item_mark(ItemMark mark, std::uint8_t category, std::uint16_t id) {
    return std::uint32_t{static_cast<std::uint8_t>(mark)} << 24 | std::uint32_t{category} << 16 | id;
}

/// The preferences of `identity` from the packed sort modes (one byte per tab, tab 0 lowest) and the packed
/// entries, valid and at change counter 0; none when a sort byte is above 2, a mark is unknown, there are more
/// than 2,048 entries, or an entry has a category above 13, is missing from the catalogue or repeats a key.
std::optional<InventoryPreferences> build_inventory_preferences(const data::Catalog& catalog,
                                                                const CharacterIdentity& identity,
                                                                std::uint32_t packed_sort_modes,
                                                                std::span<const std::uint32_t> packed_entries);

/// What `preference_mark` answers for an unmarked key.
inline constexpr std::uint8_t NO_ITEM_MARK = 2;

/// Removes the key's mark when it is exactly `mark`, else sets it to `mark`; counts one change either way.
void toggle_item_mark(InventoryPreferences& preferences, std::uint16_t id, std::uint8_t category, ItemMark mark);

/// The key's mark: 0 Favorite, 1 Junk, NO_ITEM_MARK for none.
std::uint8_t preference_mark(const InventoryPreferences& preferences, std::uint16_t id, std::uint8_t category);

/// The Junk-marked items the catalogue knows, in key order: (category << 16 | id, name).
std::vector<std::pair<std::uint32_t, std::string>> junk_item_names(const data::Catalog& catalog,
                                                                   const InventoryPreferences& preferences);

}  // namespace ostwend::fieldui
