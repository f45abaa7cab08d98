/*
 * Checks packed sort modes and item marks against the catalogue, then toggles, reads and lists the
 * marks. build_inventory_preferences is all or nothing: the first bad value gives none, and
 * `valid` and the identity are set once the last entry has passed. The marks sit in one map keyed
 * by (category, id), although the functions here take the id first. toggle_item_mark changes that
 * map; preference_mark and junk_item_names read it.
 */
#include "fieldui/items/inventory_marks.hpp"

#include "data/archive/lathrim_catalog.hpp"
#include "fieldui/items/inventory_rows.hpp"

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
        // The cast keeps the lowest byte after the shift: 0x00000201 gives mode 1 for tab 0 and
        // mode 2 for tab 1.
        const auto mode = static_cast<std::uint8_t>(packed_sort_modes >> (8 * tab));
        if (mode > static_cast<std::uint8_t>(SortMode::ByType)) return std::nullopt;
        prefs.sort_modes[tab] = static_cast<SortMode>(mode);
    }
    if (packed_entries.size() > MAX_MARKED_ITEMS) return std::nullopt;
    for (const std::uint32_t packed : packed_entries) {
        // The casts drop the higher bits: 0x010A0005 unpacks to mark 1, category 10 and id 5.
        const auto mark = static_cast<std::uint8_t>(packed >> 24);
        const auto category = static_cast<std::uint8_t>(packed >> 16);
        const auto id = static_cast<std::uint16_t>(packed);
        if (mark > static_cast<std::uint8_t>(ItemMark::Junk)) return std::nullopt;
        if (category > MAX_MARKED_CATEGORY || !item_in_catalog(catalog, id, category)) return std::nullopt;
        // emplace does not overwrite, so a repeated key fails here even when both entries carry
        // the same mark.
        if (!prefs.marks.emplace(std::pair{category, id}, static_cast<ItemMark>(mark)).second) return std::nullopt;
    }
    prefs.valid = true;
    prefs.identity = identity;
    return prefs;
}

void toggle_item_mark(InventoryPreferences& preferences, std::uint16_t id, std::uint8_t category, ItemMark mark) {
    const std::pair key{category, id};
    const auto found = preferences.marks.find(key);
    if (found != preferences.marks.end() && found->second == mark) {
        preferences.marks.erase(found);
    } else {
        // Replaces the other mark too, so an item is never both Favorite and Junk.
        preferences.marks[key] = mark;
    }
    ++preferences.revision;
}

std::uint8_t preference_mark(const InventoryPreferences& preferences, std::uint16_t id, std::uint8_t category) {
    const auto found = preferences.marks.find(std::pair{category, id});
    return found == preferences.marks.end() ? NO_ITEM_MARK : static_cast<std::uint8_t>(found->second);
}

std::vector<std::pair<std::uint32_t, std::string>> junk_item_names(const data::Catalog& catalog,
                                                                   const InventoryPreferences& preferences) {
    std::vector<std::pair<std::uint32_t, std::string>> names;
    for (const auto& [key, mark] : preferences.marks) {
        if (mark != ItemMark::Junk) continue;
        const auto& [category, id] = key;
        // A marked item that the catalogue lacks is left out of the names but keeps its mark.
        if (auto row = item_display_row(catalog, id, category)) {
            names.emplace_back(std::uint32_t{category} << 16 | id, std::move(row->name));
        }
    }
    return names;
}

}  // namespace ostwend::fieldui
