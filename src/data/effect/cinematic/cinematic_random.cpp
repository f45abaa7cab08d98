/*
 * Turns raw 32-bit words from the frame's random source into floats. cinematic_draw fetches one
 * word for the object's owner, and random_spread draws through it, while random_angle and
 * random_fraction scale a word the caller has already drawn.
 */
#include "data/effect/cinematic/cinematic_random.hpp"

#include "data/core/invariant.hpp"
#include "data/native/native_narrow.hpp"

namespace ostwend::data {

std::uint32_t cinematic_draw(const CinematicDraw& draw) {
    if (!draw.owner) invariant_failure("random-consuming object retains its spell owner");
    return draw.source->next_cinematic_random(*draw.owner, draw.local);
}

NativeFloat random_spread(NativeFloat a, const CinematicDraw& draw) {
    // Returning before the draw leaves the source untouched, which matters because a transported
    // value can be taken only once per frame.
    if (native_exponent(a) == 0) return NATIVE_ONE;
    if (a == NATIVE_ONE) {
        const auto r = static_cast<std::int32_t>(cinematic_draw(draw));
        return native_abs(native_narrow_toward_zero(static_cast<double>(r) * 0x1p-31));
    }
    const NativeFloat b = native_minus(NATIVE_ONE, a);
    const auto r = static_cast<std::int32_t>(cinematic_draw(draw));
    // With a = 0.25 and r = 2^30, t is 0.375 and the result 0.625.
    const NativeFloat t = native_narrow_toward_zero(static_cast<double>(r) * native_widen_flushed(b) * 0x1p-31);
    return native_narrow_toward_zero(native_widen_flushed(t) + native_widen_flushed(a));
}

NativeFloat random_angle(std::uint32_t r) {
    return native_narrow_toward_zero(static_cast<double>(static_cast<std::int32_t>(r)) * 3.1415927410125732 * 0x1p-31);
}

NativeFloat random_fraction(NativeFloat a, std::uint32_t r) {
    return native_narrow_toward_zero(static_cast<double>(static_cast<std::int32_t>(r)) * native_widen_flushed(a) *
                                     0x1p-31);
}

}  // namespace ostwend::data
