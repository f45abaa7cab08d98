#pragma once

// The collision model of one loaded scene: its placed shapes, the registered character colliders, the
// fallback ground of generated fields, and the contacts of the latest query. Main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "world/collision/collision_types.hpp"
#include "world/collision/shape_query.hpp"

namespace ostwend::world {

struct CollisionWorld;

/// A ground height source for points the shapes do not cover (the generated field's terrain).
class HeightSource {
public:
    virtual ~HeightSource() = default;
    virtual NativeFloat height(NativeFloat x, NativeFloat y) const = 0;
};

/// A map's own character movement, to which `move_character` hands every move of its world.
class HomebrewCollision {
public:
    virtual ~HomebrewCollision() = default;
    virtual MoveResult move_character(CollisionWorld& world, DynamicCollider& collider, const NativeVec4& from,
                                      const NativeVec4& delta, NativeFloat body_radius, bool lenient) const = 0;
};

/// What the camera sees of a collision world.
class SurfaceQuery {
public:
    virtual ~SurfaceQuery() = default;
    /// The nearest hit with the camera segment mask and flag.
    virtual NearestHit segment_hit(const NativeVec4& from, const NativeVec4& to) = 0;
    /// The push out of the camera sphere at the centre (w = 1.0), or none when it touches nothing.
    virtual std::optional<NativeVec4> sweep(const NativeVec4& centre) = 0;
    virtual NativeFloat fallback_height(NativeFloat x, NativeFloat y) = 0;
};

struct ColliderCell {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend constexpr bool operator==(ColliderCell, ColliderCell) = default;
};

struct ColliderCellHash {
    std::size_t operator()(ColliderCell c) const noexcept {
        return std::hash<std::uint64_t>{}(std::uint64_t{static_cast<std::uint32_t>(c.x)} << 32 |
                                          static_cast<std::uint32_t>(c.y));
    }
};

struct ColliderStore;

/// The registered colliders and their id index: read by anyone, changed only by the collider functions
/// (dynamic_colliders.hpp), so the index cannot fall out of step with the copies unseen.
template <class Records>
class ColliderRecords {
public:
    const Records& records() const { return items_; }
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }
    decltype(auto) operator[](std::size_t i) const { return items_[i]; }
    template <class Key> decltype(auto) at(const Key& key) const { return items_.at(key); }
    template <class Key> auto find(const Key& key) const { return items_.find(key); }
    template <class Key> bool contains(const Key& key) const { return items_.contains(key); }
    friend bool operator==(const ColliderRecords&, const ColliderRecords&) = default;

private:
    friend struct ColliderStore;
    Records items_;
};

/// The only generated bounds there are: the 48000-unit torus of the fields.
inline constexpr std::array<NativeFloat, 4> GENERATED_FIELD_BOUNDS{NativeFloat{0}, NativeFloat{0},
                                                                   NativeFloat{0x473B8000u}, NativeFloat{0x473B8000u}};

struct CollisionWorld final : SurfaceQuery {
    std::vector<CollisionShape> shapes;  // fixed between set_collision_shapes calls
    std::vector<SurfaceContact> contacts;
    ColliderRecords<std::vector<DynamicCollider>> colliders;
    std::unordered_map<ColliderCell, std::vector<std::uint64_t>, ColliderCellHash> cells;
    ColliderRecords<std::unordered_map<std::uint32_t, std::uint64_t>> collider_index;  // id to copy
    std::shared_ptr<const HomebrewCollision> homebrew_collision;
    std::shared_ptr<const HeightSource> fallback_source;
    std::array<NativeFloat, 2> origin{};
    SurfaceContact nearest_contact;
    std::optional<std::array<NativeFloat, 4>> generated_bounds;
    CollisionSettings settings;
    std::uint32_t fallback_enabled = 0;
    std::uint32_t fallback_attribute = 0;
    std::uint32_t hit_count = 0;
    float largest_collider_radius = 0.0f;
    std::uint32_t collider_kinds = 0;
    // Query scratch, remade by every query: the views, the world boxes of the shapes at the origin (made again
    // after set_collision_shapes), and the shapes a query's box may reach.
    std::vector<ShapeInstance> query_views;
    std::vector<std::pair<bool, NativeBoxKeys>> query_shape_boxes;
    std::vector<std::array<std::int32_t, 2>> query_shape_x;  // their x keys (all x for a placed shape), scanned first
    std::vector<std::uint32_t> query_listed;
    // The triangles of the shapes at the origin in one list (made with the boxes), which answers queries with
    // no zero-exponent word for those shapes, and a query's candidates in it.
    FlatTriangles query_flat;
    bool query_flat_every = false;  // every shape is in the list
    std::vector<std::uint64_t> query_flat_found;
    HitQueryResult query_hits;  // the latest segment query's hits
    // The shapes by place, made with the boxes: a grid over the x and y extents of the shapes at the origin,
    // each cell listing in order the shapes that reach it (a placed shape reaches every cell); empty for few
    // shapes. query_grid holds the lowest x and y values and the cells per unit on each.
    std::vector<std::vector<std::uint32_t>> query_shape_cells;
    std::array<double, 4> query_grid{};
    // The latest ground probe that hit: its segment (x, y, top, bottom, w) and mask, and what it left. The
    // same probe again gives the same hits over the fixed shapes, so it is answered from here.
    struct GroundMemo {
        bool valid = false;
        std::array<std::uint32_t, 6> key{};
        std::vector<SurfaceContact> contacts;
        SurfaceContact nearest;
        std::uint32_t hit_count = 0;
    };
    GroundMemo ground_memo;

    NearestHit segment_hit(const NativeVec4& from, const NativeVec4& to) override;
    std::optional<NativeVec4> sweep(const NativeVec4& centre) override;
    NativeFloat fallback_height(NativeFloat x, NativeFloat y) override;
};

/// A world over the shapes with the settings; everything else empty or zero.
CollisionWorld build_collision_world(std::vector<CollisionShape> shapes, const CollisionSettings& settings);

/// Replaces the shapes (a scene whose active or moving shapes change); the boxes, the grid and the remembered
/// ground probe of the old ones are dropped.
void set_collision_shapes(CollisionWorld& world, std::vector<CollisionShape> shapes);

/// The nearest hit of the segment (x, y, z of both ends); replaces the contacts and, when found, the nearest.
NearestHit segment_hit(CollisionWorld& world, const NativeVec4& from, const NativeVec4& to, std::uint32_t mask,
                       std::uint32_t probe_flag);

/// The hits of the segment (x, y, z of both ends) over the shapes, in query order and at most 32, pruned as
/// every query of the world; the world's contacts and nearest contact stay. Valid until the next query.
std::span<const HitRecord> segment_hits(CollisionWorld& world, const NativeVec4& from, const NativeVec4& to,
                                        std::uint32_t mask, bool all);

/// Pushes the position out of the sphere's contacts (heights only when vertical) and stores them with their
/// normal groups; found and the nearest distance.
NearestHit sweep_move(CollisionWorld& world, NativeVec4& position, const NativeVec4& centre, NativeFloat radius,
                      std::uint32_t mask, std::uint32_t probe_flag, bool vertical);

/// The ground height under the position: a probe from 105 above to 1000 below, else the fallback ground of a
/// generated field, else the position's own height.
NativeFloat ground_height(CollisionWorld& world, const NativeVec4& position, std::uint32_t mask);

/// The fallback source's height at the wrapped point; 0.0 without a source.
NativeFloat fallback_height(const CollisionWorld& world, NativeFloat x, NativeFloat y);

/// The position wrapped once onto the torus (w = 1.0) and whether it changed; unchanged without bounds.
std::pair<NativeVec4, bool> wrap_world_position(const CollisionWorld& world, const NativeVec4& position);

/// origin += (dx, dy), wrapped once with bounds.
void shift_world_origin(CollisionWorld& world, NativeFloat dx, NativeFloat dy);

/// The material of the nearest eligible contact among the first `limit` (at most 32) and the OR of their
/// attributes.
SurfaceSummary contact_surface_attributes(std::span<const SurfaceContact> contacts, std::uint64_t limit);
/// The same over the hits of a query.
SurfaceSummary contact_surface_attributes(std::span<const HitRecord> hits, std::uint64_t limit);

}  // namespace ostwend::world
