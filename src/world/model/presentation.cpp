/*
 * Poses a model again at a blend factor and writes the result into draw commands and shadow
 * placements. A PoseCell holds the scene, the step's cursor and the pose source; the callbacks
 * built here share it through shared_ptr, so it outlives the step. At blend time each callback
 * goes through pose_at_blend, which refills the cell's single cached pose only when the sample
 * position changes, then picks its object by track id. Commands of one model blended at the same
 * factor therefore share one evaluation.
 */
#include "world/model/presentation.hpp"

#include <algorithm>
#include <functional>
#include <utility>

#include "data/core/invariant.hpp"
#include "data/native/native_matrix.hpp"
#include "data/native/host_single.hpp"
#include "data/native/saturating_cast.hpp"
#include "data/scene/scene_resource.hpp"
#include "desktop/layers.hpp"
#include "desktop/shadow_groups.hpp"
#include "world/model/host_matrix.hpp"
#include "world/model/scene_lights.hpp"

namespace ostwend::world {
namespace {

// The first entry with the track id wins. The pointer reaches into the pose's own vector, so it is
// good only until the cell is refilled.
const PosedObject* presentation_find_track(const PoseResult& pose, std::uint32_t track) {
    const auto found = std::find_if(pose.posed.begin(), pose.posed.end(),
                                    [track](const PosedObject& p) { return p.track_object_id == track; });
    return found == pose.posed.end() ? nullptr : &*found;
}

}  // namespace

std::shared_ptr<PoseCell> make_pose_cell(std::shared_ptr<const data::SceneResource> scene, const ClipCursor& cursor,
                                         std::unique_ptr<PoseSource> source) {
    auto cell = std::make_shared<PoseCell>();
    cell->scene = std::move(scene);
    // The raw pointer is taken before the move below, which leaves the unique_ptr null.
    cell->source = source.get();
    cell->owned_source = std::move(source);
    cell->cursor = cursor;
    return cell;
}

// Positions count 256 to a frame. With frame 1024, step 512 and t 0.5 the position is 1024 + 256 =
// 1280; a clip of 5 frames holds it at 4 * 256 = 1024. The returned reference is to the cell's
// cache, so a later call with another position overwrites what it refers to.
const PoseResult& pose_at_blend(PoseCell& cell, float t) {
    // Catches a source whose pose() reads the same cell again, which would see a half-made cache.
    if (cell.posing) data::invariant_failure("pose cell read while it is refilled");
    if (cell.cursor.clip >= cell.scene->clips.size()) data::invariant_failure("clip cursor outside the scene's clips");
    const data::AnimationClip& clip = cell.scene->clips[cell.cursor.clip];
    const std::uint32_t last = clip.frame_count == 0 ? 0 : clip.frame_count - 1;
    const float held = std::clamp(t, 0.0f, 1.0f);
    const auto extra = data::saturating_cast<std::uint32_t>(static_cast<float>(cell.cursor.step) * held);
    std::uint32_t position = std::min(last * 256u, cell.cursor.frame + extra);
    // t = 0 shows what the step showed, also after a looping clip restarted its frame at 0.
    if (position == cell.cursor.frame) position = cell.cursor.sample_frame;
    // The position is the whole cache key, so the cell's cursor and source have to stay as they
    // were once a pose is cached.
    if (cell.cached_position == position) return cell.cached;
    ClipCursor at = cell.cursor;
    // Only the sample frame moves in a copy; the cell's cursor stays at the step, so every factor
    // is measured from the same start.
    at.sample_frame = position;
    cell.posing = true;
    cell.cached = cell.source->pose(at);
    cell.posing = false;
    cell.cached_position = position;
    return cell.cached;
}

// When the pose has no object for the track, the command keeps the matrices and lights it was
// queued with.
void ModelDrawPresentation::present(float t, draw::ModelDraw& draw) const {
    const PoseResult& pose = pose_at_blend(*cell, t);
    const PosedObject* object = presentation_find_track(pose, track);
    if (object == nullptr) return;
    draw.model_view = host_mat4_mul(object->world, view);
    // An empty list marks a command without per-object matrices and stays empty; a filled one is
    // rebuilt whole from the new pose.
    if (!draw.object_view.empty()) {
        draw.object_view.clear();
        multiply_object_matrices(pose.object_matrices, view, draw.object_view);
    }
    // Lights depend on where the object stands, so they are gathered again at the blended world
    // matrix.
    if (draw.lights && rig) draw.lights = gather_scene_lights(*rig, object->world, fixed_directional);
}

void ShadowPresentation::present(float t, Matrix4& placement) const {
    const PoseResult& pose = pose_at_blend(*cell, t);
    if (const PosedObject* object = presentation_find_track(pose, track)) placement = object->world;
}

draw::DrawCallback model_draw_callback(ModelDrawPresentation presentation) {
    return draw::DrawCallback::for_model(
        [p = std::move(presentation)](float t, draw::ModelDraw& draw) { p.present(t, draw); });
}

draw::DrawCallback model_draw_callback(draw::CallbackPool& pool, ModelDrawPresentation presentation) {
    return draw::DrawCallback::for_model(
        pool, [p = std::move(presentation)](float t, draw::ModelDraw& draw) { p.present(t, draw); });
}

// Nothing is pushed unless the object has a shadow entry, that entry names a loaded shadow model
// and the model has a volume. The given world matrix is the placement handed over now; the
// callback replaces it at blend time if the track is found.
void push_object_shadow_deferred(const std::shared_ptr<PoseCell>& cell, desktop::Layers& layers,
                                 const std::shared_ptr<const data::SceneResource>& scene, std::uint32_t object,
                                 std::uint32_t track, const Matrix4& world) {
    const auto shadow = scene->metadata.shadows.find(object);
    if (shadow == scene->metadata.shadows.end()) return;
    const auto entry = scene->shadow_models.find(shadow->second);
    if (entry == scene->shadow_models.end() || !entry->second.volume) return;
    // The volume lives as long as its scene, which the job holds.
    std::shared_ptr<const desktop::ShadowMesh> mesh(scene, &*entry->second.volume);
    desktop::cache_shadow_group_shared(layers, std::move(mesh), data::host_single(entry->second.scale), world,
                                       [presentation = ShadowPresentation{cell, track}](
                                           float t, desktop::ShadowParams& params) {
                                           presentation.present(t, params.model);
                                       });
}

// Multiplies by the reciprocal of w instead of dividing three times, and the rounding follows that
// order. A transformed point (100, 50, 200, 2) has r = 0.5 and gives (800, 400, 1600, 32); the
// last value is w itself times 16, not divided.
std::array<std::int32_t, 4> project_point_gs(const data::NativeMat4& m, const data::NativeVec4& p) {
    const data::NativeVec4 s = data::native_vec4_mul_mat4(m, p);
    const data::NativeFloat r = data::native_div(data::NATIVE_ONE, s[3]);
    constexpr data::NativeFloat sixteen{0x41800000u};
    const auto fixed = [&](data::NativeFloat v) { return data::native_f32_to_i32(data::native_mul(sixteen, v)); };
    return {fixed(data::native_mul(s[0], r)), fixed(data::native_mul(s[1], r)), fixed(data::native_mul(s[2], r)),
            fixed(s[3])};
}

}  // namespace ostwend::world
