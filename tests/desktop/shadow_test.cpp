#include "desktop/shadow.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <random>
#include <vector>

#include "desktop/shadow_clipping.hpp"

#include "support/draw_builders.hpp"
#include "support/shadow_builders.hpp"

namespace ostwend::desktop {
namespace {

using support::tagged_polygon;

draw::ShadowCaster caster(std::uint8_t weight, std::initializer_list<float> tags,
                          std::vector<draw::RebuildItem> items = {}) {
    draw::ShadowCaster c;
    c.weight = weight;
    for (float tag : tags) c.polygons.push_back(tagged_polygon(tag));
    c.rebuild_items = std::move(items);
    return c;
}

TEST(ShadowRequest, CopyOffsetsFollowTheCountAndSpread) {
    const struct {
        std::uint8_t copies;
        std::uint8_t spread;
        std::vector<draw::ShadowOffset> offsets;
    } cases[] = {
        {0, 14, {}},
        {1, 14, {{0.0f, 0.0f}}},
        {2, 14, {{0.875f, 0.875f}, {-0.875f, -0.875f}}},
        {3, 14, {{0.0f, 0.75f}, {-0.8125f, -0.4375f}, {0.75f, -0.4375f}}},  // shifts round toward minus infinity
        {4, 16, {{1.0f, 1.0f}, {-1.0f, 1.0f}, {1.0f, -1.0f}, {-1.0f, -1.0f}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.copies});
        ShadowSpec spec = default_shadow_specs()[1];
        spec.copies = c.copies;
        spec.spread = c.spread;
        spec.casters.push_back(caster(128, {1.0f}));
        const auto request = shadow_request(spec, {1.0f, 2.0f, 3.0f, 4.0f});
        ASSERT_TRUE(request.has_value());
        EXPECT_EQ(request->copies, c.offsets);
        EXPECT_EQ(request->rect, (std::array<float, 4>{1.0f, 2.0f, 3.0f, 4.0f}));
        EXPECT_EQ(request->width, 128);
        EXPECT_EQ(request->alpha, 32);
        EXPECT_TRUE(spec.casters.empty());  // taken by the request
    }
}

TEST(ShadowRequest, MergedModesJoinCastersFromTheLastWithOneCopy) {
    ShadowSpec spec = default_shadow_specs()[0];
    spec.mode = 2;
    spec.copies = 4;
    spec.casters = {caster(128, {1.0f, 2.0f}, {{0, 2, 5}}), caster(64, {3.0f}), caster(32, {4.0f, 5.0f}, {{1, 2, 6}})};
    const auto request = shadow_request(spec, {});
    ASSERT_TRUE(request.has_value());
    ASSERT_EQ(request->casters.size(), 1u);
    const auto& merged = request->casters[0];
    EXPECT_EQ(merged.weight, 128);
    std::vector<float> order;
    for (const auto& p : merged.polygons) order.push_back(p.vertices[0].z);
    EXPECT_EQ(order, (std::vector<float>{4, 5, 3, 1, 2}));
    EXPECT_EQ(merged.rebuild_items, (std::vector<draw::RebuildItem>{{1, 2, 6}, {3, 5, 5}}));
    EXPECT_EQ(request->copies, (std::vector<draw::ShadowOffset>{{0.0f, 0.0f}}));
}

TEST(ShadowRequest, NothingWithoutCasters) {
    ShadowSpec spec = default_shadow_specs()[0];
    EXPECT_FALSE(shadow_request(spec, {}).has_value());
}

TEST(ShadowRequestDeathTest, MoreThanFourCopiesStops) {
    ShadowSpec spec = default_shadow_specs()[0];
    spec.copies = 5;
    spec.casters.push_back(caster(128, {1.0f}));
    EXPECT_DEATH(shadow_request(spec, {}), "unsupported Lathrim shadow copy count");
}

// A camera at z = -distance looking along +z: clip (x, y, z + 500, z + distance), window -1..1, 256 x 256.
ShadowParams cube_view(float distance) {
    return ShadowParams{.model = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
                        .view_projection = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 500, distance},
                        .window = {-1.0f, -1.0f, 1.0f, 1.0f},
                        .light = {0.0f, 0.0f, 1.0f, 0.0f},
                        .scale = 1.0f,
                        .near = 8.0f,
                        .extrusion = 1000.0f,
                        .image_width = 256,
                        .image_height = 256,
                        .mode = 1};
}

std::vector<bool> front_flags(const std::vector<draw::ShadowPolygon>& polygons) {
    std::vector<bool> flags;
    for (const auto& p : polygons) flags.push_back(p.front);
    return flags;
}

TEST(ShadowVolume, CubeLitFromTheViewerSideGivesCapsAndFourSilhouetteSides) {
    const auto cube = support::shadow_box(-100, -100, -100, 100, 100, 100);
    ASSERT_EQ(cube.edges.size(), 12u);
    const auto polygons = build_shadow_volume(cube, cube_view(1000.0f));
    // 12 caps in triangle order, then the 4 edges of the lit -z face.
    ASSERT_EQ(polygons.size(), 16u);
    for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(polygons[i].vertices.size(), 3u) << i;
    for (std::size_t i = 12; i < 16; ++i) EXPECT_EQ(polygons[i].vertices.size(), 4u) << i;
    // Only the near cap (triangles 8 and 9, the lit -z face) faces the viewer: a ray enters once and leaves once.
    std::vector<bool> expected(16, false);
    expected[8] = expected[9] = true;
    EXPECT_EQ(front_flags(polygons), expected);

    // Corner (-100, -100, -100) at w = 900: image x = (x / w + 1) x 128; depth 16 z / w.
    const draw::ShadowVertex near_corner = polygons[8].vertices[0];
    EXPECT_NEAR(near_corner.x, (-100.0f / 900.0f + 1.0f) * 128.0f, 1e-3f);
    EXPECT_NEAR(near_corner.y, (-100.0f / 900.0f + 1.0f) * 128.0f, 1e-3f);
    EXPECT_NEAR(near_corner.z, 16.0f * 400.0f / 900.0f, 1e-4f);
    // The unlit +z face is pushed 1,000 units along the light: corner (-100, -100, 100) lands at z = 1,100.
    const draw::ShadowVertex far_corner = polygons[10].vertices[0];
    EXPECT_NEAR(far_corner.x, (-100.0f / 2100.0f + 1.0f) * 128.0f, 1e-3f);
    EXPECT_NEAR(far_corner.z, 16.0f * 1600.0f / 2100.0f, 1e-4f);
}

TEST(ShadowVolume, LightFromTheSideMovesTheSilhouette) {
    // Lit from -x towards +x: only the -x face is lit, its four edges are the silhouette.
    ShadowParams params = cube_view(1000.0f);
    params.light = {1.0f, 0.0f, 0.0f, 0.0f};
    const auto polygons = build_shadow_volume(support::shadow_box(-100, -100, -100, 100, 100, 100), params);
    ASSERT_EQ(polygons.size(), 16u);
    // The lit -x face stays where it is.
    EXPECT_NEAR(polygons[0].vertices[0].x, (-100.0f / 900.0f + 1.0f) * 128.0f, 1e-3f);
    // The +x face moved by 1,000 along x lies right of x = 1,000 at w about 1,000: past the image's right edge.
    EXPECT_GT(polygons[2].vertices[0].x, 256.0f);
}

TEST(ShadowVolume, MirroringMatrixKeepsTheNearCapFacingTheViewer) {
    // A mirror reverses every projected winding; the flag is flipped back so the volume still counts right.
    ShadowParams params = cube_view(1000.0f);
    params.model = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const auto cube = support::shadow_box(-100, -100, -100, 100, 100, 100);
    const auto mirrored = build_shadow_volume(cube, params);
    ASSERT_EQ(mirrored.size(), 16u);
    EXPECT_EQ(front_flags(mirrored), front_flags(build_shadow_volume(cube, cube_view(1000.0f))));
    EXPECT_NEAR(mirrored[8].vertices[0].x, (100.0f / 900.0f + 1.0f) * 128.0f, 1e-3f);
}

TEST(ShadowVolume, ModelsBeyondAWindowEdgeAddNothing) {
    const struct {
        const char* name;
        std::array<float, 4> light;
        std::int16_t x0, x1;
        bool empty;
    } cases[] = {
        {"left of the window", {0.0f, 0.0f, 1.0f, 0.0f}, -5000, -4000, true},
        // The extruded bounds reach back into the window.
        {"extrusion into the window", {5.0f, 0.0f, 0.0f, 0.0f}, -5000, -4000, false},
        {"inside", {0.0f, 0.0f, 1.0f, 0.0f}, -100, 100, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShadowParams params = cube_view(1000.0f);
        params.light = c.light;
        params.scale = 4096.0f;  // the bounds are tested at scale / 4096
        EXPECT_EQ(build_shadow_volume(support::shadow_box(c.x0, -100, -100, c.x1, 100, 100), params).empty(),
                  c.empty);
    }
}

TEST(ShadowVolume, ModeThreeKeepsTheMeshsOwnTriangles) {
    ShadowParams params = cube_view(1000.0f);
    params.mode = 3;
    const auto polygons = build_shadow_volume(support::shadow_box(-100, -100, -100, 100, 100, 100), params);
    ASSERT_EQ(polygons.size(), 16u);
    // The +z face stays at z = 100 (w = 1,100).
    EXPECT_NEAR(polygons[10].vertices[0].x, (-100.0f / 1100.0f + 1.0f) * 128.0f, 1e-3f);
}

TEST(ShadowVolume, FacesCrossingTheNearPlaneSplitWithTheBehindPartInFront) {
    // w = z + 50: the -z face (w = -50) lies wholly behind the eye, the side faces cross w = 8.
    const auto polygons = build_shadow_volume(support::shadow_box(-100, -100, -100, 100, 100, 100), cube_view(50.0f));
    std::size_t behind_vertices = 0;
    for (const auto& p : polygons)
        for (const auto& v : p.vertices)
            if (v.z == 4294967296.0f) ++behind_vertices;
    // The lit -z caps lie wholly behind (3 vertices each), the four side quads split in two (2 behind each).
    EXPECT_EQ(behind_vertices, 2u * 3 + 4u * 2);
    EXPECT_EQ(polygons.size(), 12u + 4 * 2);
}

TEST(ShadowVolume, PolygonsWhollyBehindAreWhatClippingThemGives) {
    // Seeded boxes seen from in front, across and behind the near plane, under turned, mirrored and scaled
    // models, lights from every side, each mode, the zero view of a builder without a camera and edge words.
    std::mt19937 engine{60493};
    const auto pick = [&](float lo, float hi) { return lo + (hi - lo) * static_cast<float>(engine() >> 8) * 0x1p-24f; };
    const std::uint32_t edges[] = {0x00000000u, 0x80000000u, 0x7F800000u, 0xFF800000u, 0x7FC00000u,
                                   0x7F7FFFFFu, 0x00000001u, 0x3F800000u, 0xBF800000u};
    const auto same = [](const std::vector<draw::ShadowPolygon>& a, const std::vector<draw::ShadowPolygon>& b) {
        if (a.size() != b.size()) return false;
        const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (a[i].front != b[i].front || a[i].vertices.size() != b[i].vertices.size()) return false;
            for (std::size_t k = 0; k < a[i].vertices.size(); ++k) {
                const draw::ShadowVertex& u = a[i].vertices[k];
                const draw::ShadowVertex& v = b[i].vertices[k];
                if (bits(u.x) != bits(v.x) || bits(u.y) != bits(v.y) || bits(u.z) != bits(v.z)) return false;
            }
        }
        return true;
    };
    std::size_t behind = 0, across = 0;
    for (int round = 0; round < 3000; ++round) {
        SCOPED_TRACE(round);
        const auto lo = [&] { return static_cast<std::int16_t>(pick(-300, 0)); };
        const auto hi = [&] { return static_cast<std::int16_t>(pick(1, 300)); };
        const auto mesh = support::shadow_box(lo(), lo(), lo(), hi(), hi(), hi());
        ShadowParams params = cube_view(pick(-600, 1500));
        const float s = engine() % 4 == 0 ? -1.0f : 1.0f;
        const float a = pick(-3.2f, 3.2f);
        params.model = {s * std::cos(a), std::sin(a), 0, 0, -std::sin(a), std::cos(a), 0, 0, 0, 0, pick(0.5f, 2), 0,
                        pick(-200, 200), pick(-200, 200), pick(-300, 300), 1};
        params.light = {pick(-1, 1), pick(-1, 1), pick(-1, 1), 0};
        params.scale = pick(0.25f, 4);
        params.near = pick(0, 16);
        params.mode = static_cast<std::uint8_t>(1 + engine() % 3);
        switch (engine() % 8) {
        case 0: params.view_projection = {}, params.window = {}; break;
        case 1: params.model[engine() % 16] = std::bit_cast<float>(edges[engine() % std::size(edges)]); break;
        case 2: params.view_projection[engine() % 16] = std::bit_cast<float>(edges[engine() % std::size(edges)]); break;
        default: break;
        }
        std::vector<draw::ShadowPolygon> built, clipped;
        append_shadow_volume(mesh, params, built);
        append_shadow_volume_clipped(mesh, params, clipped);
        ASSERT_TRUE(same(built, clipped));
        for (const draw::ShadowPolygon& p : built) {
            const auto far = [](const draw::ShadowVertex& v) { return v.z >= 1e9f; };
            const auto n = std::count_if(p.vertices.begin(), p.vertices.end(), far);
            if (n == static_cast<std::ptrdiff_t>(p.vertices.size())) ++behind;
            else if (n > 0) ++across;
        }
    }
    EXPECT_GT(behind, 1000u);
    EXPECT_GT(across, 1000u);
}

TEST(ShadowVolume, PointsTransformedFourColumnsAtOnceGiveTheColumnByColumnWords) {
    // Seeded boxes out to the largest coordinates under arbitrary full matrices whose rows mix magnitudes (so a
    // product summed in another order or a row read from the wrong place changes words), edge words in any
    // matrix slot, the light, the scale, the extrusion and the window; every word compared.
    std::mt19937 engine{81173};
    const auto pick = [&](float lo, float hi) { return lo + (hi - lo) * static_cast<float>(engine() >> 8) * 0x1p-24f; };
    const std::uint32_t edges[] = {0x00000000u, 0x80000000u, 0x7F800000u, 0xFF800000u, 0x7FC00000u, 0xFFC00001u,
                                   0x7F7FFFFFu, 0xFF7FFFFFu, 0x00000001u, 0x807FFFFFu, 0x00800000u, 0x3F800000u,
                                   0xBF800000u, 0x33800000u, 0x4B800001u};
    const auto edge = [&] { return std::bit_cast<float>(edges[engine() % std::size(edges)]); };
    // A value of a random sign and exponent between 2^-12 and 2^12 with a full significand.
    const auto spread = [&] { return (engine() % 2 == 0 ? -1.0f : 1.0f) * std::ldexp(pick(1, 2), static_cast<int>(engine() % 25) - 12); };
    const auto coordinate = [&]() -> std::int16_t {
        switch (engine() % 6) {
        case 0: return 32767;
        case 1: return -32768;
        case 2: return 0;
        default: return static_cast<std::int16_t>(pick(-2000, 2000));
        }
    };
    // A NaN's sign and payload, where two NaNs meet in a sum, follow the operand order the compiler picks for the
    // scalar form: any NaN stands for any NaN, every other word must be the same.
    const auto bits = [](float v) { return std::isnan(v) ? 0x7FC00000u : std::bit_cast<std::uint32_t>(v); };
    std::size_t drawn = 0;
    for (int round = 0; round < 4000; ++round) {
        SCOPED_TRACE(round);
        std::int16_t lo[3], hi[3];
        for (int i = 0; i < 3; ++i) {
            lo[i] = coordinate();
            hi[i] = coordinate();
            if (lo[i] > hi[i]) std::swap(lo[i], hi[i]);
        }
        const auto mesh = support::shadow_box(lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
        ShadowParams params = cube_view(pick(-600, 3000));
        for (float& v : params.model) v = spread();
        params.model[15] = 1.0f;
        if (engine() % 2 == 0)
            for (std::size_t k = 0; k < 16; ++k) params.view_projection[k] += spread() * 0.125f;
        params.light = {spread(), spread(), spread(), engine() % 4 == 0 ? spread() : 0.0f};
        params.scale = pick(0.01f, 8);
        params.extrusion = pick(0, 4000);
        params.near = pick(0, 16);
        params.window = {pick(-4, 0), pick(-4, 0), pick(0.01f, 4), pick(0.01f, 4)};
        params.mode = static_cast<std::uint8_t>(1 + engine() % 3);
        for (std::uint32_t n = engine() % 4; n-- > 0;) {
            switch (engine() % 7) {
            case 0: params.model[engine() % 16] = edge(); break;
            case 1: params.view_projection[engine() % 16] = edge(); break;
            case 2: params.light[engine() % 4] = edge(); break;
            case 3: params.scale = edge(); break;
            case 4: params.extrusion = edge(); break;
            case 5: params.window[engine() % 4] = edge(); break;
            default: params.near = edge(); break;
            }
        }
        std::vector<draw::ShadowPolygon> built, plain;
        append_shadow_volume(mesh, params, built);
        append_shadow_volume_clipped(mesh, params, plain);
        ASSERT_EQ(built.size(), plain.size());
        for (std::size_t i = 0; i < built.size(); ++i) {
            ASSERT_EQ(built[i].front, plain[i].front) << "polygon " << i;
            ASSERT_EQ(built[i].vertices.size(), plain[i].vertices.size()) << "polygon " << i;
            for (std::size_t k = 0; k < built[i].vertices.size(); ++k) {
                const draw::ShadowVertex& u = built[i].vertices[k];
                const draw::ShadowVertex& v = plain[i].vertices[k];
                ASSERT_EQ(bits(u.x), bits(v.x)) << "polygon " << i << " corner " << k;
                ASSERT_EQ(bits(u.y), bits(v.y)) << "polygon " << i << " corner " << k;
                ASSERT_EQ(bits(u.z), bits(v.z)) << "polygon " << i << " corner " << k;
            }
        }
        if (!built.empty()) ++drawn;
    }
    EXPECT_GT(drawn, 1000u);  // most rounds reach the corners' transforms, not only the bounds check
}

TEST(ClipShadowPolygon, SplitsAtTheNearPlane) {
    const std::vector<std::array<float, 4>> triangle{{0, 0, 0, 16}, {32, 0, 32, 16}, {0, 32, 0, 0}};
    const float far = 8.0f * 268435456.0f;
    for (const bool mirrored : {false, true}) {
        SCOPED_TRACE(mirrored);
        std::vector<draw::ShadowPolygon> out;
        clip_shadow_polygon(triangle, 8.0f, far, 0.0f, 0.0f, mirrored, out);
        ASSERT_EQ(out.size(), 2u);
        // In front: both kept corners and the two crossings at w = 8.
        EXPECT_EQ(out[0].vertices, (draw::ShadowVertices{{0, 0, 0}, {2, 0, 32}, {2, 2, 32}, {0, 2, 0}}));
        // Behind: the crossings and the behind corner pushed to depth 2^32.
        EXPECT_EQ(out[1].vertices, (draw::ShadowVertices{{2, 2, 32}, {0, 4, 4294967296.0f}, {0, 2, 0}}));
        EXPECT_EQ(out[0].front, mirrored);
        EXPECT_EQ(out[1].front, mirrored);
    }
}

TEST(ClipShadowPolygon, KeepsWholePolygonsAndDropsSlivers) {
    std::vector<draw::ShadowPolygon> out;
    // Wholly in front, moved by the image offset.
    clip_shadow_polygon(std::vector<std::array<float, 4>>{{16, 0, 0, 8}, {0, 16, 0, 8}, {0, 0, 8, 8}}, 8.0f, 0.0f,
                        1.0f, 1.0f, false, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].vertices, (draw::ShadowVertices{{1, -1, 0}, {-1, 1, 0}, {-1, -1, 16}}));
    EXPECT_FALSE(out[0].front);
    // Two vertices make no polygon.
    clip_shadow_polygon(std::vector<std::array<float, 4>>{{0, 0, 0, 8}, {1, 0, 0, 8}}, 8.0f, 0.0f, 0.0f, 0.0f, false,
                        out);
    EXPECT_EQ(out.size(), 1u);
}

}  // namespace
}  // namespace ostwend::desktop
