#pragma once

// The pose of a delayed spell clump by its age: it rises out of the ground in ten frames, winds from half a
// turn away back to its own angle by frame 20, holds, and shrinks away from frame 50 to 65.

#include "data/native/native_float.hpp"

#include <cstdint>

namespace ostwend::client {

struct DelayedClumpPose {
    data::NativeFloat height{};
    data::NativeFloat angle{};  // radians
    data::NativeFloat scale{};
    friend constexpr bool operator==(const DelayedClumpPose&, const DelayedClumpPose&) = default;
};

/// The frame's height, turn and scale for a clump of the age (frames), base angle (16-bit units), lift and
/// base height.
DelayedClumpPose delayed_clump_motion(std::uint16_t age, std::int16_t base_angle, data::NativeFloat lift,
                                      data::NativeFloat base_height);

}  // namespace ostwend::client
