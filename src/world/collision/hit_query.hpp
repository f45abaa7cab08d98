#pragma once

// The segment query over placed hit meshes (every triangle visited, no index) and what all collision queries
// share with it: hit records, the 32-record hit list, the point transform and the push out of hits.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "world/collision/collision_types.hpp"

namespace ostwend::world {

/// Every hit of the segment from start to end (world points) on the front of an admitted triangle, in the
/// order instances, parts, triangles, at most 32.
std::vector<HitRecord> query_hit_segment(std::span<const ShapeInstance> instances, const NativeVec3& start,
                                         const NativeVec3& end, std::uint32_t mask, bool all);

/// The world normal of a hit on a triangle of the local normal, at unit length; `identity` says whether
/// to_world is the identity.
NativeVec3 hit_world_normal(const NativeMat4& to_world, bool identity, const NativeVec3& normal);

/// The record of a hit at a local point of an instance's triangle; `unit_normal`, when given, is the
/// triangle's hit_world_normal under the identity, made beforehand (used only when to_world is the identity).
HitRecord make_hit_record(const ShapeInstance& instance, const data::HitTriangle& triangle, const NativeVec3& local_point,
                          NativeFloat distance, std::uint64_t shape, std::uint64_t part, std::uint64_t triangle_index,
                          std::uint32_t feature, std::uint32_t feature_number, const NativeVec3* unit_normal = nullptr);
/// The same where the caller knows whether the instance's to_world is the identity.
HitRecord make_hit_record(const ShapeInstance& instance, bool identity, const data::HitTriangle& triangle,
                          const NativeVec3& local_point, NativeFloat distance, std::uint64_t shape, std::uint64_t part,
                          std::uint64_t triangle_index, std::uint32_t feature, std::uint32_t feature_number,
                          const NativeVec3* unit_normal);

/// ((p.x M[0][c] + p.y M[1][c]) + p.z M[2][c]) + M[3][c] for each column c of x, y, z.
NativeVec3 hit_transform_point(const NativeMat4& m, const NativeVec3& p);

/// Per hit, the index of its group's leader when it is the nearest of hits with (nearly) equal local normals;
/// none when it is dropped.
std::vector<std::optional<std::uint64_t>> nearest_hit_per_normal(std::span<const HitRecord> hits);
/// The same into a list the caller keeps (its storage kept).
void nearest_hit_per_normal(std::span<const HitRecord> hits, std::vector<std::optional<std::uint64_t>>& kept);

/// Moves the position out of every kept hit by normal × (radius - distance); the height stays unless vertical.
NativeVec3 push_out_of_hits(std::span<const HitRecord> hits, NativeFloat radius, NativeVec3& position, bool vertical);
/// The same with the hits' nearest_hit_per_normal already at hand.
NativeVec3 push_out_of_kept_hits(std::span<const HitRecord> hits, std::span<const std::optional<std::uint64_t>> kept,
                                 NativeFloat radius, NativeVec3& position, bool vertical);

/// True when the triangle attribute passes the filter: all bits of mask with `all`, any of them without.
constexpr bool hit_attribute_admits(std::uint32_t attribute, std::uint32_t mask, bool all) {
    return all ? (attribute & mask) == mask : (attribute & mask) != 0;
}

/// True when every word has a nonzero exponent: words that the identity matrix, and subtracting a +0
/// position, leave as they are.
constexpr bool hit_words_kept(const NativeVec3& v) {
    return data::native_exponent(v[0]) != 0 && data::native_exponent(v[1]) != 0 && data::native_exponent(v[2]) != 0;
}

/// True for a zero or a word of magnitude 2^-60 to 2^60: host doubles of such words stay far from where the
/// native steps of short formulas would saturate or lose a value below the smallest single.
constexpr bool hit_word_moderate(NativeFloat x) {
    return ((x.bits & 0x7FFFFFFFu) == 0) | (data::native_exponent(x) - (127 - 60) <= 120u);
}

/// Appends under the 32-record rule: a full list has its last record overwritten.
void append_hit(std::vector<HitRecord>& hits, const HitRecord& hit);

/// The local segment of an instance: start and end less the position, rotated when the instance is.
std::pair<NativeVec3, NativeVec3> local_segment(const ShapeInstance& instance, const NativeVec3& start,
                                                const NativeVec3& end);

struct SegmentTriangleHit {
    NativeVec3 point{};  // local
    NativeFloat distance;
};

/// Where the local segment s..e (unit direction dir) enters the triangle from its front, edges widened by
/// 0.001; none when it misses.
std::optional<SegmentTriangleHit> segment_meets_triangle(const data::HitTriangle& triangle, const NativeVec3& s,
                                                         const NativeVec3& e, const NativeVec3& dir);
/// The same, every test taken by the native steps (the rule the other form follows, deciding most tests in
/// host doubles first).
std::optional<SegmentTriangleHit> segment_meets_triangle_exact(const data::HitTriangle& triangle, const NativeVec3& s,
                                                               const NativeVec3& e, const NativeVec3& dir);

/// The ranges a triangle's words fall in, as the contact tests read them: bits of HIT_RANGE_*. Made once for
/// every triangle of an indexed shape.
std::uint8_t hit_triangle_ranges(const data::HitTriangle& triangle);
/// Every word the segment test reads of the triangle is zero or of magnitude 2^-40 to 2^40.
inline constexpr std::uint8_t HIT_RANGE_SEGMENT = 1;
/// The corners and edge directions are moderate (hit_word_moderate).
inline constexpr std::uint8_t HIT_RANGE_SPHERE_FACE = 2;
/// The corners and edge lengths are zero or of magnitude 2^-40 to 2^40, the edge directions zero or of
/// magnitude 2^-40 to 4.
inline constexpr std::uint8_t HIT_RANGE_SPHERE_EDGES = 4;

/// True when every word of the segment is zero or of magnitude 2^-40 to 2^40.
bool segment_words_small(const NativeVec3& s, const NativeVec3& e, const NativeVec3& dir);

/// segment_meets_triangle with the words' ranges known: `small` when the triangle has HIT_RANGE_SEGMENT and
/// the segment's words are small.
std::optional<SegmentTriangleHit> segment_meets_triangle(const data::HitTriangle& triangle, const NativeVec3& s,
                                                         const NativeVec3& e, const NativeVec3& dir, bool small);

/// A segment's start, end and unit direction as host doubles, made once for the tests of many triangles, and
/// whether the direction is upright (zero x and y).
struct SegmentDoubles {
    std::array<double, 3> s{}, e{}, dir{};
    bool upright = false;
};
SegmentDoubles segment_doubles(const NativeVec3& s, const NativeVec3& e, const NativeVec3& dir);

/// The same with the segment's segment_doubles made beforehand.
std::optional<SegmentTriangleHit> segment_meets_triangle(const data::HitTriangle& triangle, const NativeVec3& s,
                                                         const NativeVec3& e, const NativeVec3& dir,
                                                         const SegmentDoubles& segment, bool small);

struct SphereTriangleContact {
    NativeVec3 point{};  // local
    NativeFloat distance;
    std::uint32_t feature = 0;  // face, edge or vertex
    std::uint32_t number = 0;   // edge or vertex k + 1
};

/// Where the sphere at local centre c (radius r, r2 its native square) touches the triangle from its front: the
/// face, else the nearest edge, else the nearest vertex (ties to the later); none when it touches nothing.
/// `ranges` are the triangle's hit_triangle_ranges.
std::optional<SphereTriangleContact> sphere_meets_triangle(const data::HitTriangle& triangle, const NativeVec3& c,
                                                           NativeFloat r, NativeFloat r2, std::uint8_t ranges);
/// The same, every test taken by the native steps (the rule the other form follows, deciding the face's edges
/// and whether anything past the face is touched in host doubles first).
std::optional<SphereTriangleContact> sphere_meets_triangle_exact(const data::HitTriangle& triangle, const NativeVec3& c,
                                                                 NativeFloat r, NativeFloat r2);

}  // namespace ostwend::world
