/*
 * Follows game text from its bytes to the draw list. decode_game_text splits the bytes into glyphs
 * and colour escapes, raster_kanji_text copies the glyphs into a 4-bit sheet and groups them into
 * runs of one line and one colour, and layout_kanji_cells makes sprites of the runs, starting at
 * the text's pen. push_text then registers the sheet as a texture and puts the sprites into a
 * layer as one group. The KanjiText carries pen, colour and sheet pixels through these steps and
 * is changed on the way, so a test that needs the starting state builds a new one.
 */
#include "desktop/kanji.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "desktop/layers.hpp"
#include "desktop/text_run.hpp"
#include "support/font_blocks.hpp"
#include "support/font_bundle.hpp"
#include "support/native_words.hpp"

namespace ostwend::desktop {
namespace {

using support::FontBlockId;
using support::ONE;
using support::w;


std::vector<std::uint8_t> kanji_bytes(std::initializer_list<int> values) {
    std::vector<std::uint8_t> out;
    for (const int v : values) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}
// A string literal turned into a view ends at its first NUL, so texts with a 0 byte inside use the
// list form above.
std::vector<std::uint8_t> kanji_bytes(std::string_view text) { return {text.begin(), text.end()}; }

// A scissor of scale 16 with its origin at the frame's top-left GS pixel: desktop pixel n is GS 16 n.
const Scissor KANJI_VIEW{.gs_register = draw::FULL_FRAME_SCISSOR,
                         .scale_x = w(0x41800000u),
                         .scale_y = w(0x41800000u),
                         .origin_x = w(0x46E00000u),   // 28672
                         .origin_y = w(0x46E40000u)};  // 29184

// A row is 64 bytes for 128 pixels, with the even pixel in the low half of a byte: x = 13 is the
// high half of byte 6.
std::uint8_t kanji_sheet_pixel(const std::vector<std::uint8_t>& pixels, std::uint64_t row, std::uint64_t x) {
    const std::uint8_t byte = pixels[row * 64 + x / 2];
    return (x & 1) ? byte >> 4 : byte & 0x0F;
}

TEST(GameText, DecodesEscapesNamesAndPairs) {
    const NameSubstitution names = default_name_substitution();
    // The first name has an X after its NUL that must not appear. The second spells a colour
    // escape that must come out as two plain glyphs, because names are not decoded for escapes.
    const NameSubstitution odd{.first = kanji_bytes({0x82, 0xA0, 0x00, 'X'}), .second = kanji_bytes("#R")};
    const auto g = [](int code) { return game_glyph(static_cast<std::uint16_t>(code)); };
    const auto e = [](char letter) { return colour_escape(static_cast<std::uint8_t>(letter)); };
    // A # before a colour letter becomes an escape, #0 and #1 insert a name, or nothing when there
    // are no names, and ## gives one #. Before another character, or at the end, the # stays as a
    // glyph. Bytes from 0x20 to 0x7F and from 0xA0 to 0xDF stand alone; others take the next byte
    // as their trail, so 0x0A 0x41 is 0x0A41. A lead whose trail is missing or NUL becomes ?. A
    // NUL ends the text.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const NameSubstitution* names;
        bool raw;
        std::vector<GameGlyph> expected;
    } cases[] = {
        {"colour escapes", kanji_bytes("A#Rb#Wc"), nullptr, false, {g('A'), e('R'), g('b'), e('W'), g('c')}},
        {"every colour letter", kanji_bytes("#B#G#Y"), nullptr, false, {e('B'), e('G'), e('Y')}},
        {"a last #", kanji_bytes("ab#"), nullptr, false, {g('a'), g('b'), g('#')}},
        {"##", kanji_bytes("##"), nullptr, false, {g('#')}},
        {"#Q", kanji_bytes("#Q"), nullptr, false, {g('#'), g('Q')}},
        {"# then NUL", kanji_bytes({'#', 0, 'A'}), nullptr, false, {g('#')}},
        {"#0 without names", kanji_bytes("#0x"), nullptr, false, {g('x')}},
        {"#0", kanji_bytes("#0"), &names, false, {g('W'), g('r'), g('e'), g('n')}},
        {"#1", kanji_bytes("#1!"), &names, false, {g('P'), g('l'), g('a'), g('y'), g('e'), g('r'), g('!')}},
        {"names take no escapes and stop at NUL", kanji_bytes("#0#1"), &odd, false, {g(0x82A0), g('#'), g('R')}},
        {"raw text has no escapes", kanji_bytes("#R#0"), &names, true, {g('#'), g('R'), g('#'), g('0')}},
        {"a pair", kanji_bytes({0x82, 0xA0}), nullptr, false, {g(0x82A0)}},
        {"a lone lead", kanji_bytes({'A', 0x82}), nullptr, false, {g('A'), g('?')}},
        {"a lead before NUL", kanji_bytes({0x82, 0x00, 'A'}), nullptr, false, {g('?')}},
        {"one-byte edges", kanji_bytes({0x7F, 0xA0, 0xDF, 0x20}), nullptr, false, {g(0x7F), g(0xA0), g(0xDF), g(0x20)}},
        {"0x80 and 0xE0 lead", kanji_bytes({0x80, 0x41, 0xE0, 0x42}), nullptr, false, {g(0x8041), g(0xE042)}},
        {"a control byte leads", kanji_bytes({0x0A, 0x41}), nullptr, false, {g(0x0A41)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode_game_text(c.bytes, c.names, c.raw), c.expected);
    }
    // A is 1 column, the escape 0, the pair 2 and the name Player 6, which makes 9.
    EXPECT_EQ(half_width_measure(kanji_bytes({'A', '#', 'R', 0x82, 0xA0, '#', '1'}), &names), 9u);
}

TEST(KanjiRaster, PlacesRunsAndWrapsLines) {
    const std::string nineteen(19, 'a');
    // A run is its pixel x in the sheet, its line, its columns and its colour letter, with 7
    // pixels to a column. A line holds 18 columns, and a pair is not split: at column 17 it moves
    // to the next line whole, and the column left empty is not counted, so 17 + 2 gives 19. The
    // height allows one line per 16 rows. Glyphs beyond the last line are not counted, whereas
    // those cut by the limit are.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::uint64_t height;
        std::uint32_t limit;
        std::vector<KanjiRun> runs;
        std::uint64_t columns;
    } cases[] = {
        {"three colours", kanji_bytes("A#Rb#Wc"), 32, NO_COLUMN_LIMIT,
         {{0, 0, 1, 'W'}, {7, 0, 1, 'R'}, {14, 0, 1, 'W'}}, 3},
        {"the 19th column wraps", kanji_bytes(nineteen), 32, NO_COLUMN_LIMIT, {{0, 0, 18, 'W'}, {0, 1, 1, 'W'}}, 19},
        {"a pair at column 17 wraps", kanji_bytes(std::string(17, 'a') + "\x81\x40"), 32, NO_COLUMN_LIMIT,
         {{0, 0, 17, 'W'}, {0, 1, 2, 'W'}}, 19},
        {"a pair at column 16 fits", kanji_bytes(std::string(16, 'a') + "\x81\x40"), 32, NO_COLUMN_LIMIT,
         {{0, 0, 18, 'W'}}, 18},
        {"the limit cuts the runs, not the count", kanji_bytes("abcdefg"), 32, 5, {{0, 0, 5, 'W'}}, 7},
        {"a one-line sheet drops the rest", kanji_bytes(nineteen + "#Rzz"), 16, NO_COLUMN_LIMIT, {{0, 0, 18, 'W'}}, 18},
        {"a sheet of height 0 holds nothing", kanji_bytes("abc"), 0, NO_COLUMN_LIMIT, {}, 0},
        {"an escape opens a run only when a glyph follows", kanji_bytes("ab#Y#G"), 32, NO_COLUMN_LIMIT,
         {{0, 0, 2, 'W'}}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The buffer must match the height at 64 bytes a row; for height 0 it is empty.
        std::vector<std::uint8_t> pixels(c.height * 64, 0xEE);
        const KanjiRaster raster = raster_kanji_text(support::synthetic_font_bundle(), c.bytes, nullptr, false, c.height, c.limit, pixels);
        EXPECT_EQ(raster.runs, c.runs);
        EXPECT_EQ(raster.columns, c.columns);
    }
}

TEST(KanjiRaster, CopiesGlyphPixelsBottomUp) {
    FontBundle font = support::synthetic_font_bundle();
    // 'A', a sheet glyph, a code without a glyph, then 16 'b's so that 'c' lands on the second line.
    const std::vector<std::uint8_t> text =
        kanji_bytes(std::string("A\x88\x9F\xEF\x40") + std::string(15, 'b') + "c");
    // Filled with 0xEE so that the checks of pixels 126 and 127 below show the raster clearing old
    // contents, not just writing glyphs.
    std::vector<std::uint8_t> pixels(32 * 64, 0xEE);
    raster_kanji_text(font, text, nullptr, false, 32, NO_COLUMN_LIMIT, pixels);
    const struct {
        const char* name;
        FontBlockId block;
        std::uint32_t cell, width, line, column;
    } glyphs[] = {
        {"A", FontBlockId::SmallFont, 33, 7, 0, 0},
        {"kanji", FontBlockId::Sheets, 752, 14, 0, 1},
        {"? for a missing glyph", FontBlockId::SmallFont, 31, 7, 0, 3},
        {"c on line 1", FontBlockId::SmallFont, 67, 7, 1, 1},
    };
    for (const auto& g : glyphs) {
        SCOPED_TRACE(g.name);
        for (std::uint32_t r = 0; r < 16; ++r)
            for (std::uint32_t k = 0; k < g.width; ++k)
                ASSERT_EQ(kanji_sheet_pixel(pixels, 31 - (16 * g.line + r), 7 * g.column + k),
                          support::font_cell_pixel(g.block, g.cell, r, k))
                    << r << ", " << k;
    }
    // Pixels 126 and 127 of a row stay clear.
    EXPECT_EQ(kanji_sheet_pixel(pixels, 31, 126), 0);
    EXPECT_EQ(kanji_sheet_pixel(pixels, 31, 127), 0);

    // With an extra "?" the replacement is that 14-wide glyph.
    const std::vector<GlyphRecord> question{{'?', support::synthetic_extra_glyph('?')}};
    ASSERT_TRUE(install_online_glyph_geometry(font, question).has_value());
    // The replacement now takes 2 columns, so with 'a' the count is 3. Pixel x = 13 is the last
    // column of the wide glyph.
    const KanjiRaster raster = raster_kanji_text(font, kanji_bytes({0xEF, 0x40, 'a'}), nullptr, false, 32,
                                                 NO_COLUMN_LIMIT, pixels);
    EXPECT_EQ(raster.columns, 3u);
    EXPECT_EQ(kanji_sheet_pixel(pixels, 31 - 2, 13), support::font_cell_pixel(FontBlockId::ExtraGlyph, '?', 2, 13));
}

TEST(KanjiLayout, OneSpritePerRunAtThePen) {
    // Positions and texture coordinates are in sixteenths of a pixel: one 7 x 16 column is 112 by
    // 256. The second texture coordinate runs from 505 down to 256 because the sheet is bottom up,
    // which puts the text upright on screen. The pen ends after the last run walked, so three runs
    // of one column end at 21. The off-screen run still moves the pen from -10 to -3, but does not
    // use up the sprite limit of 1.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        FontKind kind;
        std::uint8_t shadow;
        std::uint64_t sprite_limit;
        NativeFloat x, fade;
        std::vector<GsSprite> expected;
        NativeFloat end_x;
    } cases[] = {
        {"three colours",
         kanji_bytes("A#Rb#Wc"),
         FontKind::LathrimSmallFixed,
         0,
         16,
         support::ZERO,
         ONE,
         {{28686, 29198, 28798, 29454, 0, 505, 112, 256, 0x80806040u, 0},
          {28798, 29198, 28910, 29454, 112, 505, 224, 256, 0x80383880u, 0},
          {28910, 29198, 29022, 29454, 224, 505, 336, 256, 0x80806040u, 0}},
         w(0x41A80000u)},  // 21
        {"type 1 draws a 3-column run 30 x 20",
         kanji_bytes("abc"),
         FontKind::LathrimSmallType1,
         0,
         16,
         w(0x41200000u),  // 10
         ONE,
         {{28846, 29198, 29326, 29518, 0, 505, 336, 256, 0x80806040u, 0}},
         w(0x42200000u)},  // 40
        {"a shadow first, one pixel right and down, at half fade",
         kanji_bytes("a"),
         FontKind::LathrimSmallFixed,
         1,
         16,
         support::ZERO,
         support::HALF,
         {{28702, 29214, 28814, 29470, 0, 505, 112, 256, 0x40101010u, 1},
          {28686, 29198, 28798, 29454, 0, 505, 112, 256, 0x40806040u, 0}},
         w(0x40E00000u)},  // 7
        {"the sprite limit counts across runs",
         kanji_bytes("A#Rb#Wc"),
         FontKind::LathrimSmallFixed,
         0,
         2,
         support::ZERO,
         ONE,
         {{28686, 29198, 28798, 29454, 0, 505, 112, 256, 0x80806040u, 0},
          {28798, 29198, 28910, 29454, 112, 505, 224, 256, 0x80383880u, 0}},
         w(0x41600000u)},  // 14: the third run was not walked
        {"an off-screen run is dropped and not counted",
         kanji_bytes("A#Rb"),
         FontKind::LathrimSmallFixed,
         0,
         1,
         w(0xC1200000u),  // -10: the first run ends left of the frame
         ONE,
         {{28638, 29198, 28750, 29454, 112, 505, 224, 256, 0x80383880u, 0}},
         w(0x40800000u)},  // 4
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KanjiText text = new_kanji_text(32);
        // Packed with the first component in the lowest byte, giving 0x80806040. #R swaps in its
        // own colour and #W returns to this one. The fade scales the alpha: at one half, 0x80
        // becomes 0x40.
        text.colour = {0x40, 0x60, 0x80, 0x80};
        text.kind = c.kind;
        text.shadow = c.shadow;
        text.sprite_limit = c.sprite_limit;
        text.x = c.x;
        text.fade = c.fade;
        const auto sprites = layout_kanji_cells(text, support::synthetic_font_bundle(), c.bytes, NO_COLUMN_LIMIT, KANJI_VIEW, nullptr, false);
        EXPECT_EQ(sprites, c.expected);
        // The layout writes the pen back, so a following text would continue where this one ended.
        EXPECT_EQ(text.x, c.end_x);
    }
}

TEST(KanjiLayout, ColumnLimitZeroTouchesNothing) {
    KanjiText text = new_kanji_text(32);
    // Neither 5 nor the pen at 10 is what a layout of "abc" would leave, so the checks can tell an
    // untouched text from one laid out with nothing to show.
    text.columns = 5;
    text.x = w(0x41200000u);
    EXPECT_TRUE(layout_kanji_cells(text, support::synthetic_font_bundle(), kanji_bytes("abc"), 0, KANJI_VIEW, nullptr, false).empty());
    EXPECT_EQ(text.columns, 5u);
    EXPECT_EQ(text.x, w(0x41200000u));
    EXPECT_TRUE(std::all_of(text.pixels.begin(), text.pixels.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST(PushText, RegistersTheSheetAndPushesOneGroup) {
    Layers layers;
    layers.textures.resize(2);  // the text's sheet is the third texture
    KanjiText text = new_kanji_text(32);
    text.blend = 12;  // above 8 counts as 8
    text.sprite_limit = 16;
    // The two colours make two runs, hence two sprites in one group of layer 40.
    push_text(layers, support::synthetic_font_bundle(), text, 40, KANJI_VIEW, kanji_bytes("A#Rb"), default_name_substitution());
    ASSERT_EQ(layers.textures.size(), 3u);
    const draw::DrawTexture& sheet = layers.textures[2];
    // The id is the texture's index in layers.textures, and the sprites refer to it by that number
    // below, so textures must not be reordered after a push.
    EXPECT_EQ(sheet.id, 2u);
    EXPECT_EQ(sheet.width, 128);
    EXPECT_EQ(sheet.height, 32);
    EXPECT_EQ(sheet.format, draw::DrawTextureFormat::Indexed4);
    EXPECT_EQ(sheet.pixels, text.pixels);
    ASSERT_EQ(sheet.palette.size(), 16u);
    EXPECT_EQ(sheet.palette[3], (std::array<std::uint8_t, 4>{48, 207, 3, 0x80}));

    Layer* layer = layers.layers.find(40);
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(layer->groups.group_count(), 1u);
    const auto group = layer->groups.group(0);
    ASSERT_EQ(group.size(), 2u);
    for (const LayerEntry& entry : group) {
        const auto& prim = std::get<draw::Prim>(entry.cmd);
        EXPECT_EQ(prim.state.texture, std::optional<draw::TextureRef>(draw::GeneratedTexture{2}));
        EXPECT_EQ(prim.state.blend, (draw::Blend{0, 1, 2, 1, 128}));
        EXPECT_EQ(prim.state.scissor, draw::FULL_FRAME_SCISSOR);
    }

    // A text that yields no sprite registers nothing.
    KanjiText empty = new_kanji_text(32);
    empty.sprite_limit = 16;
    push_text(layers, support::synthetic_font_bundle(), empty, 41, KANJI_VIEW, kanji_bytes(""), default_name_substitution());
    EXPECT_EQ(layers.textures.size(), 3u);
    EXPECT_EQ(layers.layers.find(41), nullptr);
}

// A canvas drawn once gives the frame exactly what the copying push gives it: sheet, palette, sprites, group.
TEST(PushText, ACanvasUsedOnceDrawsTheSameAsACopiedOne) {
    // Two colours, no sprite at all, and 61 characters, more than the 36 columns that two lines
    // hold.
    for (const std::string_view bytes : {"A#Rb", "", "wrapping text that runs past the end of one line of the sheet"}) {
        SCOPED_TRACE(bytes);
        // Builds a new canvas for each push, because push_text moves the pen and fills the pixels
        // of the one it is given.
        const auto canvas = [] {
            KanjiText text = new_kanji_text(32);
            text.blend = 3;
            text.sprite_limit = 16;
            text.x = w(0x41200000u);
            return text;
        };
        Layers copied;
        KanjiText kept = canvas();
        push_text(copied, support::synthetic_font_bundle(), kept, 40, KANJI_VIEW, kanji_bytes(bytes),
                  default_name_substitution());
        Layers moved;
        // Takes the canvas as a temporary, which nobody reads afterwards, so its pixels need not
        // be kept. Both Layers start empty, which makes the texture ids equal.
        push_text_once(moved, support::synthetic_font_bundle(), canvas(), 40, KANJI_VIEW, kanji_bytes(bytes),
                       default_name_substitution());
        // The textures have to be compared first, since finish_layers consumes the layers it is
        // given.
        EXPECT_EQ(moved.textures, copied.textures);
        EXPECT_EQ(finish_layers(std::move(moved)).cmds, finish_layers(std::move(copied)).cmds);
    }
}

}  // namespace
}  // namespace ostwend::desktop
