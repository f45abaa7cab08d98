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

/// The camera record of a frame: rotation, world-to-camera, camera-to-screen, world-to-screen, world-to-clip,
/// clip-to-screen, and the view direction (the forward axis negated, in world space).
struct CameraMatrices {
    NativeMat4 rotation{};
    NativeMat4 world_to_camera{};
    NativeMat4 camera_to_screen{};
    NativeMat4 world_to_screen{};
    NativeMat4 world_to_clip{};
    NativeMat4 clip_to_screen{};
    NativeVec4 view_direction{};
    friend constexpr bool operator==(const CameraMatrices&, const CameraMatrices&) = default;
};

/// Whether a field's positions lie on the ring (flag 1), and the point the camera is brought next to.
struct FieldCameraRing {
    std::uint32_t flag = 0;
    NativeVec4 reference{};
    friend constexpr bool operator==(const FieldCameraRing&, const FieldCameraRing&) = default;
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

/// The camera record of a projection and a world-to-camera matrix.
CameraMatrices camera_matrices(const ProjectionParams& p, const NativeMat4& world_to_camera);

/// The field frame's camera: the rig applied in mode 1, both points brought next to the ring's reference, a
/// 45-degree view of the 512 x 448 frame.
CameraMatrices build_field_camera(const NativeVec4& eye, const NativeVec4& target, const FieldCameraRing& ring,
                                  std::int16_t mode, const CameraRig& rig);

}  // namespace ostwend::data
