/*
 * Measures the distance from emitter to point and turns it into a factor from 0 to 1 by one of two
 * fades. The near fade grows with distance, the far fade shrinks with it. The caller's flag is
 * state kept between calls: a call that takes the near fade sets it, and the next call with it set
 * takes the far fade and clears it.
 */
#include "data/effect/water_burst.hpp"

#include "data/effect/coordinate_space.hpp"
#include "data/native/native_operators.hpp"

namespace ostwend::data {
namespace {

constexpr NativeFloat FALLOFF_BLEND_FULL{0x46000000u};   // 8192
constexpr NativeFloat FALLOFF_LEAST_RADIUS{0x43340000u}; // 180
constexpr NativeFloat FALLOFF_NEAR_OUTER{0x3FA00000u};   // 1.25
constexpr NativeFloat FALLOFF_NEAR_INNER{0x3F4CCCCDu};   // 0.8

bool falloff_positive(NativeFloat v) { return native_less(NATIVE_ZERO, v); }

NativeVec4 falloff_round(const NativeVec4& reference, const NativeVec4& p) {
    const NativeVec4 d = field_ring_delta(reference, p);
    return {native_plus(reference[0], d[0]), native_plus(reference[1], d[1]), p[2], p[3]};
}

}  // namespace

NativeFloat distance_falloff(const FalloffEmitter& emitter, const NativeVec4& point, std::uint8_t& near_flag,
                             const std::optional<NativeVec4>& reference) {
    using namespace native_operators;
    const NativeVec4 a = reference ? falloff_round(*reference, emitter.position) : emitter.position;
    const NativeVec4 b = reference ? falloff_round(*reference, point) : point;
    const NativeFloat dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
    const NativeFloat d = native_sqrt((dx * dx + dy * dy) + dz * dz);
    // Blend 8192 gives u = 0 and radius_blend8192 alone, blend 0 gives u = 1 and radius_blend0
    // alone.
    const NativeFloat u = native_i32_to_f32(8192 - std::int32_t{emitter.blend}) / FALLOFF_BLEND_FULL;
    NativeFloat r = emitter.radius_blend8192 * (NATIVE_ONE - u) + emitter.radius_blend0 * u;
    if (native_less(r, FALLOFF_LEAST_RADIUS)) r = FALLOFF_LEAST_RADIUS;
    const NativeFloat outer = FALLOFF_NEAR_OUTER * r;
    if (near_flag == 0 && native_less(d, outer)) {
        near_flag = 1;
        const NativeFloat inner = FALLOFF_NEAR_INNER * r;
        // With r = 200 the ring runs from 160 to 250, so a distance of 205 gives 45 / 90 = 0.5.
        const NativeFloat q = d - inner;
        return falloff_positive(q) ? q / (outer - inner) : NATIVE_ZERO;
    }
    near_flag = 0;
    const NativeFloat inner = emitter.inner_radius;
    if (!falloff_positive(inner) || !native_less(inner, d)) return NATIVE_ONE;
    const NativeFloat past = d - inner;
    // This also keeps a zero width from the division below, since past is above zero here. Inner
    // radius 100, width 50 and distance 120 give 30 / 50 = 0.6.
    if (native_less(emitter.width, past)) return NATIVE_ZERO;
    return (emitter.width - past) / emitter.width;
}

}  // namespace ostwend::data
