#pragma once

// A game font for the developer console's tests: every glyph of the small font a solid block of 7 × 16 pixels
// in palette entry 1 (white, opaque on the 128 scale), the eighth column empty (entry 0, transparent).
// Header only, for suites that link the desktop library.

#include "desktop/font_text.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace ostwend::support {

namespace console_font_detail {

// A plain function, not a lambda: clang tried to evaluate a lambda's font sheets as a constant initializer of the
// statics below, filling the vectors byte by byte, over a second each in every file including this header.
inline std::shared_ptr<const desktop::FontBundle> make_block_font(std::uint8_t entry) {
    std::array<std::uint32_t, 16> palette{};
    palette[1] = 0x80808080u;
    palette[2] = 0x40204080u;  // R 0x80, G 0x40, B 0x20, A 0x40: half alpha
    auto bundle = desktop::install_font_sheets(
        std::vector<std::uint8_t>(desktop::SMALL_FONT_BYTES, static_cast<std::uint8_t>(entry | (entry << 4))),
        std::vector<std::uint8_t>(desktop::FONT_SHEETS_BYTES, 0),
        std::vector<std::uint8_t>(desktop::EXTRA_SHEET_BYTES, 0), palette);
    return std::make_shared<const desktop::FontBundle>(std::move(*bundle));
}

}  // namespace console_font_detail

/// With `entry` 2 the blocks are drawn in the half-alpha palette entry instead.
inline std::shared_ptr<const desktop::FontBundle> console_block_font(std::uint8_t entry = 1) {
    static const std::shared_ptr<const desktop::FontBundle> opaque = console_font_detail::make_block_font(1);
    static const std::shared_ptr<const desktop::FontBundle> half = console_font_detail::make_block_font(2);
    return entry == 2 ? half : opaque;
}

}  // namespace ostwend::support
