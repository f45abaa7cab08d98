/*
 * Turns game text bytes into textured sprites. Decoding yields glyphs and colour escapes;
 * rastering copies the glyphs into a 4-bit sheet and records runs of one colour; layout emits
 * sprites for each run; the push functions add the sheet as a texture and the sprites as draw
 * commands on a layer. The text object carries the sheet, position and style through these steps.
 * Each layout overwrites the sheet and moves the x position, so the texture has to be made before
 * the same text is laid out again.
 */
#include "desktop/kanji.hpp"

#include <algorithm>
#include <bit>

#include "data/core/invariant.hpp"
#include "data/effect/fades.hpp"
#include "desktop/layers.hpp"
#include "desktop/sprite.hpp"
#include "desktop/sprite_prims.hpp"
#include "desktop/text_run.hpp"

namespace ostwend::desktop {
namespace {

// 18 columns of 7 pixels take 126 of the 128 pixels in a sheet row.
constexpr std::uint64_t KANJI_LINE_COLUMNS = 18;
constexpr std::uint32_t KANJI_COLUMN_PIXELS = 7;

// Rule 2 of the decoding: one-byte glyphs, two-byte codes, "?" for a broken pair. Returns the bytes used, 0 at
// the end of the text.
std::size_t kanji_decode_plain(std::span<const std::uint8_t> text, std::size_t i, std::vector<GameGlyph>& out) {
    const std::uint8_t b = text[i];
    if ((b >= 0x20 && b <= 0x7F) || (b >= 0xA0 && b <= 0xDF)) {
        out.push_back(game_glyph(b));
        return 1;
    }
    // Any other byte starts a pair, whatever its second byte is; whether the code has a glyph is
    // decided later, in the raster. A zero second byte counts as the end of the text, so the pair
    // is broken.
    if (i + 1 < text.size() && text[i + 1] != 0) {
        out.push_back(game_glyph(static_cast<std::uint16_t>((b << 8) | text[i + 1])));
        return 2;
    }
    out.push_back(game_glyph('?'));
    return 1;
}

void kanji_decode_name(std::span<const std::uint8_t> name, std::vector<GameGlyph>& out) {
    // Names are decoded without escapes, so a "#" inside a name is shown as it is and cannot
    // insert another name.
    for (std::size_t i = 0; i < name.size() && name[i] != 0;) i += kanji_decode_plain(name, i, out);
}

bool kanji_colour_letter(std::uint8_t c) { return c == 'B' || c == 'G' || c == 'R' || c == 'W' || c == 'Y'; }

// R, G, B of a colour letter; "W" is the text's own colour.
std::array<std::uint32_t, 3> kanji_letter_rgb(std::uint8_t letter, const std::array<std::uint8_t, 4>& white) {
    switch (letter) {
        case 'B': return {48, 80, 128};
        case 'G': return {72, 128, 72};
        case 'R': return {128, 56, 56};
        case 'Y': return {128, 128, 0};
        default: return {white[0], white[1], white[2]};
    }
}

// The replacement of a glyph without an image: the extra glyph "?", else the small font's "?".
std::optional<GlyphRef> kanji_replacement(const FontBundle& font) {
    // Follows the same priority as the normal lookup, where a supplied glyph wins over the small
    // font.
    if (font.extra_glyphs) {
        const auto found = font.extra_glyphs->find('?');
        if (found != font.extra_glyphs->end()) return GlyphRef{.block = found->second, .stride = 14, .first = 0, .width = 14};
    }
    if (!font.small_font || font.small_font->size() < SMALL_FONT_BYTES) return std::nullopt;
    // "?" is cell 31, in row 1 and column 15, so its first pixel is 1792 + 105 = 1897; the stride
    // is 16 cells of 7 pixels.
    return GlyphRef{.block = *font.small_font, .stride = 112, .first = 1897, .width = 7};
}

// Copies the glyph's 16 rows into the sheet at (x, line); the sheet holds that line. Each row moves as one
// word of nibbles: at most 14 pixels, so 8 bytes cover it from either nibble.
void kanji_copy_glyph(const GlyphRef& g, std::span<std::uint8_t> pixels, std::uint64_t height, std::uint64_t line,
                      std::uint64_t x) {
    // Checks the last source pixel and the right edge once, so the row loop needs no test per
    // pixel. The line is not checked here; the caller must stop before the sheet is full.
    const std::uint64_t last = std::uint64_t{g.first} + 15 * std::uint64_t{g.stride} + g.width - 1;
    if (g.width > 14 || last / 2 >= g.block.size() || x + g.width > 128)
        data::invariant_failure("glyph pixel outside its font block");
    // One nibble a pixel: 14 pixels use 56 bits, and an odd start adds 4, which still fits the
    // 64-bit word.
    const std::uint64_t mask = (std::uint64_t{1} << (4 * g.width)) - 1;
    // An odd x begins in the upper half of a byte and adds a nibble: 14 pixels at x = 7 touch 8
    // bytes, at x = 0 only 7.
    const std::size_t out_bytes = ((x & 1) + g.width + 1) / 2;
    for (std::uint64_t r = 0; r < 16; ++r) {
        const std::uint64_t n = g.first + r * g.stride;
        const std::size_t in_bytes = std::min<std::size_t>(((n & 1) + g.width + 1) / 2, g.block.size() - n / 2);
        std::uint64_t word = 0;
        for (std::size_t b = 0; b < in_bytes; ++b) word |= std::uint64_t{g.block[n / 2 + b]} << (8 * b);
        // Drops the neighbour's nibble when the source starts on an odd pixel, masks off what
        // follows the glyph, and shifts again to match the parity of x.
        word = ((word >> (4 * (n & 1))) & mask) << (4 * (x & 1));
        std::uint8_t* row = pixels.data() + (height - 1 - (16 * line + r)) * KANJI_SHEET_ROW_BYTES + x / 2;
        // Merges with OR because neighbours can share a byte: a glyph at x = 7 starts in the byte
        // that holds pixel 6 of the one before. This works only on a cleared sheet.
        for (std::size_t b = 0; b < out_bytes; ++b) row[b] |= static_cast<std::uint8_t>(word >> (8 * b));
    }
}

// alpha × fade as an unsigned integer (negative and below 1 give 0).
std::uint32_t kanji_faded_alpha(std::uint8_t alpha, NativeFloat fade) {
    return data::fade_colour(fade, {0, 0, 0, alpha}, false)[3];
}

}  // namespace

NameSubstitution default_name_substitution() {
    return NameSubstitution{.first = {DEFAULT_CHARACTER_NAME.begin(), DEFAULT_CHARACTER_NAME.end()},
                            .second = {'P', 'l', 'a', 'y', 'e', 'r'}};
}

// Stops at a zero byte or the end of the span. With raw set, "#" has no special meaning.
std::vector<GameGlyph> decode_game_text(std::span<const std::uint8_t> text, const NameSubstitution* names, bool raw) {
    std::vector<GameGlyph> out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size() && text[i] != 0;) {
        // A "#" as the last byte has no letter to read and falls through to the plain decoding.
        if (!raw && text[i] == '#' && i + 1 < text.size()) {
            const std::uint8_t c = text[i + 1];
            if (kanji_colour_letter(c)) {
                out.push_back(colour_escape(c));
                i += 2;
            } else if (c == '0' || c == '1') {
                // Without names the escape is still consumed but yields nothing.
                if (names != nullptr) kanji_decode_name(c == '0' ? names->first : names->second, out);
                i += 2;
            } else {
                out.push_back(game_glyph('#'));
                // "##" gives one "#". With any other letter only the "#" is consumed, so the next
                // byte is decoded as ordinary text.
                i += c == '#' ? 2 : 1;
            }
            continue;
        }
        i += kanji_decode_plain(text, i, out);
    }
    return out;
}

std::uint64_t half_width_measure(std::span<const std::uint8_t> text, const NameSubstitution* names) {
    std::uint64_t units = 0;
    // Counts one unit for a one-byte code and two for the rest, without regard to wrapping or to
    // what the font contains. A red "A" followed by one two-byte character measures 3.
    for (const GameGlyph g : decode_game_text(text, names, false))
        if (!is_colour_escape(g)) units += glyph_code(g) < 0x100 ? 1 : 2;
    return units;
}

KanjiRaster raster_kanji_text(const FontBundle& font, std::span<const std::uint8_t> text, const NameSubstitution* names,
                              bool raw, std::uint64_t height, std::uint32_t column_limit,
                              std::span<std::uint8_t> pixels) {
    // The height limit keeps the multiplication by the row size from overflowing, so the size
    // comparison can be relied on.
    if (height > (std::uint64_t{1} << 40) || pixels.size() != height * KANJI_SHEET_ROW_BYTES)
        data::invariant_failure("kanji sheet is not height x 64 bytes");
    std::fill(pixels.begin(), pixels.end(), std::uint8_t{0});
    KanjiRaster out;
    // Rounds down, so rows left over below the last full 16 stay empty.
    const std::uint64_t lines = height / 16;
    std::uint64_t column = 0;
    std::uint64_t line = 0;
    std::uint8_t colour = 'W';
    bool new_run = true;
    const std::optional<GlyphRef> replacement = kanji_replacement(font);
    for (const GameGlyph entry : decode_game_text(text, names, raw)) {
        if (is_colour_escape(entry)) {
            colour = escape_letter(entry);
            // Each escape starts a new run, even when it repeats the current colour.
            new_run = true;
            continue;
        }
        std::optional<GlyphRef> glyph = find_glyph(font, glyph_code(entry));
        if (!glyph) glyph = replacement;
        // With neither a glyph nor a replacement the character is skipped and takes no column.
        if (!glyph) continue;
        const std::uint64_t w = glyph->width / KANJI_COLUMN_PIXELS;
        bool wrapped = false;
        // Wraps when the glyph would pass column 18. A two-column glyph at column 17 moves to the
        // next line whole and leaves the last column empty.
        if (column + w >= KANJI_LINE_COLUMNS + 1) {
            column = 0;
            ++line;
            wrapped = true;
        }
        // Must come before the copy, which does not test the line; the rest of the text is
        // dropped.
        if (line >= lines) break;
        kanji_copy_glyph(*glyph, pixels, height, line, KANJI_COLUMN_PIXELS * column);
        // The limit restricts only the runs, so hidden glyphs are still copied into the sheet and
        // counted. It is tested at the glyph's start: with a limit of 3 and 2 columns used, a
        // two-column glyph is shown in full.
        if (column_limit == NO_COLUMN_LIMIT || out.columns < column_limit) {
            if (new_run || wrapped || out.runs.empty())
                out.runs.push_back({.x = KANJI_COLUMN_PIXELS * column, .line = line, .width = w, .colour = colour});
            else
                out.runs.back().width += w;
        }
        out.columns += w;
        column += w;
        new_run = false;
    }
    return out;
}

KanjiText new_kanji_text(std::uint64_t height) {
    KanjiText text;
    text.pixels.assign(height * KANJI_SHEET_ROW_BYTES, 0);
    text.height = height;
    text.fade = data::NATIVE_ONE;
    return text;
}

std::vector<GsSprite> layout_kanji_cells(KanjiText& text, const FontBundle& font, std::span<const std::uint8_t> bytes,
                                         std::uint32_t column_limit, const Scissor& view, const NameSubstitution* names,
                                         bool raw) {
    std::vector<GsSprite> sprites;
    // Returns before the raster, so the sheet, the column count and the x position stay as they
    // were.
    if (column_limit == 0) return sprites;
    const KanjiRaster raster = raster_kanji_text(font, bytes, names, raw, text.height, column_limit, text.pixels);
    text.columns = raster.columns;

    const auto kind = static_cast<std::uint32_t>(text.kind);
    SpriteCursor cursor;
    // Only the alpha is fixed for the whole text; red, green and blue are set for each run below.
    cursor.colour = {0, 0, 0, kanji_faded_alpha(text.colour[3], text.fade)};
    cursor.texel_height = 16;
    cursor.offset_x = text.x_offset;
    cursor.offset_y = text.y_offset;
    cursor.x = text.x;
    cursor.y = text.y;
    cursor.pixel_offset_x = 14;
    cursor.pixel_offset_y = 14;
    cursor.columns = 1;
    cursor.fade = data::NATIVE_ONE;
    cursor.enabled = true;
    cursor.bound = true;
    cursor.shadow = text.shadow != 0;
    // Kind 0 gives cells 16 pixels high and kind 1 gives 20; the width below goes from 7 to 10 a
    // column in the same way.
    cursor.cell_height = data::native_i32_to_f32(static_cast<std::int32_t>(16 + 4 * kind));

    const data::NativeMat4 matrix = scissor_view_matrix(view);
    // Counting trailing zeros gives the base-2 logarithm only for a power of two: a height of 32
    // gives 5. The width of 128 is the fixed 7 beside it.
    const std::uint64_t height_code = text.height == 0 ? 0 : static_cast<std::uint64_t>(std::countr_zero(text.height));
    const std::uint64_t texture_word = (std::uint64_t{7} << 26) | ((height_code & 0xFu) << 30);
    // Saturates, since a plain cast would turn a large limit into an arbitrary small one.
    const auto limit = static_cast<std::uint32_t>(std::min<std::uint64_t>(text.sprite_limit, 0xFFFFFFFFu));
    static constexpr std::array<std::uint8_t, 2> one_cell{0x00, 0xFF};
    sprites.reserve(raster.runs.size() * (cursor.shadow ? 2 : 1));
    for (const KanjiRun& run : raster.runs) {
        const auto rgb = kanji_letter_rgb(run.colour, text.colour);
        cursor.colour[0] = rgb[0];
        cursor.colour[1] = rgb[1];
        cursor.colour[2] = rgb[2];
        // A run of 3 columns is 21 pixels wide in kind 0 and 30 in kind 1, while it always reads
        // 21 texels.
        cursor.cell_width = data::native_i32_to_f32(static_cast<std::int32_t>(run.width * (7 + 3 * kind)));
        cursor.texel_width = static_cast<std::uint32_t>(KANJI_COLUMN_PIXELS * run.width);
        cursor.origin_u = static_cast<std::uint32_t>(16 * run.x);
        cursor.origin_v = static_cast<std::uint32_t>(256 * run.line);
        if (!emit_glyph_sprites(sprites, cursor, one_cell, true, matrix, texture_word, limit, true))
            data::invariant_failure("one terminated raw cell with one source column");
    }
    // Hands the end position back, so a following call with the same text continues from there; y
    // is not written back.
    text.x = cursor.x;
    return sprites;
}

std::vector<GsSprite> ascii_text_cells(KanjiText& text, const FontBundle& font, std::span<const std::uint8_t> bytes,
                                       const Scissor& view) {
    if (text.kind != FontKind::LathrimSmallFixed) data::invariant_failure("ASCII text cells need the fixed small font");
    for (const std::uint8_t b : bytes)
        if (b < 0x20 || b > 0x7E) data::invariant_failure("ASCII text cells take printable ASCII only");
    const NameSubstitution names = default_name_substitution();
    // Lays the text out raw, so "#" is printed as a character and the names are not inserted.
    return layout_kanji_cells(text, font, bytes, NO_COLUMN_LIMIT, view, &names, true);
}

draw::DrawTexture new_text_run(const KanjiText& text, std::uint32_t id, const FontBundle& font) {
    return draw::DrawTexture{.id = id,
                             .width = 128,
                             .height = static_cast<std::uint16_t>(text.height),
                             .format = draw::DrawTextureFormat::Indexed4,
                             .pixels = text.pixels,
                             .palette = text_run_palette(font)};
}

draw::Blend text_blend(std::uint64_t index) {
    static constexpr std::array<draw::Blend, 9> rows{{
        {0, 1, 0, 1, 0},    // ordinary alpha blend
        {0, 2, 0, 1, 0},    // add source × alpha
        {2, 0, 0, 1, 0},    // subtract source × alpha
        {1, 2, 0, 0, 0},    // frame buffer × alpha + source
        {1, 2, 0, 0, 0},
        {0, 1, 2, 1, 128},  // source replaces
        {0, 2, 2, 1, 128},  // add source
        {2, 0, 2, 1, 128},  // subtract source
        {0, 1, 2, 1, 128},
    }};
    // The rows read as (A − B) × C + D with 128 as one: {0, 1, 2, 1, 128} is (source − frame) × 1
    // + frame, which leaves the source. Any index above 8 uses the last row.
    return rows[std::min<std::uint64_t>(index, 8)];
}

void push_message_text(Layers& layers, const FontBundle& font, KanjiText& text, std::int16_t key,
                       const Scissor& scissor, std::span<const std::uint8_t> bytes, const NameSubstitution& names,
                       std::uint32_t column_limit) {
    const std::vector<GsSprite> sprites = layout_kanji_cells(text, font, bytes, column_limit, scissor, &names, false);
    // Empty output adds neither a texture nor a layer group.
    if (sprites.empty()) return;
    // The id is the texture's index in the list, so it must be taken before the texture is
    // appended.
    const auto id = static_cast<std::uint32_t>(layers.textures.size());
    layers.textures.push_back(new_text_run(text, id, font));
    std::vector<draw::Cmd> cmds;
    cmds.reserve(sprites.size());
    sprite_prims_from_rects(sprites, scissor.gs_register, id, text_blend(text.blend), cmds);
    push_layer_group(layers, key, std::move(cmds));
}

void push_text(Layers& layers, const FontBundle& font, KanjiText& text, std::int16_t key, const Scissor& scissor,
               std::span<const std::uint8_t> bytes, const NameSubstitution& names) {
    push_message_text(layers, font, text, key, scissor, bytes, names, NO_COLUMN_LIMIT);
}

}  // namespace ostwend::desktop
