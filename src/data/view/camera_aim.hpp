#pragma once

// The field camera's third mode and the view angles its view is built from.

#include "data/native/native_matrix.hpp"

#include <utility>

namespace ostwend::data {

/// Lifts both points by 100 (the target's height held to 0..800), then moves the eye 240 units round the
/// target, 40 degrees on from where it stood; both points are updated in place. Returns (eye, target).
std::pair<NativeVec4, NativeVec4> offset_eye_from_target(NativeVec4& target, NativeVec4& eye);

/// (pitch, 0, yaw, 0) of a view from the eye to the target.
NativeVec4 camera_view_angles(const NativeVec4& eye, const NativeVec4& target);

}  // namespace ostwend::data
