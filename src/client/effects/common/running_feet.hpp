#pragma once

// Where a running character's feet are: the body posed in the running motion, its two foot objects found by
// name. The field's running dust falls under the lower foot.

#include "data/native/native_matrix.hpp"

#include <array>
#include <cstdint>

namespace ostwend::world {
struct Avatar;
}

namespace ostwend::client {

struct FeetPositions {
    bool present = false;
    data::NativeVec4 left{};   // (x, y, z, 1.0)
    data::NativeVec4 right{};
    friend constexpr bool operator==(const FeetPositions&, const FeetPositions&) = default;
};

/// The feet of the avatar posed in motion state 5 at the clip position and placement; absent when either foot
/// object is missing from its object list or from the pose.
FeetPositions running_feet_positions(const world::Avatar& avatar, std::uint32_t clip_position,
                                     const std::array<float, 3>& position, const std::array<float, 3>& angles);

}  // namespace ostwend::client
