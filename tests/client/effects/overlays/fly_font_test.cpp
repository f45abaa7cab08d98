/*
 * Checks how a number becomes glyph codes, a scale and a style, and how a ring of sixteen texts is
 * filled and aged. A push writes the slot after the newest one and gives the text before it room
 * to climb. A step moves that pending rise into the real rise, counts lives down and works out
 * alpha and the live count. The ring tests use hand-written glyphs and set slot fields directly,
 * so they do not depend on the formatter.
 */
#include "client/effects/overlays/fly_font.hpp"

#include <bit>
#include <gtest/gtest.h>

namespace ostwend::client {
namespace {

constexpr std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }
constexpr std::uint64_t scale_pair(float x, float y) { return bits(x) | (std::uint64_t{bits(y)} << 32); }

// A digit d becomes glyph 33 + d, so 100 gives 34, 33, 33. With five positions at most, 123456
// starts with 123456 / 10000 = 12, hence glyph 45. The scale is 1.0 below 100, 1.3 below 1000 and
// 1.6 from there on. A negative value gets 55 in front, but -1 yields four fixed glyphs and style
// 0. With flag 1, style and element together may select another style: 20 with 8 gives 12, while
// 20 with 1 stays 20.
TEST(FlyFont, FormatsValues) {
    struct Case {
        std::int32_t style, value, flag, element;
        std::vector<std::uint8_t> glyphs;
        float scale;
        std::int32_t out_style;
    };
    const Case cases[] = {
        {5, 0, 0, 0, {33}, 1.0f, 5},
        {5, 99, 0, 0, {42, 42}, 1.0f, 5},
        {5, 100, 0, 0, {34, 33, 33}, 1.3f, 5},
        {5, 999, 0, 0, {42, 42, 42}, 1.3f, 5},
        {5, 1000, 0, 0, {34, 33, 33, 33}, 1.6f, 5},
        {5, 10203, 0, 0, {34, 33, 35, 33, 36}, 1.6f, 5},
        {5, 123456, 0, 0, {45, 36, 37, 38, 39}, 1.6f, 5},  // the first position takes the whole quotient
        {5, -5, 0, 0, {55, 38}, 1.0f, 5},
        {5, -2500, 0, 0, {55, 35, 38, 33, 33}, 1.0f, 5},  // negatives keep the small scale
        {5, -1, 0, 0, {43, 44, 45, 45}, 1.0f, 0},
        {18, 7, 1, 1, {40}, 1.0f, 10},
        {19, 7, 1, 4, {40}, 1.0f, 11},
        {20, 7, 1, 1, {40}, 1.0f, 20},
        {20, 7, 1, 8, {40}, 1.0f, 12},
        {21, 7, 1, 0, {40}, 1.0f, 13},
        {18, 7, 1, 0, {40}, 1.0f, 18},
        {18, 7, 0, 1, {40}, 1.0f, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const FlyText t = format_fly_number(c.style, c.value, c.flag, c.element);
        EXPECT_EQ(t.glyphs, c.glyphs);
        EXPECT_EQ(t.scale[0].bits, bits(c.scale));
        EXPECT_EQ(t.scale[1].bits, bits(c.scale));
        EXPECT_EQ(t.style, c.out_style);
        EXPECT_EQ(t.kind, 3);
    }
}

TEST(FlyFont, PushesTextsIntoTheRing) {
    FlyFontRing ring = new_fly_font_ring();
    desktop::SpriteCursor pen;
    const std::vector<std::uint8_t> long_text(20, 34);  // no terminator
    // Fifteen of the twenty glyphs are kept so that index 15 can hold the closing zero. The
    // centring offset counts only the kept ones: -(15 * 128) / 2 = -960.
    ASSERT_TRUE(fly_font_ring_slot(ring, long_text, 4, 0, scale_pair(1.0f, 1.0f), pen));
    const FlyFontSlot& first = ring.slots[1];
    EXPECT_EQ(ring.newest, 1);
    EXPECT_EQ(ring.live, 1);
    for (std::size_t i = 0; i < 15; ++i) EXPECT_EQ(first.text[i], 34) << i;
    EXPECT_EQ(first.text[15], 0);
    EXPECT_EQ(first.life, 24);
    EXPECT_EQ(first.alpha, 128);
    EXPECT_EQ(first.colour_index, 4);
    EXPECT_EQ(first.pending_rise, 288);
    EXPECT_EQ(first.x_offset, -(15 * 128) / 2);  // font 0: 8 pixels across
    EXPECT_EQ(pen.columns, 16u);
    EXPECT_EQ(pen.origin_v, 0xA80u);

    // Font 1 at 1.3: advance trunc(192 * 1.3f) = 249, height trunc(256 * 1.3f) = 332.
    ring.slots[1].rise = 100;
    // The 37 behind the zero must not be copied or measured: three glyphs give -747 / 2 = -373,
    // cut towards zero.
    const std::uint8_t three[] = {34, 35, 36, 0, 37};
    ASSERT_TRUE(fly_font_ring_slot(ring, three, 2, 1, scale_pair(1.3f, 1.3f), pen));
    EXPECT_EQ(ring.slots[2].x_offset, -(3 * 249) / 2);
    EXPECT_EQ(ring.slots[2].text[3], 0);
    EXPECT_EQ(ring.slots[2].text[4], 0);
    // The older text must clear the new one's height of 332 plus a gap of 16; it has already risen
    // 100, so 248 is left.
    EXPECT_EQ(ring.slots[1].pending_rise, 332 + 16 - 100);
    EXPECT_EQ(pen.texel_width, 12u);
    EXPECT_EQ(pen.cell_width.bits, bits(12.0f));

    // A style past the four fonts keeps the pen's font; a slot already high enough is not pushed.
    ring.slots[2].rise = 400;
    ring.slots[2].pending_rise = 7;
    ASSERT_TRUE(fly_font_ring_slot(ring, three, 2, 9, scale_pair(1.0f, 1.0f), pen));
    EXPECT_EQ(pen.texel_width, 12u);
    EXPECT_EQ(ring.slots[2].pending_rise, 7);

    // Three pushes came before, so these make seventeen. Slot 1 held fifteen 34s until now, so a
    // zero at index 3 shows that the long text was replaced.
    for (int i = 0; i < 14; ++i) ASSERT_TRUE(fly_font_ring_slot(ring, three, 2, 0, scale_pair(1.0f, 1.0f), pen));
    EXPECT_EQ(ring.newest, 1);  // the 17th push is back on the first slot
    EXPECT_EQ(ring.live, 16);
    EXPECT_EQ(ring.slots[1].text[0], 34);
    EXPECT_EQ(ring.slots[1].text[3], 0);

    ring.newest = 16;
    EXPECT_EQ(fly_font_ring_slot(ring, three, 2, 0, scale_pair(1.0f, 1.0f), pen).error(),
              "unbound Lathrim fly-font ring index");
}

TEST(FlyFont, StepRisesAndFadesOneText) {
    FlyFontRing ring = new_fly_font_ring();
    desktop::SpriteCursor pen;
    const std::uint8_t text[] = {34, 0};
    ASSERT_TRUE(fly_font_ring_slot(ring, text, 2, 0, scale_pair(1.0f, 1.0f), pen));
    const FlyFontSlot& s = ring.slots[1];
    // The pending 288 moves in by a quarter each step, at least 1.
    const std::int16_t rises[] = {72, 126, 166, 196, 219};
    for (const std::int16_t r : rises) {
        step_fly_font_ring(ring);
        EXPECT_EQ(s.rise, r);
    }
    for (int i = 5; i < 24; ++i) step_fly_font_ring(ring);
    EXPECT_EQ(s.life, 0);
    EXPECT_EQ(s.alpha, 128);
    EXPECT_EQ(s.rise + s.pending_rise, 288);
    // Once life is negative, alpha is 128 + 16 * life: -1 gives 112 and -8 gives 0. The text still
    // counts as live on the step that reaches 0 and is dropped on the next.
    const std::uint16_t alphas[] = {112, 96, 80, 64, 48, 32, 16, 0};
    for (const std::uint16_t a : alphas) {
        step_fly_font_ring(ring);
        EXPECT_EQ(s.alpha, a);
        EXPECT_EQ(ring.live, 1);
    }
    step_fly_font_ring(ring);
    EXPECT_EQ(ring.live, 0);
    step_fly_font_ring(ring);  // an empty ring stays put
    EXPECT_EQ(s.life, -9);
    ring.live = 0xFFFF;  // negative as the count is read
    step_fly_font_ring(ring);
    EXPECT_EQ(ring.live, 0);
}

// Above a rise of 1280 alpha loses one for every ten units, 128 - (1300 - 1280) / 10 = 126, and
// reaches 0 at 2560. Beyond that the walk towards older slots ends, though the slot that ended it
// has still aged by one.
TEST(FlyFont, StepFadesByDistanceAndStopsFarAway) {
    struct Case {
        const char* label;
        std::int16_t older_rise;
        std::int32_t older_life;
        std::uint16_t older_alpha;  // after the step
        std::uint16_t live;
    };
    const Case cases[] = {
        {"below the fade", 1280, 50, 128, 2},
        {"ten units into the fade", 1290, 50, 127, 2},
        {"twenty units", 1300, 50, 126, 2},
        {"at the stop", 2560, 50, 0, 2},
        {"past the stop keeps its alpha", 2561, 50, 77, 1},
        {"dead but not faded out", 1285, -20, 0, 3},  // the oldest too sits at 1285
        {"dead and faded out", 1290, -20, 0, 1},
        {"dead below the fade", 1000, -20, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FlyFontRing ring = new_fly_font_ring();
        ring.newest = 0;
        ring.live = 3;
        ring.slots[0].life = 100;
        ring.slots[15].rise = c.older_rise;
        // The step takes one from the life, so the table can hold the value afterwards. The 77 set
        // below marks an alpha that the step left alone.
        ring.slots[15].life = c.older_life + 1;
        ring.slots[15].alpha = 77;
        ring.slots[14].life = -20;  // the oldest: dead, never counted
        ring.slots[14].alpha = 5;
        step_fly_font_ring(ring);
        EXPECT_EQ(ring.slots[15].alpha, c.older_alpha);
        EXPECT_EQ(ring.slots[15].life, c.older_life);
        EXPECT_EQ(ring.live, c.live);
        if (c.live == 1 && c.older_rise > 2560) EXPECT_EQ(ring.slots[14].alpha, 5);  // not visited
    }
}

}  // namespace
}  // namespace ostwend::client
