#pragma once

// Shortcuts: the 16 slots of skills, items and messages bound to a held shoulder button and a face button, the
// rules that decide whether one can be used now, their use, the palette the HUD shows while a shoulder button is
// held, and the Shortcuts page (list page 8) with its editor.

#include "fieldui/menu/shortcut_types.hpp"
#include "protocol/admission/session_snapshot.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ostwend::data {
struct Catalog;
}
namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::fieldui {

struct FieldUi;
struct InventoryRow;
struct WindowSkins;

inline constexpr std::uint8_t PAGE_SHORTCUTS = 8;
inline constexpr std::size_t SHORTCUT_ENTRY_BYTES = 22;
inline constexpr std::uint8_t SHORTCUT_CANCEL_CHORD = 255;

/// The first 20 printable bytes of `text` as a message shortcut's text; other bytes are dropped.
protocol::ShortcutText shortcut_text_from(std::string_view text);

/// The 22-byte entry: type, then the message (bytes 1..20) or the id (bytes 2..3, low byte first) and an item's
/// category (byte 4); every other byte zero, so an empty entry is all zeros.
std::array<std::uint8_t, SHORTCUT_ENTRY_BYTES> shortcut_entry_bytes(const ShortcutEntry& entry);

/// The entry of the session's slot and back: empty, a label, or an action whose kind is the type less one and
/// whose index is an item's category.
ShortcutEntry shortcut_entry_from_slot(const protocol::ShortcutSlot& slot);
protocol::ShortcutSlot shortcut_slot_from_entry(const ShortcutEntry& entry);

/// The slot a chord selects (4 x group + face); SHORTCUT_CANCEL_CHORD for cross with no group button; none for
/// two group buttons, two faces, or a face alone.
std::optional<std::uint8_t> shortcut_slot_chord(std::uint32_t held, std::uint32_t pressed);

/// A shortcut row's label: the message, or the catalogue name of the item or skill (skills 304..339 and entries
/// the catalogue lacks give an empty text).
std::string shortcut_row_text(const data::Catalog& catalog, const ShortcutEntry& entry);

/// True when the shortcut can be used now: by the player's conditions and state, the inventory, the catalogue,
/// where the player is and, for an action that needs a target, whether one is at hand.
bool shortcut_usable(const FieldUi& ui, const data::Catalog& catalog, const ShortcutEntry& entry);

/// Uses slot 0..15 of a valid chord: a message goes out as request 8; a skill or item becomes the current action.
/// A refusal sounds cue 20. A slot above 15 is our own fault.
void use_shortcut_slot(FieldUi& ui, const data::Catalog& catalog, std::uint8_t slot);
/// Makes a skill or item row the current action and starts its target selection, or refuses it.
void use_shortcut_row(FieldUi& ui, const data::Catalog& catalog, const InventoryRow& row);
/// Circle on list page 2..4: the row under the cursor is used, or in the editor's list step becomes the entry
/// that waits for its targeting mode.
void use_list_row(FieldUi& ui, const data::Catalog& catalog, std::uint8_t page);

/// Closes every window and the menu, both message windows closing; cue 20 only when the close follows a refusal.
void close_personal_menu(FieldUi& ui, bool refused);

/// Opens the Shortcuts page's editor at step 0, its panels fading in.
void open_shortcut_editor(FieldUi& ui);
/// One step of the editor while the page is shown and no change is outstanding.
void update_shortcut_editor(FieldUi& ui, std::uint32_t held, std::uint32_t pressed, std::uint32_t repeat);
/// Sends `entry` for the selected slot as request 7 when the slot is empty and no change is outstanding; the
/// editor returns to step 0 and the menu to the Shortcuts page. Whether it was sent.
bool request_shortcut_change(FieldUi& ui, const ShortcutEntry& entry);

/// The tick's fades of the editor's three panels.
void step_shortcut_panels(FieldUi& ui);
/// The held shoulder buttons choose the palette's group; a change of chord restarts its fade.
void step_shortcut_palette(FieldUi& ui, std::uint32_t held, std::uint32_t pressed);

/// A palette row's text ("SP" cost and name, quantity "x " and name, or the message; past 24 characters the
/// first 21 and "...") and whether it shows as usable.
struct ShortcutPaletteText {
    std::string text;
    bool usable = false;
};
ShortcutPaletteText shortcut_palette_text(const FieldUi& ui, const ShortcutEntry& entry);

/// The palette of the held group, every frame while it is open or closing.
void draw_shortcut_palette(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers);
/// The Shortcuts page while the editor is present.
void draw_shortcuts_page(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers, std::uint32_t menu_alpha);

}  // namespace ostwend::fieldui
