#pragma once

// The description box under the status and equipment pages: its texts, the status page's cursor grid and the
// two ways the box is drawn (the hint line, or a centred description).

#include "fieldui/items/item_window_types.hpp"

#include <array>
#include <cstdint>
#include <optional>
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
struct WindowSkins;

struct DescriptionText {
    std::string_view title;
    std::string_view description;
};

/// The bonus effects in their fixed order.
inline constexpr std::array<DescriptionText, 5> BONUS_EFFECT_TEXTS{{
    {"Life Drain", "Bonus combat effect. Drain HP from opponent."},
    {"Spirit Drain", "Bonus combat effect. Drain SP from opponent."},
    {"Critical Strike", "Bonus combat effect. Chance to deal 2x Damage."},
    {"Death Touch", "Bonus combat effect. Chance to drop HP to critical."},
    {"Null Damage", "Bonus combat effect. Chance to null damage."},
}};

/// The sixteen stat lines of the grid's rows 11..14, by 4 × column + row - 11.
inline constexpr std::array<std::string_view, 16> STAT_TEXTS{
    "Attack power.",
    "Defend against attacks.",
    "Attack accuracy.",
    "Evade opponent's attack.",
    "Magic power.",
    "Defend against magic.",
    "Magic accuracy.",
    "Evade opponent's magic.",
    "Affects Earth Element attack and defense.",
    "Affects Water Element attack and defense.",
    "Affects Fire Element attack and defense.",
    "Affects Wood Element attack and defense.",
    "Affects Thunder Element attack and defense.",
    "Affects Darkness Element attack and defense.",
    "Prevents curse, sleep, charm, confusion, and magic down.",
    "Prevents poison, paralysis, slow, physical, and element down.",
};

/// What the box says of a cell; both absent when it says nothing.
struct ItemText {
    std::optional<std::string> title;
    std::optional<std::string> description;
    friend bool operator==(const ItemText&, const ItemText&) = default;
};

/// Moves `status_cursor` over the status grid by the repeating pad word; a move queues the cursor sound.
void move_status_cursor(FieldUi& ui, std::uint32_t pad);

/// The text of the status page's cell under `status_cursor`, for the viewed member's inventory while viewing one.
ItemText status_description(const FieldUi& ui);

/// The text of the equipment page's cell `cursor` on skill page `skill_page`, the page's selected row compared
/// with the worn equipment; an empty skill or effect cell gives an empty description.
ItemText equipment_description(const FieldUi& ui, const data::Catalog& catalog, GridCursor cursor,
                               std::uint64_t skill_page);

/// The box with "△" and "button: view status.".
void draw_status_hint(const WindowSkins& skins, desktop::Layers& layers, std::uint8_t alpha);
/// The box with the text centred on x 256 by its characters.
void draw_description_box(const WindowSkins& skins, desktop::Layers& layers, std::uint8_t alpha,
                          std::string_view text);

}  // namespace ostwend::fieldui
