#pragma once

// The collision world's two geometric questions over its shapes, pruned by each part's box tree: where a
// segment first meets the surfaces, and which surfaces a sphere touches.

#include <cstdint>
#include <span>

#include "world/collision/collision_types.hpp"

namespace ostwend::world {

/// The segment's hits (world start and end), triangles of each part in ascending order; instances and shapes
/// correspond one to one.
HitQueryResult query_shape_segment(std::span<const ShapeInstance> instances, std::span<const CollisionShape> shapes,
                                   const NativeVec3& start, const NativeVec3& end, std::uint32_t mask, bool all);

/// The sphere's contacts (face, nearest edge, else nearest vertex) with every admitted triangle in front of it.
HitQueryResult query_shape_sphere(std::span<const ShapeInstance> instances, std::span<const CollisionShape> shapes,
                                  const NativeVec3& centre, NativeFloat radius, std::uint32_t mask, bool all);

/// The query view of each shape, in order.
std::vector<ShapeInstance> shape_instances(std::span<const CollisionShape> shapes);

}  // namespace ostwend::world
