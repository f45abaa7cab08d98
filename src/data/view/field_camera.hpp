#pragma once

// The camera projection of the game's screens: the projection parameters of a field of view and frame size,
// and the camera-to-screen, camera-to-clip and clip-to-screen matrices built from them.

#include <array>
#include <cstdint>
#include <utility>

#include "data/native/native_float.hpp"
#include "data/native/native_matrix.hpp"

namespace ostwend::data {

struct ProjectionParams {
    NativeFloat ax;  // horizontal and vertical scale
    NativeFloat ay;
    NativeFloat cx;  // screen centre in GS units
    NativeFloat cy;
    NativeFloat zmin;  // depth range written to the depth buffer
    NativeFloat zmax;
    NativeFloat nearz;
    NativeFloat farz;
    NativeFloat half_width;  // of the clip window
    NativeFloat half_height;
    NativeFloat focal;  // distance of the screen plane
    friend constexpr bool operator==(const ProjectionParams&, const ProjectionParams&) = default;
};

/// Camera-to-screen S, camera-to-clip C and clip-to-screen T.
struct ScreenMatrices {
    NativeMat4 camera_to_screen{};
    NativeMat4 camera_to_clip{};
    NativeMat4 clip_to_screen{};
    friend constexpr bool operator==(const ScreenMatrices&, const ScreenMatrices&) = default;
};

/// The scene's camera rig: an offset turned with the view heading, and the rows it is turned through.
struct CameraRig {
    NativeVec4 offset{};
    NativeMat4 rows{};
    friend constexpr bool operator==(const CameraRig&, const CameraRig&) = default;
};

/// The eye and target after the rig: unchanged unless following; then the eye carries half the turned offset
/// and the target between half and all of it (all from 280 units apart on).
std::pair<NativeVec4, NativeVec4> camera_eye_and_target(const CameraRig& rig, const NativeVec4& eye,
                                                        const NativeVec4& target, bool follow);

/// World to camera (x right, y down, z along the view) of an eye looking at a target; a vertical view takes
/// +x as its up reference.
NativeMat4 look_at_matrix(const NativeVec4& eye, const NativeVec4& target);

/// The projection of a horizontal field of view (degrees) onto a frame of the given size.
ProjectionParams camera_projection(NativeFloat fov, NativeFloat aspect, std::uint16_t width, std::uint16_t height);

/// The screen, clip and clip-to-screen matrices of the projection.
ScreenMatrices camera_screen_matrices(const ProjectionParams& p);

}  // namespace ostwend::data
