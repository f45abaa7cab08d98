/*
 * Compares a pose's four floats by absolute value with the header's limits, so both signs count
 * alike; pose_word and pose_mode go unchecked.
 */
#include "protocol/codec/pose.hpp"

#include <cmath>

namespace ostwend::protocol {

namespace {
bool pose_within(float value, float limit) { return std::isfinite(value) && std::fabs(value) <= limit; }
}  // namespace

bool check_pose(const Pose& pose) {
    return pose_within(pose.x, POSE_COORDINATE_LIMIT) && pose_within(pose.y, POSE_COORDINATE_LIMIT) &&
           pose_within(pose.z, POSE_COORDINATE_LIMIT) && pose_within(pose.facing, POSE_FACING_LIMIT);
}

}  // namespace ostwend::protocol
