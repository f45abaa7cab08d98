#pragma once

// The personal menu's window: the titled box with the current page's entries or the open social list's rows, the
// cursor, the marks, the address book's page indicator and the confirmation's information panel.

#include <cstdint>
#include <string>
#include <vector>

namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::fieldui {

struct FieldUi;
struct WindowSkins;

/// What the window shows this frame, worked out before anything is drawn.
struct MenuWindowView {
    std::string title;  // in capitals
    std::vector<std::string> rows;
    std::vector<bool> grey;  // rows not available now
    std::uint64_t first = 0;  // the first row shown
    std::uint64_t shown = 0;  // rows shown
    std::uint64_t cursor = 0;  // clamped to the rows
    std::uint32_t width = 9;  // cells
    bool wide = false;  // the lone "No players available" row: 7 units wider
    std::vector<std::uint64_t> marked;  // rows carrying the star, by row number
    std::uint32_t mark_x = 169;
    std::string page_indicator;  // "1 / 2"; empty when none
    friend bool operator==(const MenuWindowView&, const MenuWindowView&) = default;
};

/// The view of the window for the field UI's state.
MenuWindowView personal_menu_view(const FieldUi& ui);

/// Draws the window; batches take the window alpha, texts and marks the text alpha.
void draw_personal_menu_window(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers,
                               std::uint32_t window_alpha, std::uint8_t text_alpha);

}  // namespace ostwend::fieldui
