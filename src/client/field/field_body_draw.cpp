/*
 * Draws the character bodies of a field, the local one first and then the remote players in entry
 * order. Each body goes through the same steps: choose a clip cursor, fade the alpha by the
 * scene's camera, take the shading from the character's dead-state blend, and hand the result to
 * present_body_at. A body that is faded out or has no usable clip is skipped without affecting the
 * others.
 */
#include "client/field/field_body_draw.hpp"

#include "client/field/area_collision.hpp"
#include "client/field/field_scene.hpp"
#include "client/field/field_statues_pond.hpp"
#include "client/field/target_labels.hpp"
#include "data/native/host_single.hpp"
#include "data/scene/scene_resource.hpp"
#include "world/character/avatar.hpp"
#include "world/character/player_camera.hpp"
#include "world/collision/collision_world.hpp"
#include "world/model/body.hpp"

#include <algorithm>

namespace ostwend::client {
namespace {

// The highest state used as an index into an avatar's clip_bindings; larger states are clamped to
// it for local and remote bodies alike.
constexpr std::uint32_t BODYDRAW_LAST_CLIP = 25;

// A body is drawn only with its own scene and a clip of the avatar's.
bool bodydraw_has_clip(const world::Avatar& avatar, std::uint64_t clip) {
    // The scene pointer is tested before its clip list is read, and the index must lie inside that
    // list.
    return avatar.body.scene && avatar.scene && clip < avatar.scene->clips.size();
}

}  // namespace

world::ClumpShading body_blend_shading(const FieldScene& scene, std::uint32_t character) {
    world::ClumpShading shading;
    // Without a blend the default shading is returned, its tag untouched.
    const std::optional<std::uint32_t> blend = dead_state_blend(scene, character);
    if (!blend) return shading;
    // The blend word is the alpha byte, then the three colour bytes; the shading's colour is RGBA.
    shading.tag = world::SHADING_COLOUR;
    // For the word 0x332211FF the shifts give red 0x11, green 0x22 and blue 0x33, and the low byte
    // gives alpha 0xFF.
    shading.colour = {static_cast<std::uint8_t>(*blend >> 8), static_cast<std::uint8_t>(*blend >> 16),
                      static_cast<std::uint8_t>(*blend >> 24), static_cast<std::uint8_t>(*blend)};
    return shading;
}

CameraFadeParams body_fade_params(const world::FollowCamera& camera, const world::PlayerMotion& motion,
                                  const world::CollisionWorld* collision) {
    const world::CameraSlot& slot = world::active_camera_slot(camera);
    // As in the motion's approach: the near test runs only while the camera is not in its free orbit.
    const bool near_test = motion.approach_needs_camera != 0 && slot.orbit_state != world::ORBIT_FREE;
    // Kind 0 carries the near test and kind 1 goes without it, so a motion whose
    // approach_needs_camera is zero gets kind 1 in any orbit state. A null collision world counts
    // as not wide.
    return {.reference = slot.a,
            .radius_at_0 = motion.body_radius,
            .radius_at_8192 = motion.approach_reach,
            .angle = static_cast<std::int16_t>(slot.pitch),
            .camera_kind = near_test ? 0u : 1u,
            .mode = camera.mode,
            .wide = collision && collision->fallback_enabled != 0};
}

CameraFadeResult body_distance_fade(FieldScene& scene, const data::NativeVec4& position, data::NativeFloat alpha) {
    // The parameters depend on the scene alone, so the radii are those of the local player's
    // motion even when the position is a remote player's.
    const CameraFadeParams params = body_fade_params(scene.camera, scene.motion, field_area_collision(scene));
    return camera_fade_alpha(params, position, alpha, true, field_effect_view(scene).space);
}

// A running action wins over the motion: unless tracking is ACTION_IDLE, its cursor is returned as
// it stands and the clock is not consulted.
world::ClipCursor local_body_cursor(const FieldScene& scene) {
    if (scene.local_action.tracking != ACTION_IDLE) return scene.local_clip.cursor;
    const world::MotionClock& clock = scene.motion.clock;
    // The clamp alone does not make the index valid, since an avatar may have fewer than 26
    // bindings. State 30 becomes 25, and with 20 bindings the cursor then falls back to clip 0.
    const std::size_t state = std::min<std::size_t>(clock.state, BODYDRAW_LAST_CLIP);
    const std::vector<std::uint64_t>& bindings = scene.avatar.clip_bindings;
    return {.clip = state < bindings.size() ? bindings[state] : 0,
            .frame = clock.frame,
            .sample_frame = clock.frame,
            .step = clock.rate};
}

void draw_field_bodies(FieldScene& scene, std::span<const RemoteDrawEntry> bodies, desktop::Layers& layers,
                       const draw::Matrix4& view, const world::LightRig& rig) {
    const world::ClipCursor local = local_body_cursor(scene);
    const data::NativeVec4& p = scene.motion.position;
    // The local body starts from full alpha, so its fade comes from the camera alone, while a
    // remote body starts from its entry's own fade.
    const CameraFadeResult local_fade = body_distance_fade(scene, p, data::NATIVE_ONE);
    // The clip is checked here because local_body_cursor may return an action's clip or the
    // fallback 0, and neither has been compared with the avatar's clip list.
    if (bodydraw_has_clip(scene.avatar, local.clip) && local_fade.visible) {
        world::ClumpShading shading = body_blend_shading(scene, scene.player_id);
        world::present_body_at(scene.avatar.body, layers, view, local,
                               {data::host_single(p[0]), data::host_single(p[1]), data::host_single(p[2])},
                               {0.0f, 0.0f, data::host_single(scene.motion.rotation[2])},
                               data::host_single(local_fade.draw_alpha), rig, 0, {}, shading);
    }
    for (const RemoteDrawEntry& entry : bodies) {
        // Written as a negated comparison so that a NaN fade is skipped along with zero and
        // negative ones.
        if (entry.visible == 0 || !(entry.fade > 0.0f)) continue;
        const data::NativeVec4 at{data::native_word(entry.position[0]), data::native_word(entry.position[1]),
                                  data::native_word(entry.position[2]), data::NATIVE_ONE};
        const CameraFadeResult fade = body_distance_fade(scene, at, data::native_word(entry.fade));
        if (!fade.visible) continue;
        // An entry may name a player who is no longer in the map. Using find keeps the lookup from
        // adding an empty player for that id.
        const auto found = scene.remote_players.find(entry.player);
        if (found == scene.remote_players.end()) continue;
        world::Avatar& avatar = found->second.body.avatar;
        const std::size_t state = std::min<std::size_t>(entry.act, BODYDRAW_LAST_CLIP);
        // The size test must stay on the left, as it guards the indexing in the second operand.
        // Unlike the local body, a remote one with no binding for its state is left out instead of
        // falling back to clip 0.
        if (state >= avatar.clip_bindings.size() || !bodydraw_has_clip(avatar, avatar.clip_bindings[state])) continue;
        // The entry's pose time serves as both frame and sample_frame, just as the local cursor
        // uses its clock's frame for both.
        const world::ClipCursor cursor{.clip = avatar.clip_bindings[state], .frame = entry.pose_time,
                                       .sample_frame = entry.pose_time,
                                       .step = entry.base_step};
        // Looked up by the entry's player id, so each remote body takes its own blend and not the
        // local character's.
        world::ClumpShading shading = body_blend_shading(scene, entry.player);
        world::present_body_at(avatar.body, layers, view, cursor, {entry.position[0], entry.position[1], entry.position[2]},
                               {0.0f, 0.0f, entry.facing}, data::host_single(fade.draw_alpha), rig, 0, {}, shading);
    }
}

}  // namespace ostwend::client
