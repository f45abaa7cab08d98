#pragma once

// Records of the animation readers: curves, decoded channels, clips, poses, immediate records and lights.
// Times are unsigned frames in 24.8 fixed point (frame × 256 plus 256ths).

#include "data/native/native_float.hpp"
#include "data/native/native_matrix.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ostwend::data {

/// Absent, constant or keyed: the three forms of every channel and curve (numeric codes as stored).
enum class CurveKind : std::uint8_t { Absent = 0, Constant = 1, Keyed = 2 };

struct CurveSegment {
    std::uint32_t length = 0;  // 24.8 frames
    NativeFloat start;
    NativeFloat delta;  // change over the whole segment
    friend bool operator==(const CurveSegment&, const CurveSegment&) = default;
};
/// A scalar curve; every built curve ends with a hold.
using KeyedCurve = std::vector<CurveSegment>;

struct Vec3CurveSegment {
    std::uint32_t length = 0;
    NativeVec3 start{};
    NativeVec3 delta{};
    friend bool operator==(const Vec3CurveSegment&, const Vec3CurveSegment&) = default;
};
using KeyedVec3Curve = std::vector<Vec3CurveSegment>;

/// One interval of a keyed rotation: the base orientation turned by a fraction of (axis, angle).
struct RotationSegment {
    NativeMat4 base{};
    NativeVec3 axis{};
    NativeFloat angle;  // radians
    std::uint32_t length = 0;
    friend bool operator==(const RotationSegment&, const RotationSegment&) = default;
};

struct ScalarCurve {
    CurveKind kind = CurveKind::Absent;
    NativeFloat constant;
    KeyedCurve keyed;
    friend bool operator==(const ScalarCurve&, const ScalarCurve&) = default;
};

struct Vec3Curve {
    CurveKind kind = CurveKind::Absent;
    NativeVec3 constant{};
    KeyedVec3Curve keyed;
    friend bool operator==(const Vec3Curve&, const Vec3Curve&) = default;
};

enum class RotationKind : std::uint8_t { Identity = 0, Constant = 1, Keyed = 2 };

struct RotationCurve {
    RotationKind kind = RotationKind::Identity;
    NativeMat4 constant{};
    std::vector<RotationSegment> keyed;
    friend bool operator==(const RotationCurve&, const RotationCurve&) = default;
};

struct ScalarKey {
    std::uint32_t frame = 0;  // whole frames as read
    NativeFloat value;
    friend bool operator==(const ScalarKey&, const ScalarKey&) = default;
};

struct Vec3Key {
    std::uint32_t frame = 0;
    NativeVec3 value{};
    friend bool operator==(const Vec3Key&, const Vec3Key&) = default;
};

/// A channel as read from a record; keyed channels hold at least one key.
struct ScalarChannel {
    CurveKind kind = CurveKind::Absent;
    NativeFloat constant;
    std::vector<ScalarKey> keys;
    friend bool operator==(const ScalarChannel&, const ScalarChannel&) = default;
};

struct Vec3Channel {
    CurveKind kind = CurveKind::Absent;
    NativeVec3 constant{};
    std::vector<Vec3Key> keys;
    friend bool operator==(const Vec3Channel&, const Vec3Channel&) = default;
};

struct ObjectTrack {
    Vec3Curve position;
    RotationCurve rotation;
    Vec3Curve scale;
    ScalarCurve scalar;
    std::uint32_t object = 0;
    std::uint32_t target = 0;  // the object after external binding
    std::uint32_t modes = 0;
    friend bool operator==(const ObjectTrack&, const ObjectTrack&) = default;
};

struct SparsePose {
    std::uint32_t frame = 0;
    std::uint32_t object = 0;
    std::uint32_t target = 0;
    NativeVec3 position{};
    NativeVec3 rotation_degrees{};
    NativeVec3 scale{};
    NativeFloat scalar;
    std::uint32_t extra = 0;
    friend bool operator==(const SparsePose&, const SparsePose&) = default;
};

struct FrameEvent {
    std::uint32_t frame = 0;
    std::uint32_t object = 0;  // as read, not bound
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    friend bool operator==(const FrameEvent&, const FrameEvent&) = default;
};

struct UvScroll {
    ScalarCurve u;
    ScalarCurve v;
    std::uint32_t object = 0;
    friend bool operator==(const UvScroll&, const UvScroll&) = default;
};

struct MorphWeight {
    std::uint32_t target = 0;
    NativeFloat weight;
    friend bool operator==(const MorphWeight&, const MorphWeight&) = default;
};

struct MorphKey {
    std::uint32_t frame = 0;
    std::vector<MorphWeight> weights;
    friend bool operator==(const MorphKey&, const MorphKey&) = default;
};

struct MorphChannel {
    std::vector<MorphKey> keys;
    std::uint32_t object = 0;
    friend bool operator==(const MorphChannel&, const MorphChannel&) = default;
};

struct ClipObject {
    std::uint32_t object = 0;
    std::uint32_t target = 0;
    friend bool operator==(const ClipObject&, const ClipObject&) = default;
};

struct SkippedKind {
    std::uint16_t kind = 0;
    std::uint32_t count = 0;
    friend bool operator==(const SkippedKind&, const SkippedKind&) = default;
};

/// A decoded 0x0700 animation record; immutable after decoding.
struct AnimationClip {
    std::uint64_t record_offset = 0;
    std::uint32_t object = 0;
    std::uint32_t frame_count = 0;
    bool ends_with_minus_two = false;
    std::vector<ObjectTrack> tracks;
    std::vector<SparsePose> sparse_poses;
    std::vector<FrameEvent> events;
    std::vector<UvScroll> uv_scrolls;
    std::vector<MorphChannel> morphs;
    std::vector<ClipObject> objects;  // distinct objects of poses, tracks and events, first appearance first
    std::unordered_map<std::uint32_t, std::uint32_t> object_position;
    std::vector<std::optional<std::uint32_t>> track_of_object;
    std::vector<std::vector<std::uint32_t>> poses_of_object;
    std::vector<std::optional<std::uint32_t>> object_sources;
    std::vector<SkippedKind> skipped_kinds;
    friend bool operator==(const AnimationClip&, const AnimationClip&) = default;
};

/// One object's pose: rotation is the upper-left 3×3, row by row.
struct PoseSample {
    NativeVec3 position{};
    std::array<NativeFloat, 9> rotation{};
    NativeVec3 scale{};
    NativeFloat scalar;
    friend bool operator==(const PoseSample&, const PoseSample&) = default;
};

struct ImmediatePose {
    std::uint32_t frame = 0;
    std::uint32_t object = 0;
    NativeVec3 position{};
    NativeVec3 rotation_degrees{};
    NativeVec3 scale{};
    NativeFloat scalar;
    bool flag = false;
    friend bool operator==(const ImmediatePose&, const ImmediatePose&) = default;
};

struct ImmediateWordRecord {
    std::uint32_t frame = 0;
    std::uint32_t object = 0;
    std::uint32_t mask = 0;
    std::array<std::uint32_t, 8> words{};
    friend bool operator==(const ImmediateWordRecord&, const ImmediateWordRecord&) = default;
};

/// The light reading of an animation record: sparse poses and 0x0502 word records only.
struct ImmediateAnimation {
    std::vector<ImmediatePose> poses;
    std::vector<ImmediateWordRecord> word_records;
    std::vector<std::uint32_t> objects;
    friend bool operator==(const ImmediateAnimation&, const ImmediateAnimation&) = default;
};

struct ColourSpan {
    std::uint32_t length = 0;
    std::uint32_t from = 0;  // packed light colour words
    std::uint32_t to = 0;
    friend bool operator==(const ColourSpan&, const ColourSpan&) = default;
};

/// One animated light of a lighting record.
struct LightChannel {
    Vec3Curve position;
    RotationCurve rotation;
    ScalarCurve intensity;
    std::array<ScalarCurve, 4> extras;
    std::optional<std::uint32_t> colour_word;  // a constant colour; otherwise `colour_spans`
    std::vector<ColourSpan> colour_spans;
    std::uint32_t object = 0;
    std::uint16_t light_type = 0;
    friend bool operator==(const LightChannel&, const LightChannel&) = default;
};

struct LightSample {
    NativeMat4 matrix{};
    std::array<NativeFloat, 4> extras{};
    NativeVec3 colour{};
    NativeFloat intensity;
    std::uint16_t light_type = 0;
    friend bool operator==(const LightSample&, const LightSample&) = default;
};

struct LightingAnimation {
    std::vector<LightChannel> lights;
    std::optional<NativeVec3> ambient;
    friend bool operator==(const LightingAnimation&, const LightingAnimation&) = default;
};

}  // namespace ostwend::data
