/*
 * Unpacks sort modes and item marks from packed words and checks them against the catalog. It is
 * all or nothing: one bad mode, mark, category or id, a repeated item or too long a list gives
 * nullopt, so a caller gets no partly filled preferences.
 */
#include "fieldui/inventory_marks.hpp"

#include "data/archive/lathrim_catalog.hpp"

namespace ostwend::fieldui {

bool item_in_catalog(const data::Catalog& catalog, std::uint16_t id, std::uint8_t category) {
    if (category <= 9) return data::catalog_equipment(catalog, category, id) != nullptr;
    return data::catalog_item(catalog, category, id) != nullptr;
}

std::optional<InventoryPreferences> build_inventory_preferences(const data::Catalog& catalog,
                                                                const CharacterIdentity& identity,
                                                                std::uint32_t packed_sort_modes,
                                                                std::span<const std::uint32_t> packed_entries) {
    InventoryPreferences prefs;
    for (std::size_t tab = 0; tab < prefs.sort_modes.size(); ++tab) {
        // One byte a tab, lowest first: 0x0100 gives tab 0 mode 0 and tab 1 mode 1.
        const auto mode = static_cast<std::uint8_t>(packed_sort_modes >> (8 * tab));
        if (mode > static_cast<std::uint8_t>(SortMode::ByType)) return std::nullopt;
        prefs.sort_modes[tab] = static_cast<SortMode>(mode);
    }
    if (packed_entries.size() > MAX_MARKED_ITEMS) return std::nullopt;
    for (const std::uint32_t packed : packed_entries) {
        // Mark in the top byte, then category, then a 16-bit id: 0x01060203 is mark 1, category 6,
        // id 515.
        const auto mark = static_cast<std::uint8_t>(packed >> 24);
        const auto category = static_cast<std::uint8_t>(packed >> 16);
        const auto id = static_cast<std::uint16_t>(packed);
        if (mark > static_cast<std::uint8_t>(ItemMark::Junk)) return std::nullopt;
        if (category > MAX_MARKED_CATEGORY || !item_in_catalog(catalog, id, category)) return std::nullopt;
        // `emplace` refuses a key already present, so an item listed twice rejects the whole list
        // even when both marks agree.
        if (!prefs.marks.emplace(std::pair{category, id}, static_cast<ItemMark>(mark)).second) return std::nullopt;
    }
    prefs.valid = true;
    prefs.identity = identity;
    return prefs;
}

}  // namespace ostwend::fieldui
