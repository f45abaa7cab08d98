#pragma once

// The game's bitmap fonts: the small font of one-byte characters, the two-byte sheets, the extra sheet and
// glyphs supplied one by one. Every block is a 4-bit image, rows top to bottom, the even pixel in the low
// nibble. Bundles are cheap to clone: the blocks and the glyph map are shared, and a change to one clone never
// shows in another.

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "desktop/desktop_error.hpp"

namespace ostwend::desktop {

inline constexpr std::size_t SMALL_FONT_BYTES = 8960;    // 16 × 10 cells of 7 × 16 pixels
inline constexpr std::size_t FONT_SHEETS_BYTES = 799232;  // 446 rows of 16 cells of 14 × 16 pixels
inline constexpr std::size_t EXTRA_SHEET_BYTES = 5376;    // 3 rows of 16 cells of 14 × 16 pixels
inline constexpr std::size_t FONT_PALETTE_WORDS = 16;
inline constexpr std::size_t EXTRA_GLYPH_BYTES = 112;     // 14 × 16 pixels, 7 bytes a row

using FontBlock = std::shared_ptr<const std::vector<std::uint8_t>>;
using ExtraGlyph = std::array<std::uint8_t, EXTRA_GLYPH_BYTES>;
using ExtraGlyphMap = std::map<std::uint16_t, ExtraGlyph>;

struct FontBundle {
    std::array<std::uint32_t, FONT_PALETTE_WORDS> palette{};  // RGBA words, R in the low byte
    FontBlock small_font;
    FontBlock sheets;
    FontBlock extra_sheet;
    std::shared_ptr<const ExtraGlyphMap> extra_glyphs;
};

/// Where a glyph's pixels lie: 16 rows of `width` pixels from pixel `first`, rows `stride` pixels apart.
struct GlyphRef {
    std::span<const std::uint8_t> block;
    std::uint32_t stride = 0;
    std::uint32_t first = 0;
    std::uint32_t width = 0;
};

/// The kind of small text: 7 × 16 screen pixels a column, or the same glyphs drawn 10 × 20.
enum class FontKind : std::uint8_t { LathrimSmallFixed = 0, LathrimSmallType1 = 1 };
std::string_view font_kind_name(FontKind kind);

/// A glyph supplied by code.
struct GlyphRecord {
    std::uint16_t code = 0;
    std::vector<std::uint8_t> pixels;
};

/// A bundle of the character-selector blocks with no extra glyphs; "invalid authenticated Lathrim font
/// sheets" unless every block and the palette have their exact sizes.
std::expected<FontBundle, DesktopError> install_font_sheets(std::vector<std::uint8_t> small_font,
                                                            std::vector<std::uint8_t> sheets,
                                                            std::vector<std::uint8_t> extra_sheet,
                                                            std::span<const std::uint32_t> palette);

// The installs below change only the given bundle; on an error they leave it as it was.

/// Replaces the small font; "invalid authenticated Lathrim online small font" unless it has 8,960 bytes.
std::expected<void, DesktopError> install_online_small_font(FontBundle& bundle, std::vector<std::uint8_t> small_font);

/// Adds the glyphs in order, a later one replacing any of the same code; "invalid authenticated Lathrim online
/// glyph geometry" unless every glyph has 112 bytes.
std::expected<void, DesktopError> install_online_glyph_geometry(FontBundle& bundle,
                                                                std::span<const GlyphRecord> glyphs);

/// Adds the five Zere Dezezu glyphs (Greek capital Delta, Theta, Lambda, Sigma, Omega in that order);
/// "invalid authenticated Lathrim Zere Dezezu glyphs" for another list, the glyph-geometry message for a bad size.
std::expected<void, DesktopError> install_area_server_glyphs(FontBundle& bundle, std::span<const GlyphRecord> glyphs);

/// The pixels of a one-byte code or a Shift JIS pair, or none.
std::optional<GlyphRef> find_glyph(const FontBundle& bundle, std::uint16_t code);

/// 16 rows of 8 pixel values (the last always 0).
using GlyphBitmap = std::array<std::array<std::uint8_t, 8>, 16>;
/// The first 7 pixels of each row of a printable ASCII code's glyph (0x20..0x7F), or none.
std::optional<GlyphBitmap> glyph_bitmap(const FontBundle& bundle, std::uint8_t code);

/// The 4-bit pixel n of a block (the even pixel in the low nibble); an index outside the block is an invariant
/// failure.
std::uint8_t glyph_pixel(const GlyphRef& glyph, std::uint32_t row, std::uint32_t column);

}  // namespace ostwend::desktop
