/*
 * Checks how a draw state key selects a pipeline and what the resulting blending does to real
 * pixels. The first tests compare keys and their blend settings without drawing. The others set a
 * small target size, clear it, draw quads with a key and read the result back, using a first draw
 * or the clear to put known values in the target. Values that change per draw, such as FIX, are
 * passed beside the key.
 */
#include "gs/gs_renderer.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

#include "gs_draw_fixture.hpp"
#include "support/gs_builders.hpp"

namespace ostwend::gs {
namespace {

using fixture::GsDrawTest;
using fixture::Rgba;
using support::GsQuadBuilder;
using platform::BlendFactor;
using platform::BlendOp;

// Selector values of the GS blend equation (A - B) * C + D. The value 2 means zero for A, B and D
// but FIX for C, hence two sets of names.
constexpr std::uint8_t CS = 0, CD = 1, ZERO = 2;
constexpr std::uint8_t AS = 0, AD = 1, FIX = 2;

// 255 in blend_a means that blending is off, and the other three selectors then have no effect.
// Equality and hash must both ignore them: otherwise equal states would get separate pipelines, or
// equal keys would hash differently and break the lookup.
TEST(DrawStateKey, BlendInputsCountOnlyWhileBlending) {
    const DrawStateKey off_a{.blend_a = 255, .blend_b = 0, .blend_c = 1, .blend_d = 2};
    const DrawStateKey off_b{.blend_a = 255, .blend_b = 2, .blend_c = 0, .blend_d = 1};
    EXPECT_EQ(off_a, off_b);
    EXPECT_EQ(DrawStateKeyHash{}(off_a), DrawStateKeyHash{}(off_b));
    const DrawStateKey on_a{.blend_a = 0, .blend_b = 1, .blend_c = 0, .blend_d = 1};
    const DrawStateKey on_b{.blend_a = 0, .blend_b = 1, .blend_c = 2, .blend_d = 1};
    EXPECT_NE(on_a, on_b);
    EXPECT_NE(on_a, off_a);
    EXPECT_NE((DrawStateKey{.depth_test = 2}), (DrawStateKey{.depth_test = 3}));
}

// The equation is regrouped into one factor for source and one for destination. (Cs - Cd) * As +
// Cd becomes Cs * As + Cd * (1 - As), and (0 - Cs) * As + Cd becomes Cd - Cs * As, a reverse
// subtract. Cs * As + Cs would need a source factor above one, so it falls back to ordinary alpha
// blending.
TEST(DrawStateKey, BlendInputsMapToFactorsAndOperations) {
    const struct {
        std::uint8_t a, b, c, d;
        platform::BlendComponent colour;
    } cases[] = {
        {CS, CD, AS, CD, {BlendFactor::SourceAlpha, BlendFactor::OneMinusSourceAlpha, BlendOp::Add}},
        {ZERO, CS, AS, CD, {BlendFactor::SourceAlpha, BlendFactor::One, BlendOp::ReverseSubtract}},
        {CD, CS, AD, CS, {BlendFactor::OneMinusDestinationAlpha, BlendFactor::DestinationAlpha, BlendOp::Add}},
        {ZERO, CD, FIX, CS, {BlendFactor::One, BlendFactor::Constant, BlendOp::Subtract}},
        {CS, CD, FIX, ZERO, {BlendFactor::Constant, BlendFactor::Constant, BlendOp::Subtract}},
        {CS, ZERO, AS, CS, {BlendFactor::SourceAlpha, BlendFactor::OneMinusSourceAlpha, BlendOp::Add}},  // fallback
        {ZERO, CD, AS, ZERO, {BlendFactor::SourceAlpha, BlendFactor::OneMinusSourceAlpha, BlendOp::Add}},  // fallback
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << int{c.a} << int{c.b} << int{c.c} << int{c.d});
        const auto blend = blend_state_for_key({.blend_a = c.a, .blend_b = c.b, .blend_c = c.c, .blend_d = c.d});
        EXPECT_TRUE(blend.enabled);
        EXPECT_EQ(blend.colour, c.colour);
        // The equation applies to colour; alpha is replaced by the source's whatever the selectors
        // say.
        EXPECT_EQ(blend.alpha, (platform::BlendComponent{BlendFactor::One, BlendFactor::Zero, BlendOp::Add}));
    }
    EXPECT_FALSE(blend_state_for_key({.blend_a = 255}).enabled);
}

TEST_F(GsDrawTest, BlendingFollowsTheGsEquation) {
    constexpr std::uint32_t SIZE = 4;
    renderer->resize_render_image(SIZE, SIZE);
    // Cs = 160 over Cd = 100 with C = 0.25 (alpha 32, or FIX 32); results are (A - B) C + D, clamped.
    const struct {
        std::uint8_t a, b, d;
        // For A = Cs, B = Cd, D = Cd this is (160 - 100) * 0.25 + 100 = 115. With A = Cd, B = Cs,
        // D = 0 the sum is -15, clamped to 0.
        int expected;
    } rows[] = {
        {CS, CD, CD, 115}, {CD, CS, CS, 145}, {CD, ZERO, CS, 185}, {ZERO, CD, CS, 135}, {CS, ZERO, CD, 140},
        {ZERO, CS, CD, 60}, {ZERO, CD, CD, 75}, {CS, CD, ZERO, 15}, {CS, ZERO, ZERO, 40}, {CD, CS, ZERO, 0},
        {CD, ZERO, ZERO, 25}, {CS, CS, CS, 160}, {CD, CD, CD, 100}, {ZERO, ZERO, ZERO, 0}, {ZERO, CS, ZERO, 0},
        {CS, ZERO, CS, 115},  // no GS row of its own: the ordinary Cs C + Cd (1 - C)
    };
    for (const auto& row : rows) {
        for (const std::uint8_t c : {AS, AD, FIX}) {
            SCOPED_TRACE(::testing::Message() << "A " << int{row.a} << " B " << int{row.b} << " C " << int{c}
                                              << " D " << int{row.d});
            clear();
            // Stores Cd = 100 together with alpha 32, which makes Ad 0.25 for the rows that select
            // it.
            draw({}, GsQuadBuilder{SIZE, SIZE}.colour(100, 100, 100, 32).rect(0, 0, SIZE, SIZE).vertices());
            // Source alpha is 32 only when C selects it. Otherwise it is 128, a factor of one, so
            // taking As by mistake would change the result.
            draw({.blend_a = row.a, .blend_b = row.b, .blend_c = c, .blend_d = row.d},
                 GsQuadBuilder{SIZE, SIZE}.colour(160, 160, 160, c == AS ? 32 : 128).rect(0, 0, SIZE, SIZE).vertices(),
                 nullptr, 0, 32.0f / 128.0f);
            const int red = pixel(capture(), 1, 1).r;
            // The target blends in 8-bit steps: a factor of 0.25 lands within one step.
            EXPECT_NEAR(red, row.expected, 1);
        }
    }
}

// FIX is a blend constant set per draw and not part of the key. Were it in the key, each fade step
// would need a pipeline of its own.
TEST_F(GsDrawTest, DrawsThatDifferOnlyInFixShareOnePipeline) {
    constexpr std::uint32_t SIZE = 4;
    renderer->resize_render_image(SIZE, SIZE);
    const DrawStateKey key{.blend_a = CS, .blend_b = ZERO, .blend_c = FIX, .blend_d = ZERO};
    const auto quad = GsQuadBuilder{SIZE, SIZE}.colour(200, 200, 200, 128).rect(0, 0, SIZE, SIZE);
    clear();
    draw(key, quad.vertices(), nullptr, 0, 1.0f);
    const int full = pixel(capture(), 0, 0).r;
    clear();
    draw(key, quad.vertices(), nullptr, 0, 0.5f);
    const int half = pixel(capture(), 0, 0).r;
    EXPECT_EQ(renderer->pipeline_count(), 1u);
    // Comparing addresses shows that asking again returns the existing pipeline and does not build
    // another.
    EXPECT_EQ(&renderer->pipeline(key), &renderer->ensure_pipeline(key));
    EXPECT_EQ(full, 200);
    EXPECT_NEAR(half, 100, 1);
}

// The black draw carries full alpha, so if it were written the second draw would read 255 instead
// of 255 * 0.25, about 64.
TEST_F(GsDrawTest, AlphaNotWrittenKeepsTheStoredAlpha) {
    constexpr std::uint32_t SIZE = 4;
    renderer->resize_render_image(SIZE, SIZE);
    clear({0, 0, 0, 0.25f});
    draw({.alpha_not_written = 1}, GsQuadBuilder{SIZE, SIZE}.colour(0, 0, 0, 128).rect(0, 0, SIZE, SIZE).vertices());
    // Destination alpha as the blend factor shows what the target kept: 0.25 of white.
    draw({.blend_a = CS, .blend_b = ZERO, .blend_c = AD, .blend_d = ZERO},
         GsQuadBuilder{SIZE, SIZE}.colour(255, 255, 255, 128).rect(0, 0, SIZE, SIZE).vertices());
    EXPECT_NEAR(pixel(capture(), 0, 0).r, 64, 1);
}

TEST_F(GsDrawTest, LinesDrawThroughTheLinePipeline) {
    constexpr std::uint32_t SIZE = 8;
    renderer->resize_render_image(SIZE, SIZE);
    clear();
    // A rectangle of zero height at y 3.5 runs through the pixel centres of row 3, so the line
    // falls on that row without doubt.
    auto vertices = GsQuadBuilder{SIZE, SIZE}.colour(255, 255, 0, 128).rect(0, 3.5f, SIZE, 3.5f).vertices();
    vertices.resize(2);  // the quad's top edge as one line
    draw({.lines = 1}, vertices);
    const auto frame = capture();
    EXPECT_EQ(pixel(frame, 4, 3), (Rgba{255, 255, 0, 255}));
    EXPECT_EQ(pixel(frame, 4, 5), (Rgba{0, 0, 0, 255}));
}

// Lookup through pipeline() does not create anything. A key has to go through ensure_pipeline
// first, and asking for one that did not ends the program.
TEST_F(GsDrawTest, AnAbsentPipelineIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH((void)renderer->pipeline(DrawStateKey{.depth_test = 3}), "no entry found for key");
}

}  // namespace
}  // namespace ostwend::gs
