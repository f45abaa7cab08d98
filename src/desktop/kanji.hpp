#pragma once

// The game's own texts: byte strings in its Shift JIS based encoding with colour ("#B", "#G", "#R", "#W",
// "#Y") and name ("#0", "#1") escapes, rastered into a 4-bit kanji sheet and laid out as one sprite per run of
// same-coloured glyphs.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "data/native/native_float.hpp"
#include "desktop/font_text.hpp"
#include "desktop/scene_view.hpp"
#include "desktop/sprite_types.hpp"
#include "draw/draw_types.hpp"

namespace ostwend::desktop {

struct Layers;

/// One decoded entry: low byte 0 a glyph (code in bits 16..31), 1 a colour escape (letter in bits 8..15).
using GameGlyph = std::uint32_t;

constexpr GameGlyph game_glyph(std::uint16_t code) { return std::uint32_t{code} << 16; }
constexpr GameGlyph colour_escape(std::uint8_t letter) { return 1u | (std::uint32_t{letter} << 8); }
constexpr bool is_colour_escape(GameGlyph g) { return (g & 0xFFu) == 1; }
constexpr std::uint16_t glyph_code(GameGlyph g) { return static_cast<std::uint16_t>(g >> 16); }
constexpr std::uint8_t escape_letter(GameGlyph g) { return static_cast<std::uint8_t>(g >> 8); }

/// The strings of "#0" and "#1".
struct NameSubstitution {
    std::vector<std::uint8_t> first;
    std::vector<std::uint8_t> second;
    friend bool operator==(const NameSubstitution&, const NameSubstitution&) = default;
};

/// Our default character name for "#0": four one-byte letters of the game's encoding.
inline constexpr std::array<std::uint8_t, 4> DEFAULT_CHARACTER_NAME{'W', 'r', 'e', 'n'};

/// (DEFAULT_CHARACTER_NAME, "Player").
NameSubstitution default_name_substitution();

/// The entries of a text up to its NUL or end; raw text has no escapes.
std::vector<GameGlyph> decode_game_text(std::span<const std::uint8_t> text, const NameSubstitution* names, bool raw);

/// Half-width units of a text: 1 a one-byte glyph, 2 a two-byte glyph, 0 an escape.
std::uint64_t half_width_measure(std::span<const std::uint8_t> text, const NameSubstitution* names);

inline constexpr std::uint32_t NO_COLUMN_LIMIT = 0xFFFFFFFFu;
inline constexpr std::size_t KANJI_SHEET_ROW_BYTES = 64;  // 128 pixels of 4 bits

/// One run of one colour on one sheet line.
struct KanjiRun {
    std::uint64_t x = 0;      // pixels from the sheet's left edge
    std::uint64_t line = 0;   // 16-pixel sheet line
    std::uint64_t width = 0;  // columns of 7 pixels
    std::uint8_t colour = 'W';
    friend bool operator==(const KanjiRun&, const KanjiRun&) = default;
};

struct KanjiRaster {
    std::vector<KanjiRun> runs;
    std::uint64_t columns = 0;
};

/// Rasters the text into the sheet (rows bottom-up, 64 bytes a row), 18 columns a line, dropping what does not
/// fit; glyphs past the column limit get no run. A sheet whose size is not height × 64 is an invariant failure.
KanjiRaster raster_kanji_text(const FontBundle& font, std::span<const std::uint8_t> text, const NameSubstitution* names,
                              bool raw, std::uint64_t height, std::uint32_t column_limit,
                              std::span<std::uint8_t> pixels);

/// A text sheet and where its sprites go.
struct KanjiText {
    std::vector<std::uint8_t> pixels;  // height × 64 bytes
    std::uint64_t height = 0;          // pixel rows, a power of two
    std::uint64_t columns = 0;         // written by the layout
    std::uint64_t sprite_limit = 0;
    std::uint64_t blend = 0;           // row of the text blend table; above 8 counts as 8
    NativeFloat x;                     // pen, advanced by the layout
    NativeFloat x_offset;
    NativeFloat y;
    NativeFloat y_offset;
    NativeFloat fade;
    std::array<std::uint8_t, 4> colour{0x80, 0x80, 0x80, 0x80};  // the colour of "W"
    FontKind kind = FontKind::LathrimSmallFixed;
    std::uint8_t shadow = 0;
};

/// A sheet of the given height, empty, at pen (0, 0) with fade 1.
KanjiText new_kanji_text(std::uint64_t height);

/// Rasters and lays the text out at the pen, one sprite per run; the pen's x moves past them. A limit of 0
/// returns nothing and touches nothing.
std::vector<GsSprite> layout_kanji_cells(KanjiText& text, const FontBundle& font, std::span<const std::uint8_t> bytes,
                                         std::uint32_t column_limit, const Scissor& view, const NameSubstitution* names,
                                         bool raw);

/// Raw plain ASCII (0x20..0x7E) on a LathrimSmallFixed sheet without a column limit; anything else is an
/// invariant failure.
std::vector<GsSprite> ascii_text_cells(KanjiText& text, const FontBundle& font, std::span<const std::uint8_t> bytes,
                                       const Scissor& view);

/// The sheet as a 128-pixel 4-bit texture with the font's palette.
draw::DrawTexture new_text_run(const KanjiText& text, std::uint32_t id, const FontBundle& font);

/// The GS ALPHA settings of the text blend rows 0..8.
draw::Blend text_blend(std::uint64_t index);

/// Lays the text out and pushes its sprites as one group of the layer, registering its sheet as a texture;
/// nothing when no sprite results.
void push_text(Layers& layers, const FontBundle& font, KanjiText& text, std::int16_t key, const Scissor& scissor,
               std::span<const std::uint8_t> bytes, const NameSubstitution& names);
/// The same with a column limit.
void push_message_text(Layers& layers, const FontBundle& font, KanjiText& text, std::int16_t key,
                       const Scissor& scissor, std::span<const std::uint8_t> bytes, const NameSubstitution& names,
                       std::uint32_t column_limit);

}  // namespace ostwend::desktop
