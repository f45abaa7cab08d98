/*
 * Evaluates the contents of a decoded clip at a given time, mainly the poses of its objects.
 * Continuous tracks are sampled at the 24.8 time, whereas sparse poses are chosen by whole frame
 * and hold until a later one replaces them. Both become a PoseSample, which pose_matrix turns into
 * a local matrix for the map and entry functions. Those functions share one ordering, tracks first
 * and then sparse targets, and must be changed together to keep it.
 */
#include "data/scene/animation_pose.hpp"

#include <algorithm>

#include "data/scene/animation_curve.hpp"
#include "data/scene/clip_event_walk.hpp"
#include "data/core/byte_read.hpp"
#include "data/native/native_angle.hpp"
#include "data/scene/wbx_records.hpp"

#include <bit>

namespace ostwend::data {
namespace {

constexpr NativeFloat SCROLL_UNITS{0x45800000};  // 4096.0

std::array<NativeFloat, 9> upper3x3(const NativeMat4& m) {
    return {m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2]};
}

/// A sparse pose recorded at frame p applies from frame p on; one recorded at frame 0 never does.
bool pose_applies(const SparsePose& pose, std::uint32_t frame) { return pose.frame - 1u < frame; }

/// The host's round-to-nearest product, the one place a pose map is not console arithmetic.
NativeFloat host_mul(NativeFloat a, NativeFloat b) {
    return {std::bit_cast<std::uint32_t>(std::bit_cast<float>(a.bits) * std::bit_cast<float>(b.bits))};
}

// Each rotation row is multiplied by its own scale component, so a scale of (2, 1, 1) doubles row
// 0 only. The position goes into row 3 unscaled, and the sample's scalar has no place in the
// matrix.
NativeMat4 pose_matrix(const PoseSample& s) {
    NativeMat4 m{};
    for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t c = 0; c < 3; ++c) m[r][c] = host_mul(s.rotation[r * 3 + c], s.scale[r]);
        m[r][3] = NATIVE_ZERO;
    }
    m[3] = {s.position[0], s.position[1], s.position[2], NATIVE_ONE};
    return m;
}

}  // namespace

NativeFloat sample_scalar_form(const ScalarCurve& curve, std::uint32_t time, NativeFloat absent) {
    switch (curve.kind) {
        case CurveKind::Absent: return absent;
        case CurveKind::Constant: return curve.constant;
        case CurveKind::Keyed: return sample_scalar_curve(curve.keyed, time);
    }
    // Reached only by a kind outside the three cases, which then counts as absent.
    return absent;
}

NativeVec3 sample_vec3_form(const Vec3Curve& curve, std::uint32_t time, const NativeVec3& absent) {
    switch (curve.kind) {
        case CurveKind::Absent: return absent;
        case CurveKind::Constant: return curve.constant;
        case CurveKind::Keyed: return sample_vec3_curve(curve.keyed, time);
    }
    return absent;
}

std::uint32_t clamp_clip_time(const AnimationClip& clip, std::uint32_t time) {
    // A last frame past the 24.8 range holds the largest time rather than wrapping to an early one.
    const std::uint32_t last = clip.frame_count == 0 ? 0u : frame_start_time(clip.frame_count - 1u);
    // A 10-frame clip ends at 9 × 256 = 2304, so time 5000 becomes 2304 and there is no sampling
    // between the last frame and the clip's end.
    return time < last ? time : last;
}

// Absent curves leave the object at the origin with unit scale and a scalar of one. The time is
// used as given; callers that need it held to the clip clamp it first.
PoseSample sample_object_track(const ObjectTrack& track, std::uint32_t time) {
    PoseSample s;
    s.position = sample_vec3_form(track.position, time, {NATIVE_ZERO, NATIVE_ZERO, NATIVE_ZERO});
    s.scale = sample_vec3_form(track.scale, time, {NATIVE_ONE, NATIVE_ONE, NATIVE_ONE});
    s.rotation = sample_rotation_basis(track.rotation, time);
    s.scalar = sample_scalar_form(track.scalar, time, NATIVE_ONE);
    return s;
}

PoseSample sparse_key_pose_sample(const SparsePose& pose) {
    PoseSample s;
    const float scalar = std::bit_cast<float>(pose.scalar.bits);
    // The scalar is held to 0 through 1. A NaN fails both ordered comparisons, so the
    // self-comparison is what sends it to one.
    if (scalar < 0.0f) s.scalar = NATIVE_ZERO;
    else if (scalar > 1.0f || scalar != scalar) s.scalar = NATIVE_ONE;
    else s.scalar = pose.scalar;
    const NativeVec3 r = native_degrees_to_radians3(pose.rotation_degrees);
    s.rotation = upper3x3(euler_rotation_matrix(r[0], r[1], r[2]));
    s.position = pose.position;
    s.scale = pose.scale;
    return s;
}

std::vector<std::optional<PoseSample>> sample_clip_poses(const AnimationClip& clip, std::uint32_t time) {
    std::vector<std::optional<PoseSample>> out;
    sample_clip_poses_into(clip, time, out);
    return out;
}

void sample_clip_poses_into(const AnimationClip& clip, std::uint32_t time, std::vector<std::optional<PoseSample>>& out) {
    const std::uint32_t t = clamp_clip_time(clip, time);
    // Dropping the eight fraction bits leaves the whole frame: time 1600 is frame 6.
    const std::uint32_t f = t >> 8;
    out.clear();
    out.reserve(clip.objects.size());
    // The per-object tables are used only when both match the object count, since they are indexed
    // by object position. Otherwise the clip's tracks and poses are scanned by object id.
    const bool indexed = clip.track_of_object.size() == clip.objects.size() &&
                         clip.poses_of_object.size() == clip.objects.size();
    for (std::size_t i = 0; i < clip.objects.size(); ++i) {
        std::optional<PoseSample> sample;
        if (indexed) {
            // An object with a track never falls back to its sparse poses.
            if (const auto track = clip.track_of_object[i]) {
                sample = sample_object_track(clip.tracks[*track], t);
            } else {
                const auto& poses = clip.poses_of_object[i];
                // Walking backwards finds the last listed pose that applies: with poses listed at
                // frames 1, 4 and 9, frame 6 skips 9 and takes 4.
                for (auto p = poses.rbegin(); p != poses.rend(); ++p) {
                    if (pose_applies(clip.sparse_poses[*p], f)) {
                        sample = sparse_key_pose_sample(clip.sparse_poses[*p]);
                        break;
                    }
                }
            }
        } else {
            const std::uint32_t object = clip.objects[i].object;
            bool found = false;
            for (const ObjectTrack& track : clip.tracks) {
                if (track.object == object) {
                    sample = sample_object_track(track, t);
                    found = true;
                    break;
                }
            }
            // Testing the flag in the loop condition skips the sparse poses when a track matched,
            // and stops at the first pose that applies.
            for (auto p = clip.sparse_poses.rbegin(); !found && p != clip.sparse_poses.rend(); ++p) {
                if (p->object == object && pose_applies(*p, f)) {
                    sample = sparse_key_pose_sample(*p);
                    found = true;
                }
            }
        }
        // An empty optional is stored for an object without a pose, keeping the output parallel to
        // clip.objects.
        out.push_back(sample);
    }
}

std::vector<PoseSample> sample_all_tracks(std::span<const ObjectTrack> tracks, std::uint32_t time) {
    std::vector<PoseSample> out;
    out.reserve(tracks.size());
    // No clip is at hand here, so the time is not clamped.
    for (const ObjectTrack& track : tracks) out.push_back(sample_object_track(track, time));
    return out;
}

std::vector<std::pair<std::uint32_t, PoseSample>> collect_sparse_poses_at(const AnimationClip& clip, std::uint32_t time) {
    const std::uint32_t f = clamp_clip_time(clip, time) >> 8;
    std::vector<std::pair<std::uint32_t, PoseSample>> out;
    for (const SparsePose& pose : clip.sparse_poses) {
        if (!pose_applies(pose, f)) continue;
        const PoseSample sample = sparse_key_pose_sample(pose);
        bool replaced = false;
        // A later pose overwrites the sample in place, so a target keeps the position where it
        // first applied.
        for (auto& entry : out) {
            if (entry.first == pose.target) {
                entry.second = sample;
                replaced = true;
                break;
            }
        }
        if (!replaced) out.emplace_back(pose.target, sample);
    }
    return out;
}

std::unordered_map<std::uint32_t, NativeMat4> clip_pose_map(const AnimationClip& clip, std::uint32_t time) {
    std::vector<std::pair<std::uint32_t, NativeMat4>> entries;
    clip_pose_entries(clip, time, entries);
    std::unordered_map<std::uint32_t, NativeMat4> map;
    // The room is taken from the clip's totals rather than from the entries found, because the
    // bucket count affects iteration order.
    map.reserve(clip_pose_map_reserve(clip));
    // The first entry of a target stays, so a track wins over a sparse pose for the same target,
    // and an earlier track over a later one.
    for (const auto& [target, local] : entries) map.try_emplace(target, local);
    return map;
}

void clip_pose_entries(const AnimationClip& clip, std::uint32_t time,
                       std::vector<std::pair<std::uint32_t, NativeMat4>>& out) {
    const std::uint32_t t = clamp_clip_time(clip, time);
    const std::uint32_t f = t >> 8;
    out.clear();
    for (const ObjectTrack& track : clip.tracks) out.emplace_back(track.target, pose_matrix(sample_object_track(track, t)));
    // The sparse poses as collect_sparse_poses_at gives them: each target once, where it first applied, with its
    // latest pose.
    const std::size_t sparse_from = out.size();
    // The search for an existing target begins after the tracks. A target with both a track and a
    // sparse pose therefore appears twice, and the track's matrix is not overwritten.
    for (const SparsePose& pose : clip.sparse_poses) {
        if (!pose_applies(pose, f)) continue;
        const NativeMat4 local = pose_matrix(sparse_key_pose_sample(pose));
        // Recomputed on each pass because appending may reallocate the vector and invalidate
        // iterators.
        const auto begin = out.begin() + static_cast<std::ptrdiff_t>(sparse_from);
        const auto same = std::find_if(begin, out.end(), [&](const auto& e) { return e.first == pose.target; });
        if (same != out.end()) same->second = local;
        else out.emplace_back(pose.target, local);
    }
}

void clip_pose_entry_sources(const AnimationClip& clip, std::uint32_t time, std::vector<ClipPoseEntrySource>& out) {
    const std::uint32_t f = clamp_clip_time(clip, time) >> 8;
    out.clear();
    for (std::uint32_t k = 0; k < clip.tracks.size(); ++k) out.push_back({.target = clip.tracks[k].target, .index = k});
    // As clip_pose_entries: a sparse target where it first applied, with its latest pose.
    const std::size_t sparse_from = out.size();
    for (std::uint32_t k = 0; k < clip.sparse_poses.size(); ++k) {
        const SparsePose& pose = clip.sparse_poses[k];
        if (!pose_applies(pose, f)) continue;
        const auto begin = out.begin() + static_cast<std::ptrdiff_t>(sparse_from);
        const auto same = std::find_if(begin, out.end(), [&](const auto& e) { return e.target == pose.target; });
        // Only the index moves to the later pose; the entry keeps its place, matching the order of
        // clip_pose_entries.
        if (same != out.end()) same->index = k;
        else out.push_back({.target = pose.target, .index = k, .sparse = true});
    }
}

NativeMat4 clip_pose_entry_local(const AnimationClip& clip, std::uint32_t time, const ClipPoseEntrySource& source) {
    // A sparse source ignores the time, so it is right only while the same pose is in force. After
    // a frame change the sources have to be collected again.
    if (source.sparse) return pose_matrix(sparse_key_pose_sample(clip.sparse_poses[source.index]));
    return pose_matrix(sample_object_track(clip.tracks[source.index], clamp_clip_time(clip, time)));
}

std::uint32_t sample_uv_scroll(const UvScroll& scroll, std::uint32_t time, std::uint32_t base_u, std::uint32_t base_v) {
    const auto units = [&](const ScalarCurve& curve) {
        const NativeFloat value = sample_scalar_form(curve, time, NATIVE_ZERO);
        // One whole unit is 4096 steps, kept modulo 65536: 0.25 becomes 1024 and -0.25 becomes
        // 0xFC00.
        return static_cast<std::uint32_t>(native_f32_to_i32(native_mul(value, SCROLL_UNITS))) & 0xFFFFu;
    };
    // The unsigned difference wraps within 16 bits, so 1024 against a base of 2048 gives 0xFC00.
    // Masking also keeps u from spilling into v's half of the result.
    const std::uint32_t u = (units(scroll.u) - base_u) & 0xFFFFu;
    const std::uint32_t v = (units(scroll.v) - base_v) & 0xFFFFu;
    return (v << 16) | u;
}

std::vector<MorphState> collect_keyed_states_at(std::span<const MorphChannel> morphs, std::uint32_t frame) {
    std::vector<MorphState> out;
    for (const MorphChannel& channel : morphs) {
        // A channel without keys, or whose first key lies ahead, adds nothing, so the result may
        // be shorter than the input. The search below expects keys in ascending frame order: with
        // keys at 0, 10 and 20, frame 15 uses the one at 10.
        if (channel.keys.empty() || channel.keys.front().frame > frame) continue;
        std::size_t k = 0;
        while (k + 1 < channel.keys.size() && channel.keys[k + 1].frame <= frame) ++k;
        out.push_back({channel.object, channel.keys[k].weights});
    }
    return out;
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> collect_clip_events(std::span<const FrameEvent> events,
                                                                         std::uint32_t from, std::uint32_t to) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
    for_each_clip_event(events, from, to, [&](std::uint32_t first, std::uint32_t second) { out.emplace_back(first, second); });
    return out;
}

std::expected<std::unordered_map<std::uint32_t, std::uint32_t>, AssetError> read_object_pair_map(const WbxIndex& index) {
    const WbxSection section = parse_record_section(index);
    const Bytes member = index.member();
    std::unordered_map<std::uint32_t, std::uint32_t> map;
    for (const WbxRecord& record : section.records) {
        // The scan ends at the first record of the frame section, so pairs recorded there do not
        // enter the map.
        if (record.in_frame_section) break;
        if (record.kind != WBX_KIND_OBJECT_PAIR) continue;
        // The key is at byte 8 and the value at byte 12 from the record's start. A failed read of
        // either discards the whole map, and a repeated key takes the value of its last record.
        auto key = read_le_u32_at(member, record.start + 8);
        if (!key) return std::unexpected(key.error());
        auto value = read_le_u32_at(member, record.start + 12);
        if (!value) return std::unexpected(value.error());
        map.insert_or_assign(*key, *value);
    }
    return map;
}

}  // namespace ostwend::data
