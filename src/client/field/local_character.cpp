/*
 * Runs the local character's part of a field step and the small state machines around it. The
 * scene's motion events link the pieces: the action clip or the driver's walk supplies them, and
 * the contact count, footsteps, collider return and transfer cue read them. Camera and walking
 * work goes out through the driver, while sounds are queued on the scene. The latch raised with
 * the transfer sound is also what step_transfer_sparkles tests before it adds sparkles for a hold.
 */
#include "client/field/local_character.hpp"

#include "client/field/field_object_presentation.hpp"
#include "client/field/field_scene.hpp"
#include "client/sound/emitter_sound.hpp"
#include "data/native/host_single.hpp"
#include "data/scene/scene_resource.hpp"
#include "platform/logging.hpp"
#include "protocol/admission/appearance.hpp"
#include "world/character/avatar.hpp"
#include "world/collision/dynamic_colliders.hpp"
#include "world/effect/ground_queries.hpp"
#include "world/model/pose.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>

namespace ostwend::client {
namespace {

using data::NativeFloat;
using data::NativeVec4;

constexpr std::uint32_t LOCAL_LAST_CLIP = 25;
constexpr std::uint8_t LOCAL_GHOST = 4;
constexpr std::uint32_t LOCAL_GHOST_POWER = 64;
constexpr std::uint64_t LOCAL_GHOST_PERIOD = 30;
constexpr std::uint16_t LOCAL_ARRIVAL_SOUND = 30;
constexpr std::uint8_t LOCAL_POND_LAST_DIALOGUE = 14;
constexpr NativeFloat LOCAL_RUN_FACTOR{0x3FB00000u};   // 1.375
constexpr NativeFloat LOCAL_TROT_FACTOR{0x3F8CCCCDu};  // 1.1
constexpr NativeFloat LOCAL_CLIP_UNIT{0x43800000u};    // 256

NativeVec4 localstep_point(const std::array<float, 4>& p) {
    return {data::native_word(p[0]), data::native_word(p[1]), data::native_word(p[2]), data::native_word(p[3])};
}

// The position is written first so that the update or the insert works from the new place; the
// registered flag decides which of the two applies.
void local_sync_collider(world::CollisionWorld& collision, world::DynamicCollider& collider, const NativeVec4& at) {
    collider.position = at;
    if (collider.registered) world::update_dynamic_collider(collision, collider);
    else world::insert_dynamic_collider(collision, collider);
}

// Brings the collision world in line with the actors before the character moves. Finished objects
// lose their collider, and so do enemies that are posed, have no vitality or are in a mode other
// than 0. The others are placed by field_point_near relative to the character's position at the
// start of the step.
void local_sync_colliders(FieldScene& scene, world::CollisionWorld& collision) {
    const bool ring = scene.area_kind == 0;
    const NativeVec4& origin = scene.motion.position;
    for (world::DynamicCollider& removed : scene.removed_colliders) world::remove_dynamic_collider(collision, removed);
    scene.removed_colliders.clear();
    for (FieldObject& object : scene.actors.field_objects) {
        if (object.finished != 0) world::remove_dynamic_collider(collision, object.collider);
        else local_sync_collider(collision, object.collider, field_point_near(ring, origin, localstep_point(object.update.position)));
    }
    // A symbol has no separate source position here: its collider's own position is mapped and
    // written back, whereas objects and enemies start from their update position each time.
    for (FieldSymbol& symbol : scene.symbols)
        if (symbol.collider)
            local_sync_collider(collision, *symbol.collider, field_point_near(ring, origin, symbol.collider->position));
    for (FieldEnemy& enemy : scene.actors.enemies) {
        if (enemy.update.mode != 0 || enemy.update.vitality < 1 || enemy.state == ENEMY_STATE_POSED) {
            world::remove_dynamic_collider(collision, enemy.collider);
            continue;
        }
        // The radius is refreshed from the model before the sync so that the insert or update is
        // handed a complete collider.
        if (enemy.model) enemy.collider.radius = data::native_word(enemy.model->extents[0]);
        local_sync_collider(collision, enemy.collider, field_point_near(ring, origin, localstep_point(enemy.update.position)));
    }
}

void local_ghost_log(const FieldScene& scene, const LocalActionClip& clip, const GhostLogReadings& g) {
    static const platform::Logger log("ostwend_client::lathrim_field");
    protocol::Appearance look;  // the scene keeps the wire order: class, model, variant, colour
    look.character_class = scene.appearance[0];
    look.model = scene.appearance[1];
    look.variant = scene.appearance[2];
    look.colour = scene.appearance[3];
    // The power shown as sent is the charge, and only while the character is active and moving;
    // otherwise it is 0, whatever the raw power reads.
    const std::uint32_t sent_power = g.inactive != 0 ? 0 : g.moving != 0 ? g.charge : 0;
    const NativeVec4& p = scene.motion.position;
    log.info("local Lathrim ghost movement body={} location={} raw_power={} sent_power={} inactive={} moving={} "
             "capture_gameplay={} capture_interaction={} movement_stop={} spell_bound={} conditions={:#x} native={:#x} "
             "local_act={} local_posed={} position=({}, {}, {})",
             protocol::appearance_model_name(look).value_or("none"), protocol::describe_area_location(scene.location), g.raw_power, sent_power, g.inactive, g.moving,
             g.capture_gameplay, g.capture_interaction, g.movement_stop, scene.flag_bytes[FLAG_SPELL_BOUND],
             scene.conditions, clip.native, scene.motion.clock.state, g.local_posed, data::host_single(p[0]),
             data::host_single(p[1]), data::host_single(p[2]));
}

void local_transfer_sound(FieldScene& scene, const data::NativeVec4& at) {
    const std::array<float, 3> point{data::host_single(at[0]), data::host_single(at[1]), data::host_single(at[2])};
    scene.sound_requests.push_back(emitter_sound_request(scene.event_listener.eye, scene.event_listener.target,
                                                         scene.event_listener.mode, TRANSFER_SOUND, point));
}

}  // namespace

// At a speed scale of 1, kind 5 gives 1.375 x 256 = 352 and kind 6 gives 1.1 x 256 = 281.6, cut to
// 281. Other kinds give 256 and ignore the scale. A negative result is raised to 0 before the cast
// to unsigned, which would otherwise turn it into a huge step.
std::uint32_t local_clip_step(std::uint8_t kind, data::NativeFloat speed_scale) {
    NativeFloat factor = data::NATIVE_ONE;
    if (kind == 5) factor = data::native_mul(LOCAL_RUN_FACTOR, speed_scale);
    else if (kind == 6) factor = data::native_mul(LOCAL_TROT_FACTOR, speed_scale);
    const std::int32_t step = data::native_f32_to_i32(data::native_mul(factor, LOCAL_CLIP_UNIT));
    return static_cast<std::uint32_t>(std::max(step, 0));
}

// The server's byte wins without looking at the enemies. Otherwise the first enemy that is alive,
// in mode 0 and has vitality decides, if its distance over all three axes is strictly below the
// limit; one exactly at the limit does not count.
bool combat_proximity(const FieldScene& scene, bool server_byte) {
    if (server_byte) return true;
    const bool ring = scene.area_kind == 0;
    const NativeVec4& at = scene.motion.position;
    const NativeFloat limit = data::native_word(scene.combat_proximity);
    for (const FieldEnemy& enemy : scene.actors.enemies) {
        if (enemy.update.alive != 1 || enemy.update.mode != 0 || enemy.update.vitality < 1) continue;
        const NativeVec4 p = field_point_near(ring, at, localstep_point(enemy.update.position));
        const NativeFloat dx = data::native_minus(p[0], at[0]);
        const NativeFloat dy = data::native_minus(p[1], at[1]);
        const NativeFloat dz = data::native_minus(p[2], at[2]);
        const NativeFloat d = data::native_sqrt(data::native_plus(
            data::native_plus(data::native_mul(dx, dx), data::native_mul(dy, dy)), data::native_mul(dz, dz)));
        if (data::native_less(d, limit)) return true;
    }
    return false;
}

// Entering combat goes straight from 0 to 1, but leaving passes through 2. With state 1 and nobody
// near, the state becomes 2 and the countdown 60; the next 60 steps only count down and ignore the
// test, and the step after them moves 2 to 0, or back to 1 if an enemy is near again. Each change
// restarts the countdown.
void step_combat_state(FieldScene& scene, bool near) {
    const std::uint32_t result = near ? 1 : 0;
    if (scene.combat_countdown < 1) {
        if (scene.combat_state != result) {
            scene.combat_countdown = COMBAT_COUNTDOWN;
            scene.combat_state = scene.combat_state == 1 ? 2 - result : result;
        }
    } else {
        --scene.combat_countdown;
    }
}

// The random stream is a local copy of the scene's state, written back at the end so that the next
// user continues after these draws. The order of the calls therefore decides which draws each
// sparkle gets.
void step_transfer_sparkles(FieldScene& scene) {
    data::LcgStream stream{scene.rng_state};
    TransferEffect& effect = scene.transfer_effect;
    const bool holding = scene.action_hold.flag != 0;
    if (scene.tail_bytes[TAIL_TRANSFER_SOUND] != 0 && (holding || scene.exit_phase.phase == EXIT_WAITING)) {
        const std::uint32_t counter = holding ? scene.action_hold.value : scene.exit_phase.counter;
        // Counters 0 and 1 both give age 0, since the lower bound keeps the subtraction from
        // wrapping; the upper bound keeps the age within 16 bits.
        const auto age = static_cast<std::uint16_t>(std::min<std::uint32_t>(std::max<std::uint32_t>(counter, 1) - 1, UINT16_MAX));
        add_transfer_sparkle(effect, transfer_local(), age, stream);
    }
    for (const auto& [id, player] : scene.remote_players) {
        if (player.hold == 0 || player.latch == 0) continue;
        const auto age = static_cast<std::uint16_t>(std::max<std::uint16_t>(player.hold_frames, 1) - 1);
        add_transfer_sparkle(effect, transfer_remote(id), age, stream);
    }
    seed_transfer_sparkles(effect, stream);
    scene.rng_state = stream.state;
}

data::NativeVec4 active_camera_angles(const world::FollowCamera& camera) {
    const world::CameraSlot& slot = world::active_camera_slot(camera);
    if (slot.orbit_state == world::ORBIT_FREE) return slot.angles;
    return world::camera_angles(slot.a, slot.b, camera.sqrt_mode);
}

// The order matters: colliders are synced before movement, and events are produced before the
// sounds that read them. Until arrival_released is set, the colliders, the movement and the
// footsteps are skipped, while the transfer sound, combat state, lights, pond camera and actor
// list still run.
void step_local_character(FieldScene& scene, LocalActionClip& clip, const LocalStepView& view,
                          LocalMotionDriver& driver, LocalStepResult& result) {
    // This is a reference because driver.walk appends to the scene's own list, and the scans below
    // must see what it added.
    std::vector<world::MotionEvent>& events = scene.motion.events;
    const bool acting = scene.local_action.tracking != ACTION_IDLE;
    result.ground_contacts = 0;
    if (scene.arrival_released != 0) {
        if (view.collision != nullptr) local_sync_colliders(scene, *view.collision);
        if (acting) {
            events.clear();
            const std::uint8_t kind = scene.local_action.kind;
            clip.cursor.step = local_clip_step(kind, clip.speed_scale);
            const world::Avatar* avatar = view.avatar;
            // Kinds above 25 share the binding of slot 25.
            const std::uint32_t slot = std::min<std::uint32_t>(kind, LOCAL_LAST_CLIP);
            // With no avatar, scene or valid binding the cursor is not advanced and no events
            // arise, yet the clock below still takes the action's kind and the cursor's present
            // frame.
            if (avatar != nullptr && avatar->scene && slot < avatar->clip_bindings.size() &&
                avatar->clip_bindings[slot] < avatar->scene->clips.size()) {
                clip.cursor.clip = avatar->clip_bindings[slot];
                const world::AdvanceEvents advanced = world::advance_clip_cursor_events(clip.cursor, *avatar->scene);
                for (const auto& [event_kind, value] : advanced.events)
                    events.push_back({static_cast<std::uint8_t>(event_kind), value});
            }
            scene.motion.clock.state = kind;
            scene.motion.clock.previous_state = kind;
            scene.motion.clock.frame = clip.cursor.frame;
            scene.motion.clock.rate = static_cast<std::uint16_t>(std::min<std::uint32_t>(clip.cursor.step, UINT16_MAX));
            result.ground_contacts = static_cast<std::uint32_t>(
                std::ranges::count_if(events, [](const world::MotionEvent& e) { return e.kind == 1 || e.kind == 2; }));
            driver.follow_action(scene);
            if (clip.ghost_state == LOCAL_GHOST && view.ghost.raw_power >= LOCAL_GHOST_POWER &&
                scene.frame_count % LOCAL_GHOST_PERIOD == 0)
                local_ghost_log(scene, clip, view.ghost);
        } else {
            if (scene.exit_phase.phase == EXIT_WAITING) {
                // The server's hold can only raise the counter, never pull it back.
                if (scene.server_hold.flag != 0)
                    scene.exit_phase.counter = std::max<std::uint32_t>(scene.exit_phase.counter, scene.server_hold.value);
                // A counter of 10 becomes frame 2560. The cap holds the product to 8388352, well
                // inside 32 bits. It is set before the walk so that the driver finds it in the
                // clock.
                scene.motion.clock.frame = std::min<std::uint32_t>(scene.exit_phase.counter, 32767) * 256u;
            }
            driver.walk(scene);
            result.ground_contacts = static_cast<std::uint32_t>(
                std::ranges::count_if(events, [](const world::MotionEvent& e) { return e.kind == 4; }));
        }
        for (const world::MotionEvent& event : events) {
            // The contact kinds depend on the source of the events: 1 and 2 from an action clip, 4
            // from walking. This must match the counts above.
            const bool contact = acting ? event.kind == 1 || event.kind == 2 : event.kind == 4;
            if (!contact) continue;
            const world::GroundEffect effect = world::ground_effect_for_material(
                event.payload, scene.motion.surface.found ? 1 : 0, scene.motion.surface.material);
            // Such a contact makes no sound but has already been counted in ground_contacts.
            if (effect.tag == world::GROUND_EFFECT_NONE) continue;
            const NativeVec4& p = scene.motion.position;
            SoundRequest request = emitter_sound_request(
                scene.event_listener.eye, scene.event_listener.target, scene.event_listener.mode,
                static_cast<std::int64_t>(effect.id), {data::host_single(p[0]), data::host_single(p[1]), data::host_single(p[2])});
            request.flag1 = effect.tag;
            request.flag2 = effect.extra;
            scene.sound_requests.push_back(request);
        }
    }
    // Collider return, once per step.
    if (std::ranges::any_of(events, [](const world::MotionEvent& e) { return e.kind == 2; })) {
        scene.arrival_pending = 0;
        if (view.collision != nullptr) world::insert_dynamic_collider(*view.collision, scene.motion.collider);
    }
    // The transfer sound: once per hold, or on every transfer cue outside one.
    const bool exiting = scene.exit_phase.phase == EXIT_WAITING;
    const bool holding = scene.action_hold.flag != 0;
    // A running hold takes precedence over the exit phase, so a hold whose value is still 0 stays
    // silent even if the exit counter has started.
    const bool counting = holding ? scene.action_hold.value != 0 : exiting && scene.exit_phase.counter != 0;
    std::uint8_t& latch = scene.tail_bytes[TAIL_TRANSFER_SOUND];
    if (counting && latch == 0) {
        // Raising the latch stops a repeat on later steps and lets step_transfer_sparkles begin
        // for this hold.
        latch = 1;
        local_transfer_sound(scene, scene.motion.position);
        driver.remove_transfer_sparkles(scene, 0, scene.player_id);
    } else if (!holding && !exiting &&
               std::ranges::any_of(events, [](const world::MotionEvent& e) { return e.kind == 0; })) {
        local_transfer_sound(scene, scene.motion.position);
        driver.remove_transfer_sparkles(scene, 0, scene.player_id);
    }
    for (auto& [id, player] : scene.remote_players) {
        const bool held = player.hold != 0 && player.hold_frames != 0 && player.latch == 0;
        // The arrival sound relies on an exact match with frame 30, not on the latch, which only a
        // hold raises. When both conditions fall in one step, the player still sounds once.
        const bool arriving = player.arrival != 0 && player.arrival_frames == LOCAL_ARRIVAL_SOUND;
        if (!held && !arriving) continue;
        if (held) player.latch = 1;
        driver.remove_transfer_sparkles(scene, 1, id);
        local_transfer_sound(scene, {data::native_word(player.motion.shown.x), data::native_word(player.motion.shown.y),
                                     data::native_word(player.motion.shown.z), data::NATIVE_ONE});
    }
    // The combat state, tested again now that everything has moved.
    step_combat_state(scene, combat_proximity(scene, view.server_byte));
    // Queued on every step, not just on a change; state 2, the way out of combat, still sends 1.
    scene.sound_requests.push_back(SoundRequest{.kind = VOICE_MUTE_REQUEST, .a = scene.combat_state != 0 ? 1u : 0u});
    driver.set_field_combat_state(scene, scene.combat_state, scene.combat_countdown);
    // The step's lights.
    result.lights.assign(view.area_lights.begin(), view.area_lights.end());
    if (view.directional) result.lights.push_back(*view.directional);
    // The pond camera holds the camera mode while the local player's pond dialogue is up.
    const PondState* pond = scene.pond_state ? &*scene.pond_state : nullptr;
    if (pond != nullptr && pond->actor == scene.player_id && (pond->flags & POND_FLAG_CLOSE) == 0 &&
        pond->dialogue_byte <= LOCAL_POND_LAST_DIALOGUE) {
        // The mode is saved only on the first step of the dialogue and before focus_pond changes
        // it. Saving later would store the pond's own mode and lose the one to return to.
        if (scene.frame_hold.flag == 0) scene.frame_hold = {1, driver.camera_mode(scene)};
        const NativeVec4 point{data::native_word(pond->camera_point[0]), data::native_word(pond->camera_point[1]),
                               data::native_word(pond->camera_point[2]), data::native_word(pond->camera_point[3])};
        driver.focus_pond(scene, field_point_near(scene.area_kind == 0, scene.motion.position, point));
    } else {
        // Restores the saved mode once; clearing the hold afterwards keeps later steps from
        // forcing it again.
        if (scene.frame_hold.flag != 0) driver.set_camera_mode(scene, scene.frame_hold.value);
        scene.frame_hold = {};
    }
    result.camera_angles = active_camera_angles(scene.camera);
    // The actor instances by player id.
    result.actor_instances.clear();
    for (const auto& [id, player] : scene.remote_players)
        result.actor_instances.emplace_back(id, NativeVec4{data::native_word(player.motion.shown.x),
                                                           data::native_word(player.motion.shown.y),
                                                           data::native_word(player.motion.shown.z), data::NATIVE_ONE});
    result.actor_instances.emplace_back(scene.player_id, scene.motion.position);
    // Player ids are unique, so a plain sort keeps the order; a stable sort would take a buffer every step.
    std::ranges::sort(result.actor_instances, {}, [](const auto& entry) { return entry.first; });
}

}  // namespace ostwend::client
