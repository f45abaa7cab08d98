/*
 * Finds the ground height under a point by testing a vertical ray, from 2500 down to -1200,
 * against the two triangles of one 600-unit cell. Heights come from a grid 80 wide that wraps at
 * its edges, while the hole table is 40 wide and has one entry per two by two cells. The probe
 * looks up the hole first, then works in coordinates local to the cell, and the first triangle hit
 * gives the height. It repeats the arithmetic of triangle_normal and scale_by_negated on the host
 * unit, so a change to either must be made in both places.
 */
#include "data/field/field_ground_height.hpp"

#include "data/native/native_operators.hpp"

#include <bit>
#include <cmath>

namespace ostwend::data {

namespace {

constexpr NativeFloat GROUND_CELL{0x44160000u};       // 600.0
constexpr NativeFloat GROUND_RAY_TOP{0x451C4000u};    // 2500.0
constexpr NativeFloat GROUND_RAY_BOTTOM{0xC4960000u};  // -1200.0
constexpr NativeFloat GROUND_RAY_SPAN{0xC5674000u};   // -3700.0

// x and y place the corner inside the cell; dx and dy are the grid steps to the sample that gives
// its height.
struct GroundCorner {
    NativeFloat x, y;
    std::int32_t dx, dy;
};

// Both triangles share the diagonal from (0, 0) to (600, 600). Their corner order makes both
// normals point up, which the sign tests of the probe rely on; swapping two corners would turn
// hits into misses.
constexpr std::array<std::array<GroundCorner, 3>, 2> GROUND_TRIANGLES{{
    {{{NATIVE_ZERO, GROUND_CELL, 0, 1}, {NATIVE_ZERO, NATIVE_ZERO, 0, 0}, {GROUND_CELL, GROUND_CELL, 1, 1}}},
    {{{GROUND_CELL, NATIVE_ZERO, 1, 0}, {GROUND_CELL, GROUND_CELL, 1, 1}, {NATIVE_ZERO, NATIVE_ZERO, 0, 0}}},
}};

// Corrects a single lap: 80 becomes 0 and -1 becomes 79. Values further out can stay outside the
// grid.
std::int64_t ground_wrap(std::int64_t g) {
    if (g >= 80) return g - 80;
    if (g < 0) return g + 80;
    return g;
}

}  // namespace

// Cross product of the edges p0 to p1 and p1 to p2. It is not normalized: its length is twice the
// triangle's area.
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
        // An index outside the map reads as height 0, so a short or empty map gives flat ground
        // instead of a bad read.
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

// Exact remainder with the sign of a, worked on the 24-bit significand m and the power of two k.
// For 1500, m is 12288000 and k is -13; m modulo 600 × 2^13 is 2457600, and shifting back by 13
// gives 300. For -1500 the result is -300.
NativeFloat field_fmod_600(NativeFloat a) {
    const std::uint32_t e = native_exponent(a);
    const std::uint32_t sign = a.bits & NATIVE_SIGN_BIT;
    if (e == 0) return NativeFloat{sign};
    const std::uint64_t m = (a.bits & 0x7FFFFFu) | 0x800000u;
    const std::int32_t k = static_cast<std::int32_t>(e) - 150;
    double r = 0.0;
    if (k >= 0) {
        std::uint64_t p = 1;
        // Reducing 2^k modulo 600 at each doubling keeps the products small, however large the
        // exponent.
        for (std::int32_t i = 0; i < k; ++i) p = (p * 2) % 600;
        r = static_cast<double>((m % 600) * p % 600);
    } else {
        const std::int32_t s = -k;
        // The limit also keeps the shift of 600 below within 64 bits.
        if (s >= 40) return a;  // below 2^-16, far below 600
        r = std::ldexp(static_cast<double>(m % (std::uint64_t{600} << s)), -s);
    }
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(static_cast<float>(r));
    const NativeFloat out{bits | sign};
    return native_exponent(out) == 0 ? NativeFloat{sign} : out;
}

namespace {

// The ground probe's operations on the host unit, each the word rule's result.
[[gnu::always_inline]] inline NativeFloat ground_dot(const NativeHostUnit& u, const NativeVec3& a, const NativeVec3& b) {
    // The x and y products are summed before z is added; another order could round differently.
    return u.plus(u.plus(u.mul(a[0], b[0]), u.mul(a[1], b[1])), u.mul(a[2], b[2]));
}

[[gnu::always_inline]] inline NativeVec3 ground_diff(const NativeHostUnit& u, const NativeVec3& a, const NativeVec3& b) {
    return NativeVec3{u.minus(a[0], b[0]), u.minus(a[1], b[1]), u.minus(a[2], b[2])};
}

// native_normalize3's steps: the sum of squares, its root, the reciprocal, the three products.
[[gnu::always_inline]] inline NativeVec3 ground_unit_vector(const NativeHostUnit& u, const NativeVec3& v) {
    const NativeFloat r = u.div(NATIVE_ONE, u.plus(NATIVE_ZERO, u.sqrt(ground_dot(u, v, v))));
    return NativeVec3{u.mul(v[0], r), u.mul(v[1], r), u.mul(v[2], r)};
}

// The ray's direction, the unit vector of (lx − lx, ly − ly, −3700): both differences are +0 for every
// remainder below 600, so it is one constant, made by the word rules the unit's members agree with.
constexpr NativeVec3 ground_ray_direction() {
    const NativeVec3 v{NATIVE_ZERO, NATIVE_ZERO, GROUND_RAY_SPAN};
    const NativeFloat squares = native_add_exact(
        native_add_exact(native_mul_exact(v[0], v[0]), native_mul_exact(v[1], v[1]), false),
        native_mul_exact(v[2], v[2]), false);
    const NativeFloat r = native_div_exact(NATIVE_ONE, native_add_exact(NATIVE_ZERO, native_sqrt_exact(squares), false));
    return {native_mul_exact(v[0], r), native_mul_exact(v[1], r), native_mul_exact(v[2], r)};
}
constexpr NativeVec3 GROUND_RAY_DIRECTION = ground_ray_direction();

}  // namespace

NativeFloat field_ground_height(std::span<const NativeFloat> map, std::span<const std::uint8_t> holes, NativeFloat px,
                                NativeFloat py) {
    const std::int32_t m = native_f32_to_i32(native_div(px, GROUND_CELL));
    const std::int32_t n = native_f32_to_i32(native_div(py, GROUND_CELL));
    // Two cells along each axis share one hole entry: m = 5 and n = 3 give 2 × 40 + 1 = 81. Only
    // the value 1 marks a hole, and an index outside the table counts as solid ground.
    const std::int64_t k = std::int64_t{m / 2} * 40 + n / 2;
    if (k >= 0 && k < static_cast<std::int64_t>(holes.size()) && holes[static_cast<std::size_t>(k)] == 1)
        return FIELD_HOLE_HEIGHT;
    // The remainders take host doubles at the host's own rounding, so they come before the unit's scope.
    const NativeFloat lx = field_fmod_600(px);
    const NativeFloat ly = field_fmod_600(py);
    const NativeHostUnit u;
    const NativeVec3 origin{lx, ly, GROUND_RAY_TOP};
    const NativeVec3 end{lx, ly, GROUND_RAY_BOTTOM};
    constexpr NativeVec3 d = GROUND_RAY_DIRECTION;

    for (std::uint32_t triangle = 0; triangle < 2; ++triangle) {
        const auto p = cell_triangle_vertices(map, m, n, triangle);
        // triangle_normal's products, in its order.
        const NativeVec3 a = ground_diff(u, p[1], p[0]);
        const NativeVec3 b = ground_diff(u, p[2], p[1]);
        const NativeVec3 normal = ground_unit_vector(u, {u.minus(u.mul(a[1], b[2]), u.mul(a[2], b[1])),
                                                         u.minus(u.mul(a[2], b[0]), u.mul(b[2], a[0])),
                                                         u.minus(u.mul(b[1], a[0]), u.mul(a[1], b[0]))});
        const NativeFloat plane = field_negate(ground_dot(u, normal, p[0]));
        // t0 and t1 are the signed distances of the ray's top and bottom from the triangle's
        // plane. The ray crosses it only if the top is not below and the bottom not above; a zero
        // exponent counts as lying on the plane.
        const NativeFloat t0 = u.plus(plane, ground_dot(u, normal, origin));
        if (native_sign(t0) && native_exponent(t0) != 0) continue;
        const NativeFloat t1 = u.plus(plane, ground_dot(u, normal, end));
        if (!native_sign(t1) && native_exponent(t1) != 0) continue;
        const NativeFloat nd = ground_dot(u, normal, d);
        // A ray parallel to the plane has no single crossing, and the reciprocal further down
        // would divide by zero.
        if (native_exponent(nd) == 0) continue;
        bool inside = true;
        // Each pair is the end and start of an edge, so the edges run p0 to p1, p1 to p2 and p2 to
        // p0.
        const std::array<std::pair<std::size_t, std::size_t>, 3> edges{{{1, 0}, {2, 1}, {0, 2}}};
        for (const auto& [ia, ib] : edges) {
            const NativeVec3& pb = p[ib];
            const NativeVec3 e = ground_diff(u, p[ia], pb);
            // The cross product of edge and ray points to the inner side. For the first edge of
            // triangle 0, e is (0, -600) in the plane and d is about (0, 0, -1), so c is about
            // (600, 0, 0) and points with positive local x lie inside.
            const NativeVec3 c{u.minus(u.mul(e[1], d[2]), u.mul(e[2], d[1])),
                               u.minus(u.mul(e[2], d[0]), u.mul(e[0], d[2])),
                               u.minus(u.mul(e[0], d[1]), u.mul(e[1], d[0]))};
            const NativeVec3 q =
                ground_unit_vector(u, {u.minus(lx, pb[0]), u.minus(ly, pb[1]), u.minus(GROUND_RAY_TOP, pb[2])});
            const NativeFloat s = ground_dot(u, c, q);
            // Slightly negative values still count as inside, so rounding on the shared diagonal
            // does not make both triangles miss. The tolerance applies to s, which scales with the
            // edge length, and is not a distance.
            if (native_sign(s) && native_magnitude_bits(s) > FIELD_EDGE_TOLERANCE.bits) {
                inside = false;
                break;
            }
        }
        if (!inside) continue;
        // The hit lies -t0 / nd along the ray. For flat ground at 100, t0 is 2400 and nd is -1, so
        // the ray travels 2400 down from 2500 and gives 100.
        const NativeFloat nt = field_negate(t0);
        const NativeFloat reciprocal = u.div(NATIVE_ONE, nd);
        // scale_by_negated's z, then the scale by 1 / nd.
        return u.plus(GROUND_RAY_TOP, u.mul(u.mul(d[2], nt), reciprocal));
    }
    // Reached when neither triangle was hit, for example where the ground lies above 2500 or below
    // -1200.
    return FIELD_MISS_HEIGHT;
}

}  // namespace ostwend::data
