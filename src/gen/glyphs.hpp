#pragma once

// Bitmaps the game keeps in QUIL_00.ELF itself: the small menu font and single glyphs of its font atlas.

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace ostwend::data {
struct DiscImage;
struct DiscRevision;
}  // namespace ostwend::data

namespace ostwend::gen {

struct MainProgram;

inline constexpr std::uint32_t SMALL_MENU_FONT_ADDRESS = 0x4896A0;
inline constexpr std::size_t SMALL_MENU_FONT_SIZE = 0x2300;
inline constexpr std::uint32_t GLYPH_ATLAS_ADDRESS = 0x3C64A0;
inline constexpr std::size_t GLYPH_ROWS = 16;
inline constexpr std::size_t GLYPH_ROW_BYTES = 7;
inline constexpr std::size_t GLYPH_BYTES = GLYPH_ROWS * GLYPH_ROW_BYTES;

using GlyphBitmap = std::array<std::uint8_t, GLYPH_BYTES>;  // 16 rows of 7 bytes, top row first

struct CodedGlyph {
    std::uint16_t code = 0;  // Shift-JIS
    GlyphBitmap bitmap{};
    friend bool operator==(const CodedGlyph&, const CodedGlyph&) = default;
};

struct GlyphDescriptor {
    std::string_view label;
    std::uint32_t codes = 0;  // JIS X 0208 in the upper, Shift-JIS in the lower half
    std::uint16_t index = 0;  // position in the game's font atlas
};

/// The PS2 address of the first row of atlas glyph g (16 cells a row, 112 bytes a pixel row).
std::uint32_t glyph_row_address(std::uint16_t glyph, std::size_t row);

/// The glyph's 16 rows; "QUIL_00 {label} at {row address} is outside a file-backed segment".
std::expected<GlyphBitmap, std::string> extract_glyph(const MainProgram& program, const GlyphDescriptor& glyph);

/// The same from a main program already opened, for callers that take several of them.
std::expected<std::vector<std::uint8_t>, std::string> extract_small_menu_font(const MainProgram& program);
std::expected<std::vector<CodedGlyph>, std::string> extract_inventory_marks(const MainProgram& program);
std::expected<std::vector<CodedGlyph>, std::string> extract_area_server_glyphs(const MainProgram& program);
std::expected<std::vector<CodedGlyph>, std::string> extract_dungeon_map_label_glyphs(const MainProgram& program);
std::expected<std::vector<CodedGlyph>, std::string> extract_cooperative_announcement_glyphs(const MainProgram& program);
std::expected<GlyphBitmap, std::string> extract_triangle_outline(const MainProgram& program);

/// Each opens the main program itself; its texts, or the first glyph's read failure.
std::expected<std::vector<std::uint8_t>, std::string> extract_small_menu_font(const data::DiscImage& disc,
                                                                             const data::DiscRevision& revision);
std::expected<std::vector<CodedGlyph>, std::string> extract_inventory_marks(const data::DiscImage& disc,
                                                                           const data::DiscRevision& revision);
std::expected<std::vector<CodedGlyph>, std::string> extract_area_server_glyphs(const data::DiscImage& disc,
                                                                              const data::DiscRevision& revision);
std::expected<std::vector<CodedGlyph>, std::string> extract_dungeon_map_label_glyphs(const data::DiscImage& disc,
                                                                                    const data::DiscRevision& revision);
std::expected<std::vector<CodedGlyph>, std::string> extract_cooperative_announcement_glyphs(
    const data::DiscImage& disc, const data::DiscRevision& revision);
std::expected<GlyphBitmap, std::string> extract_triangle_outline(const data::DiscImage& disc,
                                                                 const data::DiscRevision& revision);

}  // namespace ostwend::gen
