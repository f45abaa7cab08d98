#pragma once

// The local player's camera in towns and fields: a free camera steered around the player by the right stick,
// an orbit camera with zoom, ground following and wall stops, the recentre, the town's fixed camera, and the
// view and screen matrices (on the field torus when the world wraps).

#include <array>
#include <cstdint>

#include "data/native/native_matrix.hpp"
#include "data/view/field_camera.hpp"

namespace ostwend::world {

class SurfaceQuery;

/// The pad of one step as the scenes fill it from the step's input.
struct PadSample {
    std::uint8_t buttons = 0;   // bits 1 and 3: the zoom buttons
    std::uint8_t held = 0;
    std::uint32_t pressed = 0;  // bit 10 orbit toggle; bit 2 or 9 recentre
    data::NativeFloat left_angle;   // radians
    data::NativeFloat right_angle;  // radians
    std::array<std::uint8_t, 2> pressure{};  // of the zoom buttons of bit 3 and bit 1
    std::uint8_t left_magnitude = 0;
    std::uint8_t right_magnitude = 0;
};

struct CameraBlendSlot {
    std::uint32_t value = 0;
    std::uint8_t key = 255;  // 255: empty
    friend constexpr bool operator==(const CameraBlendSlot&, const CameraBlendSlot&) = default;
};

struct CameraRigState {
    std::array<CameraBlendSlot, 8> blend{};
    data::CameraRig rig{};
    friend constexpr bool operator==(const CameraRigState&, const CameraRigState&) = default;
};

inline constexpr std::uint32_t ORBIT_FREE = 1;
inline constexpr std::uint32_t ORBIT_STEERED = 3;

struct CameraSlot {
    data::NativeVec4 a{};  // eye, or the followed point after a free-camera update
    data::NativeVec4 b{};  // target, or a point 280 along the view
    data::NativeVec4 angles{};  // pitch, a word, yaw, a word (radians)
    data::NativeFloat working_pitch;
    data::NativeFloat working_yaw;
    data::NativeFloat distance;
    std::uint16_t heading = 0;  // game angle
    std::uint16_t pitch = 0;    // game angle
    std::uint32_t orbit_state = 0;
    data::NativeFloat turn_angle;
    std::uint32_t turn_flag = 0;
    friend constexpr bool operator==(const CameraSlot&, const CameraSlot&) = default;
};

struct CameraControls {
    std::uint32_t scheme = 0;  // 0 buttons, nonzero analog zoom and fixed pitch
    std::uint8_t invert_x = 0;
    std::uint8_t invert_y = 0;
};

struct FollowCamera {
    data::NativeMat4 view{};
    data::NativeMat4 screen{};
    CameraRigState rig_state;
    CameraSlot slot1;
    CameraSlot slot3;
    CameraSlot slot2;
    CameraControls controls;
    std::uint16_t mode = 1;  // 1 follow, 2 and 3 fixed targets
    std::uint16_t recentre_target = 0;
    std::uint8_t sqrt_mode = 0;
    std::uint8_t recentring = 0;
    std::uint8_t input_block = 0;
    std::uint8_t heading_frozen = 0;
};

/// The slot camera mode 2 or 3 uses, slot 1 otherwise.
CameraSlot& active_camera_slot(FollowCamera& camera);
const CameraSlot& active_camera_slot(const FollowCamera& camera);

data::NativeVec4 orbit_camera_position(const data::NativeVec4& target, data::NativeFloat pitch, data::NativeFloat yaw,
                                       data::NativeFloat distance);

void reset_player_camera(FollowCamera& camera, const data::NativeVec4& position, const data::NativeVec4& rotation,
                         std::uint8_t orbit_state, const CameraControls& controls);

void update_camera_view(FollowCamera& camera, const data::NativeVec4& player);
void update_camera_view_wrapped(FollowCamera& camera, const data::NativeVec4& player);

/// (pitch, rotation y, yaw, rotation w) of the camera's ground-plane view.
data::NativeVec4 camera_forward(const FollowCamera& camera, std::uint16_t mode, const data::NativeVec4& rotation);

/// (pitch, 0, yaw, 0) of a view from the eye to the target, as the orbit places its eye.
data::NativeVec4 camera_angles(const data::NativeVec4& eye, const data::NativeVec4& target, std::uint8_t sqrt_mode);

/// The focus view of mode 3: the eye and target into slot 3 with its forward angles; the mode becomes 3.
void cinematic_focus_camera(FollowCamera& camera, const data::NativeVec4& eye, const data::NativeVec4& target,
                            const data::NativeVec4& rotation);

void update_camera_heading(FollowCamera& camera, const data::NativeVec4& followed, data::NativeVec4& heading_state,
                           const PadSample& pad);

/// The zoom change of one step.
data::NativeFloat camera_zoom_input(const CameraControls& controls, const PadSample& pad);

void steer_orbit_camera(FollowCamera& camera, const data::NativeVec4& target, const PadSample& pad, bool field,
                        SurfaceQuery& surfaces);

void toggle_camera_mode(FollowCamera& camera, const PadSample& pad, data::NativeFloat player_heading, bool allow,
                        bool force, std::uint32_t& state_out);

void set_town_fixed_camera(FollowCamera& camera, const data::NativeVec4& point, data::NativeVec4& rotation);

/// The constant view-to-screen matrix of the player camera.
data::NativeMat4 player_screen_projection();

}  // namespace ostwend::world
