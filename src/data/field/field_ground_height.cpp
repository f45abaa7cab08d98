#include "data/field/field_ground_height.hpp"

#include "data/native/native_operators.hpp"
#include "data/native/native_vec3.hpp"

#include <bit>
#include <cmath>

namespace ostwend::data {

namespace {

constexpr NativeFloat GROUND_CELL{0x44160000u};       // 600.0
constexpr NativeFloat GROUND_RAY_TOP{0x451C4000u};    // 2500.0
constexpr NativeFloat GROUND_RAY_BOTTOM{0xC4960000u};  // -1200.0
constexpr NativeFloat GROUND_RAY_SPAN{0xC5674000u};   // -3700.0

struct GroundCorner {
    NativeFloat x, y;
    std::int32_t dx, dy;
};

constexpr std::array<std::array<GroundCorner, 3>, 2> GROUND_TRIANGLES{{
    {{{NATIVE_ZERO, GROUND_CELL, 0, 1}, {NATIVE_ZERO, NATIVE_ZERO, 0, 0}, {GROUND_CELL, GROUND_CELL, 1, 1}}},
    {{{GROUND_CELL, NATIVE_ZERO, 1, 0}, {GROUND_CELL, GROUND_CELL, 1, 1}, {NATIVE_ZERO, NATIVE_ZERO, 0, 0}}},
}};

std::int64_t ground_wrap(std::int64_t g) {
    if (g >= 80) return g - 80;
    if (g < 0) return g + 80;
    return g;
}

NativeVec3 ground_unit(const NativeVec3& v) {
    const NativeVec4 n = native_normalize3(v);
    return {n[0], n[1], n[2]};
}

}  // namespace

NativeVec3 triangle_normal(const NativeVec3& p0, const NativeVec3& p1, const NativeVec3& p2) {
    using namespace native_operators;
    const NativeVec3 a{p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const NativeVec3 b{p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - b[2] * a[0], b[1] * a[0] - a[1] * b[0]};
}

std::array<NativeVec3, 3> cell_triangle_vertices(std::span<const NativeFloat> map, std::int32_t m, std::int32_t n,
                                                 std::uint32_t triangle) {
    std::array<NativeVec3, 3> out{};
    for (std::size_t k = 0; k < 3; ++k) {
        const GroundCorner& c = GROUND_TRIANGLES[triangle & 1][k];
        const std::int64_t index = ground_wrap(std::int64_t{m} + c.dx) * 80 + ground_wrap(std::int64_t{n} + c.dy);
        const NativeFloat h = (index >= 0 && index < static_cast<std::int64_t>(map.size()))
                                  ? map[static_cast<std::size_t>(index)]
                                  : NATIVE_ZERO;
        out[k] = {c.x, c.y, h};
    }
    return out;
}

NativeVec4 scale_by_negated(const NativeVec4& v, NativeFloat t) {
    using namespace native_operators;
    const NativeFloat nt = field_negate(t);
    return {v[0] * nt, v[1] * nt, v[2] * nt, v[3] * nt};
}

NativeFloat field_fmod_600(NativeFloat a) {
    const std::uint32_t e = native_exponent(a);
    const std::uint32_t sign = a.bits & NATIVE_SIGN_BIT;
    if (e == 0) return NativeFloat{sign};
    const std::uint64_t m = (a.bits & 0x7FFFFFu) | 0x800000u;
    const std::int32_t k = static_cast<std::int32_t>(e) - 150;
    double r = 0.0;
    if (k >= 0) {
        std::uint64_t p = 1;
        for (std::int32_t i = 0; i < k; ++i) p = (p * 2) % 600;
        r = static_cast<double>((m % 600) * p % 600);
    } else {
        const std::int32_t s = -k;
        if (s >= 40) return a;  // below 2^-16, far below 600
        r = std::ldexp(static_cast<double>(m % (std::uint64_t{600} << s)), -s);
    }
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(static_cast<float>(r));
    const NativeFloat out{bits | sign};
    return native_exponent(out) == 0 ? NativeFloat{sign} : out;
}

NativeFloat field_ground_height(std::span<const NativeFloat> map, std::span<const std::uint8_t> holes, NativeFloat px,
                                NativeFloat py) {
    using namespace native_operators;
    const std::int32_t m = native_f32_to_i32(px / GROUND_CELL);
    const std::int32_t n = native_f32_to_i32(py / GROUND_CELL);
    const std::int64_t k = std::int64_t{m / 2} * 40 + n / 2;
    if (k >= 0 && k < static_cast<std::int64_t>(holes.size()) && holes[static_cast<std::size_t>(k)] == 1)
        return FIELD_HOLE_HEIGHT;
    const NativeFloat lx = field_fmod_600(px);
    const NativeFloat ly = field_fmod_600(py);
    const NativeVec3 origin{lx, ly, GROUND_RAY_TOP};
    const NativeVec3 end{lx, ly, GROUND_RAY_BOTTOM};
    const NativeVec3 d = ground_unit({lx - lx, ly - ly, GROUND_RAY_SPAN});

    for (std::uint32_t triangle = 0; triangle < 2; ++triangle) {
        const auto p = cell_triangle_vertices(map, m, n, triangle);
        const NativeVec3 normal = ground_unit(triangle_normal(p[0], p[1], p[2]));
        const NativeFloat plane = field_negate(native_dot3(normal, p[0]));
        const NativeFloat t0 = plane + native_dot3(normal, origin);
        if (native_sign(t0) && native_exponent(t0) != 0) continue;
        const NativeFloat t1 = plane + native_dot3(normal, end);
        if (!native_sign(t1) && native_exponent(t1) != 0) continue;
        const NativeFloat nd = native_dot3(normal, d);
        if (native_exponent(nd) == 0) continue;
        bool inside = true;
        const std::array<std::pair<std::size_t, std::size_t>, 3> edges{{{1, 0}, {2, 1}, {0, 2}}};
        for (const auto& [ia, ib] : edges) {
            const NativeVec3& a = p[ia];
            const NativeVec3& b = p[ib];
            const NativeVec3 e{a[0] - b[0], a[1] - b[1], a[2] - b[2]};
            const NativeVec3 c{e[1] * d[2] - e[2] * d[1], e[2] * d[0] - e[0] * d[2], e[0] * d[1] - e[1] * d[0]};
            const NativeVec3 q = ground_unit({lx - b[0], ly - b[1], GROUND_RAY_TOP - b[2]});
            const NativeFloat s = native_dot3(c, q);
            if (native_sign(s) && native_magnitude_bits(s) > FIELD_EDGE_TOLERANCE.bits) {
                inside = false;
                break;
            }
        }
        if (!inside) continue;
        const NativeVec4 scaled = scale_by_negated({d[0], d[1], d[2], NATIVE_ZERO}, t0);
        return GROUND_RAY_TOP + native_vec4_scale(scaled, NATIVE_ONE / nd)[2];
    }
    return FIELD_MISS_HEIGHT;
}

}  // namespace ostwend::data
