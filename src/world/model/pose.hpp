#pragma once

// Clip cursors and their advance, clips evaluated into posed objects and transform maps, and the texture
// scroll offsets of a clip. World matrices are host single-precision products.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/scene/animation_types.hpp"
#include "world/model/model_types.hpp"

namespace ostwend::data {
struct UvBase;
}  // namespace ostwend::data

namespace ostwend::world {

using ParentRelation = std::unordered_map<std::uint32_t, std::uint32_t>;

/// A cursor at the start of the clip stored under exactly that name, or none.
std::optional<ClipCursor> find_animation_index(const data::SceneResource& scene, std::string_view name);

/// Advances the cursor by its step; true when the step ran into the end of a clip that does not loop (or
/// tried to run past the last frame without crossing a frame).
bool advance_clip_cursor(ClipCursor& cursor, const data::SceneResource& scene);

/// The same advance over the clip itself.
bool advance_clip_cursor_in(ClipCursor& cursor, const data::AnimationClip& clip);

struct AdvanceEvents {
    bool finished = false;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> events;  // (event code, payload), last of the clip first
};
/// The same advance with the payloads of the frame events it crossed.
AdvanceEvents advance_clip_cursor_events(ClipCursor& cursor, const data::SceneResource& scene);

/// Every object of the clip at the cursor's sample frame, composed through the clip's hierarchy onto root.
std::vector<PosedObject> evaluate_clip_pose(const ClipCursor& cursor, const data::SceneResource& scene,
                                            const Matrix4& root);
/// The same into `out`, whose storage is reused.
void evaluate_clip_pose_into(const ClipCursor& cursor, const data::SceneResource& scene, const Matrix4& root,
                             std::vector<PosedObject>& out);

/// The world matrix of each id as pose_objects_into_map gives it over the map of `posed`, in the ids' order,
/// into `out` (storage reused); warm, it allocates nothing.
void pose_listed_objects(const ClipCursor& cursor, const data::SceneResource& scene, const Matrix4& root,
                         std::span<const PosedObject> posed, std::span<const std::uint32_t> ids,
                         std::vector<Matrix4>& out);

/// The world matrix of each id as compose_object_world_with_parents gives it over the map of `posed` with the
/// relation of the (child, parent) pairs (the first pair of a child counts), `fallback` where it gives none, in
/// the ids' order, into `out` (storage reused); warm, it allocates nothing.
void compose_listed_objects_with_parents(const ClipCursor& cursor, const data::SceneResource& scene,
                                         const Matrix4& root, std::span<const PosedObject> posed,
                                         std::span<const std::uint32_t> ids,
                                         std::span<const std::pair<std::uint32_t, std::uint32_t>> parents,
                                         const Matrix4& fallback, std::vector<Matrix4>& out);

/// Adds to `map` a world matrix for every animated object of the clip and every listed id; entries already
/// in the map are kept and serve as parents.
ObjectTransformMap pose_objects_into_map(const ClipCursor& cursor, const data::SceneResource& scene,
                                         const Matrix4& root, std::span<const std::uint32_t> ids,
                                         ObjectTransformMap map);

/// The same recursion with the caller's parent relation consulted before the scene's second relation.
ObjectTransformMap compose_object_world_with_parents(const ClipCursor& cursor, const data::SceneResource& scene,
                                                     const Matrix4& root, std::span<const std::uint32_t> ids,
                                                     const ParentRelation& parents, ObjectTransformMap map);

/// object id -> world matrix; a repeated id takes its later entry.
ObjectTransformMap index_pose_objects(std::vector<PosedObject>&& posed);
ObjectTransformMap index_pose_object_slice(std::span<const PosedObject> posed);
/// object id -> position in the list; later entries win.
std::unordered_map<std::uint32_t, std::size_t> index_pose_object_positions(std::span<const PosedObject> posed);

/// The texture offsets of the scroll tracks at the cursor's sample frame; a later track of a material wins.
UvOffsetMap evaluate_uv_animations(std::span<const data::UvScroll> tracks, const data::SceneResource& scene,
                                   const ClipCursor& cursor);
UvOffsetMap evaluate_clip_uv_animations(const ClipCursor& cursor, const data::SceneResource& scene);
/// One V offset for every material of the bases: ((v − base V) × 16) & 0xFF00.
UvOffsetMap uniform_uv_scroll_map(const std::unordered_map<std::uint32_t, data::UvBase>& bases, std::uint16_t v);

/// The local matrix of a sample: rotation rows times the scale per axis, the position as row 3; identity for
/// no sample.
Matrix4 pose_local_matrix(const std::optional<data::PoseSample>& sample);

}  // namespace ostwend::world
