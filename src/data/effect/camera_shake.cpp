/*
 * Keeps a small set of shake channels and blends them into one camera offset by letting the
 * strongest lead. Starting a shake only claims a channel; each update then picks a leader, lets it
 * raise the shared amplitude, advances the oscillation, writes the offset and counts the channels
 * down. Amplitude, direction and oscillation phase belong to the whole shake, so they carry on
 * after the channel that set them has ended.
 */
#include "data/effect/camera_shake.hpp"

#include "data/core/invariant.hpp"
#include "data/native/host_single.hpp"
#include "data/native/native_angle.hpp"

namespace ostwend::data {
namespace {

constexpr std::array<NativeFloat, 3> SHAKE_AMPLITUDES{NativeFloat{0x41200000u}, NativeFloat{0x41A00000u},
                                                      NativeFloat{0x41F00000u}};  // 10, 20, 30
constexpr std::array<std::int16_t, 3> SHAKE_FREQUENCY_STEPS{8, 6, 4};
constexpr NativeFloat SHAKE_DECAY{0x3E4CCCCDu};  // 0.2

NativeMat4 shake_direction(std::int16_t phase) {
    return vu_rotate_matrix(native_identity_matrix(), 1, angle16_to_radians(phase));
}

}  // namespace

std::uint8_t start_camera_shake(CameraShake& shake, std::uint8_t priority, std::uint8_t frequency,
                                std::int16_t length, std::uint8_t mode, LcgStream& rng) {
    if (priority >= 3 || frequency >= 3 || mode >= 3)
        invariant_failure("assertion failed: priority < 3 && frequency < 3 && mode < 3");
    CameraShakeChannel* taken = nullptr;
    for (CameraShakeChannel& c : shake.channels) {
        if (c.priority == SHAKE_FREE) continue;
        // A weaker, shorter request gives way at once, even when a free channel follows.
        if (priority < c.priority && length < c.remaining) return 0;
        // Replacement needs both priority and length to be at least the channel's. A request of
        // priority 1 and length 30 against priority 2 with 10 remaining meets neither test, so the
        // scan moves on.
        if (priority >= c.priority && length >= c.remaining) {
            taken = &c;
            break;
        }
    }
    if (taken == nullptr) {
        for (CameraShakeChannel& c : shake.channels)
            if (c.priority == SHAKE_FREE) {
                taken = &c;
                break;
            }
        if (taken == nullptr) return 0;
    }
    taken->priority = priority;
    taken->frequency = frequency;
    taken->remaining = length;
    switch (mode) {
        case 0: taken->phase = 0; break;
        case 1: taken->phase = 0x4000; break;
        // Five random bits give one of 32 phases spaced 2048 apart; 31 becomes 63488, stored as
        // -2048. Only this mode draws, so the others leave the random stream untouched.
        default: taken->phase = static_cast<std::int16_t>(((lcg_next(rng) >> 4) & 31u) << 11); break;
    }
    taken->spinning = mode == 2 ? 1 : 0;
    return 1;
}

void update_camera_shake(CameraShake& shake) {
    int lead = -1;
    for (int i = 0; i < static_cast<int>(shake.channels.size()); ++i) {
        const CameraShakeChannel& c = shake.channels[i];
        if (c.priority == SHAKE_FREE || c.remaining < 0) continue;
        // The strict comparison keeps the earlier channel when priorities tie.
        if (lead < 0 || c.priority > shake.channels[lead].priority) lead = i;
    }
    if (lead >= 0) {
        const CameraShakeChannel& c = shake.channels[lead];
        const NativeFloat amplitude = SHAKE_AMPLITUDES[c.priority];
        // Only a larger amplitude takes over. After 30 has decayed to 6, a leader of priority 0
        // can set 10, or a lasting priority 2 channel can restore 30.
        if (host_single(amplitude) > host_single(shake.amplitude)) {  // as doubles: the widening is exact
            shake.spinning_channel = c.spinning != 0 ? lead : -1;
            shake.frequency_step = SHAKE_FREQUENCY_STEPS[c.frequency];
            shake.amplitude = amplitude;
            shake.direction = shake_direction(c.phase);
        }
    }
    if (shake.spinning_channel != -1) {
        CameraShakeChannel& c = shake.channels[shake.spinning_channel];
        // The cast wraps the phase, so sixteen updates bring the direction back to its start.
        c.phase = static_cast<std::int16_t>(c.phase + 4096);
        shake.direction = shake_direction(c.phase);
    }
    const std::int16_t old_phase = shake.oscillation_phase;
    // A step of 8 advances 8192 per update, a full cycle in 8 updates; the -1 avoids dividing by
    // zero.
    const std::int32_t step = shake.frequency_step == 0 ? -1 : 65536 / shake.frequency_step;
    shake.oscillation_phase = static_cast<std::int16_t>(old_phase + step);
    const NativeFloat swing = native_mul(shake.amplitude, angle16_sin_cos(shake.oscillation_phase).sin);
    shake.offset = NativeVec4{NATIVE_ZERO, NATIVE_ZERO, swing, NATIVE_ZERO};
    // A sign change marks half a cycle, so 30 falls to 6, 1.2 and then 0.24, which the next test
    // cuts to zero. The offset above still uses the amplitude from before this decay.
    if ((old_phase < 0) != (shake.oscillation_phase < 0)) shake.amplitude = native_mul(shake.amplitude, SHAKE_DECAY);
    if (native_less(shake.amplitude, NATIVE_ONE)) {
        shake.amplitude = NATIVE_ZERO;
        shake.oscillation_phase = 0;
    }
    // Counting down last lets a channel of length 1 take part in one update before it is freed.
    for (CameraShakeChannel& c : shake.channels) {
        if (c.remaining <= 0) continue;
        if (--c.remaining == 0) c.priority = SHAKE_FREE;
    }
}

}  // namespace ostwend::data
