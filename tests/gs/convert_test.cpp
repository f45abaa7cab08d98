/*
 * Checks how draw primitives become GPU vertices and how transformed positions are judged visible.
 * The table-driven tests build a small primitive, convert it into an empty list and compare the
 * clip positions, colours, texture coordinates and packed words with values worked out by hand. A
 * seeded generator then feeds the same random primitives to two forms of the converter, which must
 * agree byte for byte. The visibility test stands apart: it passes bare positions to the flagging
 * function once for each of its two modes.
 */
#include "gs/convert.hpp"

#include "draw/draw_types.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

namespace ostwend::gs {
namespace {

draw::Vertex vertex(float x, float y, std::uint32_t z, float u, float v, std::array<std::uint8_t, 4> rgba) {
    return {.x = x, .y = y, .z = z, .u = u, .v = v, .rgba = rgba};
}

draw::Prim prim_of(draw::PrimKind kind, std::vector<draw::Vertex> vertices, bool gouraud = false) {
    draw::Prim prim;
    prim.kind = kind;
    prim.gouraud = gouraud;
    for (const draw::Vertex& v : vertices) prim.vertices.push_back(v);
    return prim;
}

// The converter appends to its output, so starting from an empty list makes the result's size the
// vertex count of this one primitive. The default extent has to stay 512 by 448 at scale 1,
// because frame_point undoes exactly that mapping.
std::vector<GpuVertex> converted(const draw::Prim& prim, PrimTexture texture = {}, FrameExtent extent = {},
                                 std::uint32_t params_word = 0) {
    std::vector<GpuVertex> out;
    convert_prim_vertices(prim, texture, extent, params_word, out);
    return out;
}

// Clip x, y back in frame pixels, the half-pixel term at scale 1 taken off, rounded to 1/1024.
std::array<float, 2> frame_point(const GpuVertex& g) {
    // 256 and 224 are half of 512 and 448, and y is flipped because clip y grows upwards. For x =
    // 10 the converter gives 10.5 / 256 - 1, and this line returns 10. Rounding removes the float
    // error of the round trip, so callers can compare with exact equality.
    const auto rounded = [](float v) { return std::round(v * 1024.0f) / 1024.0f; };
    return {rounded((g.clip[0] + 1.0f) * 256.0f - 0.5f), rounded((1.0f - g.clip[1]) * 224.0f - 0.5f)};
}

TEST(PrimVertices, PlacesVerticesInClipSpaceWithHalfPixelCentres) {
    const auto prim = prim_of(draw::PrimKind::Triangles, {vertex(0, 0, 0, 0, 0, {}), vertex(512, 448, 0x80000000u, 8, 4, {}),
                                                          vertex(10, 20, 0xFFFFFFFFu, 2, 2, {})});
    // At scale 2 half a rendered pixel is 0.25 frame pixels, so x = 0 lands at 0.25 / 256 - 1.
    // Depth is divided by 2^32: 0x80000000 becomes 0.5, and 0xFFFFFFFF becomes exactly 1.0 because
    // a float cannot hold the difference. Texture coordinates get a bias of 1/512 of a texel
    // before the division by the texture size.
    const auto at_scale_2 = converted(prim, {.has_size = true, .width = 16, .height = 8}, {512, 448, 2});
    ASSERT_EQ(at_scale_2.size(), 3u);
    EXPECT_FLOAT_EQ(at_scale_2[0].clip[0], 0.25f / 256.0f - 1.0f);
    EXPECT_FLOAT_EQ(at_scale_2[0].clip[1], 1.0f - 0.25f / 224.0f);
    EXPECT_EQ(at_scale_2[1].clip[2], 0.5f);
    EXPECT_EQ(at_scale_2[2].clip[2], 1.0f);
    EXPECT_EQ(at_scale_2[1].clip[3], 1.0f);
    EXPECT_EQ(at_scale_2[1].uv[0], (8.0f + 1.0f / 512.0f) / 16.0f);
    EXPECT_EQ(at_scale_2[1].uv[1], (4.0f + 1.0f / 512.0f) / 8.0f);
    // Untextured: the bias alone, over a size of one.
    const auto untextured = converted(prim);
    EXPECT_EQ(untextured[1].uv[0], 8.0f + 1.0f / 512.0f);
    EXPECT_EQ(untextured[1].uv[1], 4.0f + 1.0f / 512.0f);
    EXPECT_EQ(frame_point(untextured[2]), (std::array<float, 2>{10, 20}));
}

TEST(PrimVertices, ExpandsEachKindInDrawOrder) {
    const std::array<std::uint8_t, 4> c0{1, 0, 0, 128}, c1{2, 0, 0, 128}, c2{3, 0, 0, 128}, c3{4, 0, 0, 128},
        c4{5, 0, 0, 128};
    // Each vertex can be traced through the expansion: vertex n has x = n, depth 10 + n and red n
    // + 1.
    const std::vector<draw::Vertex> five{vertex(0, 0, 10, 0, 0, c0), vertex(1, 0, 11, 0, 0, c1),
                                         vertex(2, 0, 12, 0, 0, c2), vertex(3, 0, 13, 0, 0, c3),
                                         vertex(4, 0, 14, 0, 0, c4)};
    // A flat primitive takes the colour of the last vertex of each line or triangle, so flat lines
    // over vertices 0 to 3 give reds 2, 2, 4, 4. Five vertices make a single triangle in a plain
    // list, and the two left over are dropped. The strip keeps source order in each triangle, (0,
    // 1, 2) then (1, 2, 3), while the fan starts each one from vertex 0.
    const struct {
        const char* name;
        draw::PrimKind kind;
        bool gouraud;
        std::vector<float> xs;    // frame x of each output vertex, which names the source vertex
        std::vector<float> reds;  // its colour's red
    } cases[] = {
        {"flat lines, odd last vertex left out", draw::PrimKind::Lines, false, {0, 1, 2, 3}, {2, 2, 4, 4}},
        {"gouraud lines", draw::PrimKind::Lines, true, {0, 1, 2, 3}, {1, 2, 3, 4}},
        {"flat triangles", draw::PrimKind::Triangles, false, {0, 1, 2}, {3, 3, 3}},
        {"strip without a winding flip", draw::PrimKind::TriangleStrip, true,
         {0, 1, 2, 1, 2, 3, 2, 3, 4}, {1, 2, 3, 2, 3, 4, 3, 4, 5}},
        {"flat fan", draw::PrimKind::TriangleFan, false, {0, 1, 2, 0, 2, 3, 0, 3, 4}, {3, 3, 3, 4, 4, 4, 5, 5, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = converted(prim_of(c.kind, five, c.gouraud));
        ASSERT_EQ(out.size(), c.xs.size());
        for (std::size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(frame_point(out[i])[0], c.xs[i]) << i;
            EXPECT_EQ(out[i].colour[0], c.reds[i]) << i;
            // Depth stays each vertex's own.
            EXPECT_EQ(out[i].clip[2], static_cast<float>((10.0 + c.xs[i]) / 4294967296.0)) << i;
        }
    }
    // Two vertices cannot complete a triangle, so the strip gives no output.
    EXPECT_TRUE(converted(prim_of(draw::PrimKind::TriangleStrip, {five[0], five[1]})).empty());
}

// A sprite is drawn as two triangles in one colour and one depth, both from the second vertex
// given, even though the primitive is marked gouraud. Swapping the vertices shows that order
// decides and not position: red 9 and depth 7 become red 1 and depth 5.
TEST(PrimVertices, SpritesTakeTheSecondVertexColourAndDepthWhateverTheirCorners) {
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        auto a = vertex(10, 20, 5, 0, 0, {1, 1, 1, 1}), b = vertex(30, 60, 7, 4, 8, {9, 8, 7, 6});
        if (reversed) std::swap(a, b);
        const auto out = converted(prim_of(draw::PrimKind::Sprites, {a, b}, true));
        ASSERT_EQ(out.size(), 6u);
        // For the unswapped pair the corners run (10, 20), (30, 20), (10, 60), then (30, 20), (30,
        // 60), (10, 60).
        const std::array<std::array<float, 2>, 6> corners{{{a.x, a.y}, {b.x, a.y}, {a.x, b.y}, {b.x, a.y}, {b.x, b.y}, {a.x, b.y}}};
        for (std::size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(frame_point(out[i]), corners[i]) << i;
            EXPECT_EQ(out[i].colour[0], b.rgba[0]) << i;
            EXPECT_EQ(out[i].colour[3], b.rgba[3]) << i;
            EXPECT_EQ(out[i].clip[2], static_cast<float>(b.z / 4294967296.0)) << i;
        }
        // Output 4 is the corner at b, and output 1 pairs b's x with a's y, so its v has to come
        // from a.
        EXPECT_EQ(out[4].uv[0], b.u + 1.0f / 512.0f);
        EXPECT_EQ(out[1].uv[1], a.v + 1.0f / 512.0f);
    }
}

TEST(PrimVertices, CompletesTheParamsWordFromTheState) {
    const draw::Wrap region_repeat{.mode = draw::WrapMode::RegionRepeat, .mask = 0x00F0, .or_value = 0x0003};
    const PrimTexture sized{.has_size = true, .width = 64, .height = 32};
    // Expected words follow from the state. The blend offset is divided by the texture size, 16 /
    // 64 and 8 / 32 giving 0.25 each. The region word holds the mask low and the OR value high,
    // or, for a reduced frame copy with a known size, the copy's width and height: 0x0070 is 112
    // and 0x0080 is 128. The fog word packs factor, b, g, r from the top byte down, and stays 0 in
    // mode 2 although a factor and a red are set.
    const struct {
        const char* name;
        std::optional<draw::TextureRef> texture;
        draw::Wrap wrap;
        draw::Fog fog;
        PrimTexture resolved;
        std::uint32_t params;
        std::uint32_t fog_word;
        std::uint32_t region;
        std::array<float, 3> pattern;
    } cases[] = {
        {"untextured, region repeat unread", std::nullopt, region_repeat, {}, {}, 0x7, 0, 0, {0, 0, 0}},
        {"disc blend", draw::DiscBlendTexture{.member = "m", .offset = {16, 8}, .weight = 0.5f}, {}, {}, sized,
         0x7, 0, 0, {0.25f, 0.25f, 0.5f}},
        {"disc blend of weight 0 repeating a region",
         draw::DiscBlendTexture{.member = "m", .offset = {16, 8}, .weight = 0.0f}, region_repeat, {}, sized,
         0x7 | params::REGION_REPEAT, 0, 0x000300F0, {0.25f, 0.25f, 0.0f}},
        {"disc texture repeating a region", draw::DiscTexture{.member = "m"}, region_repeat, {}, sized,
         0x7 | params::REGION_REPEAT, 0, 0x000300F0, {0, 0, 0}},
        {"reduced frame copy", draw::FrameScaledTexture{.width = 128, .height = 112}, region_repeat, {}, sized,
         0x7 | params::DOWNSCALED_FRAME, 0, 0x00700080, {0, 0, 0}},
        {"reduced frame copy without a size", draw::FrameScaledTexture{.width = 128, .height = 112}, region_repeat,
         {}, {}, 0x7 | params::REGION_REPEAT, 0, 0x000300F0, {0, 0, 0}},
        {"fog on", std::nullopt, {}, {.mode = 1, .factor = 0x40, .r = 1, .g = 2, .b = 3}, {},
         0x7 | params::FOG, 0x40030201, 0, {0, 0, 0}},
        {"fog mode bits without fog", std::nullopt, {}, {.mode = 2, .factor = 0x40, .r = 1}, {},
         0x7 | params::FAILED_PIXELS_ONLY, 0, 0, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto prim = prim_of(draw::PrimKind::Sprites, {vertex(0, 0, 0, 0, 0, {}), vertex(1, 1, 0, 1, 1, {})});
        prim.state.texture = c.texture;
        prim.state.wrap = c.wrap;
        prim.state.fog = c.fog;
        // The base word 0x7 must survive in every case, with the flags added to it.
        const auto out = converted(prim, c.resolved, {}, 0x7);
        ASSERT_EQ(out.size(), 6u);
        for (const GpuVertex& g : out) {
            EXPECT_EQ(g.params, c.params);
            EXPECT_EQ(g.fog, c.fog_word);
            EXPECT_EQ(g.region, c.region);
            EXPECT_EQ((std::array<float, 3>{g.pattern_blend[0], g.pattern_blend[1], g.pattern_blend[2]}), c.pattern);
            EXPECT_EQ(g.fog_f, 0.0f);
        }
    }
}

// Words the in-place writer must carry as the plain form does: both zeros, the smallest and largest magnitudes,
// the infinities, a NaN, and the values the frame's sizes sit at.
constexpr std::uint32_t PRIM_EDGE_WORDS[] = {0x00000000u, 0x80000000u, 0x00000001u, 0x807FFFFFu, 0x00800000u,
                                             0x7F7FFFFFu, 0xFF7FFFFFu, 0x7F800000u, 0xFF800000u, 0xFFC00000u,
                                             0x3F800000u, 0xBF000000u, 0x44000000u, 0x43E00000u};
// The last three straddle a rounding step: floats just below 2^32 are 256 apart, so 0xFFFFFF7F
// rounds down to 0xFFFFFF00, while 0xFFFFFF80 and above round up to 2^32 and give a depth of 1.0.
constexpr std::uint32_t DEPTH_EDGES[] = {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFF7Fu, 0xFFFFFF80u, 0xFFFFFFFFu};

// Source of repeatable random primitives. All draws come from one engine, so the order of calls is
// part of the sequence: adding or moving one changes everything after it for that seed. The
// standard leaves the float distribution's algorithm to the library, so a seed may give other
// values with another one.
class PrimStreams {
public:
    explicit PrimStreams(std::uint64_t seed) : random_(seed) {}
    // n must not be 0, since it is the divisor; results run from 0 to n - 1.
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(random_() % n); }
    bool one_in(std::uint32_t n) { return below(n) == 0; }
    float value(float lo, float hi) {
        // About one value in ten is an edge word and ignores lo and hi, so infinities and NaN
        // reach coordinates, texture offsets and weights too.
        if (one_in(10)) return std::bit_cast<float>(PRIM_EDGE_WORDS[below(std::size(PRIM_EDGE_WORDS))]);
        return std::uniform_real_distribution<float>(lo, hi)(random_);
    }
    std::uint32_t depth() {
        if (one_in(4)) return DEPTH_EDGES[below(std::size(DEPTH_EDGES))];
        return static_cast<std::uint32_t>(random_());
    }
    std::uint8_t byte() { return static_cast<std::uint8_t>(random_()); }
    draw::Prim prim() {
        draw::Prim p;
        p.kind = static_cast<draw::PrimKind>(below(5));
        p.gouraud = one_in(2);
        // Gives 0 to 9 vertices, so empty and incomplete primitives occur for every kind drawn.
        for (std::size_t n = below(10); n > 0; --n)
            p.vertices.push_back({.x = value(-600, 1200), .y = value(-600, 1200), .z = depth(), .u = value(-64, 1100),
                                  .v = value(-64, 1100), .rgba = {byte(), byte(), byte(), byte()}});
        // Case 0 leaves the primitive untextured. The texture chosen here is independent of the
        // size that texture() returns, so textured primitives without a size and untextured ones
        // with a size both turn up.
        switch (below(5)) {
            case 0: break;
            case 1: p.state.texture = draw::GeneratedTexture{below(40)}; break;
            case 2:
                p.state.texture = draw::DiscBlendTexture{.offset = {value(-8, 8), value(-8, 8)}, .weight = value(0, 1)};
                break;
            case 3:
                p.state.texture = draw::FrameScaledTexture{static_cast<std::uint16_t>(below(600)),
                                                           static_cast<std::uint16_t>(below(500))};
                break;
            default: p.state.texture = draw::FrameTexture{}; break;
        }
        if (one_in(3)) p.state.wrap = {draw::WrapMode::RegionRepeat, static_cast<std::uint16_t>(random_()),
                                       static_cast<std::uint16_t>(random_())};
        // Modes 0 to 3 cover the fog bit and the failed-pixels bit alone, together and both clear.
        p.state.fog = {.mode = static_cast<std::uint8_t>(below(4)), .factor = byte(), .r = byte(), .g = byte(), .b = byte()};
        return p;
    }
    PrimTexture texture() {
        // Zero and 0xFFFFFFFF, which a float cannot hold exactly, are included so that both
        // converter forms must also agree on awkward sizes.
        constexpr std::uint32_t sizes[] = {0, 1, 3, 8, 16, 128, 1024, 0xFFFFFFFFu};
        if (one_in(3)) return {};
        return {.has_size = true, .width = sizes[below(std::size(sizes))], .height = sizes[below(std::size(sizes))]};
    }

private:
    std::mt19937_64 random_;
};

TEST(PrimVertices, TheInPlaceWriterGivesThePlainFormsWordsOverSeededPrimitivesWithEdgeWords) {
    const FrameExtent extents[] = {{512, 448, 1}, {512, 448, 2}, {640, 480, 3}, {511, 447, 0.5f}, {1, 1, 1}};
    for (std::uint64_t seed = 1; seed <= 400; ++seed) {
        SCOPED_TRACE(seed);
        PrimStreams streams(seed);
        // The extent cycles with the seed: seed 1 uses scale 2, seed 5 returns to the first entry.
        const FrameExtent& extent = extents[seed % std::size(extents)];
        // Both lists start with the same vertices and grow through many primitives, past their capacity.
        std::vector<GpuVertex> fast(seed % 3), plain(seed % 3);
        // The marks give vertices already in the lists a known content, so a form that disturbs
        // them shows up in the comparison below unless the other does the same. Seeds divisible by
        // 3 start with empty lists.
        for (std::size_t k = 0; k < fast.size(); ++k) fast[k].params = plain[k].params = 0xA5A50000u + static_cast<std::uint32_t>(k);
        for (std::size_t i = 0; i < 40; ++i) {
            const draw::Prim prim = streams.prim();
            const PrimTexture texture = streams.texture();
            const std::uint32_t params_word = static_cast<std::uint32_t>(streams.below(0xFFFFFFFFu));
            convert_prim_vertices(prim, texture, extent, params_word, fast);
            convert_prim_vertices_stepwise(prim, texture, extent, params_word, plain);
            // Stopping at the first size mismatch names the primitive at fault and keeps the
            // indexing below within both lists.
            ASSERT_EQ(fast.size(), plain.size()) << "primitive " << i;
        }
        // Bytes are compared because float equality would reject matching NaNs and accept zeros of
        // opposite sign.
        for (std::size_t v = 0; v < fast.size(); ++v)
            ASSERT_EQ(std::memcmp(&fast[v], &plain[v], sizeof(GpuVertex)), 0) << "vertex " << v;
    }
}

TEST(VisibleVertices, KeepsTheDepthRangeAndTheGsDrawingArea) {
    const FrameExtent extent{512, 448, 1};
    // x / w + 1792 and y / w + 1824 must lie in [0, 4096).
    const struct {
        const char* name;
        std::array<float, 4> position;
        bool visible;
        // Expected result when the third argument is true. The plain mode needs w strictly between
        // 8 and 2^20; this one also accepts 1, 8 and 2^20 but still rejects 0 and negative w. The
        // drawing area applies in both.
        bool visible_culling;
    } cases[] = {
        {"w at 8", {0, 0, 0, 8}, false, true},
        {"w just past 8", {0, 0, 0, 8.001f}, true, true},
        {"w at 2^20", {0, 0, 0, 1048576.0f}, false, true},
        {"w at 1", {0, 0, 0, 1}, false, true},
        {"w at 0", {0, 0, 0, 0}, false, false},
        {"behind the eye", {0, 0, 0, -16}, false, false},
        {"left edge of the area", {-1792 * 16, 0, 0, 16}, true, true},
        {"left of the area", {-1793 * 16, 0, 0, 16}, false, false},
        {"right edge of the area", {2304 * 16, 0, 0, 16}, false, false},
        {"last column of the area", {2303 * 16, 0, 0, 16}, true, true},
        {"above the area", {0, -1825 * 16, 0, 16}, false, false},
        {"bottom edge of the area", {0, 2272 * 16, 0, 16}, false, false},
    };
    std::vector<std::array<float, 4>> positions;
    for (const auto& c : cases) positions.push_back(c.position);
    const auto plain = flag_visible_vertices(positions, extent, false);
    const auto culling = flag_visible_vertices(positions, extent, true);
    // Flags come back in the order of the positions, so index i links each one to its case.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(plain[i] != 0, cases[i].visible);
        EXPECT_EQ(culling[i] != 0, cases[i].visible_culling);
    }
}

}  // namespace
}  // namespace ostwend::gs
