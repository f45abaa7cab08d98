#pragma once

// The resets and page changes the per-frame input handling of the personal menu shares with its windows.

#include <cstdint>

namespace ostwend::fieldui {

struct FieldUi;

inline constexpr std::uint8_t PAGE_STATUS = 6;

/// Closes everything the personal menu holds open without hiding the menu: the lists, pickers, pending item
/// use, shortcut label, the action and its dialog, with their cursors; the menu page returns to the root.
void close_open_windows(FieldUi& ui);

/// Shows the status page with the player's name and class; while a list page is up, closes the menu instead.
void open_status_page(FieldUi& ui, std::uint8_t page, std::uint8_t flag);

}  // namespace ostwend::fieldui
