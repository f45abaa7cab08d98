/*
 * Checks the walk that turns a string of cell numbers into sprites, and the builders that turn
 * such a walk, or a single image, into draw primitives. The walk reads and advances a
 * SpriteCursor, whose pen, cell size, sheet layout and flags decide where a cell lands and which
 * texels it shows, and it reports a bad string through a status that error_text turns into words.
 * The cell tests start from sprite_test_cursor and change a few fields, so that positions can be
 * added up by hand. A seeded comparison then holds the host-unit form of build_cell_sprites to the
 * plain form.
 */
#include "desktop/sprite.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <random>

#include "data/view/gs_draw_items.hpp"
#include "support/error_text.hpp"
#include "support/native_words.hpp"

namespace ostwend::desktop {
namespace {

constexpr data::NativeFloat sprite_f(float v) { return support::f(v); }
using support::ONE;
using support::ZERO;

// GS units are desktop units; desktop (0, 0) is the frame's top-left GS pixel (0x7000, 0x7200).
const Scissor SPRITE_UNIT_VIEW{.gs_register = draw::FULL_FRAME_SCISSOR,
                               .scale_x = ONE,
                               .scale_y = ONE,
                               .origin_x = sprite_f(28672.0f),
                               .origin_y = sprite_f(29184.0f)};

// A 14 × 16 cell sheet of 16 columns, 256 texels high (height code 8), full colour.
SpriteCursor sprite_test_cursor() {
    SpriteCursor c;
    // With the low bytes taken, 0x120 counts as 0x20 and 0x180 as 0x80, so at full fade the packed
    // colour is 0x80204080.
    c.colour = {0x80, 0x40, 0x120, 0x180};  // only the low bytes of B and A count
    c.cell_width = sprite_f(14.0f);
    c.cell_height = sprite_f(16.0f);
    c.texel_width = 14;
    c.texel_height = 16;
    c.columns = 16;
    // A fade of one leaves the alpha as it is; the shadow test uses 0.5 to see it halved.
    c.fade = ONE;
    c.enabled = true;
    // emit_glyph_sprites stops the process on a cursor that is not bound, so the shared cursor
    // starts bound and the tests of binding clear this flag.
    c.bound = true;
    return c;
}
// The sheet height is stored as a power of two from bit 30 up: code 8 means 1 << 8 = 256 texels,
// or 4096 in sixteenths, from which the V coordinates count down.
constexpr std::uint64_t SPRITE_TEST_TEX0 = std::uint64_t{8} << 30;

std::vector<std::uint8_t> sprite_cells(std::initializer_list<int> values) {
    std::vector<std::uint8_t> out;
    for (const int v : values) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

// Keeps what one walk leaves behind. Sprites and cursor matter even when the status is an error,
// because cells before the fault have already been emitted.
struct SpriteWalk {
    std::vector<GsSprite> sprites;
    std::string status;
    SpriteCursor cursor;
};

// The cursor is taken by value, so a case cannot move the pen of the next one. The limit of 64 is
// well above the cells used here and does not cut a walk short.
SpriteWalk sprite_walk_of(SpriteCursor cursor, const std::vector<std::uint8_t>& cells, bool raw,
                          std::uint32_t limit = 64) {
    SpriteWalk out;
    out.status = support::error_text(emit_glyph_sprites(out.sprites, cursor, cells, raw,
                                                        scissor_view_matrix(SPRITE_UNIT_VIEW), SPRITE_TEST_TEX0, limit,
                                                        true));
    // Copied only after the walk, since emit_glyph_sprites updates the cursor in place and the
    // callers check its new count.
    out.cursor = cursor;
    return out;
}

// Raw strings use 0xFE as a line break and 0xFF as the end. Text strings end at 0 and take the
// cell number as the character minus 32, so 'A' (65) is cell 33. A space and 0x85 each move the
// pen by one cell without a sprite, which puts the '1' at 3 x 14 = 42. A string that runs out
// before its end mark is an error, but the sprites made so far stay.
TEST(CellWalk, PlacesCellsAlongTheString) {
    const SpriteCursor base = sprite_test_cursor();
    const std::uint32_t colour = 0x80204080u;
    // Cell n: column n mod 16, row n div 16; V counts down from the sheet's top (256 × 16).
    const auto cell = [](std::int32_t x, std::int32_t y, std::int32_t n) {
        // A column is 14 texels wide, 224 in sixteenths. Cell 33 is column 1, row 2: u runs from
        // 224 to 448, and v from 4096 - 512 - 1 = 3583 down to 3328.
        const std::int32_t u = 224 * (n % 16);
        const std::int32_t v = 4096 - 256 * (n / 16);
        return GsSprite{28672 + x, 29184 + y, 28686 + x, 29200 + y, u, v - 1, u + 224, v - 256, colour, 0};
    };
    const struct {
        const char* name;
        std::vector<std::uint8_t> cells;
        bool raw;
        std::vector<GsSprite> expected;
        std::string status;
    } cases[] = {
        {"a line break returns to the start x", sprite_cells({3, 0xFE, 4, 0xFF}), true,
         {cell(0, 0, 3), cell(0, 16, 4)}, "ok"},
        {"text cells", sprite_cells({'A', '1', 0}), false, {cell(0, 0, 33), cell(14, 0, 17)}, "ok"},
        {"a space moves the pen", sprite_cells({'A', ' ', 0x85, '1', 0}), false, {cell(0, 0, 33), cell(42, 0, 17)}, "ok"},
        {"only breaks", sprite_cells({0xFE, 0xFF}), true, {}, "ok"},
        {"a raw string without its end", sprite_cells({3, 4}), true, {cell(0, 0, 3), cell(14, 0, 4)},
         "unterminated Lathrim numeric font string"},
        {"an empty string", {}, true, {}, "unterminated Lathrim numeric font string"},
        {"an empty text string", {}, false, {}, "unterminated Lathrim numeric font string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SpriteWalk walk = sprite_walk_of(base, c.cells, c.raw);
        EXPECT_EQ(walk.sprites, c.expected);
        EXPECT_EQ(walk.status, c.status);
        // The count must follow the sprites emitted and not the bytes read, so breaks and spaces
        // do not add to it.
        EXPECT_EQ(walk.cursor.count, c.expected.size());
    }
}

// The right limit is 0x9000 plus the margin and is still visible when met exactly. On the left the
// cell's far edge counts: one ending at 0x6FFF is culled, and a margin of 1 brings it back.
// Culling comes before the division by the column count, so zero columns is an error only for a
// cell that would be drawn.
TEST(CellWalk, CullsAndChecksTheColumnDivisor) {
    const struct {
        const char* name;
        float x;
        std::uint32_t margin, columns;
        std::size_t sprites;
        std::string status;
    } cases[] = {
        {"at 0x9000", 0x9000 - 28672, 0, 16, 1, "ok"},
        {"at 0x9001", 0x9001 - 28672, 0, 16, 0, "ok"},
        {"at 0x9001 + margin", 0x9001 - 28672 + 32, 32, 16, 0, "ok"},
        {"at 0x9000 + margin", 0x9000 - 28672 + 32, 32, 16, 1, "ok"},
        {"ending at 0x6FFF", 0x6FFF - 28672 - 14, 0, 16, 0, "ok"},
        {"the margin widens the left side", 0x6FFF - 28672 - 14, 1, 16, 1, "ok"},
        {"a visible cell with no columns", 0, 0, 0, 0, "Lathrim sprite zero column divisor"},
        {"an off-screen cell with no columns", 9000, 0, 0, 0, "ok"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SpriteCursor cursor = sprite_test_cursor();
        cursor.x = sprite_f(c.x);
        cursor.margin = c.margin;
        cursor.columns = c.columns;
        const SpriteWalk walk = sprite_walk_of(cursor, sprite_cells({5, 0xFF}), true);
        EXPECT_EQ(walk.sprites.size(), c.sprites);
        EXPECT_EQ(walk.status, c.status);
    }
}

// Flipping u swaps the ends and lowers both by one, 0 and 224 becoming 223 and -1, while flipping
// v only swaps them. The vertical pixel offset is halved with the remainder dropped, so 14 and 15
// both give 7, and the top edge becomes 4096 - 7 = 4089 in place of 4096 - 1. The bottom edge
// stays at 3840.
TEST(CellWalk, TexelsFollowFlipsAndPixelOffsets) {
    const struct {
        const char* name;
        bool flip_u, flip_v;
        std::uint32_t pixel_offset_y;
        std::int32_t u0, v0, u1, v1;
    } cases[] = {
        {"plain", false, false, 0, 0, 4095, 224, 3840},
        {"flip u", true, false, 0, 223, 4095, -1, 3840},
        {"flip v", false, true, 0, 0, 3840, 224, 4095},
        {"pixel offset 14 pulls in by 7", false, false, 14, 0, 4089, 224, 3840},
        {"pixel offset 15 pulls in by 7", false, false, 15, 0, 4089, 224, 3840},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SpriteCursor cursor = sprite_test_cursor();
        cursor.flip_u = c.flip_u;
        cursor.flip_v = c.flip_v;
        cursor.pixel_offset_y = c.pixel_offset_y;
        const SpriteWalk walk = sprite_walk_of(cursor, sprite_cells({0, 0xFF}), true);
        ASSERT_EQ(walk.sprites.size(), 1u);
        const GsSprite& s = walk.sprites[0];
        EXPECT_EQ((std::array{s.u0, s.v0, s.u1, s.v1}), (std::array{c.u0, c.v0, c.u1, c.v1}));
    }
}

TEST(CellWalk, PixelOffsetSnapsToWholePixelsAndShadowsComeFirst) {
    SpriteCursor cursor = sprite_test_cursor();
    cursor.x = sprite_f(5.5f);
    // The offset is added after the snap to whole pixels: 28672 + 80 + 3 = 28755. Adding it first
    // would give 88 + 3 = 91, which snaps to 80 and loses the 3.
    cursor.pixel_offset_x = 3;
    cursor.shadow = true;
    cursor.fade = sprite_f(0.5f);
    const Scissor view{.gs_register = 0, .scale_x = sprite_f(16.0f), .scale_y = sprite_f(16.0f), .origin_x = sprite_f(28672.0f),
                       .origin_y = sprite_f(29184.0f)};
    std::vector<GsSprite> sprites;
    ASSERT_TRUE(emit_glyph_sprites(sprites, cursor, sprite_cells({1, 0xFF}), true, scissor_view_matrix(view),
                                   SPRITE_TEST_TEX0, 64, true));
    // The shadow must precede its cell so that the cell is drawn over it. Both carry alpha 0x40,
    // which is 0x80 times the fade of 0.5, but the shadow has its own grey, 0x10 in each colour
    // channel.
    ASSERT_EQ(sprites.size(), 2u);
    // 5.5 × 16 = 88 snaps to 80; the cell is 224 × 256; the shadow sits one pixel (16) right and down.
    EXPECT_EQ(sprites[0], (GsSprite{28771, 29200, 28995, 29456, 224, 4095, 448, 3840, 0x40101010u, 1}));
    EXPECT_EQ(sprites[1], (GsSprite{28755, 29184, 28979, 29440, 224, 4095, 448, 3840, 0x40204080u, 0}));
    // The shadow counts as a sprite of its own, so one visible cell uses up two.
    EXPECT_EQ(cursor.count, 2u);
    // The pen advances from the unsnapped position, 5.5 + 14 = 19.5, so rounding to pixels does
    // not build up along a string.
    EXPECT_EQ(cursor.x, sprite_f(19.5f));

    // A disabled walk draws nothing, even from a broken string.
    std::vector<GsSprite> none;
    // The empty cell list would be reported as unterminated in an enabled walk; success here shows
    // that the flag is looked at before the string.
    EXPECT_TRUE(emit_glyph_sprites(none, cursor, {}, true, scissor_view_matrix(view), SPRITE_TEST_TEX0, 64, false));
    EXPECT_TRUE(none.empty());
}

// Unlike the glyph form, this one accepts an unbound cursor and binds it. The second packet shows
// cell 2 one step along: x is 28672 + 14 = 28686 and u starts at 2 x 224 = 448. The texture word
// must arrive whole, including the low bits that the walk's height code does not use.
TEST(CellWalk, WindowSpritesBindTheCursorAndCarryTheTextureWord) {
    SpriteCursor cursor = sprite_test_cursor();
    cursor.bound = false;
    std::vector<GsSpritePacket> packets;
    ASSERT_TRUE(emit_window_sprites(packets, cursor, sprite_cells({2, 2, 2, 0xFF}), true,
                                    scissor_view_matrix(SPRITE_UNIT_VIEW), SPRITE_TEST_TEX0 | 0x1234, 2, true));
    EXPECT_TRUE(cursor.bound);
    ASSERT_EQ(packets.size(), 2u);  // the limit ends the walk without an error
    EXPECT_EQ(packets[1], (GsSpritePacket{.texture_word = SPRITE_TEST_TEX0 | 0x1234, .r = 0x80, .g = 0x40, .b = 0x20,
                                          .a = 0x80, .u0 = 448, .v0 = 4095, .x0 = 28686, .y0 = 29184, .u1 = 672,
                                          .v1 = 3840, .x1 = 28700, .y1 = 29200}));
}

TEST(CellBatchSprites, BatchBlendInsetAndLimit) {
    // The batch count carries over from earlier calls. Starting at 4095 leaves room for one more
    // sprite, so cell 0 is drawn and cell 1 is not, and reaching the cap is still a success.
    CellBatch batch{.texture = draw::GeneratedTexture{7}, .texture_word = SPRITE_TEST_TEX0, .count = 4095,
                    .blend = draw::Blend{0, 2, 2, 1, 64}};
    SpriteCursor cursor = sprite_test_cursor();
    std::vector<draw::Prim> prims;
    const auto made = build_cell_sprites(prims, batch, cursor, CellTransform{}, sprite_cells({0, 1, 0xFF}), true,
                                         SPRITE_UNIT_VIEW, {2.0f, 100.0f});
    EXPECT_EQ(support::error_text(made), "ok");
    ASSERT_EQ(prims.size(), 1u);  // the 4,097th sprite of the batch is not drawn
    EXPECT_EQ(batch.count, 4096u);
    const draw::Prim& p = prims[0];
    EXPECT_EQ(p.state.blend, batch.blend);
    EXPECT_EQ(p.state.texture, std::optional<draw::TextureRef>(draw::GeneratedTexture{7}));
    ASSERT_EQ(p.vertices.size(), 2u);
    // u spans 0..14 texels and shrinks by 2 at each end; v's half span (8) is not above 100, so it stays.
    EXPECT_EQ(p.vertices[0].u, 2.0f);
    EXPECT_EQ(p.vertices[1].u, 12.0f);
    EXPECT_EQ(p.vertices[0].v, 4095.0f / 16.0f);
    EXPECT_EQ(p.vertices[1].v, 240.0f);
}

// A gradient or a turn needs all four corners, so these cells become strips and not two-corner
// sprites. The turn is by zero with a size equal to the cell's, so both cases must give the same
// corners and differ only in colour and shading.
TEST(CellBatchSprites, StripCellsForGradientsAndTurns) {
    CellTransform gradient{.gradient = 1,
                           .corner_colours = {{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}}}};
    CellTransform turned{.rotate = 1, .angle = ZERO, .rotated_size = {14, 16}};
    const struct {
        const char* name;
        CellTransform transform;
        bool gouraud;
        std::array<std::uint8_t, 4> first_colour, last_colour;
    } cases[] = {
        {"four corner colours", gradient, true, {1, 2, 3, 4}, {13, 14, 15, 16}},
        {"turned by 0", turned, false, {0x80, 0x40, 0x20, 0x80}, {0x80, 0x40, 0x20, 0x80}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CellBatch batch{.texture = draw::GeneratedTexture{1}, .texture_word = SPRITE_TEST_TEX0};
        SpriteCursor cursor = sprite_test_cursor();
        cursor.x = sprite_f(10.0f);
        std::vector<draw::Prim> prims;
        ASSERT_EQ(support::error_text(build_cell_sprites(prims, batch, cursor, c.transform, sprite_cells({1, 0xFF}),
                                                         true, SPRITE_UNIT_VIEW, {0.0f, 0.0f})),
                  "ok");
        ASSERT_EQ(prims.size(), 1u);
        const draw::Prim& p = prims[0];
        EXPECT_EQ(p.kind, draw::PrimKind::TriangleStrip);
        EXPECT_EQ(p.gouraud, c.gouraud);
        ASSERT_EQ(p.vertices.size(), 4u);
        // Top-left, bottom-left, top-right, bottom-right of the cell at GS (10, 0) from the frame's corner,
        // 14 × 16 GS units.
        const std::array<std::array<float, 4>, 4> corners{{{0.625f, 0, 14, 4095.0f / 16},
                                                           {0.625f, 1, 14, 240},
                                                           {1.5f, 0, 28, 4095.0f / 16},
                                                           {1.5f, 1, 28, 240}}};
        // The x values are 10 / 16 = 0.625 and (10 + 14) / 16 = 1.5, and the cell is 16 / 16 = 1
        // pixel high. Cell 1 spans texels 14 to 28 across.
        for (std::size_t k = 0; k < 4; ++k) {
            EXPECT_EQ((std::array{p.vertices[k].x, p.vertices[k].y, p.vertices[k].u, p.vertices[k].v}), corners[k]);
        }
        EXPECT_EQ(p.vertices[0].rgba, c.first_colour);
        EXPECT_EQ(p.vertices[3].rgba, c.last_colour);
        EXPECT_EQ(batch.count, 1u);
    }
    CellBatch batch{.texture = draw::GeneratedTexture{1}, .texture_word = SPRITE_TEST_TEX0};
    SpriteCursor cursor = sprite_test_cursor();
    std::vector<draw::Prim> prims;
    // The strip path has its own message for a missing end mark, so a failure tells which of the
    // two walks was running.
    EXPECT_EQ(support::error_text(build_cell_sprites(prims, batch, cursor, gradient, sprite_cells({1}), true,
                                                     SPRITE_UNIT_VIEW, {0.0f, 0.0f})),
              "unterminated Lathrim strip cell sequence");
}

// The vertices' float bits, so that a sign of zero or a NaN counts.
std::vector<std::uint32_t> sprite_prim_bits(const std::vector<draw::Prim>& prims) {
    std::vector<std::uint32_t> out;
    for (const draw::Prim& p : prims)
        for (const draw::Vertex& v : p.vertices) {
            // Comparing floats by value would take +0 and -0 as equal, and a NaN as different from
            // itself; the raw words avoid both.
            for (const float x : {v.x, v.y, v.u, v.v}) out.push_back(std::bit_cast<std::uint32_t>(x));
            out.push_back(v.z);
            out.push_back(std::bit_cast<std::uint32_t>(v.rgba));
        }
    return out;
}

// Feeds the same random input to both forms of build_cell_sprites and requires the same status,
// primitives, batch count and cursor. The seeds are fixed, so a failing round can be repeated from
// the number in its trace.
TEST(CellBatchSprites, TheHostUnitWalkGivesThePlainWalksPrimitives) {
    // Edge words (zeros of both signs, denormals, the largest words, exponent 255, values whose products
    // saturate) mixed with everyday positions, sizes, scales and angles.
    const std::vector<std::uint32_t> edges{0x00000000, 0x80000000, 0x00000001, 0x807FFFFF, 0x00800000, 0x7F7FFFFF,
                                           0xFF7FFFFF, 0x7F800000, 0xFFFFFFFF, 0x7F000000, 0x3F800000, 0xBF800000,
                                           0x3FC90FDB, 0xC0490FDB, 0x4B000001, 0x33800000};
    const std::vector<data::NativeFloat> everyday = support::native_words(60, 4096, 118, 150);
    const std::vector<data::NativeFloat> wide = support::native_words(61, 4096, 0, 255);
    std::mt19937 rng(60);
    // Out of 16 draws on average, 3 give an edge word, 2 a wide one and 11 an everyday one, so
    // that odd values turn up often without spoiling nearly every walk.
    const auto word = [&]() {
        const std::uint32_t pick = rng() % 16;
        if (pick < 3) return data::NativeFloat{edges[rng() % edges.size()]};
        if (pick < 5) return wide[rng() % wide.size()];
        return everyday[rng() % everyday.size()];
    };
    const auto small_word = [&]() {  // a pen step or an offset of a few pixels, sometimes an edge word
        if (rng() % 8 == 0) return word();
        // The draw is cast to int before 16 is taken off, since the generator's result is unsigned
        // and would wrap round. The steps run from -12 to 35.25, so the pen can also move
        // backwards.
        return support::f(static_cast<float>(static_cast<int>(rng() % 64) - 16) * 0.75f);
    };
    std::size_t drawn = 0, empty = 0;
    for (int round = 0; round < 6000; ++round) {
        SCOPED_TRACE(round);
        SpriteCursor cursor = sprite_test_cursor();
        cursor.cell_width = small_word();
        cursor.cell_height = small_word();
        cursor.offset_x = small_word();
        cursor.offset_y = small_word();
        cursor.x = rng() % 4 == 0 ? word() : support::f(static_cast<float>(rng() % 600) - 40.0f);
        cursor.y = rng() % 4 == 0 ? word() : support::f(static_cast<float>(rng() % 500) - 40.0f);
        cursor.fade = rng() % 3 == 0 ? word() : ONE;
        cursor.pixel_offset_x = rng() % 4 == 0 ? rng() % 64 : 0;
        cursor.pixel_offset_y = rng() % 4 == 0 ? rng() % 64 : 0;
        // About one round in 50 has no columns, which reaches the zero-divisor error; otherwise
        // there are 1 to 16.
        cursor.columns = rng() % 50 == 0 ? 0 : 1 + rng() % 16;
        cursor.margin = rng() % 256;
        cursor.flip_u = rng() % 2 == 0;
        cursor.flip_v = rng() % 2 == 0;
        cursor.shadow = rng() % 2 == 0;
        CellTransform transform;
        transform.rotate = rng() % 3 == 0 ? 0 : 1;
        transform.angle = rng() % 3 == 0 ? word() : support::f(static_cast<float>(rng() % 2000) / 100.0f - 10.0f);
        transform.gradient = rng() % 4 == 0 ? 1 : 0;
        for (auto& corner : transform.corner_colours)
            for (std::uint32_t& channel : corner) channel = static_cast<std::uint32_t>(rng() % 256);
        transform.rotated_size = {static_cast<std::int32_t>(rng() % 400), static_cast<std::int32_t>(rng() % 400)};
        Scissor view = SPRITE_UNIT_VIEW;
        view.scale_x = rng() % 3 == 0 ? word() : support::f(16.0f);
        view.scale_y = rng() % 3 == 0 ? word() : support::f(18.666666f);
        if (rng() % 4 == 0) view.origin_x = word();
        if (rng() % 4 == 0) view.origin_y = word();
        std::vector<std::uint8_t> cells;
        // Up to five cells, with about one in eight a line break. An empty string is possible too.
        for (std::uint32_t n = rng() % 6; n > 0; --n) cells.push_back(static_cast<std::uint8_t>(rng() % 8 == 0 ? 0xFE : rng() % 40));
        // About one string in 40 is left without its end mark, so the error path is compared as
        // well.
        if (rng() % 40 != 0) cells.push_back(0xFF);
        const std::uint32_t limit = 1 + rng() % 8;

        CellBatch plain_batch{.texture = draw::GeneratedTexture{3}, .texture_word = SPRITE_TEST_TEX0, .limit = limit};
        CellBatch unit_batch = plain_batch;
        // Both copies are taken before either walk runs, because each walk changes its batch and
        // cursor; sharing them would start the second walk where the first one stopped.
        SpriteCursor plain_cursor = cursor, unit_cursor = cursor;
        std::vector<draw::Prim> plain, on_unit;
        std::string plain_status, unit_status;
        {
            // The host conversions of texel words past 2^24 round toward zero in the scope, for both.
            const data::NativeHostUnit unit;
            // The host-unit form takes no inset, so the plain form gets a zero inset to match it.
            plain_status = support::error_text(
                build_cell_sprites(plain, plain_batch, plain_cursor, transform, cells, true, view, {0.0f, 0.0f}));
            unit_status =
                support::error_text(build_cell_sprites(unit, on_unit, unit_batch, unit_cursor, transform, cells, true, view));
        }
        // Failed rounds are not skipped: the checks below also compare what each form had produced
        // and where its cursor stood when the error came.
        ASSERT_EQ(unit_status, plain_status);
        ASSERT_EQ(on_unit, plain);
        ASSERT_EQ(sprite_prim_bits(on_unit), sprite_prim_bits(plain));
        ASSERT_EQ(unit_batch.count, plain_batch.count);
        ASSERT_EQ((std::array{unit_cursor.x, unit_cursor.y}), (std::array{plain_cursor.x, plain_cursor.y}));
        ASSERT_EQ(unit_cursor.count, plain_cursor.count);
        (plain.empty() ? empty : drawn) += 1;
    }
    // Both outcomes are well represented.
    EXPECT_GT(drawn, 500u);
    // Without these two floors, a change to the random input could leave nearly all walks empty,
    // and the comparisons would pass while testing little.
    EXPECT_GT(empty, 500u);
}

// The flags choose the source: textured takes a size from the codes, 1 << 8 = 256 by 1 << 7 = 128,
// while frame takes the whole frame. With neither set, the quad reads a frame region, here the
// full 512 x 448. The state and the corner positions must not depend on that choice.
TEST(ImageQuad, TexturesAndState) {
    data::FieldImage image{.scale = ONE, .angle = ZERO, .colour = {10, 20, 30, 40}, .u_code = 8, .v_code = 7};
    const Scissor scissor = scissor_clip_rect(draw::FULL_FRAME_SCISSOR, ONE, ONE, ZERO, ZERO);
    const struct {
        const char* name;
        std::uint8_t frame, textured;
        draw::TextureRef texture;
        float u1, v1;
    } cases[] = {
        {"textured", 0, 1, draw::FrameScaledTexture{256, 128}, 256.0f, 128.0f},
        {"the whole frame", 1, 0, draw::FrameTexture{}, 512.0f, 448.0f},
        {"the frame region", 0, 0, draw::FrameRegionTexture{0, 0, 512, 448}, 512.0f, 448.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        image.frame = c.frame;
        image.textured = c.textured;
        const draw::Prim p = image_quad_prim(image, scissor);
        EXPECT_EQ(p.state.texture, std::optional<draw::TextureRef>(c.texture));
        EXPECT_EQ(p.kind, draw::PrimKind::TriangleStrip);
        EXPECT_EQ(p.state.depth, (draw::Depth{false, 2}));
        EXPECT_EQ(p.state.alpha_test, (draw::AlphaTest{1, 0, 0}));
        EXPECT_EQ(p.state.wrap.mode, draw::WrapMode::Clamp);
        EXPECT_TRUE(p.state.bilinear);
        EXPECT_EQ(p.state.blend, draw::Blend::ALPHA);
        ASSERT_EQ(p.vertices.size(), 4u);
        // The whole frame, half a pixel up and left.
        EXPECT_EQ((std::array{p.vertices[0].x, p.vertices[0].y, p.vertices[3].x, p.vertices[3].y}),
                  (std::array{-0.5f, -0.5f, 511.5f, 447.5f}));
        // Texture coordinates are in texels and start at exactly 0, although the positions are
        // shifted by half a pixel.
        EXPECT_EQ((std::array{p.vertices[0].u, p.vertices[3].u, p.vertices[3].v}), (std::array{0.0f, c.u1, c.v1}));
        EXPECT_EQ(p.vertices[2].rgba, (std::array<std::uint8_t, 4>{10, 20, 30, 40}));
    }
}

// The walk stops the process and does not return an error status, so the call runs as a death test
// in a child process, where gtest matches the message.
TEST(CellWalkDeathTest, GlyphSpritesNeedABoundCursor) {
    SpriteCursor cursor = sprite_test_cursor();
    cursor.bound = false;
    std::vector<GsSprite> sprites;
    EXPECT_DEATH((void)emit_glyph_sprites(sprites, cursor, sprite_cells({1, 0xFF}), true,
                                          scissor_view_matrix(SPRITE_UNIT_VIEW), SPRITE_TEST_TEX0, 64, true),
                 "host packet buffer is already bound");
}

// The two scales travel in one 64-bit word, and each axis must use its own half: 14 x 1.5 = 21 and
// 3 x 1.5 = 4.5 across, 16 x 0.5 = 8 and -5 x 0.5 = -2.5 down. Texel sizes stay as they are, so
// the same part of the sheet is stretched over a larger or smaller cell.
TEST(ScaleFontMetrics, ScalesCellsAndOffsetsByTheirOwnHalf) {
    SpriteCursor c = sprite_test_cursor();
    c.offset_x = sprite_f(3.0f);
    c.offset_y = sprite_f(-5.0f);
    c.x = sprite_f(7.0f);
    const SpriteCursor before = c;
    // sx = 1.5 in the low half, sy = 0.5 in the high half.
    scale_font_metrics(c, data::native_pack_pair(0x3FC00000u, 0x3F000000u));
    EXPECT_EQ(c.cell_width, sprite_f(21.0f));
    EXPECT_EQ(c.offset_x, sprite_f(4.5f));
    EXPECT_EQ(c.cell_height, sprite_f(8.0f));
    EXPECT_EQ(c.offset_y, sprite_f(-2.5f));
    EXPECT_EQ(c.x, before.x);  // the pen itself stays
    EXPECT_EQ(c.texel_width, before.texel_width);

    // Native products: an overflow saturates, a zero-exponent scale gives signed zeros.
    SpriteCursor big = sprite_test_cursor();
    big.offset_y = sprite_f(-1.0f);
    // The low half is 2^127, so 14 times it is out of range and becomes 0x7FFFFFFF, not an
    // infinity. The high half has a zero exponent and counts as zero, so -1 times it keeps only
    // the sign, 0x80000000.
    scale_font_metrics(big, data::native_pack_pair(0x7F000000u, 0x00000001u));
    EXPECT_EQ(big.cell_width.bits, 0x7FFFFFFFu);
    EXPECT_EQ(big.cell_height.bits, 0x00000000u);
    EXPECT_EQ(big.offset_y.bits, 0x80000000u);
}

}  // namespace
}  // namespace ostwend::desktop
