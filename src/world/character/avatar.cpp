/*
 * Builds a character body with its weapon and a clip index for each motion state, then poses or
 * draws it from a state and a clip position. build_avatar stores the clip indices in the order of
 * the names it is given, and both the posing and the drawing function index that list with the
 * clamped state. The order of the names therefore decides which clip a state plays.
 */
#include "world/character/avatar.hpp"

#include <algorithm>

#include <fmt/core.h>

#include "data/core/invariant.hpp"
#include "data/core/load_profile.hpp"
#include "data/scene/scene_resource.hpp"
#include "desktop/layers.hpp"
#include "world/model/pose.hpp"

namespace ostwend::world {

// Out-of-range states are pulled to the nearest end: -3 gives 0 and 40 gives 25. The callers
// convert the result to an unsigned index, where a negative state would otherwise become a huge
// one.
std::int16_t clamp_motion_state(std::int16_t state) {
    return std::clamp<std::int16_t>(state, 0, static_cast<std::int16_t>(AVATAR_MOTION_STATES - 1));
}

std::expected<Avatar, data::AssetError> build_avatar(SceneResourceCache& cache, std::string_view member_name,
                                                     std::span<const std::string> clip_names,
                                                     std::string_view weapon_member, std::int16_t job) {
    data::LoadProfile profile("avatar", member_name);
    auto scene = cached_scene_resource(cache, member_name);
    if (!scene) return std::unexpected(std::move(scene.error()));
    auto body = new_body(*scene, "CMP_trall");
    if (!body) return std::unexpected(std::move(body.error()));
    profile.record_stage("body-and-animations");

    Avatar avatar;
    avatar.body = std::move(*body);
    // Read from the stored body, since the local one has just been moved from.
    avatar.object_ids = avatar.body.objects;
    avatar.scene = avatar.body.scene;
    avatar.clip_bindings.reserve(clip_names.size());
    for (const std::string& name : clip_names) {
        const auto index = data::scene_animation_index(*avatar.scene, name);
        // One unknown name fails the whole build. Skipping it would shift every later clip to the
        // wrong state.
        if (!index) return std::unexpected(data::AssetError::not_found(name));
        avatar.clip_bindings.push_back(*index);
    }
    if (!attach_weapon_model(avatar.body, cache.source(), weapon_member, static_cast<std::uint16_t>(job)))
        return std::unexpected(data::AssetError::not_found(fmt::format("{} for job {}", weapon_member, job)));
    profile.record_stage("clip-bindings-and-weapon");
    return avatar;
}

ObjectTransformMap pose_chara_motion(const Avatar& avatar, std::int16_t state, std::uint32_t clip_position,
                                     const std::array<float, 3>& position, const std::array<float, 3>& angles) {
    const auto s = static_cast<std::size_t>(clamp_motion_state(state));
    // The clamp bounds the state by 26, not by the clips actually bound, so the list is checked
    // too: with 10 bindings, state 12 stops here.
    if (s >= avatar.clip_bindings.size()) data::invariant_failure("motion state without a clip binding");
    // The one position serves as both frame and sample frame. The step of 256 is one whole frame
    // in 24.8.
    const ClipCursor cursor{.clip = avatar.clip_bindings[s], .frame = clip_position, .sample_frame = clip_position,
                            .step = 256};
    const Matrix4 placement = body_placement(position, angles);
    ObjectTransformMap posed = index_pose_objects(evaluate_clip_pose(cursor, *avatar.scene, placement));
    return pose_objects_into_map(cursor, *avatar.scene, placement, avatar.object_ids, std::move(posed));
}

void present_avatar_motion(desktop::Layers& layers, float fade, float far_base, const AvatarMotionRequest& request) {
    set_layers_fade(layers, fade, far_base);

    const PlayerStateRecord& record = request.record;
    const auto s = static_cast<std::size_t>(clamp_motion_state(record.motion_state));
    if (s >= request.avatar.clip_bindings.size()) data::invariant_failure("motion state without a clip binding");
    const ClipCursor cursor{.clip = request.avatar.clip_bindings[s], .frame = record.frame,
                            .sample_frame = record.sample_frame, .step = record.step};
    // Unlike pose_chara_motion, this uses the record's own sample frame and step. Bit 18 of the
    // flags becomes a lighting mode of 0 or 1.
    present_chara_at(request.avatar.body, layers, request.view, cursor, record.position, record.angles,
                     record.opacity, request.rig, static_cast<std::uint8_t>((record.flags >> 18) & 1u), {});
    // Put back so that whatever is drawn next does not inherit this avatar's fade.
    layers.alpha = 128;
}

// The returned pointers point into the scene's clips, so they must not outlive the scene. Order
// and duplicates of the indices are kept.
std::vector<const data::AnimationClip*> resolve_clip_records(std::span<const std::uint64_t> clips,
                                                             const data::SceneResource& scene) {
    std::vector<const data::AnimationClip*> out;
    out.reserve(clips.size());
    for (const std::uint64_t clip : clips) {
        if (clip >= scene.clips.size()) data::invariant_failure("clip index outside the scene's clips");
        out.push_back(&scene.clips[clip]);
    }
    return out;
}

}  // namespace ostwend::world
