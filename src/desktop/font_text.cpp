/*
 * Holds the font blocks behind shared read-only pointers and turns character codes into references
 * to 4-bit pixels. Installing checks sizes first and then swaps whole pointers, so bundles that
 * share a block or map are not affected. A lookup tries the supplied glyphs, then the small font
 * for one-byte codes, then converts a Shift JIS pair to a cell of the sheets. The references it
 * returns do not own their pixels, so the block or map must outlive them.
 */
#include "desktop/font_text.hpp"

#include <algorithm>
#include <utility>

#include "data/core/invariant.hpp"
#include "desktop/ibm_nec_table.hpp"

namespace ostwend::desktop {
namespace {

constexpr std::string_view FONT_SHEETS_ERROR = "invalid authenticated Lathrim font sheets";
constexpr std::string_view ONLINE_SMALL_FONT_ERROR = "invalid authenticated Lathrim online small font";
constexpr std::string_view GLYPH_GEOMETRY_ERROR = "invalid authenticated Lathrim online glyph geometry";
constexpr std::string_view ZERE_DEZEZU_ERROR = "invalid authenticated Lathrim Zere Dezezu glyphs";

// Shift JIS Delta, Theta, Lambda, Sigma and Omega.
constexpr std::array<std::uint16_t, 5> ZERE_DEZEZU_CODES{0x83A2, 0x83A6, 0x83A9, 0x83B0, 0x83B6};

constexpr std::uint32_t SMALL_CELL_WIDTH = 7;
constexpr std::uint32_t SHEET_CELL_WIDTH = 14;

std::unexpected<DesktopError> font_text_error(std::string_view text) {
    return std::unexpected(DesktopError{std::string(text)});
}

FontBlock font_text_share(std::vector<std::uint8_t>&& bytes) {
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

// Cell i of a block of 16 cells a row: cell rows are 16 pixel rows of 16 × w pixels.
std::optional<GlyphRef> font_text_cell(const FontBlock& block, std::uint32_t cell, std::uint32_t width) {
    if (!block) return std::nullopt;
    // A row of cells holds 16 × 16 × width pixels. For cell 17 at width 7 the first pixel is 1792
    // + 7 = 1799.
    const std::uint64_t first = std::uint64_t{cell / 16} * 256 * width + std::uint64_t{cell % 16} * width;
    // The last pixel lies 15 strides of 16 × width plus one width further on, hence 241 widths.
    // Checking it against two pixels a byte rejects any cell that is not wholly inside the block.
    const std::uint64_t last = first + 241 * std::uint64_t{width} - 1;
    if (last >= std::uint64_t{block->size()} * 2) return std::nullopt;
    return GlyphRef{.block = *block, .stride = 16 * width, .first = static_cast<std::uint32_t>(first), .width = width};
}

bool font_text_valid_lead(std::uint32_t lead) { return (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC); }
bool font_text_valid_trail(std::uint32_t t) { return (t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC); }

// The NEC equivalent of an IBM extended code, or the code itself.
std::uint32_t font_text_nec_code(std::uint32_t code) {
    if (code < 0xFA40 || code > 0xFC4B) return code;
    const std::uint32_t trail = code & 0xFFu;
    // Each lead byte covers 188 trail bytes, with 0x7F left out, so trails from 0x80 move down by
    // one. The last code, 0xFC4B, gives 2 × 188 + 11 = 387. The caller must have rejected bad
    // trail bytes, or the place would be wrong.
    const std::uint32_t place = ((code >> 8) - 0xFA) * 188 + trail - 0x40 - (trail >= 0x80 ? 1 : 0);
    return IBM_TO_NEC_CODES[place];
}

// The sheet index of a JIS X 0208 code (row and cell bytes from 0x21).
std::uint32_t font_text_sheet_index(std::uint32_t jis) {
    // Numbers the codes without gaps at 94 cells a row; 0x2121 becomes 3135, which the first range
    // maps to sheet index 0.
    const std::uint32_t n = (jis >> 8) * 94 + (jis & 0xFFu);
    const auto in = [jis](std::uint32_t lo, std::uint32_t hi) { return jis >= lo && jis <= hi; };
    if (in(0x2121, 0x227E)) return n - 3135;
    if (in(0x2330, 0x2339)) return jis - 0x2270;
    if (in(0x2341, 0x235A) || in(0x2361, 0x237A)) return jis - 0x2271;
    if (in(0x2421, 0x2473)) return jis - 0x2311;
    if (in(0x2521, 0x2576)) return jis - 0x23B1;
    if (in(0x2621, 0x2638) || in(0x2641, 0x2658)) return jis - 0x2451;
    if (in(0x2721, 0x2741) || in(0x2751, 0x2771)) return jis - 0x2511;
    if (in(0x2821, 0x2840)) return jis - 0x25B1;
    if (in(0x2D21, 0x2D7D)) return jis - 0x2A91;
    if (in(0x3021, 0x4F53)) return n - 3793;
    if (in(0x5021, 0x7426)) return n - 3825;
    if (in(0x7C71, 0x7C7E)) return jis - 0x60A1;
    if (in(0x7950, 0x7C6E)) return 96;  // the other NEC-selected extensions share one glyph
    // An unmapped code is returned unchanged. At 0x2121 or more it lies past the 7136 cells of the
    // sheets, so the lookup finds no glyph, except for 0x7921 to 0x794F, which the caller sends to
    // the extra sheet.
    return jis;
}

}  // namespace

std::string_view font_kind_name(FontKind kind) {
    switch (kind) {
        case FontKind::LathrimSmallFixed: return "LathrimSmallFixed";
        case FontKind::LathrimSmallType1: return "LathrimSmallType1";
    }
    // Reached only by a value outside the two enumerators.
    return "LathrimSmallFixed";
}

std::expected<FontBundle, DesktopError> install_font_sheets(std::vector<std::uint8_t> small_font,
                                                            std::vector<std::uint8_t> sheets,
                                                            std::vector<std::uint8_t> extra_sheet,
                                                            std::span<const std::uint32_t> palette) {
    // All sizes are checked before anything is moved into the bundle; the cell arithmetic relies
    // on these exact layouts.
    if (small_font.size() != SMALL_FONT_BYTES || sheets.size() != FONT_SHEETS_BYTES ||
        extra_sheet.size() != EXTRA_SHEET_BYTES || palette.size() != FONT_PALETTE_WORDS)
        return font_text_error(FONT_SHEETS_ERROR);
    FontBundle bundle;
    std::copy(palette.begin(), palette.end(), bundle.palette.begin());
    bundle.small_font = font_text_share(std::move(small_font));
    bundle.sheets = font_text_share(std::move(sheets));
    bundle.extra_sheet = font_text_share(std::move(extra_sheet));
    // Starts with an empty map, so a fresh bundle has a valid pointer here.
    bundle.extra_glyphs = std::make_shared<const ExtraGlyphMap>();
    return bundle;
}

std::expected<void, DesktopError> install_online_small_font(FontBundle& bundle, std::vector<std::uint8_t> small_font) {
    if (small_font.size() != SMALL_FONT_BYTES) return font_text_error(ONLINE_SMALL_FONT_ERROR);
    // Replaces the pointer and not the bytes, so other bundles keep the font they had.
    bundle.small_font = font_text_share(std::move(small_font));
    return {};
}

std::expected<void, DesktopError> install_online_glyph_geometry(FontBundle& bundle,
                                                                std::span<const GlyphRecord> glyphs) {
    // Every record is checked before the map is copied, so one bad glyph leaves the bundle
    // unchanged.
    for (const GlyphRecord& g : glyphs)
        if (g.pixels.size() != EXTRA_GLYPH_BYTES) return font_text_error(GLYPH_GEOMETRY_ERROR);
    // Copied on write: other clones keep the map they share.
    auto map = bundle.extra_glyphs ? std::make_shared<ExtraGlyphMap>(*bundle.extra_glyphs)
                                   : std::make_shared<ExtraGlyphMap>();
    for (const GlyphRecord& g : glyphs) {
        ExtraGlyph pixels{};
        std::copy(g.pixels.begin(), g.pixels.end(), pixels.begin());
        (*map)[g.code] = pixels;
    }
    bundle.extra_glyphs = std::move(map);
    return {};
}

std::expected<void, DesktopError> install_area_server_glyphs(FontBundle& bundle, std::span<const GlyphRecord> glyphs) {
    // The list must match the expected codes in number and order; the pixel sizes are checked by
    // the general install that follows.
    if (glyphs.size() != ZERE_DEZEZU_CODES.size()) return font_text_error(ZERE_DEZEZU_ERROR);
    for (std::size_t i = 0; i < glyphs.size(); ++i)
        if (glyphs[i].code != ZERE_DEZEZU_CODES[i]) return font_text_error(ZERE_DEZEZU_ERROR);
    return install_online_glyph_geometry(bundle, glyphs);
}

std::optional<GlyphRef> find_glyph(const FontBundle& bundle, std::uint16_t code) {
    // Supplied glyphs come first, for one-byte codes too, so they can override any built-in glyph.
    // They are always 14 pixels wide.
    if (bundle.extra_glyphs) {
        const auto found = bundle.extra_glyphs->find(code);
        if (found != bundle.extra_glyphs->end())
            return GlyphRef{.block = found->second, .stride = SHEET_CELL_WIDTH, .first = 0, .width = SHEET_CELL_WIDTH};
    }
    if (code < 0x100) {
        std::uint32_t cell = 0;
        // The two printable ranges are packed with different offsets: 0x20 gives cell 0, and 0xDF
        // gives cell 159, the last in the font.
        if (code >= 0x20 && code <= 0x7E) cell = code - 0x20u;
        else if (code >= 0xA1 && code <= 0xDF) cell = code - 0x40u;
        else if (code == 0x7F) cell = 127;
        else if (code == 0xA0) cell = 160;  // past the font's 160 cells: no glyph
        else return std::nullopt;
        return font_text_cell(bundle.small_font, cell, SMALL_CELL_WIDTH);
    }
    // This test also protects the table lookup and the row arithmetic below, which assume valid
    // lead and trail bytes.
    if (!font_text_valid_lead(code >> 8u) || !font_text_valid_trail(code & 0xFFu)) return std::nullopt;
    const std::uint32_t nec = font_text_nec_code(code);
    // Shift JIS to JIS X 0208 row and cell.
    std::uint32_t lead = nec >> 8;
    const std::uint32_t trail = nec & 0xFFu;
    // Closes the gap between lead bytes 0x9F and 0xE0, so that 0xE0 follows on as 0xA0.
    if (lead >= 0xE0) lead -= 0x40;
    std::uint32_t row = (lead - 0x81) * 2 + 1;
    std::uint32_t cell = 0;
    // One lead byte covers two rows, and trails from 0x9F belong to the second. For 0x82A0 the row
    // is 3 + 1 = 4 and the cell 2, giving JIS 0x2422 and sheet index 0x111.
    if (trail >= 0x9F) {
        row += 1;
        cell = trail - 0x9E;
    } else {
        cell = trail - 0x3F - (trail >= 0x80 ? 1 : 0);
    }
    const std::uint32_t index = font_text_sheet_index(((row + 0x20) << 8) | (cell + 0x20));
    // These 47 codes fill cells 0 to 46 of the extra sheet, which has 48.
    if (index >= 0x7921 && index <= 0x794F) return font_text_cell(bundle.extra_sheet, index - 0x7921, SHEET_CELL_WIDTH);
    return font_text_cell(bundle.sheets, index, SHEET_CELL_WIDTH);
}

std::uint8_t glyph_pixel(const GlyphRef& glyph, std::uint32_t row, std::uint32_t column) {
    // Counted in pixels and in 64 bits, so large rows cannot wrap; half of it is the byte and its
    // lowest bit picks the nibble.
    const std::uint64_t n = std::uint64_t{glyph.first} + std::uint64_t{row} * glyph.stride + column;
    if (n / 2 >= glyph.block.size()) data::invariant_failure("glyph pixel outside its font block");
    const std::uint8_t byte = glyph.block[n / 2];
    return (n & 1) ? static_cast<std::uint8_t>(byte >> 4) : static_cast<std::uint8_t>(byte & 0x0Fu);
}

std::optional<GlyphBitmap> glyph_bitmap(const FontBundle& bundle, std::uint8_t code) {
    if (code < 0x20 || code > 0x7F) return std::nullopt;
    const auto glyph = find_glyph(bundle, code);
    if (!glyph) return std::nullopt;
    GlyphBitmap bitmap{};
    // A supplied glyph is 14 pixels wide, so only its left half is copied; the eighth column keeps
    // its zero.
    for (std::uint32_t r = 0; r < 16; ++r)
        for (std::uint32_t k = 0; k < 7; ++k) bitmap[r][k] = glyph_pixel(*glyph, r, k);
    return bitmap;
}

}  // namespace ostwend::desktop
