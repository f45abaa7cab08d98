#pragma once

// The mapping from the 512 × 384 desktop to the GS drawing area, in the console's own arithmetic: the frame
// is 512 × 448 lines whose top-left pixel is GS (1792, 1824); desktop rows are stretched by 7/6.

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "data/view/gs_draw_items.hpp"
#include "data/native/native_float.hpp"
#include "data/native/native_matrix.hpp"
#include "draw/draw_types.hpp"

namespace ostwend::desktop {

using data::NativeFloat;
using data::NativeMat4;

using data::SEVEN_SIXTHS;

/// A window's GS SCISSOR register with the window's local frame in GS fixed point (1/16 pixel).
struct Scissor {
    std::uint64_t gs_register = 0;
    NativeFloat scale_x;   // GS units per desktop unit, 16 at scale 1
    NativeFloat scale_y;   // 18.666666 at scale 1
    NativeFloat origin_x;  // GS X of the window's left edge plus half a unit
    NativeFloat origin_y;
    friend bool operator==(const Scissor&, const Scissor&) = default;
};

struct Viewport {
    NativeFloat x;
    NativeFloat y;
    NativeFloat width;
    NativeFloat height;
    NativeFloat centre_x;
    NativeFloat centre_y;
    NativeFloat scale_x;
    NativeFloat scale_y;
    friend bool operator==(const Viewport&, const Viewport&) = default;
};

/// The whole desktop: (0, 0, 512, 384), centre (256, 192), scales 1.
inline constexpr Viewport DEFAULT_VIEWPORT{{0}, {0}, {0x44000000u}, {0x43C00000u},
                                           {0x43800000u}, {0x43400000u}, {0x3F800000u}, {0x3F800000u}};

struct ProjectionParams {
    NativeFloat centre_x;  // GS position of the view centre
    NativeFloat centre_y;
    NativeFloat scale_x;
    NativeFloat scale_y;
    NativeFloat depth_at_far;
    NativeFloat depth_at_near;
    NativeFloat near_plane;
    NativeFloat far_plane;
    friend bool operator==(const ProjectionParams&, const ProjectionParams&) = default;
};

struct Camera {
    NativeMat4 view{};
    std::array<NativeFloat, 6> pose{};  // position x, y, z and angles about X, Y, Z (radians)
    NativeFloat fov{0x42340000u};       // horizontal field of view in degrees, 45 by default
    friend bool operator==(const Camera&, const Camera&) = default;
};

struct SceneView {
    NativeMat4 view_projection{};
    ProjectionParams projection;
    Camera camera;
    friend bool operator==(const SceneView&, const SceneView&) = default;
};

/// The scissor of a desktop rectangle (desktop units) with the given scale factors.
Scissor scissor_for_rect(NativeFloat x, NativeFloat y, NativeFloat width, NativeFloat height, NativeFloat scale_x,
                         NativeFloat scale_y);

/// The window frame of a packed SCISSOR register with the given scale factors and local offset.
Scissor scissor_clip_rect(std::uint64_t gs_register, NativeFloat scale_x, NativeFloat scale_y, NativeFloat offset_x,
                          NativeFloat offset_y);

/// The GS fixed-point (X, Y) of a point given in desktop units from the window's top-left corner.
std::pair<std::int32_t, std::int32_t> offset_clip_rect(const Scissor& scissor, NativeFloat x, NativeFloat y);

/// The GS pixel position of the viewport's centre.
std::pair<NativeFloat, NativeFloat> viewport_gs_centre(const Viewport& viewport);

/// The default projection parameters: the default viewport's centre, scales 1, depths 1 and 2^28 at the far
/// and near planes, planes at 8 and 2^20.
ProjectionParams default_projection_params();

/// The projection matrix of a horizontal field of view (degrees): a view-space point (x, y, z, 1) maps to
/// GS (centre + P·scale·x / z) with w = z and depth N + H / z.
NativeMat4 viewport_projection(NativeFloat fov, const ProjectionParams& p);

/// The default camera: turned half a turn about X at the origin, 45 degrees wide.
Camera default_camera();

/// The default camera with its projection over the default viewport; the town, field and front-end frames
/// use it.
SceneView default_scene_view();

/// The depth that places a clump in the draw list: z / w of the point through the matrix, or row 2 column 3
/// over row 3 column 3 without a point.
NativeFloat projected_depth(const NativeMat4& m, const std::optional<data::NativeVec3>& point);

/// left × right in host single precision.
draw::Matrix4 mul_matrix4(const draw::Matrix4& right, const draw::Matrix4& left);

/// The whole desktop as a draw target: its GS pixel bounds with the register and scales of its scissor.
struct ScreenScissor {
    data::ScreenRect screen;
    std::uint64_t gs_register = 0;
    NativeFloat scale_x;
    NativeFloat scale_y;
    friend bool operator==(const ScreenScissor&, const ScreenScissor&) = default;
};

/// The shared whole-desktop scissor, built once.
const ScreenScissor& full_screen_scissor();

/// The shared view-to-screen matrix of a 45-degree view of the 512 × 448 frame with aspect 7/6, built once.
const NativeMat4& default_screen_matrix();

}  // namespace ostwend::desktop
