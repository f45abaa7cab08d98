/*
 * Builds the bytes that play one sound effect at a point in space. The volume comes first, since a
 * negative one means out of range and ends the work with an empty message; the pan and angle
 * follow, and the angle decides whether the rear bytes are added. The sums use the native helpers
 * and constants given as bit patterns, so replacing them with host floats could change a truncated
 * volume or pan.
 */
#include "audio/positional_effect.hpp"

#include "data/native/native_angle.hpp"
#include "data/native/native_atan.hpp"
#include "data/native/native_float.hpp"
#include "data/sound/sound_tables.hpp"

#include <algorithm>

namespace ostwend::audio {

namespace {

using data::NativeFloat;

// A range_factor of 256 reaches 5500 units and one of 128 reaches 2750.
constexpr NativeFloat EFFECT_RANGE_SCALE{0x45ABE000u};  // 5500.0
constexpr NativeFloat EFFECT_FALLOFF_STEP{0x41A00000u};  // 20.0
constexpr NativeFloat EFFECT_PERCENT{0x42C80000u};      // 100.0
constexpr NativeFloat EFFECT_PAN_CENTRE{0x427C0000u};   // 63.0

// x / 256 as the game does it, by lowering the exponent; too small an exponent gives a signed zero.
NativeFloat effect_exponent_div256(NativeFloat x) {
    const std::uint32_t e = data::native_exponent(x);
    // Taking 8 from the exponent field divides by 256: 512.0 is 0x44000000 and becomes 0x40000000,
    // 2.0. A field of 8 would end at zero, and a smaller one would borrow from the sign bit.
    if (e < 9) return {x.bits & 0x80000000u};
    return {x.bits - (8u << 23)};
}

}  // namespace

// The volume is base_volume times the distance left to the edge of the range, over 2000. With base
// 100 and range 5500, a distance of 3500 leaves 2000 and gives 100, and 4500 gives 50. Nearer than
// 3500 it exceeds the base, and build_positional_effect_message cuts it back.
std::int32_t effect_distance_volume(const data::sound::SystemEffectEntry& entry, const std::optional<SoundListener>& listener,
                                    const data::NativeVec3& emitter) {
    if (!listener) return 127;
    const auto& at = listener->position;
    const NativeFloat dx = data::native_minus(emitter[0], at[0]);
    const NativeFloat dy = data::native_minus(emitter[1], at[1]);
    const NativeFloat dz = data::native_minus(emitter[2], at[2]);
    const NativeFloat dist = data::native_sqrt(data::native_plus(
        data::native_plus(data::native_mul(dx, dx), data::native_mul(dy, dy)), data::native_mul(dz, dz)));
    const NativeFloat range =
        effect_exponent_div256(data::native_mul(data::native_i32_to_f32(entry.range_factor), EFFECT_RANGE_SCALE));
    NativeFloat d = data::native_minus(range, dist);
    if (data::native_sign(d) != 0 && data::native_exponent(d) != 0) d = data::NATIVE_ZERO;
    const NativeFloat q = data::native_div(d, EFFECT_FALLOFF_STEP);
    const NativeFloat v =
        data::native_div(data::native_mul(data::native_i32_to_f32(entry.base_volume), q), EFFECT_PERCENT);
    const std::int32_t whole = data::native_f32_to_i32(v);
    if (whole <= 0) return -1;  // negative, or truncating to 0
    return std::min(whole, 127);
}

EffectPan effect_pan(const std::optional<SoundListener>& listener, const data::NativeVec3& emitter) {
    if (!listener) return {};
    const auto& at = listener->position;
    const NativeFloat a =
        data::native_atan2(data::native_minus(emitter[1], at[1]), data::native_minus(emitter[0], at[0]));
    if (data::native_exponent(a) == 0 && listener->centre == 1) return {};
    const std::int32_t emitter_angle = data::radians_to_angle16(a);
    // The facing is a point, so the listener's position is subtracted to get a direction.
    const std::int32_t facing_angle = data::radians_to_angle16(data::native_atan2(
        data::native_minus(listener->facing[1], at[1]), data::native_minus(listener->facing[0], at[0])));
    // Angles wrap at 65536, a full turn, so 1000 less 64000 becomes 2536.
    const auto difference = static_cast<std::uint16_t>(emitter_angle - facing_angle);
    const NativeFloat s = data::native_sin_cos(data::angle16_to_radians(difference)).sin;
    // A quarter turn has sine 1 and gives pan 0, three quarters give 126. Straight ahead and
    // straight behind both give 63, which is why the difference is returned too.
    const std::int32_t pan =
        data::native_f32_to_i32(data::native_minus(EFFECT_PAN_CENTRE, data::native_mul(s, EFFECT_PAN_CENTRE)));
    return {pan, difference};
}

std::vector<std::uint8_t> build_positional_effect_message(const data::sound::SystemEffectEntry& entry,
                                                          const std::optional<SoundListener>& listener,
                                                          const data::NativeVec3& emitter, std::uint32_t flags,
                                                          std::uint8_t note) {
    const bool own_note = (flags & 1u) != 0;
    if ((entry.program & 0x80u) != 0 || (own_note && (note & 0x80u) != 0)) return {};
    // Without a listener the distance volume is 127, so the entry's own volume stands up to that
    // limit.
    const std::int32_t volume = std::min<std::int32_t>(entry.base_volume, effect_distance_volume(entry, listener, emitter));
    if (volume < 0) return {};
    const EffectPan pan = effect_pan(listener, emitter);
    const std::uint8_t ch = entry.channel;
    std::vector<std::uint8_t> message = {static_cast<std::uint8_t>(0xC0u | ch), entry.program,
                                         0xF9, 0x01, ch, static_cast<std::uint8_t>(pan.pan), 0x00};
    // Strictly more than a quarter turn either way counts as behind; 16384 and 49152, exactly to
    // the side, do not.
    if (pan.difference >= 16'385 && pan.difference <= 49'151) message.insert(message.end(), {0xF9, 0x02, ch, 0x78, 0x3F});
    message.insert(message.end(), {0xFD, 0x10, ch, own_note ? note : entry.note, 0x00,
                                   static_cast<std::uint8_t>(volume), 0x00});
    return message;
}

}  // namespace ostwend::audio
