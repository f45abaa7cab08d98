/*
 * Plays one animation clip per player: time moves forward, curves are sampled into per-instance
 * states, and those states become draw items pushed into the layers. select_animation must run
 * first, because it binds the scene and builds states parallel to the instance set's entries, and
 * the other steps index both with the same number. advance_animation then samples the tracks and
 * fires the events of frames just entered, both writing to the same states. Drawing reads the
 * states, turns them into world poses and applies the visibility overrides and the player's
 * camera. A player without a scene is idle, and the stepping, lookup and drawing functions return
 * early for it.
 */
#include "desktop/anm.hpp"

#include <algorithm>
#include <utility>

#include "data/native/native_angle.hpp"
#include "data/scene/animation_curve.hpp"
#include "data/scene/animation_instances.hpp"
#include "data/scene/animation_pose.hpp"
#include "data/scene/scene_resource.hpp"
#include "desktop/animation_instances.hpp"
#include "desktop/layers.hpp"

namespace ostwend::desktop {
namespace {

using data::NATIVE_ONE;
using data::native_plus;
using data::NATIVE_ZERO;

constexpr std::int16_t ANM_LAYER = 126;

// The scene must be set, as nothing is checked here; callers test it first. The reference points
// into the scene, so it lasts only as long as something holds that scene.
const data::AnimationClip& anm_clip(const AnmPlayer& player) { return player.scene->clips[player.animation]; }
const data::InstanceSet& anm_set(const AnmPlayer& player) { return player.scene->clip_hierarchies[player.animation]; }

// A clip whose terminal frame marker is 0xFFFFFFFE loops.
bool anm_loops(const data::AnimationClip& clip) { return clip.ends_with_minus_two; }

// Rotations do not commute, so the order Z, Y, X is part of the result. Instance events and
// place_player share it, while camera_from_key turns the other way round.
NativeMat4 anm_turned_zyx(NativeMat4 m, const data::NativeVec3& radians) {
    m = data::vu_rotate_matrix(m, 2, radians[2]);
    m = data::vu_rotate_matrix(m, 1, radians[1]);
    return data::vu_rotate_matrix(m, 0, radians[0]);
}

// Translation lives in row 3. Adding to it after the turns and scale leaves the offset itself
// unturned and unscaled.
void anm_translate(NativeMat4& m, const data::NativeVec3& t) {
    for (std::size_t lane = 0; lane < 3; ++lane) m[3][lane] = native_plus(m[3][lane], t[lane]);
}

// An inheriting instance depends on its chain, so it is only marked stale here and resolved when
// poses are computed. One that does not inherit has its final value at once.
void anm_set_opacity(const data::InstanceEntry& entry, InstanceState& state, NativeFloat opacity) {
    state.own_opacity = opacity;
    if (entry.inherits_opacity)
        state.opacity_stale = true;
    else
        state.effective_opacity = opacity;
}

// Overwrites the local matrix of each tracked instance that has a transform; instances without a
// track keep what an event or the selection last gave them. The third argument of each sampler is
// the neutral value: 1 for scale and opacity, 0 for position.
void anm_evaluate_tracks(AnmPlayer& player, std::uint32_t t) {
    const data::AnimationClip& clip = anm_clip(player);
    const data::InstanceSet& set = anm_set(player);
    for (const auto& [index, curve_set] : set.tracks) {
        const data::InstanceEntry& entry = set.entries[index];
        if (!entry.has_transform) continue;
        const data::ObjectTrack& track = clip.tracks[curve_set];
        const data::NativeVec3 scale = data::sample_vec3_form(track.scale, t, {NATIVE_ONE, NATIVE_ONE, NATIVE_ONE});
        const NativeMat4 rotation = data::sample_rotation_curve(track.rotation, t);
        const data::NativeVec3 translation =
            data::sample_vec3_form(track.position, t, {NATIVE_ZERO, NATIVE_ZERO, NATIVE_ZERO});
        InstanceState& state = player.states[index];
        // Each row carries a single scale factor in its own lane, and row 3 carries 1, so the four
        // products combine the scale matrix with the rotation without building it separately.
        for (std::size_t r = 0; r < 4; ++r) {
            data::NativeVec4 row{NATIVE_ZERO, NATIVE_ZERO, NATIVE_ZERO, NATIVE_ZERO};
            row[r] = r < 3 ? scale[r] : NATIVE_ONE;
            state.local[r] = data::vu_vec4_mul_mat4(rotation, row);
        }
        anm_translate(state.local, translation);
        // Opacity curves apply to model entries only; for other entries the opacity stays as an
        // event or the selection set it.
        if (entry.is_model) anm_set_opacity(entry, state, data::sample_scalar_form(track.scalar, t, NATIVE_ONE));
    }
}

// Both ends of the frame range are inclusive. When a fast step enters several frames, events apply
// in stored order, not sorted by frame, so the last stored one for an instance decides its matrix,
// opacity and visibility.
void anm_fire_frame_events(AnmPlayer& player, std::uint32_t first, std::uint32_t last) {
    const data::AnimationClip& clip = anm_clip(player);
    const data::InstanceSet& set = anm_set(player);
    for (const data::SparsePose& event : clip.sparse_poses) {
        if (event.frame < first || event.frame > last) continue;
        const auto found = set.identities.find(event.object);
        if (found == set.identities.end()) continue;  // not one of this animation's instances
        const data::InstanceEntry& entry = set.entries[found->second];
        if (!entry.has_transform) continue;
        InstanceState& state = player.states[found->second];
        state.local = instance_event_matrix(event);
        anm_set_opacity(entry, state, event.scalar);
        // Only the low byte decides visibility: 0x0100 hides the instance, 0x0101 shows it. The
        // value holds until another event or a new selection.
        state.visible = (event.extra & 0xFFu) != 0;
    }
    const auto& cameras = player.scene->clip_camera_events;
    // The camera event table may have fewer entries than there are clips; a clip beyond its end
    // has no camera events.
    if (player.animation >= cameras.size()) return;
    for (const data::AnimationCameraEvent& event : cameras[player.animation]) {
        // A key with flag bit 0 set is skipped, leaving the current camera in place.
        if (event.frame < first || event.frame > last || (event.flags & 1u) != 0) continue;
        // The previous camera is the base, so a key that keeps the field of view inherits it from
        // the key before, or from the default camera if there was none.
        player.camera = camera_from_key(event, player.camera.value_or(default_camera()));
    }
}

// Returns views of string literals, which live for the whole program, so a player can store one
// without owning the text.
std::string_view anm_debug_name(std::uint32_t global_index) {
    switch (global_index) {
        case 0:
            return "lathrim-camera";
        case 1:
            return "lathrim-back";
        case 2:
            return "lathrim-tunnel";
        case 3:
            return "lathrim-wave";
        default:
            return "lathrim-rainbow";
    }
}

// An index past the object table yields a shared empty string instead of failing, which is why the
// instance lookups reject empty names.
const std::string& anm_object_name(const data::SceneResource& scene, std::uint32_t object) {
    static const std::string none;
    return object < scene.index.objects.size() ? scene.index.objects[object].name : none;
}

}  // namespace

// The player stores just a view of the name, so the caller's text must outlive it.
AnmPlayer new_anm_player(std::string_view debug_name) {
    AnmPlayer player;
    player.debug_name = debug_name;
    return player;
}

// Resets playback, camera, states and overrides even when the name is not found, but keeps speed,
// opacity and transform, so a placed player can switch animation without being placed again.
void select_animation(AnmPlayer& player, std::shared_ptr<const data::SceneResource> scene, std::string_view name) {
    std::optional<std::uint32_t> index;
    if (scene) index = data::scene_animation_index(*scene, name);
    if (index) {
        // Moved only after the lookup has used the scene, and set before anm_set below reads it.
        player.scene = std::move(scene);
        player.animation = *index;
    } else {
        player.scene.reset();
    }
    player.camera.reset();
    player.frame = 0;
    player.evaluated_frame = 0;
    player.changed = false;
    player.states.clear();
    if (player.scene) {
        const data::InstanceSet& set = anm_set(player);
        player.states.reserve(set.entries.size());
        for (const data::InstanceEntry& entry : set.entries) {
            InstanceState state;
            // Instances with something to draw start visible; events may change this later.
            state.visible = entry.drawable.has_value();
            player.states.push_back(state);
        }
    }
    player.visibility_overrides = {};
}

// Frame times carry 8 fraction bits. With 3 frames, last is 2 and limit is 512; at speed 384 the
// frame goes 0, 384, then 768 capped to 512. That step enters the last frame, so a looping clip
// stores frame 0 and drops the 256 overshoot, while a non-looping clip stays at 512 and returns
// true.
bool advance_animation(AnmPlayer& player) {
    if (!player.scene) return false;
    const data::AnimationClip& clip = anm_clip(player);
    // An empty clip is treated like a one-frame clip, which keeps the subtraction from wrapping
    // below zero.
    const std::uint32_t last = clip.frame_count == 0 ? 0u : clip.frame_count - 1u;
    const std::uint32_t limit = last << 8;
    const std::uint32_t sum = player.frame + player.speed;
    const std::uint32_t next = std::min(sum, limit);
    const std::uint32_t old = player.frame;
    const bool crossed = (old >> 8) != (next >> 8);
    const bool at_end = (next >> 8) >= last;
    const bool loops = anm_loops(clip);
    player.frame = loops && crossed && at_end ? 0u : next;
    player.changed = next != old;
    if (player.changed) {
        // Records next rather than player.frame, which may just have wrapped to 0, so texture
        // scrolling samples the same time as the tracks.
        player.evaluated_frame = next;
        anm_evaluate_tracks(player, next);
        // Runs after the tracks so an event's matrix and opacity replace the sampled ones for this
        // step. The range starts after the old whole frame, so a frame's events do not repeat
        // while time moves within it: from 256 to 768 it fires frames 2 and 3.
        if (crossed) anm_fire_frame_events(player, (old >> 8) + 1u, next >> 8);
    }
    if (crossed) return !loops && at_end;
    // Without a frame crossing, the end shows as a step that had to be capped: a non-looping clip
    // resting at 512 with speed 384 gives 896 and reports true again.
    return sum > limit;
}

// Controllers are matched to textures by object name, not by index, across the materials of the
// models this animation shows.
std::vector<TextureScroll> texture_scroll_offsets(const AnmPlayer& player) {
    std::vector<TextureScroll> out;
    if (!player.scene || anm_clip(player).uv_scrolls.empty()) return out;
    const data::SceneResource& scene = *player.scene;
    const std::vector<const data::ModelLink*> models = collect_scroll_models(player);
    for (const data::UvScroll& controller : anm_clip(player).uv_scrolls) {
        const std::string& name = anm_object_name(scene, controller.object);
        for (const data::ModelLink* model : models) {
            for (const data::MeshMaterial& material : model->materials) {
                const std::optional<std::uint32_t> texture = data::material_texture(scene, material);
                if (!texture || anm_object_name(scene, *texture) != name) continue;
                data::TextureScrollBase base;
                if (const auto b = scene.texture_scroll_bases.find(*texture); b != scene.texture_scroll_bases.end())
                    base = b->second;
                const std::uint32_t packed =
                    data::sample_uv_scroll(controller, player.evaluated_frame, static_cast<std::uint32_t>(base.u),
                                           static_cast<std::uint32_t>(base.v));
                // Keeps bits 4 to 11 of each 16-bit half, the upper half going to the high byte.
                // For example 0x01230450 gives 0x12 and 0x45, so the offset is 0x1245.
                const auto offset =
                    static_cast<std::uint16_t>((((packed >> 20) & 0xFFu) << 8) | ((packed >> 4) & 0xFFu));
                const auto existing =
                    std::find_if(out.begin(), out.end(), [&](const TextureScroll& s) { return s.texture == *texture; });
                if (existing != out.end())
                    existing->offset = offset;
                else
                    out.push_back({*texture, offset});
            }
        }
    }
    return out;
}

// Takes a mutable player because computing the poses resolves stale opacities in its states. Poses
// are in entry order, matching the states passed alongside them.
std::vector<AnmDrawItem> collect_instance_draws(AnmPlayer& player) {
    if (!player.scene) return {};
    const data::InstanceSet& set = anm_set(player);
    const std::vector<InstancePose> poses =
        compute_instance_poses(set, player.states, player.transform, player.opacity);
    return collect_drawables(set, player.states, player.visibility_overrides, poses);
}

void draw_animation(AnmPlayer& player, Layers& layers) {
    if (!player.scene) return;
    ModelPushParams params;
    // A copy, so substituting the player's camera below leaves the view held by the layers
    // unchanged.
    params.view = layers.scene_view;
    if (player.camera) {
        params.view.camera = *player.camera;
        params.view.view_projection =
            data::vu_mat4_mul(viewport_projection(player.camera->fov, params.view.projection), player.camera->view);
    }
    const std::vector<TextureScroll> scroll = texture_scroll_offsets(player);
    // params.scroll only borrows the vector, so scroll has to stay alive until the last push.
    params.scroll = scroll;
    params.opacity = player.opacity;
    params.layer = ANM_LAYER;
    params.depth_test = true;
    // The player's scene reference is held across the pushes.
    const std::shared_ptr<const data::SceneResource> scene = player.scene;
    for (const AnmDrawItem& item : collect_instance_draws(player)) push_anm_model(params, layers, *scene, item);
}

// The identity returned is the key set_instance_visibility expects.
std::optional<std::uint32_t> find_instance(const AnmPlayer& player, std::string_view name) {
    if (!player.scene) return std::nullopt;
    for (const data::InstanceEntry& entry : anm_set(player).entries) {
        if (!entry.has_transform) continue;
        const std::string& object_name = anm_object_name(*player.scene, entry.identity);
        if (!object_name.empty() && object_name == name) return entry.identity;
    }
    return std::nullopt;
}

std::vector<std::uint32_t> find_instances_with_prefix(const AnmPlayer& player, std::string_view prefix) {
    std::vector<std::uint32_t> out;
    if (!player.scene) return out;
    for (const data::InstanceEntry& entry : anm_set(player).entries) {
        if (!entry.has_transform) continue;
        const std::string& object_name = anm_object_name(*player.scene, entry.identity);
        if (!object_name.empty() && object_name.starts_with(prefix)) out.push_back(entry.identity);
    }
    return out;
}

// Stored apart from the states, so later visibility events cannot undo it; it lasts until the next
// select_animation.
void set_instance_visibility(AnmPlayer& player, std::uint32_t identity, bool visible) {
    player.visibility_overrides.insert_or_assign(identity, visible);
}

// Replaces the previous placement instead of adding to it, so repeated calls do not accumulate.
void place_player(AnmPlayer& player, const data::NativeVec3& translation, const data::NativeVec3& radians) {
    player.transform = anm_turned_zyx(data::native_identity_matrix(), radians);
    anm_translate(player.transform, translation);
}

std::vector<AnmPlayer> build_players(const std::shared_ptr<const data::SceneResource>& scene,
                                     std::span<const std::string_view> names, std::uint32_t first_index) {
    std::vector<AnmPlayer> out;
    out.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::uint32_t global = first_index + static_cast<std::uint32_t>(i);
        AnmPlayer player = new_anm_player(anm_debug_name(global));
        select_animation(player, scene, names[i]);
        // One step samples the tracks, so these players already hold an evaluated pose before
        // their first regular advance. An idle player passes through unchanged.
        if (global <= 1) advance_animation(player);
        out.push_back(std::move(player));
    }
    return out;
}

std::vector<AnmPlayer> build_named_players(const std::shared_ptr<const data::SceneResource>& scene,
                                           std::span<const std::string_view> names,
                                           std::span<const std::string_view> debug_names, std::size_t count) {
    // Names are paired by position, and the shortest input sets the limit, so surplus entries are
    // ignored.
    const std::size_t n = std::min({names.size(), debug_names.size(), count});
    std::vector<AnmPlayer> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        AnmPlayer player = new_anm_player(debug_names[i]);
        select_animation(player, scene, names[i]);
        out.push_back(std::move(player));
    }
    return out;
}

// Follows identity to alias, model and link, skipping an instance when a model or link is missing.
// The pointers refer into the scene and must not outlive it; two instances of one model yield it
// twice.
std::vector<const data::ModelLink*> collect_scroll_models(const AnmPlayer& player) {
    std::vector<const data::ModelLink*> out;
    if (!player.scene) return out;
    const data::SceneResource& scene = *player.scene;
    for (const data::InstanceEntry& entry : anm_set(player).entries) {
        if (!entry.has_transform) continue;
        std::uint32_t object = entry.identity;
        if (const auto alias = scene.identity_aliases.find(object); alias != scene.identity_aliases.end())
            object = alias->second;
        const auto model = scene.metadata.models.find(object);
        if (model == scene.metadata.models.end()) continue;
        const auto link = scene.model_links.find(model->second);
        if (link != scene.model_links.end()) out.push_back(&link->second);
    }
    return out;
}

// Scale goes on the diagonal before the turns and the position is added last, so neither scale nor
// rotation affects where the instance ends up.
NativeMat4 instance_event_matrix(const data::SparsePose& event) {
    const data::NativeVec3 radians = data::native_degrees_to_radians3(event.rotation_degrees);
    NativeMat4 m{};
    for (std::size_t i = 0; i < 3; ++i) m[i][i] = event.scale[i];
    m[3][3] = NATIVE_ONE;
    m = anm_turned_zyx(m, radians);
    anm_translate(m, event.position);
    return m;
}

// Builds the camera's placement in the world, then inverts it to get the view matrix. The rigid
// inverse fits because only turns and a translation go in, no scale.
Camera camera_from_key(const data::AnimationCameraEvent& key, const Camera& base) {
    const data::NativeVec3 radians = data::native_degrees_to_radians3(key.rotation_degrees);
    // This half turn about X is built into the view only; the stored pose keeps the key's own
    // angles without it.
    NativeMat4 m = data::vu_rotate_matrix(data::native_identity_matrix(), 0, data::NATIVE_PI);
    m = data::vu_rotate_matrix(m, 0, radians[0]);
    m = data::vu_rotate_matrix(m, 1, radians[1]);
    m = data::vu_rotate_matrix(m, 2, radians[2]);
    anm_translate(m, key.position);
    Camera camera;
    camera.view = data::native_invert_rigid_matrix(m);
    camera.pose = {key.position[0], key.position[1], key.position[2], radians[0], radians[1], radians[2]};
    camera.fov = (key.flags & 0x100u) != 0 ? base.fov : key.fov;
    return camera;
}

}  // namespace ostwend::desktop
