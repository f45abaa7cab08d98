#pragma once

// The collision world's two geometric questions over its shapes, pruned by each part's box tree: where a
// segment first meets the surfaces, and which surfaces a sphere touches.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "world/collision/collision_types.hpp"

namespace ostwend::world {

/// The segment's hits (world start and end), triangles of each part in ascending order; instances and shapes
/// correspond one to one.
HitQueryResult query_shape_segment(std::span<const ShapeInstance> instances, std::span<const CollisionShape> shapes,
                                   const NativeVec3& start, const NativeVec3& end, std::uint32_t mask, bool all);

/// The sphere's contacts (face, nearest edge, else nearest vertex) with every admitted triangle in front of it.
HitQueryResult query_shape_sphere(std::span<const ShapeInstance> instances, std::span<const CollisionShape> shapes,
                                  const NativeVec3& centre, NativeFloat radius, std::uint32_t mask, bool all);

/// The same queries over the listed instances only (ascending indices); hits keep their instance indices.
HitQueryResult query_shape_segment_listed(std::span<const ShapeInstance> instances, std::span<const CollisionShape> shapes,
                                          std::span<const std::uint32_t> listed, const NativeVec3& start,
                                          const NativeVec3& end, std::uint32_t mask, bool all);
/// The segment query over the listed instances into a result the caller keeps (emptied first, its storage kept).
void query_shape_segment_listed(std::span<const ShapeInstance> instances, std::span<const CollisionShape> shapes,
                                std::span<const std::uint32_t> listed, const NativeVec3& start, const NativeVec3& end,
                                std::uint32_t mask, bool all, HitQueryResult& result);
HitQueryResult query_shape_sphere_listed(std::span<const ShapeInstance> instances, std::span<const CollisionShape> shapes,
                                         std::span<const std::uint32_t> listed, const NativeVec3& centre,
                                         NativeFloat radius, std::uint32_t mask, bool all);
/// The sphere query over the listed instances into a result the caller keeps (emptied first, its storage kept).
void query_shape_sphere_listed(std::span<const ShapeInstance> instances, std::span<const CollisionShape> shapes,
                               std::span<const std::uint32_t> listed, const NativeVec3& centre, NativeFloat radius,
                               std::uint32_t mask, bool all, HitQueryResult& result);

/// The flat list of the shapes' triangles at the origin (remade whole; unusable where none can be made).
void build_flat_triangles(std::span<const CollisionShape> shapes, FlatTriangles& flat);

/// The items of a usable flat list whose keys reach the query's, ascending, into `out` (emptied first), from
/// the sets whose attribute the mask admits (some of the others' may come too); false where the list is
/// unusable or a grid refuses the query.
bool flat_triangle_candidates(const FlatTriangles& flat, const NativeBoxKeys& query, std::uint32_t mask, bool all,
                              std::vector<std::uint64_t>& out);

/// A flat list and a query's candidates in it (from flat_triangle_candidates).
struct ShapeFlatCandidates {
    const FlatTriangles* list = nullptr;
    std::span<const std::uint64_t> candidates;
};

/// The same queries where the flat list's shapes are the only ones the query can meet (its start and end, or
/// centre, with no zero-exponent word): its candidates alone, into a result the caller keeps.
void query_flat_segment(std::span<const CollisionShape> shapes, const ShapeFlatCandidates& flat, const NativeVec3& start,
                        const NativeVec3& end, std::uint32_t mask, bool all, HitQueryResult& result);
void query_flat_sphere(std::span<const CollisionShape> shapes, const ShapeFlatCandidates& flat, const NativeVec3& centre,
                       NativeFloat radius, std::uint32_t mask, bool all, HitQueryResult& result);

/// query_flat_segment over flat_triangle_candidates' candidates for an upright segment (start and end of the
/// same x and y words, no zero-exponent word) where the flat list holds every shape: each grid answers from the
/// one cell under the segment. False, leaving the result, for any other segment or an unusable list.
bool query_flat_upright(std::span<const CollisionShape> shapes, const FlatTriangles& flat, const NativeVec3& start,
                        const NativeVec3& end, std::uint32_t mask, bool all, HitQueryResult& result);

/// The listed queries into a result the caller keeps, for a caller that has tested the box of every listed
/// shape at the origin against the query's world box, whose keys it gives (the segment's box from start to end,
/// the sphere's from centre − radius to centre + radius): those shapes skip that test. With `flat`, for a
/// query whose start and end (or centre) have no zero-exponent word, the flat list's shapes are answered from
/// its candidates and the listed shapes must be others (instances and shapes correspond one to one).
void query_shape_segment_checked(std::span<const ShapeInstance> instances, std::span<const CollisionShape> shapes,
                                 std::span<const std::uint32_t> listed, const NativeBoxKeys& checked,
                                 const ShapeFlatCandidates* flat, const NativeVec3& start, const NativeVec3& end,
                                 std::uint32_t mask, bool all, HitQueryResult& result);
void query_shape_sphere_checked(std::span<const ShapeInstance> instances, std::span<const CollisionShape> shapes,
                                std::span<const std::uint32_t> listed, const NativeBoxKeys& checked,
                                const ShapeFlatCandidates* flat, const NativeVec3& centre, NativeFloat radius,
                                std::uint32_t mask, bool all, HitQueryResult& result);

/// True when a view's local coordinates are its world coordinates: no rotation and a +0 translation.
bool shape_instance_unplaced(const ShapeInstance& instance);

/// The query view of each shape, in order.
std::vector<ShapeInstance> shape_instances(std::span<const CollisionShape> shapes);
/// The same into a list the caller keeps (emptied first).
void shape_instances(std::span<const CollisionShape> shapes, std::vector<ShapeInstance>& views);

}  // namespace ostwend::world
