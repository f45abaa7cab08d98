#pragma once

// The children of a homing spell: thrown outward and upward from a point, growing and fading in while they fly,
// later sent at a new target and sped up. The spell's program calls these once a step on each child.

#include "data/effect/coordinate_space.hpp"
#include "data/native/native_matrix.hpp"

#include <cstdint>

namespace ostwend::data {

/// A child of a homing spell (the spell's projectile): the client draws its position, rotation (0, pitch, yaw,
/// 1), scale and ramp value (its fade).
struct ScatterChild {
    CoordinateSpace space{};
    std::int32_t delay = 0;  // children start in threes, 5 steps apart
    std::int32_t timer = 15;
    NativeVec4 position{};
    NativeVec4 rotation{};
    NativeVec4 scale{};
    NativeFloat ramp_value;
    NativeFloat ramp_speed{0x3D088888u};  // 1/30, truncated
    NativeVec4 growth_rates{NativeFloat{0x3DAAAAAAu}, NativeFloat{0x3DAAAAAAu}, NativeFloat{0x3DAAAAAAu},
                            NativeFloat{0x3DAAAAAAu}};
    NativeVec4 velocity{};
    NativeVec4 start{};
    NativeVec4 target{};
    NativeVec4 acceleration{};
    NativeVec4 start_velocity{};
    NativeVec4 target_velocity{};
    std::uint8_t element_index = 0;  // the two state bytes the client is shown
    std::uint8_t tag = 0;
    bool done = false;
    bool ramping = true;
    bool growing = true;
    bool moving = true;
    bool accelerating = false;
    std::uint8_t phase = 0;  // 0 appearing, 1 holding, 2 flying, 3 struck
    friend constexpr bool operator==(const ScatterChild&, const ScatterChild&) = default;
};

/// The projectile of a homing spell is its scatter child.
using HomingProjectile = ScatterChild;

/// A child of slot 0..23 thrown from the centre by three random values: a distance of 50 to 550 and two angles;
/// it faces back towards the centre and reaches the end of its throw in five steps.
ScatterChild new_scatter_child(std::uint8_t element_index, std::uint8_t tag, std::uint32_t slot,
                               const NativeVec4& centre, const CoordinateSpace& space, std::int32_t r0,
                               std::int32_t r1, std::int32_t r2);

/// One step of the straight move; true on the step that completes it on all three axes.
bool scatter_move_step(ScatterChild& child);
/// The ramp value up to 1.0 by an accelerating speed; true once it is there (or not ramping).
bool scatter_ramp_step(ScatterChild& child);
/// The scale up to 2.5 by accelerating rates; true when growth was not running at the start of the step.
bool scatter_grow_step(ScatterChild& child);
/// A new straight move from the current position to the target over `steps` steps.
void scatter_retarget(ScatterChild& child, const NativeVec4& target, NativeFloat steps);
/// Doubles the child's speed over 15 steps.
void scatter_double_speed(ScatterChild& child);

}  // namespace ostwend::data
