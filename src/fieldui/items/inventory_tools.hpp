#pragma once

// The Square tools of the item page: sort the list, mark the item Favorite or Junk, review the Junk items, or
// discard the item. The marks and sort modes are the character's inventory preferences.

#include "fieldui/items/item_window_types.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace ostwend::data {
struct Catalog;
}
namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::fieldui {

struct FieldUi;
struct FieldUiDrawers;
struct WindowSkins;

/// A row of the JUNK FILTER list.
struct JunkRow {
    std::string name;
    std::uint16_t item_id = 0;
    std::uint8_t category = 0;
    friend bool operator==(const JunkRow&, const JunkRow&) = default;
};

/// The items marked Junk that the catalogue knows, by name compared in ASCII lower case, ties in key order.
std::vector<JunkRow> collect_junk_rows(const FieldUi& ui, const data::Catalog& catalog);

/// The tools' input for a step with the pressed and repeating pad words; true when the tools took it, so that
/// the item page's own handling is skipped.
bool update_inventory_tools(FieldUi& ui, const data::Catalog& catalog, std::uint32_t pressed, std::uint32_t repeat);

/// Draws the open tools window; true when the JUNK FILTER list is shown.
bool draw_inventory_tools(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers,
                          const data::Catalog& catalog);

/// Fills the hub's tools entry with `draw_inventory_tools` over the field UI's window skins (nothing without
/// them) and `catalog`, which must outlive the table.
void add_inventory_tools_drawer(FieldUiDrawers& drawers, const data::Catalog& catalog);

}  // namespace ostwend::fieldui
