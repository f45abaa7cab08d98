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

/// With `entry` 2 the blocks are drawn in the half-alpha palette entry instead.
inline std::shared_ptr<const desktop::FontBundle> console_block_font(std::uint8_t entry = 1) {
    const auto make = [](std::uint8_t e) {
        std::array<std::uint32_t, 16> palette{};
        palette[1] = 0x80808080u;
        palette[2] = 0x40204080u;  // R 0x80, G 0x40, B 0x20, A 0x40: half alpha
        auto bundle = desktop::install_font_sheets(
            std::vector<std::uint8_t>(desktop::SMALL_FONT_BYTES, static_cast<std::uint8_t>(e | (e << 4))),
                                                   std::vector<std::uint8_t>(desktop::FONT_SHEETS_BYTES, 0),
                                                   std::vector<std::uint8_t>(desktop::EXTRA_SHEET_BYTES, 0), palette);
        return std::make_shared<const desktop::FontBundle>(std::move(*bundle));
    };
    static const std::shared_ptr<const desktop::FontBundle> opaque = make(1);
    static const std::shared_ptr<const desktop::FontBundle> half = make(2);
    return entry == 2 ? half : opaque;
}

}  // namespace ostwend::support
