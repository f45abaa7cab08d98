#pragma once

// The schedules and parameter tables of ground sprays and clumps: how many particles a tiered spray emits in
// a step, the steps on which a scheduled spray fires, the tier parameters, the launch of a ground particle and
// the per-step shape of a clump by type, tier and age.

#include <array>
#include <cstdint>
#include <optional>

#include "data/native/native_matrix.hpp"

namespace ostwend::data {

struct SprayRate {
    NativeFloat accumulator;
    std::uint16_t steps = 0;
    std::uint8_t tier = 1;  // 1 to 4
    std::uint8_t finished = 0;
    friend constexpr bool operator==(const SprayRate&, const SprayRate&) = default;
};

struct SpraySchedule {
    std::uint16_t step = 0;
    std::uint8_t tier = 1;
    std::uint8_t fired = 0;
    std::uint8_t finished = 0;
    friend constexpr bool operator==(const SpraySchedule&, const SpraySchedule&) = default;
};

struct ClumpFrame {
    NativeFloat scale_x, scale_y, scale_z;
    NativeFloat rise;
    NativeFloat angle;  // radians
    NativeFloat fade;   // 0 to 1
    friend constexpr bool operator==(const ClumpFrame&, const ClumpFrame&) = default;
};

/// The particles a rate-driven spray emits this step; 0 with finished set once it has run 32 steps, or at
/// once for a tier outside 1 to 4.
std::int32_t spray_rate_step(SprayRate& state);

/// Whether a scheduled spray fires this step; false with finished set after 32 steps.
bool spray_schedule_step(SpraySchedule& state);

/// The angle (radians) and three values of a tiered spray; none for a tier outside 1 to 4.
std::optional<std::array<NativeFloat, 4>> tiered_spray_params(std::uint8_t tier);

/// The launch velocity of a ground particle turned by the angle about the height axis.
NativeVec4 ground_particle_velocity(NativeFloat speed, NativeFloat angle, std::int32_t random);

/// A clump's shape at an age, turned 3 degrees on from the previous angle; none for a type above 6 or a
/// tier index above 3.
std::optional<ClumpFrame> ground_clump_frame(std::uint8_t type, std::uint8_t tier_index, std::uint16_t age,
                                             NativeFloat previous_angle);

/// a <= b as numbers (a zero-exponent word is 0).
constexpr bool native_le(NativeFloat a, NativeFloat b) { return !native_less(b, a); }

}  // namespace ostwend::data
