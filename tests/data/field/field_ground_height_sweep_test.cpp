// The ground height on the host unit against the word rules it was first written in, over random terrains,
// holes and a large deterministic sweep of points (cell edges, negatives, far and tiny coordinates).

#include "data/field/field_ground_height.hpp"

#include "data/native/native_operators.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <bit>
#include <cstdint>
#include <vector>

namespace ostwend::data {
namespace {

// The former body, word rules throughout.
NativeFloat ground_sweep_reference(std::span<const NativeFloat> map, std::span<const std::uint8_t> holes,
                                   NativeFloat px, NativeFloat py) {
    using namespace native_operators;
    // As floats these are 600, 2500, -1200 and -3700: the cell size, the two ends of the vertical
    // ray, and bottom minus top.
    constexpr NativeFloat cell{0x44160000u}, top{0x451C4000u}, bottom{0xC4960000u}, span{0xC5674000u};
    const auto unit = [](const NativeVec3& v) {
        const NativeVec4 n = native_normalize3(v);
        return NativeVec3{n[0], n[1], n[2]};
    };
    const auto dot = [](const NativeVec3& a, const NativeVec3& b) { return ((a[0] * b[0]) + (a[1] * b[1])) + (a[2] * b[2]); };
    const std::int32_t m = native_f32_to_i32(px / cell);
    const std::int32_t n = native_f32_to_i32(py / cell);
    // Two height cells per axis share one hole cell, 40 to a row: m = 7 and n = 11 give 3 * 40 + 5
    // = 125. The 64-bit type keeps the product from overflowing for far points, and the range test
    // below then treats them as having no hole.
    const std::int64_t k = std::int64_t{m / 2} * 40 + n / 2;
    if (k >= 0 && k < static_cast<std::int64_t>(holes.size()) && holes[static_cast<std::size_t>(k)] == 1)
        return FIELD_HOLE_HEIGHT;
    const NativeFloat lx = field_fmod_600(px);
    const NativeFloat ly = field_fmod_600(py);
    const NativeVec3 origin{lx, ly, top};
    const NativeVec3 end{lx, ly, bottom};
    // End minus origin, made unit length: a ray straight down.
    const NativeVec3 d = unit({lx - lx, ly - ly, span});
    for (std::uint32_t triangle = 0; triangle < 2; ++triangle) {
        const auto p = cell_triangle_vertices(map, m, n, triangle);
        const NativeVec3 normal = unit(triangle_normal(p[0], p[1], p[2]));
        const NativeFloat plane = field_negate(dot(normal, p[0]));
        const NativeFloat t0 = plane + dot(normal, origin);
        // t0 and t1 are the signed distances of the ray's start and end from the triangle's plane.
        // The start may not lie below it nor the end above it; an exponent of 0 counts as zero
        // whatever the sign. Ground at 2600 gives t0 = -100 and is skipped.
        if (native_sign(t0) && native_exponent(t0) != 0) continue;
        const NativeFloat t1 = plane + dot(normal, end);
        if (!native_sign(t1) && native_exponent(t1) != 0) continue;
        const NativeFloat nd = dot(normal, d);
        // A ray parallel to the plane would make the division by nd below meaningless.
        if (native_exponent(nd) == 0) continue;
        bool inside = true;
        const std::array<std::pair<std::size_t, std::size_t>, 3> edges{{{1, 0}, {2, 1}, {0, 2}}};
        // For an edge from b to a, c is the edge crossed with the ray, and its dot product with
        // the direction from b to the ray's start tells the side. A negative result within the
        // tolerance still counts as inside, so points on an edge are not lost to rounding.
        for (const auto& [ia, ib] : edges) {
            const NativeVec3& a = p[ia];
            const NativeVec3& b = p[ib];
            const NativeVec3 e{a[0] - b[0], a[1] - b[1], a[2] - b[2]};
            const NativeVec3 c{e[1] * d[2] - e[2] * d[1], e[2] * d[0] - e[0] * d[2], e[0] * d[1] - e[1] * d[0]};
            const NativeVec3 q = unit({lx - b[0], ly - b[1], top - b[2]});
            const NativeFloat s = dot(c, q);
            if (native_sign(s) && native_magnitude_bits(s) > FIELD_EDGE_TOLERANCE.bits) {
                inside = false;
                break;
            }
        }
        if (!inside) continue;
        // The height is top + dz * -t0 * (1 / nd). Flat ground at 100 has t0 = 2400 and both dz
        // and nd near -1, so 2500 - 2400 = 100. The order of these roundings decides the last bit,
        // so merging the steps would change the reference.
        const NativeVec4 scaled = scale_by_negated({d[0], d[1], d[2], NATIVE_ZERO}, t0);
        return top + native_vec4_scale(scaled, NATIVE_ONE / nd)[2];
    }
    return FIELD_MISS_HEIGHT;
}

// A linear congruential step modulo 2^64. The low bits of such a sequence repeat quickly, so the
// upper 31 are returned.
std::uint64_t ground_sweep_next(std::uint64_t& s) {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return s >> 33;
}

NativeFloat ground_sweep_word(float v) { return NativeFloat{std::bit_cast<std::uint32_t>(v)}; }

TEST(FieldGroundHeightSweep, HostUnitMatchesTheWordRules) {
    // One state runs through the four terrains, so changing the number of draws in one changes the
    // input of those after it.
    std::uint64_t seed = 0x6A09E667F3BCC908ull;
    for (int terrain = 0; terrain < 4; ++terrain) {
        SCOPED_TRACE(terrain);
        // Flat, gentle, steep with cliffs, and one of extreme and tiny heights.
        std::vector<NativeFloat> map(80 * 80);
        for (NativeFloat& h : map) {
            // r runs from -10000 to 10000, which makes heights within 100 for the gentle terrain
            // and within 2500 for the steep one.
            const auto r = static_cast<std::int64_t>(ground_sweep_next(seed) % 20001) - 10000;
            switch (terrain) {
                case 0: h = ground_sweep_word(0.0f); break;
                case 1: h = ground_sweep_word(static_cast<float>(r) / 100.0f); break;
                case 2: h = ground_sweep_word(static_cast<float>(r) / 4.0f); break;
                default: h = NativeFloat{static_cast<std::uint32_t>(ground_sweep_next(seed))}; break;
            }
        }
        std::vector<std::uint8_t> holes(40 * 40);
        // About one hole cell in nine is open.
        for (std::uint8_t& hole : holes) hole = ground_sweep_next(seed) % 9 == 0 ? 1 : 0;

        std::vector<std::pair<NativeFloat, NativeFloat>> points;
        for (int i = 0; i < 60000; ++i) {
            // From -2000 to about 50000, so points fall on both sides of the 0 to 48000 grid.
            const auto r = static_cast<float>(ground_sweep_next(seed) % 5200000) / 100.0f - 2000.0f;
            const auto q = static_cast<float>(ground_sweep_next(seed) % 5200000) / 100.0f - 2000.0f;
            points.emplace_back(ground_sweep_word(r), ground_sweep_word(q));
        }
        // Cell edges and corners, the wrap, tiny and far coordinates, and arbitrary words.
        for (const float edge : {0.0f, -0.0f, 600.0f, 599.99994f, 1200.0f, 47400.0f, 47999.996f, 48000.0f, 1e-30f,
                                 -600.0f, 1e9f, 300.0f})
            for (const float other : {0.0f, 300.0f, 600.0f, 47999.996f, -1.0f}) {
                // Both orders are added, so an edge value is tried on either axis: 12 * 5 * 2 =
                // 120 points.
                points.emplace_back(ground_sweep_word(edge), ground_sweep_word(other));
                points.emplace_back(ground_sweep_word(other), ground_sweep_word(edge));
            }
        for (int i = 0; i < 2000; ++i)
            points.emplace_back(NativeFloat{static_cast<std::uint32_t>(ground_sweep_next(seed))},
                                NativeFloat{static_cast<std::uint32_t>(ground_sweep_next(seed))});

        // Mismatches are all counted but only the first eight are printed, since a broken rule
        // could fail at tens of thousands of points.
        std::size_t mismatches = 0;
        for (const auto& [x, y] : points) {
            const std::uint32_t want = ground_sweep_reference(map, holes, x, y).bits;
            const std::uint32_t got = field_ground_height(map, holes, x, y).bits;
            if (got != want && ++mismatches <= 8)
                ADD_FAILURE() << fmt::format("height at ({:08X}, {:08X}) = {:08X}, want {:08X}", x.bits, y.bits, got, want);
        }
        EXPECT_EQ(mismatches, 0u);
    }
}

}  // namespace
}  // namespace ostwend::data
