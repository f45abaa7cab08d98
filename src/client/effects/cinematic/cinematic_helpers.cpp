/*
 * Turns the distance between an emitter and a point into a factor from 0 to 1: the emitter's
 * radius is blended first, then the caller's state byte and the distance choose between a ramp
 * that rises across a ring round that radius and a curve that falls past the inner radius.
 */
#include "client/effects/cinematic/cinematic_helpers.hpp"

#include "data/effect/coordinate_space.hpp"

namespace ostwend::client {

namespace {

using data::NativeFloat;
using data::NativeVec4;

constexpr NativeFloat FALLOFF_FULL_BLEND{0x46000000u};  // 8192.0
constexpr NativeFloat FALLOFF_LEAST_RADIUS{0x43340000u};  // 180.0
constexpr NativeFloat FALLOFF_OUTER{0x3FA00000u};  // 1.25
constexpr NativeFloat FALLOFF_INNER{0x3F4CCCCDu};  // 0.8

// Only x and y are rebuilt from the reference plus the ring delta; z and w stay the point's own.
NativeVec4 falloff_near(const NativeVec4& reference, const NativeVec4& p) {
    const NativeVec4 d = data::field_ring_delta(reference, p);
    return {data::native_plus(reference[0], d[0]), data::native_plus(reference[1], d[1]), p[2], p[3]};
}

}  // namespace

NativeFloat distance_falloff(const FalloffEmitter& emitter, const NativeVec4& point, std::uint8_t& state,
                             const std::optional<NativeVec4>& reference) {
    using data::native_div;
    using data::native_minus;
    using data::native_mul;
    using data::native_plus;
    const NativeVec4 e = reference ? falloff_near(*reference, emitter.position) : emitter.position;
    const NativeVec4 p = reference ? falloff_near(*reference, point) : point;
    const NativeFloat dx = native_minus(p[0], e[0]);
    const NativeFloat dy = native_minus(p[1], e[1]);
    const NativeFloat dz = native_minus(p[2], e[2]);
    const NativeFloat d =
        data::native_sqrt(native_plus(native_plus(native_mul(dx, dx), native_mul(dy, dy)), native_mul(dz, dz)));
    // Blend 0 gives u = 1 and so radius_low, blend 8192 gives u = 0 and so radius_high, and 4096
    // averages the two.
    const NativeFloat u = native_div(data::native_i32_to_f32(8192 - std::int32_t{emitter.blend}), FALLOFF_FULL_BLEND);
    NativeFloat radius = native_plus(native_mul(emitter.radius_high, native_minus(data::NATIVE_ONE, u)),
                                     native_mul(emitter.radius_low, u));
    if (data::native_less(radius, FALLOFF_LEAST_RADIUS)) radius = FALLOFF_LEAST_RADIUS;
    const NativeFloat outer = native_mul(FALLOFF_OUTER, radius);
    if (state == 0 && data::native_less(d, outer)) {
        state = 1;
        // With a radius of 200 the ring runs from 160 to 250, so a distance of 205 gives 45 / 90 =
        // 0.5.
        const NativeFloat inner = native_mul(FALLOFF_INNER, radius);
        const NativeFloat past = native_minus(d, inner);
        if (!data::native_less(data::NATIVE_ZERO, past)) return data::NATIVE_ZERO;
        return native_div(past, native_minus(outer, inner));
    }
    state = 0;
    const NativeFloat r = emitter.inner;
    const NativeFloat w = emitter.width;
    if (!data::native_less(data::NATIVE_ZERO, r) || !data::native_less(r, d)) return data::NATIVE_ONE;
    const NativeFloat beyond = native_minus(d, r);
    if (data::native_less(w, beyond)) return data::NATIVE_ZERO;
    // With inner 100 and width 50, a distance of 120 gives (50 - 20) / 50 = 0.6.
    return native_div(native_minus(w, beyond), w);
}

}  // namespace ostwend::client
