#pragma once

// The keyword panel: the keyword being composed with its word lists, or the complete keyword's rows, and the
// STATUS box with the keyword's Area Info; read-only on the personal menu's Word List page.

#include <array>
#include <cstdint>
#include <optional>

namespace ostwend::data {
struct LathrimWordAttrs;
struct WordRow;
}  // namespace ostwend::data
namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::fieldui {

struct FieldUi;
struct WindowSkins;

inline constexpr std::uint8_t ATTRIBUTE_NOT_SET = 255;

/// The element index 0..5 (Earth, Water, Fire, Wood, Thunder, Darkness) of composed attributes; none for a
/// field type of 12 or more.
std::optional<std::uint8_t> keyword_element(const data::LathrimWordAttrs& attrs);

/// Per row, the nine attribute values in the Area Info order, 255 where the word sets nothing (a Dungeon of 0
/// included); an absent row gives nine 255s.
std::array<std::array<std::int32_t, 9>, 3> word_attribute_grid(const std::array<const data::WordRow*, 3>& rows);

/// Per part and attribute, how many other parts set the attribute with a word of higher priority (0..2);
/// none where the part sets nothing.
std::array<std::array<std::optional<std::uint8_t>, 9>, 3> attribute_ranks(const std::array<const data::WordRow*, 3>& rows);

/// Whether the keyword is the special one: server 1 with the words 1, 14 and 27.
bool is_special_keyword(std::uint16_t server, const std::array<std::uint32_t, 3>& words);

/// Draws the panel; nothing without the word tables.
void draw_gate_word_panel(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers);

}  // namespace ostwend::fieldui
