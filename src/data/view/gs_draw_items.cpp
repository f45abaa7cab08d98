#include "data/view/gs_draw_items.hpp"

#include <cstdint>

namespace ostwend::data {
namespace {

constexpr NativeFloat GS_LEFT{0x44E00000u};  // 1792
constexpr NativeFloat GS_TOP{0x44E40000u};   // 1824

// Truncation to a 64-bit integer and back: the fraction bits cleared, positive values from 2^63 on held at
// 2^63; values not above 0 (and NaN patterns) give 0.
NativeFloat whole_positive(NativeFloat x) {
    const std::uint32_t e = native_exponent(x);
    if (native_sign(x) || e < 127) return NATIVE_ZERO;
    if (e == 255 && (x.bits & 0x7FFFFFu) != 0) return NATIVE_ZERO;
    if (e >= 127 + 63) return NativeFloat{0x5F000000u};
    const std::uint32_t fraction_bits = e >= 150 ? 0u : 150u - e;
    return NativeFloat{x.bits & ~((1u << fraction_bits) - 1u)};
}

}  // namespace

StretchedRect stretch_desktop_rect(NativeFloat x, NativeFloat y, NativeFloat width, NativeFloat height) {
    return {native_mul(x, NATIVE_ONE), native_mul(y, SEVEN_SIXTHS), native_mul(width, NATIVE_ONE),
            native_mul(height, SEVEN_SIXTHS)};
}

ScreenRect gs_rect_to_screen(NativeFloat x, NativeFloat y, NativeFloat width, NativeFloat height) {
    const StretchedRect s = stretch_desktop_rect(x, y, width, height);
    const NativeFloat o = native_plus(s.x, GS_LEFT);
    const NativeFloat t = native_plus(s.y, GS_TOP);
    return ScreenRect{
        .left = whole_positive(native_plus(NATIVE_HALF, o)),
        .top = whole_positive(native_plus(NATIVE_HALF, t)),
        .right = whole_positive(native_plus(NATIVE_HALF, native_plus(o, s.width))),
        .bottom = whole_positive(native_plus(NATIVE_HALF, native_plus(t, s.height))),
    };
}

}  // namespace ostwend::data
