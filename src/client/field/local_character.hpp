#pragma once

// The local character's stretch of the frame: the actors' colliders, the character's action clip or free walk with
// its camera, footsteps, the transfer sound of a hold, the combat state with its voice mute, the ghost log line,
// the pond camera's hold of the camera mode, the step's lights and the sorted actor instances.

#include "data/native/native_matrix.hpp"
#include "world/model/model_types.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace ostwend::world {
struct CollisionWorld;
struct FollowCamera;
struct GroundScene;
struct Avatar;
}  // namespace ostwend::world

namespace ostwend::client {

struct FieldScene;

/// What the local character's state carries beyond the scene: its action clip cursor and speed scale.
struct LocalActionClip {
    world::ClipCursor cursor;
    data::NativeFloat speed_scale{0x3F800000u};
    std::uint8_t ghost_state = 0;  // the action's state byte; 4 is a ghost
    std::uint32_t native = 0;      // the word of the action shown as `native` by the ghost log
};

/// The step's readings of the character that the ghost log shows.
struct GhostLogReadings {
    std::uint32_t raw_power = 0;
    std::uint32_t charge = 0;
    std::uint8_t inactive = 0;
    std::uint8_t moving = 0;
    std::uint8_t capture_gameplay = 0;
    std::uint8_t capture_interaction = 0;
    std::uint8_t movement_stop = 0;
    std::uint32_t local_posed = 0;
};

/// The character's walking and camera, the pond's focus view, the transfer sparkles' removal and the field UI's
/// combat state; `field_motion_driver` is the field's own.
class LocalMotionDriver {
public:
    virtual ~LocalMotionDriver() = default;
    /// Free walking with its camera; appends the step's motion events (kind, value) to the scene's motion.
    virtual void walk(FieldScene& scene) = 0;
    /// The camera of the action clip branch: mode toggle, shake, act camera and steering.
    virtual void follow_action(FieldScene& scene) = 0;
    /// The pond camera's focus view (eye and target into view record 3) and the camera mode.
    virtual void focus_pond(FieldScene& scene, const data::NativeVec4& point) = 0;
    virtual void set_camera_mode(FieldScene& scene, std::uint16_t mode) = 0;
    virtual std::uint16_t camera_mode(const FieldScene& scene) const = 0;
    /// Removes the transfer sparkles of the local character (owner 0) or of another player (owner 1).
    virtual void remove_transfer_sparkles(FieldScene& scene, std::uint32_t owner, std::uint32_t player) = 0;
    /// The field UI's combat state and countdown.
    virtual void set_field_combat_state(FieldScene& scene, std::uint32_t state, std::uint32_t countdown) = 0;
};

/// What one local step reads of the frame.
struct LocalStepView {
    world::CollisionWorld* collision = nullptr;  // none: no colliders are kept
    const world::GroundScene* ground = nullptr;
    const world::Avatar* avatar = nullptr;       // the local character's clip table
    std::span<const world::LightEntry> area_lights;
    std::optional<world::LightEntry> directional;
    bool server_byte = false;  // the effects' combat byte
    GhostLogReadings ghost;
};

/// What the step leaves for the rest of the frame.
struct LocalStepResult {
    std::vector<world::LightEntry> lights;
    std::vector<std::pair<std::uint32_t, data::NativeVec4>> actor_instances;  // by player id
    std::uint32_t ground_contacts = 0;
    data::NativeVec4 camera_angles{};  // of the active view, after the pond camera
};

inline constexpr std::uint32_t TRANSFER_SOUND = 76;
inline constexpr std::uint32_t COMBAT_COUNTDOWN = 60;
inline constexpr std::int32_t VOICE_MUTE_REQUEST = 12;

/// The clip step of an action kind: 1.375 x the speed scale for kind 5, 1.1 x for kind 6, else 1, times 256 in
/// native arithmetic and truncated.
std::uint32_t local_clip_step(std::uint8_t kind, data::NativeFloat speed_scale);

/// Whether a live enemy stands within the combat distance of the point, or the server says so.
bool combat_proximity(const FieldScene& scene, bool server_byte);
/// The combat state after one step's proximity test: a change waits for the countdown, then restarts it.
void step_combat_state(FieldScene& scene, bool near);

/// The transfer sparkles of a step: one for each running hold that has sounded (the local character's and the
/// other players'), then the markers' seeds, all drawn from `rng_state`.
void step_transfer_sparkles(FieldScene& scene);

/// The active view's angles for the step's effects: its own while its view mode is 1, else from its eye and target.
data::NativeVec4 active_camera_angles(const world::FollowCamera& camera);

/// Runs the local stretch of one step; `clip` is the local action's clip state.
void step_local_character(FieldScene& scene, LocalActionClip& clip, const LocalStepView& view,
                          LocalMotionDriver& driver, LocalStepResult& result);

}  // namespace ostwend::client
