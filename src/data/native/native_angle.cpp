/*
 * Converts between radians and 16-bit angle units and derives headings from the arctangent of a
 * point difference. The arithmetic keeps a fixed grouping, since each step can round and a
 * rearranged formula could give another word.
 */
#include "data/native/native_angle.hpp"

#include "data/native/native_atan.hpp"
#include "data/native/native_operators.hpp"
#include "data/native/native_unit_batch.hpp"

#include <cassert>

namespace ostwend::data {
namespace {

using namespace native_operators;

constexpr NativeFloat PI_NEAREST{0x40490FDB};
constexpr NativeFloat TWO_PI{0x40C90FDB};
constexpr NativeFloat HALF_TURN_UNITS{0x47000000};  // 32768.0
constexpr NativeFloat DEGREES_PER_HALF_TURN{0x43340000};  // 180.0

}  // namespace

NativeFloat angle16_to_radians(std::int32_t a) {
    const NativeFloat d = native_i32_to_f32(static_cast<std::int16_t>(a)) * PI_NEAREST;
    // Dividing by 32,768 lowers the exponent by 15; what would fall below the range is a signed zero.
    if (native_exponent(d) < 16) return {d.bits & NATIVE_SIGN_BIT};
    // Subtracting 15 from the exponent field divides by 32,768 without another rounding: 16384
    // units give 16384π, then π/2.
    return {d.bits - 0x07800000};
}

std::int32_t radians_to_angle16(NativeFloat x) {
    const NativeHostUnit u;
    // π is added first and its 32,768 units are taken off last: π/2 becomes 3π/2, then 49152, then
    // 16384.
    return native_f32_to_i32(u.minus(u.div(u.mul(u.plus(PI_NEAREST, x), HALF_TURN_UNITS), PI_NEAREST), HALF_TURN_UNITS));
}

NativeSinCos angle16_sin_cos_exact(std::int32_t a) { return native_sin_cos(angle16_to_radians(a)); }

namespace {

/// The heading from the arctangent of the difference, turned into (−π, π].
NativeFloat heading_of(NativeFloat atan) {
    // The quarter turn puts heading 0 along −y and π/2 along +x. An arctangent of 3π/4 becomes
    // 5π/4 and wraps to −3π/4.
    NativeFloat h = atan + NATIVE_HALF_PI;
    if (native_exponent(h) == 0) return h;
    if (native_less(PI_NEAREST, h)) {
        h = h - TWO_PI;
        if (native_exponent(h) == 0) return h;
    }
    if (native_less(h, -PI_NEAREST)) return h + TWO_PI;
    return h;
}

}  // namespace

NativeFloat heading_between(std::span<const NativeFloat> a, std::span<const NativeFloat> b) {
    // The assert disappears when NDEBUG is defined, so callers must ensure two words in each span
    // themselves.
    assert(a.size() >= 2 && b.size() >= 2);
    return heading_of(native_atan2(b[1] - a[1], b[0] - a[0]));
}

NativeFloat heading_between(const NativeHostUnit& unit, std::span<const NativeFloat> a, std::span<const NativeFloat> b) {
    assert(a.size() >= 2 && b.size() >= 2);
    return heading_of(native_atan2(unit, b[1] - a[1], b[0] - a[0]));
}

NativeVec3 native_degrees_to_radians3(const NativeVec3& d) {
    return {(d[0] * PI_NEAREST) / DEGREES_PER_HALF_TURN, (d[1] * PI_NEAREST) / DEGREES_PER_HALF_TURN,
            (d[2] * PI_NEAREST) / DEGREES_PER_HALF_TURN};
}

}  // namespace ostwend::data
