/*
 * Lays out short glyph strings from a font ring as sprite packets and checks their texels, window
 * positions and colours. A text goes into a ring slot, draw_fly_numeric_string appends a shadow
 * and a glyph packet for each visible character to the scene's sprites, and flush_fly_sprites
 * later turns a batch of them into draw items on a desktop layer. The pen carries state from call
 * to call, including the sprite count that the cap is measured against, so the order of calls
 * within a scene matters.
 */
#include "client/effects/overlays/fly_draw.hpp"

#include "client/field/field_draw_helpers.hpp"
#include "desktop/layers.hpp"
#include "fieldui/cells/window_skins.hpp"

#include <bit>
#include <gtest/gtest.h>

namespace ostwend::client {
namespace {

constexpr data::NativeFloat fly_nf(float v) { return data::NativeFloat{std::bit_cast<std::uint32_t>(v)}; }
// Two singles of 1.0 packed into one 64-bit word.
constexpr std::uint64_t ONE_PAIR = 0x3F8000003F800000ull;

// Pixels to 12.4 GS window units with the screen at 0x7000.
data::NativeMat4 gs_view() {
    data::NativeMat4 m{};
    // Sixteen units to the pixel, plus 28672 (0x7000) from the last row: pixel 88 becomes 88 × 16
    // + 28672 = 30080.
    m[0][0] = fly_nf(16.0f);
    m[1][1] = fly_nf(16.0f);
    m[2][2] = data::NATIVE_ONE;
    m[3] = {fly_nf(28672.0f), fly_nf(28672.0f), data::NATIVE_ZERO, data::NATIVE_ONE};
    return m;
}

struct Scene {
    desktop::SpriteCursor pen;
    std::vector<ImagePacket> sprites;
    // The context refers to the pen and sprites of this same scene, so they are declared before
    // it, and a copied Scene would still draw into the original.
    FlyDrawContext ctx{.pen = pen, .matrix = gs_view(), .texture_word = FLY_NUMBER_TEX0, .sprites = sprites};
    Scene() { pen.fade = data::NATIVE_ONE; }
};

// Anchor (100, 200), font 0: the text is centred on the anchor, its top 12 pixels above it.
FlyFontRing one_text(Scene& s, std::vector<std::uint8_t> text, std::int32_t colour = 2) {
    FlyFontRing ring = new_fly_font_ring();
    ring.anchor_x = 100;
    ring.anchor_y = 200;
    // The text's own 0 terminator has to be in the vector. The first text of a new ring lands in
    // slot 1 and the next in slot 2, which later cases rely on.
    EXPECT_TRUE(fly_font_ring_slot(ring, text, colour, 0, ONE_PAIR, s.pen));
    return ring;
}

TEST(FlyDraw, LaysOutShadowAndGlyph) {
    Scene s;
    const FlyFontRing ring = one_text(s, {34, 1, 35, 0});
    ASSERT_TRUE(draw_fly_numeric_string(ring, s.ctx));
    EXPECT_TRUE(s.ctx.drawn);
    // Two printable codes with a shadow and a main pass each; the space adds no packet.
    ASSERT_EQ(s.sprites.size(), 4u);
    EXPECT_EQ(s.pen.count, 4u);
    const auto rgb = fieldui::ui_colour(2);
    struct Want {
        std::uint32_t x, y, u0, u1;
        bool shadow;
    };
    // Three cells centred: the pen at x 88. Sheet height 16 << 8 from the TEX0 word; base v = 4096 - 0xA80 = 1408. The space code 1 only moves the pen.
    const Want want[] = {
        {30080 + 16, 31680 + 16, 2304, 2432, true},
        {30080, 31680, 2304, 2432, false},
        {30080 + 256 + 16, 31680 + 16, 2432, 2560, true},
        {30080 + 256, 31680, 2432, 2560, false},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const ImagePacket& p = s.sprites[i];
        EXPECT_EQ(p.entries[0][0], static_cast<std::uint32_t>(FLY_NUMBER_TEX0));
        EXPECT_EQ(p.entries[0][1], static_cast<std::uint32_t>(FLY_NUMBER_TEX0 >> 32));
        if (want[i].shadow) {
            // The shadow is dark grey, comes before its glyph so that the glyph covers it, and
            // sits 16 units, one pixel, right and down.
            EXPECT_EQ(p.entries[1], (std::array<std::uint32_t, 4>{16, 16, 16, 128}));
        } else {
            EXPECT_EQ(p.entries[1], (std::array<std::uint32_t, 4>{rgb[0], rgb[1], rgb[2], 128}));
        }
        // Texels are in sixteenths too: 2304 is texel 144, and the next code starts 128 units, 8
        // texels, further. v runs from 1408 − 1 down to 1408 − 192 = 1216, since the sheet is read
        // bottom up.
        EXPECT_EQ(p.entries[2], (std::array<std::uint32_t, 4>{want[i].u0, 1407, 0, 0}));
        EXPECT_EQ(p.entries[3], (std::array<std::uint32_t, 4>{want[i].x, want[i].y, 0, 0}));
        EXPECT_EQ(p.entries[4], (std::array<std::uint32_t, 4>{want[i].u1, 1216, 0, 0}));
        // A cell is 128 by 192 units, which is 8 by 12 pixels.
        EXPECT_EQ(p.entries[5], (std::array<std::uint32_t, 4>{want[i].x + 128, want[i].y + 192, 0, 0}));
    }
}

TEST(FlyDraw, OlderTextsSitHigherAndFlipsSwapTexels) {
    Scene s;
    FlyFontRing ring = one_text(s, {34, 0});
    ASSERT_TRUE(fly_font_ring_slot(ring, std::vector<std::uint8_t>{34, 0}, 2, 0, ONE_PAIR, s.pen));
    ring.slots[2].rise = 32;   // newest: 2 pixels up
    ring.slots[1].rise = 160;  // the older one 10 more
    s.pen.flip_u = true;
    s.pen.flip_v = true;
    ASSERT_TRUE(draw_fly_numeric_string(ring, s.ctx));
    ASSERT_EQ(s.sprites.size(), 4u);
    // The newest text is drawn first, so index 1 is its glyph. Rises add up from newest to oldest:
    // 32 / 16 = 2 pixels here, and 2 + 160 / 16 = 12 for the older text below.
    EXPECT_EQ(s.sprites[1].entries[3][1], 31680u - 2 * 16);
    EXPECT_EQ(s.sprites[3].entries[3][1], 31680u - 12 * 16);
    // The flipped u runs from 2431 down to 2303, one unit below the plain 2432 to 2304, and v
    // swaps its two ends.
    EXPECT_EQ(s.sprites[1].entries[2], (std::array<std::uint32_t, 4>{2304 + 127, 1216, 0, 0}));
    EXPECT_EQ(s.sprites[1].entries[4], (std::array<std::uint32_t, 4>{2303, 1407, 0, 0}));
}

TEST(FlyDraw, SpriteCapHoldsOverTheWholeCall) {
    Scene s;
    const FlyFontRing first = one_text(s, {34, 35, 0});
    const FlyFontRing second = one_text(s, {34, 0});
    // Set after both texts are built. Three places remain under the cap of 160: shadow and glyph
    // of the first character, then the shadow of the second.
    s.pen.count = 157;
    ASSERT_TRUE(draw_fly_numeric_string(first, s.ctx));
    EXPECT_EQ(s.pen.count, 160u);  // the second glyph's main pass is dropped
    ASSERT_EQ(s.sprites.size(), 3u);
    ASSERT_TRUE(draw_fly_numeric_string(second, s.ctx));
    // A full pen is not an error: the call succeeds and adds nothing.
    EXPECT_EQ(s.sprites.size(), 3u);
}

TEST(FlyDraw, SkipsOffScreenAndOtherLayers) {
    Scene s;
    FlyFontRing ring = one_text(s, {34, 0});
    // Masks 1 and 2 share no bit, so the ring is left out and drawn stays false. Mask 3 below
    // shares bit 0 and lets it through.
    s.ctx.pen_mask = 1;
    s.ctx.mask = 2;
    ASSERT_TRUE(draw_fly_numeric_string(ring, s.ctx));
    EXPECT_FALSE(s.ctx.drawn);
    EXPECT_TRUE(s.sprites.empty());

    s.ctx.mask = 3;
    ring.anchor_x = 600;  // right of the screen
    ASSERT_TRUE(draw_fly_numeric_string(ring, s.ctx));
    // drawn reports that the ring passed the mask, not that a sprite was visible.
    EXPECT_TRUE(s.ctx.drawn);
    EXPECT_TRUE(s.sprites.empty());
    s.pen.margin = 0x1000;  // a margin brings it back
    ASSERT_TRUE(draw_fly_numeric_string(ring, s.ctx));
    EXPECT_EQ(s.sprites.size(), 2u);
}

TEST(FlyDraw, Errors) {
    struct Case {
        const char* label;
        std::int32_t colour;
        bool unterminated;
        bool no_columns;
        const char* error;
    };
    const Case cases[] = {
        {"colour past the table", 24, false, false, "unbound Lathrim numeric font colour"},
        {"negative colour", -1, false, false, "unbound Lathrim numeric font colour"},
        {"no terminator", 2, true, false, "unterminated Lathrim numeric font string"},
        {"no columns", 2, false, true, "Lathrim sprite zero column divisor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Scene s;
        // The slot accepts a colour outside the table, because one_text expects success; the range
        // is checked when the text is drawn.
        FlyFontRing ring = one_text(s, {34, 0}, c.colour);
        // Fills the whole buffer with the space code, so no 0 is left to end the scan.
        if (c.unterminated) ring.slots[1].text.fill(1);
        if (c.no_columns) {
            ring.slots[1].style = 4;  // keeps the pen's font
            s.pen.columns = 0;
        }
        const auto drawn = draw_fly_numeric_string(ring, s.ctx);
        ASSERT_FALSE(drawn);
        EXPECT_EQ(drawn.error(), c.error);
    }
}

TEST(FlyDraw, FlushScalesEachRingAboutItsAnchor) {
    Scene s;
    const FlyFontRing first = one_text(s, {34, 0});
    ASSERT_TRUE(draw_fly_numeric_string(first, s.ctx));
    // The batch takes its own copy of the sprites, so the originals remain for comparison after
    // the flush empties it.
    FlySpriteBatch batch{.sprites = s.sprites, .texture = draw::FrameTexture{}, .header = {.pending = 1, .changed = 1}};
    batch.sprites.push_back(s.sprites[1]);
    // The first two sprites scale about (100, 200) and the third about (0, 0), so 2 and 3 act as
    // running ends of the spans, not as lengths.
    const FlyRingSpan rings[] = {{2, 100, 200}, {3, 0, 0}};
    desktop::Layers layers;
    flush_fly_sprites(batch, layers, rings, 2.0f);
    EXPECT_TRUE(batch.sprites.empty());
    desktop::Layer* layer = layers.layers.find(FLY_NUMBER_LAYER);
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(layer->groups.group_count(), 1u);
    const auto entries = layer->groups.group(0);
    ASSERT_EQ(entries.size(), 3u);
    const std::array<float, 2> anchors[] = {{100, 200}, {100, 200}, {0, 0}};
    for (std::size_t i = 0; i < 3; ++i) {
        // The third queued sprite is a second copy of sprite 1, so it is compared against that one
        // but with the other anchor.
        const draw::Prim plain = image_packet_draw_item(s.sprites[i < 2 ? i : 1], draw::FrameTexture{});
        const draw::Prim& got = std::get<draw::Prim>(entries[i].cmd);
        ASSERT_EQ(got.vertices.size(), plain.vertices.size());
        for (std::size_t k = 0; k < plain.vertices.size(); ++k) {
            // The anchor itself stays in place while distances from it double: x 88 about 100
            // becomes (88 − 100) × 2 + 100 = 76.
            EXPECT_EQ(got.vertices[k].x, (plain.vertices[k].x - anchors[i][0]) * 2.0f + anchors[i][0]);
            EXPECT_EQ(got.vertices[k].y, (plain.vertices[k].y - anchors[i][1]) * 2.0f + anchors[i][1]);
        }
    }

    // A batch with nothing open sends nothing and keeps its queue.
    FlySpriteBatch closed{.sprites = s.sprites};
    desktop::Layers none;
    flush_fly_sprites(closed, none, rings, 1.0f);
    EXPECT_EQ(closed.sprites.size(), 2u);
    EXPECT_EQ(none.layers.find(FLY_NUMBER_LAYER), nullptr);
}

}  // namespace
}  // namespace ostwend::client
