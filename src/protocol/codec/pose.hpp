#pragma once

// The pose record shared by the town presence and account protocols.

#include <cstdint>

namespace ostwend::protocol {

enum class PoseMode : std::uint8_t { Idle = 0, Walk = 1, Run = 2 };

struct Pose {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float facing = 0.0f;
    std::uint32_t pose_word = 0;  // 24.8 fixed-point time within the motion clip
    PoseMode pose_mode = PoseMode::Idle;
    friend bool operator==(const Pose&, const Pose&) = default;
};

inline constexpr float POSE_COORDINATE_LIMIT = 100000.0f;
inline constexpr float POSE_FACING_LIMIT = 3.1415927f;

/// Coordinates finite within the coordinate limit, facing finite within pi (both inclusive).
bool check_pose(const Pose& pose);

}  // namespace ostwend::protocol
