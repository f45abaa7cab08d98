#pragma once

// The notification menu: the recent item and word notices of the log, ten rows to a page, and the entry point
// through which a server outcome naming a catalogue item reaches the receipt routing.

#include <cstdint>

namespace ostwend::data {
struct Catalog;
}
namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::fieldui {

struct FieldUi;
struct ItemIconIndex;
struct WindowSkins;

/// Draws the menu while it is open: its frame and title, the page's rows with their icons and server letters,
/// and the page counter when there is more than one page.
void draw_notification_menu(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers, const ItemIconIndex& icons);

/// The icons of the field UI's catalogue, made once per catalogue; empty without one.
const ItemIconIndex& notification_icons(FieldUi& ui);

/// Routes the receipt of a catalogue item (a key item for category 14); nothing for a count of 0 or an item the
/// catalogue lacks.
void notify_catalog_receipt(FieldUi& ui, const data::Catalog& catalog, std::uint16_t item_id, std::uint8_t category,
                            std::uint32_t count);

}  // namespace ostwend::fieldui
