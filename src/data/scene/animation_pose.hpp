#pragma once

// Pose sampling of decoded clips: one track, all tracks, per-object poses, the object-to-transform map,
// morph weights and frame events in force, texture scroll offsets, and a member's object pair records.

#include "data/scene/animation_types.hpp"
#include "data/core/asset_error.hpp"
#include "data/scene/wbx_types.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ostwend::data {

/// The time held to the clip's last frame: min(time, (frame_count − 1) × 256), 0 for an empty clip.
std::uint32_t clamp_clip_time(const AnimationClip& clip, std::uint32_t time);

/// The curve's value at the time: `absent` for an absent curve, the constant, or the keyed curve's sample.
NativeFloat sample_scalar_form(const ScalarCurve& curve, std::uint32_t time, NativeFloat absent);
NativeVec3 sample_vec3_form(const Vec3Curve& curve, std::uint32_t time, const NativeVec3& absent);

PoseSample sample_object_track(const ObjectTrack& track, std::uint32_t time);
PoseSample sparse_key_pose_sample(const SparsePose& pose);
/// One optional pose per entry of the clip's `objects`: its first track, else its latest applicable pose.
std::vector<std::optional<PoseSample>> sample_clip_poses(const AnimationClip& clip, std::uint32_t time);
/// The same into `out`, whose storage is reused.
void sample_clip_poses_into(const AnimationClip& clip, std::uint32_t time, std::vector<std::optional<PoseSample>>& out);
/// Target object → local transform (scaled rotation rows, translation row); tracks before sparse poses.
std::unordered_map<std::uint32_t, NativeMat4> clip_pose_map(const AnimationClip& clip, std::uint32_t time);
/// clip_pose_map's inserts in their order, into `out` (storage reused): (target, local) of every track, then of
/// the sparse poses in force, each sparse target once; a map built with clip_pose_map_reserve's room and these
/// as try_emplace calls is clip_pose_map, down to its iteration order.
void clip_pose_entries(const AnimationClip& clip, std::uint32_t time,
                       std::vector<std::pair<std::uint32_t, NativeMat4>>& out);
/// Where an entry of clip_pose_entries takes its local matrix from: a track, or a sparse pose.
struct ClipPoseEntrySource {
    std::uint32_t target = 0;
    std::uint32_t index = 0;  // into the clip's tracks, or its sparse poses
    bool sparse = false;
};
/// clip_pose_entries' targets in their order with the source of each one's local matrix, nothing sampled.
void clip_pose_entry_sources(const AnimationClip& clip, std::uint32_t time, std::vector<ClipPoseEntrySource>& out);
/// The local matrix clip_pose_entries gives the entry of the source.
NativeMat4 clip_pose_entry_local(const AnimationClip& clip, std::uint32_t time, const ClipPoseEntrySource& source);
inline std::size_t clip_pose_map_reserve(const AnimationClip& clip) {
    return clip.tracks.size() + clip.sparse_poses.size();
}
std::vector<PoseSample> sample_all_tracks(std::span<const ObjectTrack> tracks, std::uint32_t time);
/// (target, sample) of the sparse poses applying at the clamped time; a later pose of a target wins.
std::vector<std::pair<std::uint32_t, PoseSample>> collect_sparse_poses_at(const AnimationClip& clip, std::uint32_t time);
/// The scroll offsets against the base: v in the high 16 bits, u in the low 16 bits.
std::uint32_t sample_uv_scroll(const UvScroll& scroll, std::uint32_t time, std::uint32_t base_u, std::uint32_t base_v);

struct MorphState {
    std::uint32_t object = 0;
    std::span<const MorphWeight> weights;  // borrowed from the clip
};
/// The weights of the key in force at the frame, per channel that has started.
std::vector<MorphState> collect_keyed_states_at(std::span<const MorphChannel> morphs, std::uint32_t frame);
/// (first, second) of the events with from ≤ frame < to, last event first.
std::vector<std::pair<std::uint32_t, std::uint32_t>> collect_clip_events(std::span<const FrameEvent> events,
                                                                         std::uint32_t from, std::uint32_t to);
/// Key → value of the 0x1900 records before the frame section; a truncated record gives the bounded-read error.
std::expected<std::unordered_map<std::uint32_t, std::uint32_t>, AssetError> read_object_pair_map(const WbxIndex& index);

}  // namespace ostwend::data
