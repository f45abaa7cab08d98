/*
 * Computes fade levels, distance opacity and colours from NativeFloat words, using the host's
 * floats only to compare against limits. The four public functions do not call one another and
 * hold no state. The caller keeps the FadeLevel that step_fade_level returns and hands its level
 * and mode back on the next step, while effect_distance_fade reports through both its return value
 * and the caller's flags.
 */
#include "data/effect/fades.hpp"

#include "data/native/host_single.hpp"
#include "data/native/native_operators.hpp"

namespace ostwend::data {
namespace {

constexpr NativeFloat BYTE_UNIT{0x3B808081u};        // 1/255
constexpr NativeFloat VALUE_BYTE_UNIT{0x3B808080u};  // one unit below 1/255, as the value channel has it
constexpr NativeFloat SIXTH_UNIT{0x3B800000u};       // 1/256

NativeFloat byte_value(std::uint32_t byte, NativeFloat unit) {
    return native_mul(native_i32_to_f32(static_cast<std::int32_t>(byte & 0xFFu)), unit);
}

}  // namespace

// The limit tests are strict, so a level landing exactly on 1.0 or 0.0 keeps its mode for one more
// step. With 4 frames from 0.0 the level goes 0.25, 0.5, 0.75, 1.0 still in mode 1, and the fifth
// step sees 1.25, clamps to 1.0 and sets mode 0.
FadeLevel step_fade_level(NativeFloat level, std::uint8_t mode, std::int16_t frames) {
    if (mode != 1 && mode != 2) return {level, mode};
    // Zero frames divide by zero, giving the signed maximum as the step.
    const NativeFloat step = native_div(NATIVE_ONE, native_i32_to_f32(frames));
    if (mode == 1) {
        const NativeFloat next = native_plus(level, step);
        return native_less(NATIVE_ONE, next) ? FadeLevel{NATIVE_ONE, 0} : FadeLevel{next, 1};
    }
    const NativeFloat next = native_minus(level, step);
    return native_less(next, NATIVE_ZERO) ? FadeLevel{NATIVE_ZERO, 0} : FadeLevel{next, 2};
}

std::array<std::uint32_t, 4> fade_colour(NativeFloat fade, const std::array<std::uint32_t, 4>& source, bool shadow) {
    const NativeFloat alpha = native_mul(native_i32_to_f32(static_cast<std::int32_t>(source[3] & 0xFFu)), fade);
    // An unsigned conversion: negative products and those below 1 give 0, saturating at 0xFFFFFFFF.
    std::uint32_t a = 0;
    const std::uint32_t e = native_exponent(alpha);
    // Truncates by shifting the significand: 255 times a fade of 0.5 is 127.5, with exponent 133,
    // so m is shifted right by 17 and gives 127.
    if (native_sign(alpha) == 0 && e >= 127) {
        const std::uint32_t m = native_significand(alpha);
        if (e >= 159) a = 0xFFFFFFFFu;
        else if (e <= 150) a = m >> (150 - e);
        else a = m << (e - 150);
    }
    if (shadow) return {16, 16, 16, a};
    return {source[0], source[1], source[2] & 0xFFu, a};
}

DistanceFade effect_distance_fade(std::uint8_t& flags, const DistanceFadeRecord& record) {
    using namespace native_operators;
    const bool fading = (flags & EFFECT_DISTANCE_FADE) != 0;
    flags = static_cast<std::uint8_t>((flags & ~EFFECT_VISIBLE) | ((record.visible & 1u) << 1));
    const auto visible = static_cast<std::uint8_t>((flags & EFFECT_VISIBLE) >> 1);
    if (!fading) return {visible, NATIVE_ONE};
    const NativeFloat dx = record.p[0] - record.q[0];
    const NativeFloat dy = record.p[1] - record.q[1];
    const NativeFloat dz = record.p[2] - record.q[2];
    const NativeFloat d = native_sqrt((dx * dx + dy * dy) + dz * dz);
    // Clears the visible bit copied from the record, so the caller's flags agree with the returned
    // 0.
    const auto hide = [&flags] {
        flags = static_cast<std::uint8_t>(flags & ~EFFECT_VISIBLE);
        return DistanceFade{0, NATIVE_ZERO};
    };
    if (native_exponent(d) != 0 && host_single(d) >= 7000.0) return hide();
    // At 4000 units this gives 0.5; at 5000 it gives zero, whose exponent is 0, so the next test
    // hides the effect.
    const NativeFloat a = (NativeFloat{0x459C4000u} - d) / NativeFloat{0x44FA0000u};  // (5000 - d) / 2000
    if (native_exponent(a) == 0 || host_single(a) < 0.0) return hide();
    if (host_single(a) > 1.0) return {visible, NATIVE_ONE};
    return {visible, a};
}

ColourLayout unpack_colour(std::array<NativeFloat, 4>& slots, std::uint32_t packed) {
    using namespace native_operators;
    if ((packed >> 24) == 0) {
        slots = {byte_value(packed, BYTE_UNIT), byte_value(packed >> 8, BYTE_UNIT), byte_value(packed >> 16, BYTE_UNIT),
                 NATIVE_ZERO};
        return ColourLayout::Rgb;
    }
    // Six times the hue byte puts the colour sextant in the high byte and the position inside it
    // in the low one. Hue 64 gives 384, so sextant 1 with f = 128/256 = 0.5; hue 255 gives 1530,
    // sextant 5, which is the default case.
    const std::uint32_t sixths = 6u * (packed & 0xFFu);
    const NativeFloat s = byte_value(packed >> 8, BYTE_UNIT);
    const NativeFloat v = byte_value(packed >> 16, VALUE_BYTE_UNIT);
    const NativeFloat f = native_i32_to_f32(static_cast<std::int32_t>(sixths & 0xFEu)) * SIXTH_UNIT;
    const NativeFloat p = v * (NATIVE_ONE - s);
    const NativeFloat q = v * (NATIVE_ONE - s * f);
    const NativeFloat t = v * ((s * f + NATIVE_ONE) - s);
    std::array<NativeFloat, 3> rgb;
    switch (sixths >> 8) {
        case 0: rgb = {v, t, p}; break;
        case 1: rgb = {q, v, p}; break;
        case 2: rgb = {p, v, t}; break;
        case 3: rgb = {p, q, v}; break;
        case 4: rgb = {t, p, v}; break;
        default: rgb = {v, p, q}; break;
    }
    slots[0] = rgb[0];
    slots[1] = rgb[1];
    slots[2] = rgb[2];
    return ColourLayout::Hsv;
}

}  // namespace ostwend::data
