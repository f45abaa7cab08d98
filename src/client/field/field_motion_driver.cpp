/*
 * Drives the local character and its camera from the step's 40-byte input record. Walking and
 * following an action begin alike: decode the pad, let it toggle the camera mode, advance the
 * shake. Walking then hands pad, camera, collision and clips to the player motion, while an action
 * only aims the camera at the character. Most state lives in the scene; the driver keeps the
 * shake, the clip list and an open ground, so the same driver has to serve successive steps for
 * the shake to run on.
 */
#include "client/field/field_motion_driver.hpp"

#include "client/field/area_collision.hpp"
#include "client/field/field_frame.hpp"
#include "client/field/field_frame_output.hpp"
#include "client/field/field_scene.hpp"
#include "client/field/normal_field.hpp"
#include "data/effect/camera_shake.hpp"
#include "data/effect/random_streams.hpp"
#include "data/scene/scene_resource.hpp"
#include "world/character/player_motion.hpp"
#include "world/collision/collision_world.hpp"

#include <algorithm>
#include <bit>
#include <vector>

namespace ostwend::client {
namespace {

// The least number of entries the clip list has when it reaches the player motion.
constexpr std::size_t MOTIONDRV_STATES = 26;
constexpr std::size_t MOTIONDRV_HEADING_FLAG = 1;  // of `tail_bytes`
constexpr std::uint16_t MOTIONDRV_FOCUS_MODE = 3;

// Reads four bytes with the lowest first: 01 02 00 00 gives 0x0201, or 513. The offset may be at
// most 36, or the read leaves the 40-byte record.
std::uint32_t motiondrv_word(const std::array<std::uint8_t, 40>& input, std::size_t offset) {
    std::uint32_t w = 0;
    for (std::size_t i = 0; i < 4; ++i) w |= std::uint32_t{input[offset + i]} << (8 * i);
    return w;
}

class FieldMotionDriver final : public LocalMotionDriver {
public:
    void walk(FieldScene& scene) override {
        const world::PadSample pad = field_pad_sample(scene.frame_input);
        // The toggle comes before the motion, so a mode change already applies to this step.
        toggle(scene, pad);
        data::update_camera_shake(shake_);
        world::CollisionWorld& collision = collision_of(scene);
        if (!resolve_clips(scene)) {
            // Without a clip table the character stands; the camera still follows it.
            scene.motion.events.clear();
            view(scene);
            return;
        }
        // Draws from the scene's random state and stores the new state after each draw, so later
        // draws continue the sequence and do not repeat it. The cast keeps all 32 bits, so the
        // value can be negative.
        const world::MotionRandom random = [&scene] {
            data::LcgStream stream{scene.rng_state};
            const std::uint32_t value = data::lcg_next(stream);
            scene.rng_state = stream.state;
            return static_cast<std::int32_t>(value);
        };
        world::update_player_motion(scene.motion, world::PlayerStepArgs{.pad = pad, .camera = scene.camera,
                                                                        .world = collision, .clips = clips_,
                                                                        .random = random});
    }

    void follow_action(FieldScene& scene) override {
        const world::PadSample pad = field_pad_sample(scene.frame_input);
        toggle(scene, pad);
        data::update_camera_shake(shake_);
        world::PlayerMotion& motion = scene.motion;
        // The focus stands the motion's camera height over the character, as walking's does.
        const data::NativeVec4 focus{motion.position[0], motion.position[1],
                                     data::native_plus(motion.position[2], motion.camera_height), data::NATIVE_ONE};
        // Both targets take the same point. With the character at height 10 and a camera height of
        // 15 the focus lies at 25.
        motion.camera_target = focus;
        motion.heading_target = focus;
        // The flag is tested after the toggle, which may just have changed it. A free orbit turns
        // the heading without any collision; a steered one, in camera mode 1, needs the collision
        // world. In other cases the pad moves nothing here and just the view is updated.
        if (scene.tail_bytes[MOTIONDRV_HEADING_FLAG] == world::ORBIT_FREE) {
            world::update_camera_heading(scene.camera, focus, motion.camera_heading, pad);
        } else if (scene.camera.mode == 1 && scene.camera.slot1.orbit_state == world::ORBIT_STEERED) {
            world::CollisionWorld& collision = collision_of(scene);
            world::steer_orbit_camera(scene.camera, focus, pad, collision.fallback_enabled != 0, collision);
        }
        // The view is computed last, so that it includes the turn made above.
        view(scene);
    }

    void focus_pond(FieldScene& scene, const data::NativeVec4& point) override {
        world::cinematic_focus_camera(scene.camera, point, scene.motion.position, scene.motion.rotation);
    }

    void set_camera_mode(FieldScene& scene, std::uint16_t mode) override { scene.camera.mode = mode; }
    std::uint16_t camera_mode(const FieldScene& scene) const override { return scene.camera.mode; }

    void remove_transfer_sparkles(FieldScene& scene, std::uint32_t owner, std::uint32_t player) override {
        // The client:: prefix is needed because this method hides the free function of the same
        // name. Owner 0 means the local player's sparkles, and then the player number is not used.
        client::remove_transfer_sparkles(scene.transfer_effect, owner == 0 ? transfer_local() : transfer_remote(player));
    }

    void set_field_combat_state(FieldScene& scene, std::uint32_t state, std::uint32_t countdown) override {
        if (scene.ui) scene.ui->set_field_combat_state(state, countdown);
    }

private:
    static void toggle(FieldScene& scene, const world::PadSample& pad) {
        // toggle_camera_mode takes the flag as a 32-bit reference, so the byte is widened for the
        // call and its result narrowed back into the scene.
        std::uint32_t heading = scene.tail_bytes[MOTIONDRV_HEADING_FLAG];
        world::toggle_camera_mode(scene.camera, pad, scene.motion.rotation[2], true, false, heading);
        scene.tail_bytes[MOTIONDRV_HEADING_FLAG] = static_cast<std::uint8_t>(heading);
    }

    static void view(FieldScene& scene) {
        // On a surface field the view has to allow for the ring, where positions wrap; other areas
        // use plain coordinates.
        if (scene.area_kind == AREA_SURFACE) world::update_camera_view_wrapped(scene.camera, scene.motion.position);
        else world::update_camera_view(scene.camera, scene.motion.position);
    }

    // The world the frame's own steps take (a surface field's is its scene's), else the environment's own.
    world::CollisionWorld& collision_of(FieldScene& scene) {
        if (world::CollisionWorld* area = field_area_collision(scene)) return *area;
        if (scene.area_kind == AREA_SURFACE && scene.surface_area)
            if (world::CollisionWorld* collision = scene.surface_area->collision()) return *collision;
        return open_ground_;
    }

    // Rebuilds the list on each walk, so no pointers remain from an earlier avatar scene. One
    // binding out of range fails the whole table and may leave the list half filled, so the caller
    // must not use it after false.
    bool resolve_clips(const FieldScene& scene) {
        clips_.clear();
        const world::Avatar& avatar = scene.avatar;
        if (!avatar.scene || avatar.clip_bindings.empty()) return false;
        for (const std::uint64_t index : avatar.clip_bindings) {
            if (index >= avatar.scene->clips.size()) return false;
            clips_.push_back(&avatar.scene->clips[index]);
        }
        // The field's clip table has 22 slots (19 for one class): the states past it take its first clip.
        const data::AnimationClip* first = clips_.front();
        // With 22 bindings, entries 22 to 25 take the first clip; with 30 the list stays at 30, as
        // the maximum never shortens it.
        clips_.resize(std::max(clips_.size(), MOTIONDRV_STATES), first);
        return true;
    }

    data::CameraShake shake_;
    world::CollisionWorld open_ground_;  // a place without a collision world of its own: nothing stops the walk
    std::vector<const data::AnimationClip*> clips_;
};

}  // namespace

world::PadSample field_pad_sample(const std::array<std::uint8_t, 40>& input) {
    constexpr std::size_t pressures = 24;
    const std::uint32_t held = motiondrv_word(input, 0);
    world::PadSample pad;
    // Both button fields take the low byte of the held word, while pressed keeps its full 32 bits.
    pad.buttons = static_cast<std::uint8_t>(held & 0xFF);
    pad.held = static_cast<std::uint8_t>(held & 0xFF);
    pad.pressed = motiondrv_word(input, 4);
    // The angle words are the bits of floats and are taken as they are, not converted from
    // integers.
    pad.left_angle = data::NativeFloat{motiondrv_word(input, INPUT_STICK_DIRECTION)};
    pad.right_angle = data::NativeFloat{motiondrv_word(input, INPUT_SECOND_STICK)};
    // The pressures start at byte 24, so these two are bytes 33 and 35 of the record.
    pad.pressure = {input[pressures + 9], input[pressures + 11]};  // the zoom buttons of bits 3 and 1
    pad.left_magnitude = input[INPUT_RAW_POWER];
    pad.right_magnitude = input[INPUT_SECOND_ANALOG];
    return pad;
}

std::unique_ptr<LocalMotionDriver> field_motion_driver() { return std::make_unique<FieldMotionDriver>(); }

}  // namespace ostwend::client
