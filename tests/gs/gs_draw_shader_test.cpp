/*
 * Quads and triangles with hand-packed parameter words go through the real shader, and the
 * captured pixels are compared with GS results. The tests cover texture functions, fog, the alpha
 * and depth tests, texture addressing and samplers. Most are tables of cases, where a case clears
 * the image to start a new pass, draws, and captures before the next one begins. Captured alpha
 * comes out opaque, so the shader's own alpha is observed through the alpha test.
 */
#include "gs/gs_draw_shader.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "gs/gs_types.hpp"
#include "gs_draw_fixture.hpp"
#include "support/gs_builders.hpp"

namespace ostwend::gs {
namespace {

using support::GsQuadBuilder;
using fixture::GsDrawTest;
using fixture::Rgba;

// Side of the small square target. The quads fill it, so in the tests that use it for both sides
// any one pixel can stand for the result.
constexpr std::uint32_t SIZE = 8;

// The alpha test as a probe of the shader's alpha: EQUAL with the expected value keeps the pixel.
std::uint32_t alpha_equals(std::uint32_t alpha) {
    // Shifts bind tighter than the bitwise or, so the method and the reference land in their own
    // fields. Method 4 is EQUAL.
    return params::ALPHA_TEST | 4u << params::ALPHA_METHOD_SHIFT | alpha << params::ALPHA_REFERENCE_SHIFT;
}

TEST_F(GsDrawTest, TextureFunctionsGiveTheGsColourAndAlpha) {
    renderer->resize_render_image(SIZE, SIZE);
    // Texel (200, 100, 50) with GS alpha 0x80 (opaque, stored 255) or 0x40 (stored 128).
    const auto opaque = texture(1, 1, {200, 100, 50, 255});
    const auto half = texture(1, 1, {200, 100, 50, 128});
    using namespace params;
    // With the half texel, modulate gives 200 * 64 / 128 = 100 for red and 64 * 96 / 128 = 48 for
    // alpha. Highlight adds the vertex alpha to the modulated colour, 100 + 96 = 196, and to the
    // texel alpha, 64 + 96 = 160, while highlight2 keeps the texel's 64. Without TCC the alpha is
    // the vertex's 96.
    const struct {
        const char* name;
        const SampledImage* image;
        std::uint32_t word;
        std::array<float, 4> colour;
        Rgba rgb;
        std::uint32_t alpha;
    } cases[] = {
        {"modulate unit colour", &opaque, TEXTURED | TCC | FUNCTION_MODULATE, {128, 128, 128, 128}, {200, 100, 50, 255}, 128},
        {"modulate", &half, TEXTURED | TCC | FUNCTION_MODULATE, {64, 128, 192, 96}, {100, 100, 75, 255}, 48},
        {"modulate without tcc", &half, TEXTURED | FUNCTION_MODULATE, {64, 128, 192, 96}, {100, 100, 75, 255}, 96},
        {"decal", &half, TEXTURED | TCC | FUNCTION_DECAL, {64, 128, 192, 96}, {200, 100, 50, 255}, 64},
        {"decal opaque texel is 128", &opaque, TEXTURED | TCC | FUNCTION_DECAL, {64, 128, 192, 96}, {200, 100, 50, 255}, 128},
        {"decal without tcc", &half, TEXTURED | FUNCTION_DECAL, {64, 128, 192, 96}, {200, 100, 50, 255}, 96},
        {"highlight", &half, TEXTURED | TCC | FUNCTION_HIGHLIGHT, {64, 128, 192, 96}, {196, 196, 171, 255}, 160},
        {"highlight without tcc", &half, TEXTURED | FUNCTION_HIGHLIGHT, {64, 128, 192, 96}, {196, 196, 171, 255}, 96},
        {"highlight2", &half, TEXTURED | TCC | FUNCTION_HIGHLIGHT2, {64, 128, 192, 96}, {196, 196, 171, 255}, 64},
        {"untextured", nullptr, 0, {255, 0, 0, 64}, {255, 0, 0, 255}, 64},
        {"untextured ignores the texture function", &opaque, FUNCTION_DECAL, {10, 20, 30, 40}, {10, 20, 30, 255}, 40},
        {"greyscale", nullptr, GREYSCALE, {255, 0, 0, 128}, {54, 54, 54, 255}, 128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        const auto quad = GsQuadBuilder{SIZE, SIZE}
                              .colour(c.colour[0], c.colour[1], c.colour[2], c.colour[3])
                              .params(c.word | alpha_equals(c.alpha))
                              .rect(0, 0, SIZE, SIZE);
        draw({}, quad.vertices(), c.image);
        const auto frame = capture();
        // This one comparison covers colour and alpha together: a pixel whose alpha differs from
        // the expected one is dropped and stays at the cleared black.
        EXPECT_EQ(pixel(frame, 3, 3), c.rgb);
    }
}

TEST_F(GsDrawTest, FogMixesTheFogColourByTheCoefficient) {
    renderer->resize_render_image(SIZE, SIZE);
    const auto fog_word = [](std::uint32_t f, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        // The coefficient fills the top byte and red the lowest, with green and blue between them.
        return f << 24 | std::uint32_t{b} << 16 | std::uint32_t{g} << 8 | r;
    };
    // The expected values follow a division by 256 that drops the fraction: 255 * 255 / 256 gives
    // 254, and 255 * 128 / 256 gives 127. In the per-vertex case 128.75 would give 128 if it were
    // not floored first, and the word's own 255 would give 254, so 127 shows that the vertex value
    // is used and floored.
    const struct {
        const char* name;
        std::uint32_t word;
        std::uint32_t fog;
        float fog_f;
        Rgba expected;
    } cases[] = {
        {"F 255 leaves white almost white", params::FOG, fog_word(255, 0, 0, 0), 0, {254, 254, 254, 255}},
        {"F 0 gives the fog colour", params::FOG, fog_word(0, 10, 20, 30), 0, {10, 20, 30, 255}},
        {"F 128 halves towards black", params::FOG, fog_word(128, 0, 0, 0), 0, {127, 127, 127, 255}},
        {"per-vertex coefficient is floored", params::FOG | params::VERTEX_FOG, fog_word(255, 0, 0, 0), 128.75f,
         {127, 127, 127, 255}},
        {"fog off", 0, fog_word(0, 10, 20, 30), 0, {255, 255, 255, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        draw({}, GsQuadBuilder{SIZE, SIZE}.colour(255, 255, 255, 128).params(c.word).fog(c.fog, c.fog_f)
                     .rect(0, 0, SIZE, SIZE).vertices());
        EXPECT_EQ(pixel(capture(), 4, 4), c.expected);
    }
}

// The nearest floor tiles of a room seen from a standing camera: the far corners in the frame's lower half, the near
// ones (at half the far w) past its bottom and a side, the tile drawn as the strip's two triangles (1, 0, 2) and
// (1, 2, 3). The rasteriser clips such a triangle at the side, then at the bottom along an edge whose ends both
// lie on the side: every pixel of both keeps a fog coefficient within the corners' (less one step of rounding at
// a clipped corner).
TEST_F(GsDrawTest, FogOfATileClippedAtTwoEdgesOfTheFrameLightsBothTriangles) {
    constexpr std::uint32_t W = 512, H = 448;
    renderer->resize_render_image(W, H);
    struct Corner {
        float x, y, w;
    };
    const struct {
        const char* name;
        std::array<Corner, 4> corners;  // far-near order of the strip: a, b across the far edge, c, d the near
    } tiles[] = {
        {"past the left edge", {{{256, 340, 1000}, {-55, 340, 1000}, {256, 560, 500}, {-364, 560, 500}}}},
        {"past the right edge", {{{256, 340, 1000}, {568, 340, 1000}, {256, 560, 500}, {876, 560, 500}}}},
        {"past both side edges", {{{-55, 340, 1000}, {568, 340, 1000}, {-364, 560, 500}, {876, 560, 500}}}},
    };
    // The coefficient byte is left at 0 because VERTEX_FOG takes the coefficient from the
    // vertices.
    const std::uint32_t fog_colour = 72u << 16 | 48u << 8 | 40u;
    const struct {
        const char* name;
        float far_f, near_f;
    } fogs[] = {{"unfogged", 255, 255}, {"half fogged", 128, 128}, {"fogged towards the far edge", 0, 255}};
    const std::uint32_t word = params::FOG | params::VERTEX_FOG;
    // The colour a coefficient gives, drawn unclipped.
    const auto unclipped = [&](float f) {
        clear();
        draw({}, GsQuadBuilder{W, H}.colour(104, 56, 32, 128).params(word).fog(fog_colour, f).rect(0, 0, W, H)
                     .vertices());
        return pixel(capture(), 10, 10);
    };
    // The bounds are sorted per channel because the fog colour is darker than the surface in red
    // and green but brighter in blue, so a higher coefficient raises some channels and lowers
    // another.
    const auto between = [](std::uint8_t v, std::uint8_t a, std::uint8_t b) {
        return v >= std::min(a, b) && v <= std::max(a, b);
    };
    for (const auto& fog : fogs) {
        // The lower bound is one step below the smaller coefficient to allow for rounding, and is
        // held at 0 so that the case that starts at 0 does not go negative.
        const Rgba low = unclipped(std::max(std::min(fog.far_f, fog.near_f) - 1.0f, 0.0f));
        const Rgba high = unclipped(std::max(fog.far_f, fog.near_f));
        for (const auto& tile : tiles) {
            SCOPED_TRACE(::testing::Message() << fog.name << ", " << tile.name);
            std::array<GpuVertex, 4> corners{};
            for (std::size_t i = 0; i < 4; ++i) {
                const Corner& c = tile.corners[i];
                GpuVertex& v = corners[i];
                // This undoes the viewport mapping and the divide by w, so corners are written as
                // frame positions. For x = -55 and w = 1000 the result is about -1215, below -w,
                // so the corner lies past the left edge. For y = 560 and w = 500 it is -750, past
                // the bottom.
                v.clip[0] = (c.x / (W / 2.0f) - 1.0f) * c.w;
                v.clip[1] = (1.0f - c.y / (H / 2.0f)) * c.w;
                // The depth is 0.01 for all corners after the divide, so the near and far planes
                // cut nothing and the clipping comes from the frame's edges.
                v.clip[2] = 0.01f * c.w;
                v.clip[3] = c.w;
                v.colour[0] = 104, v.colour[1] = 56, v.colour[2] = 32, v.colour[3] = 128;
                v.params = word;
                v.fog = fog_colour;
                v.fog_f = i < 2 ? fog.far_f : fog.near_f;
            }
            // White lies outside the range of expected colours, so a pixel that was left undrawn
            // counts as wrong.
            clear({1, 1, 1, 1});
            draw({}, {corners[1], corners[0], corners[2], corners[1], corners[2], corners[3]});
            const auto frame = capture();
            // Every pixel whose centre lies a pixel or more inside the tile's outline.
            const std::array<Corner, 4> outline{tile.corners[0], tile.corners[1], tile.corners[3], tile.corners[2]};
            // The cross product divided by the edge length is the signed distance from the edge in
            // pixels. The tiles wind in different directions, the first one's far edge running
            // right to left and the second's left to right, so a point is inside when all four
            // distances have the same sign.
            const auto inside = [&](float px, float py) {
                bool left = true, right = true;
                for (std::size_t k = 0; k < 4; ++k) {
                    const Corner& a = outline[k];
                    const Corner& b = outline[(k + 1) % 4];
                    const float ex = b.x - a.x, ey = b.y - a.y;
                    const float d = (ex * (py - a.y) - ey * (px - a.x)) / std::hypot(ex, ey);
                    left = left && d > 1.0f;
                    right = right && d < -1.0f;
                }
                return left || right;
            };
            std::size_t checked = 0, wrong = 0;
            for (std::uint32_t y = 0; y < H; ++y)
                for (std::uint32_t x = 0; x < W; ++x) {
                    if (!inside(x + 0.5f, y + 0.5f)) continue;
                    ++checked;
                    const Rgba p = pixel(frame, x, y);
                    const bool lit = between(p.r, low.r, high.r) && between(p.g, low.g, high.g) &&
                                     between(p.b, low.b, high.b) && p.a == 255;
                    // The counter goes up for every wrong pixel, but the message is limited to the
                    // first three so that a broken triangle does not flood the log.
                    if (!lit && wrong++ < 3) ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << p;
                }
            // A minimum number of tested pixels keeps the next check from passing on an empty set.
            EXPECT_GT(checked, 10'000u);
            EXPECT_EQ(wrong, 0u) << "of " << checked << " pixels";
        }
    }
}

TEST_F(GsDrawTest, AlphaTestMethodsCompareTheIntegerAlpha) {
    renderer->resize_render_image(SIZE, SIZE);
    // Vertex alpha 64 against references 64 and 65.
    const struct {
        // The numbers are the GS codes in order: never, always, less, less or equal, equal,
        // greater or equal, greater, not equal. The vertex alpha is the left side of the
        // comparison, so method 2 passes for 64 against 65 but not against 64.
        std::uint32_t method;
        bool at_64;
        bool at_65;
    } cases[] = {
        {0, false, false}, {1, true, true},  {2, false, true}, {3, true, true},
        {4, true, false},  {5, true, false}, {6, false, false}, {7, false, true},
    };
    for (const auto& c : cases) {
        for (const std::uint32_t reference : {64u, 65u}) {
            SCOPED_TRACE(::testing::Message() << "method " << c.method << " reference " << reference);
            clear();
            const std::uint32_t word =
                params::ALPHA_TEST | c.method << params::ALPHA_METHOD_SHIFT | reference << params::ALPHA_REFERENCE_SHIFT;
            draw({}, GsQuadBuilder{SIZE, SIZE}.colour(0, 255, 0, 64).params(word).rect(0, 0, SIZE, SIZE).vertices());
            const bool drawn = pixel(capture(), 2, 2).g == 255;
            EXPECT_EQ(drawn, reference == 64 ? c.at_64 : c.at_65);
        }
    }
}

TEST_F(GsDrawTest, AlphaFailModesDecideWhichPixelsTheShaderKeeps) {
    renderer->resize_render_image(SIZE, SIZE);
    const struct {
        const char* name;
        AlphaFail fail;
        // Sets FAILED_PIXELS_ONLY, which turns the choice round: pixels that pass the test are
        // dropped and the failing ones are drawn.
        bool second_pass;
        bool test_passes;
        bool drawn;
    } cases[] = {
        {"keep drops a failing pixel", AlphaFail::Keep, false, false, false},
        {"depth only drops a failing pixel", AlphaFail::DepthBufferOnly, false, false, false},
        {"frame only draws a failing pixel", AlphaFail::FrameBufferOnly, false, false, true},
        {"rgb only draws a failing pixel", AlphaFail::RgbOnly, false, false, true},
        {"keep draws a passing pixel", AlphaFail::Keep, false, true, true},
        {"second pass drops a passing pixel", AlphaFail::FrameBufferOnly, true, true, false},
        {"second pass draws a failing pixel", AlphaFail::FrameBufferOnly, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        // GEQUAL against 100 with vertex alpha 128 (passes) or 64 (fails).
        const std::uint32_t word = params::ALPHA_TEST | 5u << params::ALPHA_METHOD_SHIFT |
                                   100u << params::ALPHA_REFERENCE_SHIFT |
                                   static_cast<std::uint32_t>(c.fail) << params::ALPHA_FAIL_SHIFT |
                                   (c.second_pass ? params::FAILED_PIXELS_ONLY : 0);
        // Method 5 keeps alpha 128 against the reference 100 and fails 64, so the vertex alpha
        // alone decides the outcome of the test.
        draw({}, GsQuadBuilder{SIZE, SIZE}.colour(0, 0, 255, c.test_passes ? 128 : 64).params(word)
                     .rect(0, 0, SIZE, SIZE).vertices());
        EXPECT_EQ(pixel(capture(), 5, 5).b == 255, c.drawn);
    }
}

TEST_F(GsDrawTest, DepthTestsCompareWholeZUnits) {
    renderer->resize_render_image(SIZE, SIZE);
    // 2^-10 + 2^-33 lies less than one Z unit (2^-32) above 2^-10, so both quantise to the same Z.
    constexpr float Z = 0.0009765625f;
    // The added 2^-33 is the smallest step a float can take at this size. In Z units the two
    // depths are 4,194,304 and 4,194,304.5, so dropping the fraction makes them equal.
    constexpr float Z_PLUS_HALF_UNIT = 0.0009765625f + 1.1641532182693481e-10f;
    // This is 2^-20 less, or 4,096 whole Z units, so rounding cannot hide the difference.
    constexpr float Z_LOWER = 0.0009765625f - 0.00000095367431640625f;
    const struct {
        const char* name;
        // The codes are 0 never, 1 always, 2 greater or equal and 3 greater, with the new depth
        // compared against the stored one.
        std::uint8_t test;
        float second;
        bool drawn;
    } cases[] = {
        {"gequal lets a tie through", 2, Z, true},
        {"gequal lets the later of two surfaces within one unit through", 2, Z_PLUS_HALF_UNIT, true},
        {"gequal keeps a nearer surface", 2, Z_LOWER, false},
        {"greater refuses a tie", 3, Z, false},
        {"greater takes a farther surface", 3, 0.5f, true},
        {"never draws nothing", 0, 0.5f, false},
        {"always draws a nearer surface", 1, Z_LOWER, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        // The first quad passes whatever the cleared depth is and stores the half-unit depth. The
        // tie cases then draw at Z, which an unrounded comparison would find smaller and refuse
        // under GEQUAL.
        draw({.depth_write = 1, .depth_test = 1},
             GsQuadBuilder{SIZE, SIZE}.colour(255, 0, 0, 128).depth(Z_PLUS_HALF_UNIT).rect(0, 0, SIZE, SIZE).vertices());
        draw({.depth_write = 1, .depth_test = c.test},
             GsQuadBuilder{SIZE, SIZE}.colour(0, 255, 0, 128).depth(c.second).rect(0, 0, SIZE, SIZE).vertices());
        EXPECT_EQ(pixel(capture(), 1, 6), c.drawn ? (Rgba{0, 255, 0, 255}) : (Rgba{255, 0, 0, 255}));
    }
}

TEST_F(GsDrawTest, DepthIsKeptWithoutDepthWrite) {
    renderer->resize_render_image(SIZE, SIZE);
    clear();
    draw({.depth_write = 0, .depth_test = 1},
         GsQuadBuilder{SIZE, SIZE}.colour(255, 0, 0, 128).depth(0.75f).rect(0, 0, SIZE, SIZE).vertices());
    // The depth 0.25 passes against the cleared 0 but would fail against 0.75, so green shows that
    // the first quad stored no depth.
    draw({.depth_write = 0, .depth_test = 2},
         GsQuadBuilder{SIZE, SIZE}.colour(0, 255, 0, 128).depth(0.25f).rect(0, 0, SIZE, SIZE).vertices());
    EXPECT_EQ(pixel(capture(), 0, 0), (Rgba{0, 255, 0, 255}));
}

TEST_F(GsDrawTest, TextureAddressingModes) {
    renderer->resize_render_image(SIZE, 1);
    // Four texels in a row: red, green, blue, white.
    const auto strip = texture(4, 1, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255});
    const Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255}, white{255, 255, 255, 255},
        black{0, 0, 0, 255};
    // Eight pixels cover four texels, so in the plain case a texel fills two pixels. Region repeat
    // ands the texel with the low half of the region word and ors in the high half: mask 1 and fix
    // 2 turn texels 0, 1, 2, 3 into 2, 3, 2, 3. Mask 0 and fix 7 give texel 7, which is clamped to
    // 3. With capture clip, coordinates from -0.5 to 1.5 put pixel centres 0.25 apart from -0.375,
    // so the middle four are inside.
    const struct {
        const char* name;
        std::uint32_t word;
        std::uint32_t region;
        float u0, u1;
        std::array<Rgba, SIZE> expected;
    } cases[] = {
        {"plain", 0, 0, 0, 1, {red, red, green, green, blue, blue, white, white}},
        {"region repeat keeps the low bit and sets bit 1", params::REGION_REPEAT, 0x0002'0001u, 0, 1,
         {blue, blue, white, white, blue, blue, white, white}},
        {"region repeat clamps to the last texel", params::REGION_REPEAT, 0x0007'0000u, 0, 1,
         {white, white, white, white, white, white, white, white}},
        {"capture clip drops coordinates outside 0..1", params::CAPTURE_CLIP, 0, -0.5f, 1.5f,
         {black, black, red, green, blue, white, black, black}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        draw({}, GsQuadBuilder{SIZE, 1}.params(params::TEXTURED | params::FUNCTION_DECAL | c.word).region(c.region)
                     .rect(0, 0, SIZE, 1, c.u0, 0, c.u1, 1).vertices(), &strip, 1);
        const auto frame = capture();
        for (std::uint32_t x = 0; x < SIZE; ++x) EXPECT_EQ(pixel(frame, x, 0), c.expected[x]) << "x " << x;
    }
}

TEST_F(GsDrawTest, DownscaledCopyReadsEachSmallTexelAtItsCentre) {
    renderer->resize_render_image(2, 1);
    const auto frame_copy = texture(4, 1, {0, 0, 0, 255, 100, 0, 0, 255, 200, 0, 0, 255, 255, 0, 0, 255});
    clear();
    // A 2 x 1 copy of the 4 x 1 picture through the linear sampler: texel centres at 0.25 and 0.75.
    draw({}, GsQuadBuilder{2, 1}.params(params::TEXTURED | params::FUNCTION_DECAL | params::DOWNSCALED_FRAME)
                 .region(0x0001'0002u).rect(0, 0, 2, 1).vertices(), &frame_copy, 3);
    const auto frame = capture();
    // The coordinate 0.25 falls on the border of the first two texels, so the linear sampler
    // averages 0 and 100 to 50. At 0.75 it averages 200 and 255 to 227.5, which is stored as 228.
    EXPECT_EQ(pixel(frame, 0, 0).r, 50);
    EXPECT_EQ(pixel(frame, 1, 0).r, 228);
}

TEST_F(GsDrawTest, PatternBlendMixesTheNextPattern) {
    renderer->resize_render_image(1, 1);
    const auto atlas = texture(2, 1, {200, 0, 0, 255, 0, 0, 200, 255});
    clear();
    auto quad = GsQuadBuilder{1, 1}.params(params::TEXTURED | params::FUNCTION_DECAL).rect(0, 0, 1, 1, 0.25f, 0.5f, 0.25f, 0.5f);
    auto vertices = quad.vertices();
    for (auto& v : vertices) {
        // The first value moves the second sample by 0.5 in u, from the centre of the red texel at
        // 0.25 to that of the blue one at 0.75. The third is the weight of that second sample, so
        // red is 200 * 0.75 = 150 and blue 200 * 0.25 = 50.
        v.pattern_blend[0] = 0.5f;
        v.pattern_blend[2] = 0.25f;
    }
    draw({}, vertices, &atlas, 0);
    EXPECT_EQ(pixel(capture(), 0, 0), (Rgba{150, 0, 50, 255}));
}

TEST_F(GsDrawTest, EachSampledImageBindingSamplesThroughItsSampler) {
    renderer->resize_render_image(1, 1);
    const auto pair = texture(2, 1, {0, 0, 0, 255, 255, 255, 255, 255});
    // All corners of the quad carry the same coordinate, so the pixel reads exactly that point. At
    // 1.25 repeat wraps to the black texel and clamp stays on the white one.
    const struct {
        std::size_t binding;
        float u;
        std::uint8_t red;
    } cases[] = {
        {0, 1.25f, 0},    // nearest, repeat: 0.25 is the first texel
        {1, 1.25f, 255},  // nearest, clamp
        {2, 1.25f, 0},    // linear, repeat: exactly the first texel's centre
        {3, 1.25f, 255},  // linear, clamp
        {0, 0.5f, 255},   // nearest picks the second texel at the boundary
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "binding " << c.binding << " u " << c.u);
        clear();
        draw({}, GsQuadBuilder{1, 1}.params(params::TEXTURED | params::FUNCTION_DECAL)
                     .rect(0, 0, 1, 1, c.u, 0.5f, c.u, 0.5f).vertices(), &pair, c.binding);
        EXPECT_EQ(pixel(capture(), 0, 0).r, c.red);
    }
    clear();
    draw({}, GsQuadBuilder{1, 1}.params(params::TEXTURED | params::FUNCTION_DECAL)
                 .rect(0, 0, 1, 1, 0.5f, 0.5f, 0.5f, 0.5f).vertices(), &pair, 2);
    // Halfway between black and white the linear result is 127.5, which may be rounded either way,
    // so both neighbours are accepted.
    const auto mixed = pixel(capture(), 0, 0).r;
    EXPECT_GE(mixed, 127);
    EXPECT_LE(mixed, 128);
}

}  // namespace
}  // namespace ostwend::gs
