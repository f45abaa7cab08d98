#pragma once

// Synthetic font blocks of the game's exact sizes in which every cell draws its own index: pixel (r, k) of
// cell i is (digit r mod 4 of i + r + k + 3 × block) mod 16, so a wrong cell, stride, row order or nibble
// changes the pixels read.

#include <array>
#include <cstdint>
#include <vector>

namespace ostwend::support {

enum class FontBlockId : std::uint32_t { SmallFont = 0, Sheets = 1, ExtraSheet = 2, ExtraGlyph = 3 };

/// The pixel value of row r, column k of cell (or glyph code) i in a block.
constexpr std::uint8_t font_cell_pixel(FontBlockId block, std::uint32_t cell, std::uint32_t r, std::uint32_t k) {
    return static_cast<std::uint8_t>(((cell >> (4 * (r % 4))) + r + k + 3 * static_cast<std::uint32_t>(block)) & 0xFu);
}

struct FontBlocks {
    std::vector<std::uint8_t> small_font;   // 8,960 bytes
    std::vector<std::uint8_t> sheets;       // 799,232 bytes
    std::vector<std::uint8_t> extra_sheet;  // 5,376 bytes
    std::array<std::uint32_t, 16> palette{};  // entry n: R = 16 n, G = 255 − 16 n, B = n, A = 0x80
};

/// The three blocks and the palette, built once per call.
FontBlocks synthetic_font_blocks();

/// A 112-byte glyph (14 × 16) whose pixels follow the pattern for the code.
std::vector<std::uint8_t> synthetic_extra_glyph(std::uint16_t code);

}  // namespace ostwend::support
