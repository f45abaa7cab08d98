/*
 * Makes trail colours in two steps that use different byte layouts. A base word holds value,
 * saturation, hue and opacity from the low byte up, and is input for the ramp, not a colour to
 * draw. The ramp lowers its saturation as t grows, scales its opacity by c and converts the hue
 * sector by sector into red, green and blue.
 */
#include "data/effect/trails/trail_colours.hpp"

#include "data/core/invariant.hpp"

#include <algorithm>
#include <array>

namespace ostwend::data {
namespace {

// Hue bytes by colour index, 255 to the full turn; indices 0 and 1 share a hue.
constexpr std::array<std::uint32_t, 8> TRAIL_HUES{128, 128, 28, 152, 8, 85, 42, 213};
constexpr NativeFloat TRAIL_BYTE_UNIT{0x3B808081u};  // 1/255
constexpr NativeFloat TRAIL_BYTE_MAX{0x437F0000u};   // 255.0
constexpr NativeFloat TRAIL_SIX{0x40C00000u};
constexpr NativeFloat TRAIL_SATURATION_LIFT{0x3FB33333u};  // 1.4

NativeFloat trail_byte_word(std::uint32_t byte) { return native_i32_to_f32(static_cast<std::int32_t>(byte & 0xFFu)); }

std::uint32_t trail_clamped_byte(NativeFloat x) { return static_cast<std::uint32_t>(std::clamp(native_f32_to_i32(x), 0, 255)); }

}  // namespace

std::uint32_t trail_base_colour(std::uint64_t colour_index) {
    if (colour_index >= TRAIL_HUES.size()) invariant_failure("trail colour index out of range");
    return 0xFFu | (0xFFu << 8) | (TRAIL_HUES[colour_index] << 16) | (0x80u << 24);
}

std::uint32_t trail_segment_colour(NativeFloat t, NativeFloat c, std::uint32_t base) {
    // With saturation 255 the clamp holds full saturation up to about t = 0.4; at t = 0.9 about
    // half is left, so the colour pales along the ramp.
    const std::uint32_t s8 = trail_clamped_byte(native_mul(trail_byte_word(base >> 8), native_minus(TRAIL_SATURATION_LIFT, t)));
    const NativeFloat v = native_mul(trail_byte_word(base), TRAIL_BYTE_UNIT);
    const NativeFloat s = native_mul(trail_byte_word(s8), TRAIL_BYTE_UNIT);
    const NativeFloat h = native_mul(native_mul(trail_byte_word(base >> 16), TRAIL_BYTE_UNIT), TRAIL_SIX);
    // Hue byte 152 gives h of about 3.58, so sector 3 with fraction 0.58: at full value and
    // saturation, no red, green near 108 and blue 255.
    const std::int32_t sector = native_f32_to_i32(h);
    const NativeFloat fraction = native_minus(h, native_i32_to_f32(sector));
    const NativeFloat p = native_mul(v, native_minus(NATIVE_ONE, s));
    const NativeFloat q = native_mul(v, native_minus(NATIVE_ONE, native_mul(s, fraction)));
    const NativeFloat r = native_mul(v, native_minus(NATIVE_ONE, native_mul(s, native_minus(NATIVE_ONE, fraction))));
    std::array<NativeFloat, 3> rgb{};
    switch (sector) {
    case 1: rgb = {q, v, p}; break;
    case 2: rgb = {p, v, r}; break;
    case 3: rgb = {p, q, v}; break;
    case 4: rgb = {r, p, v}; break;
    case 5: rgb = {v, p, q}; break;
    // A hue byte of 255 reaches sector 6, the full turn, which is sector 0's red.
    default: rgb = {v, r, p}; break;
    }
    const std::uint32_t opacity = trail_clamped_byte(native_mul(trail_byte_word(base >> 24), c));
    return trail_clamped_byte(native_mul(rgb[0], TRAIL_BYTE_MAX)) | (trail_clamped_byte(native_mul(rgb[1], TRAIL_BYTE_MAX)) << 8) |
           (trail_clamped_byte(native_mul(rgb[2], TRAIL_BYTE_MAX)) << 16) | (opacity << 24);
}

}  // namespace ostwend::data
