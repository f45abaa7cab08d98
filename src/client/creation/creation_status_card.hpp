#pragma once

// The status card of the point allocation and name entry screens: the appearance's portrait, its frame, the two
// gauges with their values and, when given, the character's name.

#include "data/tables/lathrim_creation.hpp"
#include "desktop/font_text.hpp"
#include "desktop/kanji.hpp"

#include <cstdint>
#include <optional>
#include <span>

namespace ostwend::desktop {
struct Layers;
}
namespace ostwend::fieldui {
struct SkinSheets;
}

namespace ostwend::client {

/// The width of a gauge for its value: the full 56 pixels for 1..999, none for 0 or less.
std::int32_t creation_gauge_width(std::int32_t value);

/// Draws the card of the appearance (without points) in layer 235; portraits[0] of the skins is the portrait. An
/// appearance that does not pack draws nothing.
void draw_creation_status_card(desktop::Layers& layers, const fieldui::SkinSheets& skins,
                               const desktop::FontBundle& fonts, const desktop::NameSubstitution& names,
                               const data::CreationAppearance& appearance,
                               std::optional<std::span<const std::uint8_t>> encoded_name);

}  // namespace ostwend::client
