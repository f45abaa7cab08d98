#pragma once

// The personal menu's list pages (Skills, Items, Key Items, Discard): tabs, names, numbers and the scroll bar,
// each row bright when it can be used now; and the name and description of the selected row under them.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::fieldui {

struct FieldUi;
struct InventoryRow;
struct WindowSkins;

/// Where a list page stands: the window, its columns and rows.
struct ListGeometry {
    std::int16_t window_x = 39;
    std::int16_t window_y = 96;
    std::int16_t icon_x = 41;
    std::int16_t name_x = 81;
    std::int16_t number_x = 222;
    std::int16_t first_row_y = 104;
    std::int16_t row_pitch = 20;
    std::uint8_t width = 17;  // cells
    std::uint8_t visible_rows = 8;
    friend bool operator==(const ListGeometry&, const ListGeometry&) = default;
};

inline constexpr std::uint8_t SHADE_BRIGHT = 128;
inline constexpr std::uint8_t SHADE_DIM = 72;

/// The tab labels of list page 2..5; none for another page.
std::span<const std::string_view> list_tab_labels(std::uint8_t page);

/// The name fitted to 18 columns: colour escapes kept and free, "##" one column, "#0" and "#1" replaced by the
/// substitution text, a two-byte character two columns (it may end at column 19), padded with spaces.
std::string expand_name_text(std::string_view name, std::string_view substitution);

/// Whether the row of list page `page` is drawn bright (128) rather than dim (72).
std::uint8_t list_row_shade(const FieldUi& ui, std::uint8_t page, const InventoryRow& row);

/// Draws list page 2..5 (any other page draws nothing) at the page alpha.
void draw_item_list(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers, std::uint32_t page_alpha,
                    const ListGeometry& geometry, std::uint8_t page);

/// A title (none for the stat lines) and a description for the list message window.
struct ListMessageText {
    std::optional<std::string> title;
    std::string description;
    friend bool operator==(const ListMessageText&, const ListMessageText&) = default;
};

/// What the equipment detail view's cell says: the piece's name, a granted skill, a bonus effect present in the
/// piece or its compared counterpart, or a stat line; none for an empty cell or a piece without stats.
std::optional<ListMessageText> equipment_detail_message(const FieldUi& ui);

/// Shows the selected row's name and description in the list message window, or hides the window when there
/// is nothing to show; on the Status and Equipment pages (without the detail view) the hint or help box instead.
void draw_stat_description(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers, std::uint8_t page);

}  // namespace ostwend::fieldui
