/*
 * Builds the quads of one trail point in a single pass: lengths and colours are scaled from the
 * point, four corners are set out once in the local plane x = 0, and each blade is that one
 * outline under a matrix of its own. The matrix joins a spoke turn, made on the first call and
 * kept, with the turns common to the whole point, so the blades differ only by their spoke.
 */
#include "data/effect/trails/trail_blades.hpp"

#include "data/effect/coordinate_space.hpp"
#include "data/native/native_unit_matrix.hpp"

#include <algorithm>

namespace ostwend::data {
namespace {

constexpr NativeFloat TRAIL_QUARTER_PI{0x3F490FDBu};

// x / 2 by the exponent alone; an exponent field below 2 leaves no value.
NativeFloat trail_blade_half(NativeFloat x) {
    // Taking one from an exponent field of 0 would borrow from the sign bit, so small inputs
    // become a zero of x's sign. 3.0 (0x40400000) becomes 1.5 (0x3FC00000).
    if (native_exponent(x) < 2) return {x.bits & NATIVE_SIGN_BIT};
    return {x.bits - (1u << 23)};
}

std::uint32_t trail_blade_colour(std::uint32_t colour, NativeFloat scale) {
    const NativeFloat a = native_mul(native_i32_to_f32(static_cast<std::int32_t>(colour >> 24)), scale);
    // Clamped before the shift so that a large scale cannot wrap: alpha 128 at scale 1.5 gives
    // 192, at 2.5 it stops at 255.
    const auto alpha = static_cast<std::uint32_t>(std::clamp(native_f32_to_i32(a), 0, 255));
    return (alpha << 24) | (colour & 0xFFFFFFu);
}

// The eight spokes' turns about x depend on nothing else, so they are made once.
const std::array<NativeMat4, 8>& trail_blade_spokes() {
    static const std::array<NativeMat4, 8> spokes = [] {
        std::array<NativeMat4, 8> out{};
        for (std::size_t i = 0; i < out.size(); ++i) {
            const NativeFloat angle =
                normalize_yaw(native_mul(native_i32_to_f32(static_cast<std::int32_t>(i)), TRAIL_QUARTER_PI));
            out[i] = vu_rotate_matrix(native_identity_matrix(), 0, angle);
        }
        return out;
    }();
    return spokes;
}

}  // namespace

TrailBlades trail_blades(const TrailPoint& point, const NativeVec3& angles) {
    const NativeFloat yaw = normalize_yaw(native_negate(angles[0]));
    const NativeFloat roll = normalize_yaw(native_plus(NATIVE_HALF_PI, angles[2]));
    const std::array<NativeMat4, 8>& spokes = trail_blade_spokes();
    const NativeFloat h = native_mul(point.length, trail_blade_half(point.width_factor));
    const NativeFloat v = native_mul(point.length, point.height_factor);
    // Length 10, width factor 0.4, height factor 2 and taper 3 give h = 2, v = 20 and g = 6: a
    // foot 4 wide and a top 12 wide.
    const NativeFloat g = native_mul(h, point.taper);
    const std::uint32_t a = trail_blade_colour(point.colour_a, point.alpha_scale);
    const std::uint32_t b = trail_blade_colour(point.colour_b, point.alpha_scale);
    const std::array<NativeVec4, 4> corners{{{NATIVE_ZERO, native_negate(h), NATIVE_ZERO, NATIVE_ONE},
                                             {NATIVE_ZERO, native_negate(g), v, NATIVE_ONE},
                                             {NATIVE_ZERO, h, NATIVE_ZERO, NATIVE_ONE},
                                             {NATIVE_ZERO, g, v, NATIVE_ONE}}};

    // The three turns and the 56 products run on the host unit set to the console's rules, switched once for
    // all of them.
    const NativeHostUnit unit;
    NativeMat4 m = vu_rotate_matrix(unit, native_identity_matrix(), 0, point.tilt);
    m = vu_rotate_matrix(unit, m, 1, yaw);
    m = vu_rotate_matrix(unit, m, 2, roll);

    TrailBlades out{};
    for (std::size_t i = 0; i < out.size(); ++i) {
        const NativeMat4& r = spokes[i];
        NativeMat4 s{};
        // Each spoke row is carried by m, so a corner takes the spoke turn first and the shared
        // turns after it. The position goes in as row 3 untouched by either, and the corners' w of
        // 1.0 brings it in.
        for (std::size_t row = 0; row < 3; ++row) s[row] = vu_vec4_mul_mat4(unit, m, r[row]);
        s[3] = point.position;
        for (std::size_t c = 0; c < corners.size(); ++c) out[i].corners[c] = native_vec4_mul_mat4(unit, s, corners[c]);
        out[i].colours = {a, b, a, b};
    }
    return out;
}

}  // namespace ostwend::data
