#pragma once

// The local player's movement and animation in towns and fields: the pad turned into speed and heading, the
// move through the collision world, the camera targets and update, and the motion state machine that picks
// which of the 26 motion clips plays and how fast.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "data/field/stick_movement.hpp"
#include "data/native/native_matrix.hpp"
#include "world/character/player_camera.hpp"
#include "world/collision/collision_types.hpp"

namespace ostwend::data {
struct AnimationClip;
struct SceneResource;
}  // namespace ostwend::data

namespace ostwend::world {

struct CollisionWorld;

inline constexpr std::uint8_t MOTION_EVENT_MARK = 0;
inline constexpr std::uint8_t MOTION_EVENT_ENTERED = 2;
inline constexpr std::uint8_t MOTION_EVENT_LEAVE_WORLD = 3;
inline constexpr std::uint8_t MOTION_EVENT_CLIP = 4;
inline constexpr std::uint8_t MOTION_EVENT_CLIP_SPECIAL = 5;

struct MotionEvent {
    std::uint8_t kind = 0;
    std::uint32_t payload = 0;
    friend constexpr bool operator==(const MotionEvent&, const MotionEvent&) = default;
};

struct MotionClock {
    std::uint64_t clip = 13;
    std::uint32_t moving_steps = 0;
    data::NativeFloat control_weight{0x3F800000u};
    std::uint32_t frame = 0;  // 1/256 frames
    std::uint32_t previous_frame = 0;
    std::uint16_t state = 13;
    std::uint16_t previous_state = 13;
    std::uint16_t clip_finished = 0;
    std::uint16_t transition = 0;
    std::int16_t idle = 0;
    std::int16_t countdown = 1;
    std::uint16_t auxiliary = 0;
    std::uint16_t rate = 256;  // 1/256 frames per step
    std::uint8_t stop_request = 0;
    std::uint8_t seated = 0;
    std::uint8_t stopped = 1;
    std::uint8_t half_weight = 0;
};

struct PlayerMotion {
    std::vector<MotionEvent> events;
    data::StickLock field_input;
    MotionClock clock;
    data::NativeVec4 camera_target{};
    data::NativeVec4 heading_target{};
    data::NativeVec4 camera_heading{data::NativeFloat{}, data::NativeFloat{}, data::NativeFloat{}, data::NativeFloat{0x3F800000u}};
    DynamicCollider collider;
    SurfaceSummary surface{.found = true, .material = 0, .flags = 0};
    data::NativeVec4 position{};
    data::NativeVec4 rotation{};  // the third component is the heading
    data::NativeVec4 delta{};
    data::NativeFloat base_speed{0x3F800000u};
    data::NativeFloat run_factor;
    data::NativeFloat speed_fraction{0x3F800000u};
    data::NativeFloat speed;
    std::uint16_t control_mode = 0;
    std::uint16_t auxiliary_copy = 0;
    std::uint16_t stick_hold = 0;
    std::uint8_t moving = 0;
    std::uint8_t running = 0;
    std::uint8_t stop_copy = 0;
    std::uint8_t seated_copy = 1;
    std::uint8_t input_frozen = 0;
    data::NativeFloat camera_height{0x430C0000u};  // 140
    data::NativeFloat approach_reach;
    data::NativeFloat body_radius;
    data::NativeFloat approach_speed{0x3F800000u};
    data::NativeFloat approach_base{0x3F800000u};
    data::NativeFloat approach_result{0x3F800000u};
    std::uint32_t step_counter = 0;
    std::uint16_t still_counter = 0;
    std::uint16_t stuck_counter = 0;
    std::uint16_t posture = 0;  // 4: no collider
    std::uint16_t field_input_word = 0;
    std::uint8_t reset_field_input = 0;
    std::uint8_t camera_heading_active = 0;
    std::uint8_t approach_ready = 0;
    std::uint8_t approach_enabled = 1;
    std::uint8_t approach_needs_camera = 1;
    std::uint8_t hazard_floor = 0;
    std::uint8_t hazard_suppressed = 0;
    std::uint8_t facing_request = 2;
    std::uint8_t field_input_flag = 0;
    // The action the player performs: bits 7..14 of the word mark one in progress; the latch is set by the step
    // that latched one. A scene that cancels it sends the motion into the transfer state 12 (its timer is the
    // clock's `transition`), to go on to `follow_up_state` (0xFFFF none).
    std::uint16_t action_word = 0;
    std::uint8_t action_active = 0;
    std::uint16_t mode_word = 0;
    std::uint8_t action_latch = 0;
    std::uint16_t follow_up_state = 0xFFFF;
};

/// What the movement input reads of the pad and the camera in one step.
struct MotionInput {
    data::NativeFloat stick_angle;
    data::NativeFloat turn_angle;  // of the active camera slot
    data::NativeFloat forward_yaw;
    std::uint32_t orbit_state = 0;
    std::uint8_t magnitude = 0;
    bool start_delay = false;
    std::uint32_t turn_flag = 0;  // in and out: the active slot's turn flag
};

/// The idle timer's source of signed 32-bit values.
using MotionRandom = std::function<std::int32_t()>;

struct PlayerStepArgs {
    const PadSample& pad;
    FollowCamera& camera;
    CollisionWorld& world;
    std::span<const data::AnimationClip* const> clips;  // one per motion state
    const MotionRandom& random;
    bool start_delay = false;
};

/// The field scene's direct drive.
struct DriveRequest {
    std::uint16_t mode = 0;
    std::uint16_t field_input_word = 0;
    std::uint8_t flags = 0;  // bit 0 stop, bit 2 seated
    std::uint16_t auxiliary = 0;
};

struct MotionContext {
    std::uint32_t fallback_enabled = 0;
    std::uint32_t orbit_state = 0;
};

PlayerMotion new_player_motion(const data::NativeVec4& position, const data::NativeVec4& rotation,
                               data::NativeFloat run_factor, data::NativeFloat body_radius,
                               data::NativeFloat approach_reach);

/// One game step; returns the still counter.
std::uint16_t update_player_motion(PlayerMotion& motion, const PlayerStepArgs& args);

void drive_player_motion(PlayerMotion& motion, MotionInput& input, bool turn_flag, CollisionWorld& world,
                         const DriveRequest& request);

void apply_town_motion_input(PlayerMotion& motion, MotionInput& input);
void apply_field_motion_input(PlayerMotion& motion, MotionInput& input);
void move_player_with_collision(PlayerMotion& motion, CollisionWorld& world);

/// The motion state machine and clip clock of one step; moving and running are written back.
void step_player_motion(MotionClock& clock, std::uint8_t& moving, std::uint8_t& running, data::NativeFloat fraction,
                        data::NativeFloat base_speed, const MotionContext& context,
                        std::span<const data::AnimationClip* const> clips, const MotionRandom& random,
                        std::vector<MotionEvent>& events);

/// The share of the approach speed at the distance from the camera point; the flag is updated.
data::NativeFloat approach_factor(std::uint8_t sqrt_mode, const data::NativeVec4& position,
                                  const data::NativeVec4& target, std::uint16_t pitch, data::NativeFloat body_radius,
                                  data::NativeFloat reach, data::NativeFloat far_distance,
                                  data::NativeFloat fade_length, bool& flag);

/// The placement's position (x, y, z, 1) and rotation in radians (zero without one) of the first object of that
/// name; none for an empty or unknown name or an object without a placement.
std::optional<std::pair<data::NativeVec4, data::NativeVec4>> find_named_placement(const data::SceneResource& scene,
                                                                                  std::string_view name);

}  // namespace ostwend::world
