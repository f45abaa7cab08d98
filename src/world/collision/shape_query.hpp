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

/// True when a view's local coordinates are its world coordinates: no rotation and a +0 translation.
bool shape_instance_unplaced(const ShapeInstance& instance);

/// The query view of each shape, in order.
std::vector<ShapeInstance> shape_instances(std::span<const CollisionShape> shapes);
/// The same into a list the caller keeps (emptied first).
void shape_instances(std::span<const CollisionShape> shapes, std::vector<ShapeInstance>& views);

}  // namespace ostwend::world
