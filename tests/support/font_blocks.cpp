/*
 * Draws test font sheets as packed 4-bit images, computing each pixel from its block, cell, row
 * and column. The three sheets share one packing loop and differ in cell width and row count; the
 * single glyph repeats that packing for one cell.
 */
#include "support/font_blocks.hpp"

namespace ostwend::support {
namespace {

// A 4-bit image of 16 cells a row, each w × 16 pixels, rows top to bottom, the even pixel in the low nibble.
std::vector<std::uint8_t> font_blocks_image(FontBlockId block, std::uint32_t cell_width, std::uint32_t cell_rows) {
    const std::uint32_t width = 16 * cell_width;
    std::vector<std::uint8_t> bytes(std::size_t{width} * 16 * cell_rows / 2, 0);
    for (std::uint32_t cell = 0; cell < 16 * cell_rows; ++cell)
        for (std::uint32_t r = 0; r < 16; ++r)
            for (std::uint32_t k = 0; k < cell_width; ++k) {
                // Cell 17, r 2, k 3 at width 7 gives 1792 + 224 + 7 + 3 = 2026, the low nibble of
                // byte 1013.
                const std::size_t n = std::size_t{cell / 16} * 16 * width + std::size_t{r} * width +
                                      std::size_t{cell % 16} * cell_width + k;
                const std::uint8_t v = font_cell_pixel(block, cell, r, k);
                // OR keeps the neighbouring pixel's nibble, so the bytes must start at zero.
                bytes[n / 2] |= (n & 1) ? static_cast<std::uint8_t>(v << 4) : v;
            }
    return bytes;
}

}  // namespace

FontBlocks synthetic_font_blocks() {
    FontBlocks blocks{.small_font = font_blocks_image(FontBlockId::SmallFont, 7, 10),
                      .sheets = font_blocks_image(FontBlockId::Sheets, 14, 446),
                      .extra_sheet = font_blocks_image(FontBlockId::ExtraSheet, 14, 3)};
    // Red is the lowest byte: entry 15 is R 240, G 15, B 15.
    for (std::uint32_t n = 0; n < 16; ++n) blocks.palette[n] = (16 * n) | ((255 - 16 * n) << 8) | (n << 16) | (0x80u << 24);
    return blocks;
}

// The rows cycle through the code's four hex digits: for 0x1234, row 1, column 0 gives 3 + 1 + 0 +
// 9 = 13.
std::vector<std::uint8_t> synthetic_extra_glyph(std::uint16_t code) {
    std::vector<std::uint8_t> bytes(112, 0);
    for (std::uint32_t r = 0; r < 16; ++r)
        for (std::uint32_t k = 0; k < 14; ++k) {
            const std::size_t n = std::size_t{r} * 14 + k;
            const std::uint8_t v = font_cell_pixel(FontBlockId::ExtraGlyph, code, r, k);
            bytes[n / 2] |= (n & 1) ? static_cast<std::uint8_t>(v << 4) : v;
        }
    return bytes;
}

}  // namespace ostwend::support
