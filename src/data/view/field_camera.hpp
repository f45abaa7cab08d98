#pragma once

// The camera projection of the game's screens: the projection parameters of a field of view and frame size,
// and the camera-to-screen, camera-to-clip and clip-to-screen matrices built from them.

#include <array>
#include <cstdint>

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

/// The projection of a horizontal field of view (degrees) onto a frame of the given size.
ProjectionParams camera_projection(NativeFloat fov, NativeFloat aspect, std::uint16_t width, std::uint16_t height);

/// The screen, clip and clip-to-screen matrices of the projection.
ScreenMatrices camera_screen_matrices(const ProjectionParams& p);

}  // namespace ostwend::data
