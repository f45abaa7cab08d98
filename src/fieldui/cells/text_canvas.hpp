#pragma once

// What the field UI's text drawers share: the desktop's vertical factor, the glyph canvas of a laid-out text and
// the bytes a text is laid out from.

#include "data/native/native_float.hpp"

#include <cstdint>
#include <span>
#include <string_view>

namespace ostwend::fieldui {

/// The single nearest to 6/7 (0.857142866): the vertical factor of the 512 x 448 desktop drawn as 512 x 384.
inline constexpr data::NativeFloat SIX_SEVENTHS{0x3F5B6DB7u};

/// A glyph canvas of 512 rows of 64 bytes (32,768 bytes).
inline constexpr std::uint64_t TEXT_CANVAS_ROWS = 512;
/// One sprite a run: a 160-character status needs ten.
inline constexpr std::uint64_t TEXT_SPRITE_LIMIT = 64;

/// The text's bytes as the text layout reads them; they borrow the text.
inline std::span<const std::uint8_t> text_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace ostwend::fieldui
