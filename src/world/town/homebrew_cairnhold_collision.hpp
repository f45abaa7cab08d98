#pragma once

// Cairnhold's own character movement: vertical wall segments from the map's wall triangles in a grid of
// 256-unit cells, round obstacles made from the other characters, and the ground of the collision world.
// Host single precision throughout, except for the collision world's own probes.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <unordered_map>
#include <vector>

#include "data/core/asset_error.hpp"
#include "world/collision/collision_world.hpp"

namespace ostwend::world {

/// A wall's horizontal segment with the height range of its source triangle.
struct CairnholdWall {
    std::array<float, 2> start{};
    std::array<float, 2> end{};
    std::array<float, 2> normal{};  // unit horizontal part of the triangle's normal, or (0, 0)
    float low = 0.0f;
    float high = 0.0f;
    friend constexpr bool operator==(const CairnholdWall&, const CairnholdWall&) = default;
};

/// The walls and their cells; fixed once built, shared between the town and its collision world.
struct CairnholdCollision final : HomebrewCollision {
    std::vector<CairnholdWall> walls;
    std::unordered_map<ColliderCell, std::vector<std::uint64_t>, ColliderCellHash> cells;

    MoveResult move_character(CollisionWorld& world, DynamicCollider& collider, const NativeVec4& from,
                              const NativeVec4& delta, NativeFloat body_radius, bool lenient) const override;
};

inline constexpr float CAIRNHOLD_CELL_SIZE = 256.0f;
/// The most cells one wall may cover (a box of 65536 units a side): a wider one is a broken container.
inline constexpr std::int64_t CAIRNHOLD_MAX_WALL_CELLS = std::int64_t{1} << 16;

/// A sphere of radius `radius` around (x, y, z) standing for another character.
struct ObstacleCircle {
    std::array<float, 2> centre{};
    float z = 0.0f;
    float radius = 0.0f;
    friend constexpr bool operator==(const ObstacleCircle&, const ObstacleCircle&) = default;
};

/// What one penetration test sees: the walls near the mover, its current place and size, the obstacles.
struct CairnholdProbe {
    const CairnholdCollision& collision;
    std::span<const std::uint64_t> candidates;  // wall indices
    std::array<float, 3> position{};             // the mover's current position
    float sweep_lift = 0.0f;
    float radius = 0.0f;
    std::span<const ObstacleCircle> circles;
};

struct CairnholdPenetration {
    float depth = 0.0f;
    std::array<float, 2> direction{};
    friend constexpr bool operator==(const CairnholdPenetration&, const CairnholdPenetration&) = default;
};

/// The cell of a coordinate: floor(v / 256) held to the i32 range, NaN giving 0.
std::int32_t cairnhold_cell(float v);

/// The walls of the shapes' enabled parts (triangles classed as wall with bit 0), as stored in the meshes;
/// a wall covering more than `CAIRNHOLD_MAX_WALL_CELLS` cells fails the build.
std::expected<CairnholdCollision, data::AssetError> build_cairnhold_collision(std::span<const CollisionShape> shapes);

/// The registered colliders of kind 16 other than `own_id`, each grown by `radius`.
std::vector<ObstacleCircle> collect_obstacle_circles(std::span<const DynamicCollider> colliders, std::uint32_t own_id,
                                                     float radius);

/// The deepest penetration of the mover's circle at `point` into the candidate walls and the obstacles.
CairnholdPenetration cairnhold_penetration(const CairnholdProbe& probe, std::array<float, 2> point);

/// One character move over Cairnhold's walls and ground; updates the collider and the world's copy of it.
MoveResult move_in_cairnhold(const CairnholdCollision& collision, CollisionWorld& world, DynamicCollider& collider,
                             const NativeVec4& from, const NativeVec4& delta, NativeFloat body_radius, bool lenient);

}  // namespace ostwend::world
