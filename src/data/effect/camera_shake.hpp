#pragma once

// The camera shake of fields and towns: up to eight requests with a priority, a frequency and a length; the one
// in charge swings the camera along a direction, and what is left dies away by a fifth each half period.

#include "data/effect/random_streams.hpp"
#include "data/native/native_matrix.hpp"

#include <array>
#include <cstdint>

namespace ostwend::data {

inline constexpr std::uint8_t SHAKE_FREE = 255;

struct CameraShakeChannel {
    std::int16_t remaining = 0;  // steps left; negative is inert, 0 never counts down
    std::int16_t phase = 0;      // direction, 65,536 units a turn
    std::uint8_t priority = SHAKE_FREE;
    std::uint8_t frequency = 0;
    std::uint8_t spinning = 0;  // the direction turns every step
    friend constexpr bool operator==(const CameraShakeChannel&, const CameraShakeChannel&) = default;
};

struct CameraShake {
    std::array<CameraShakeChannel, 8> channels{};
    NativeFloat amplitude;
    std::int32_t spinning_channel = -1;
    NativeVec4 offset{};  // (0, 0, displacement, 0)
    NativeMat4 direction = native_identity_matrix();
    std::int16_t frequency_step = 0;  // steps per period of the channel in charge
    std::int16_t oscillation_phase = 0;
    friend constexpr bool operator==(const CameraShake&, const CameraShake&) = default;
};

/// Starts a shake (priority, frequency and mode below 3; mode 0 along the first axis, 1 a quarter turn off, 2
/// a random direction that turns); 1 when a channel was taken, 0 when refused. Mode 2 draws once from the
/// stream when it takes a channel.
std::uint8_t start_camera_shake(CameraShake& shake, std::uint8_t priority, std::uint8_t frequency,
                                std::int16_t length, std::uint8_t mode, LcgStream& rng);

/// One step: the offset and the direction matrix for this step's camera.
void update_camera_shake(CameraShake& shake);

}  // namespace ostwend::data
