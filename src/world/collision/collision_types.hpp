#pragma once

// The records the collision queries, the collision world and the character movement share.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "data/native/native_matrix.hpp"
#include "data/scene/lathrim_hit.hpp"

namespace ostwend::world {

using data::NativeFloat;
using data::NativeMat4;
using data::NativeVec3;
using data::NativeVec4;

/// A native value as an integer that orders as native comparison does (exponent 0 is zero of either sign).
constexpr std::int64_t native_order_key(NativeFloat x) {
    const std::int64_t magnitude = data::native_exponent(x) == 0 ? 0 : std::int64_t{x.bits & 0x7FFFFFFFu};
    return data::native_sign(x) ? -magnitude : magnitude;
}

/// A bounding-volume tree over the boxes of one hit-mesh part's triangles.
struct BoxTreeNode {
    std::uint64_t tag = 0;    // 0 leaf, 1 inner
    std::uint64_t first = 0;  // leaf: first permutation position; inner: left child node
    std::uint64_t second = 0; // leaf: end permutation position (exclusive); inner: right child node
    data::Bounds box;
    friend constexpr bool operator==(const BoxTreeNode&, const BoxTreeNode&) = default;
};

inline constexpr std::uint64_t BOX_TREE_LEAF = 0;
inline constexpr std::uint64_t BOX_TREE_INNER = 1;

/// A box as integer keys of the native order (exponent 0 is zero; the keys fit 32 bits), for many overlap
/// tests against one box.
struct NativeBoxKeys {
    std::array<std::int32_t, 3> min{}, max{};
    friend constexpr bool operator==(const NativeBoxKeys&, const NativeBoxKeys&) = default;
};

constexpr NativeBoxKeys native_box_keys(const data::Bounds& box) {
    NativeBoxKeys keys;
    for (std::size_t axis = 0; axis < 3; ++axis) {
        keys.min[axis] = static_cast<std::int32_t>(native_order_key(box.min[axis]));
        keys.max[axis] = static_cast<std::int32_t>(native_order_key(box.max[axis]));
    }
    return keys;
}

/// bounds_overlap on keys (every comparison made, without branches: the answers of a walk rarely repeat).
constexpr bool native_keys_overlap(const NativeBoxKeys& a, const NativeBoxKeys& b) {
    int apart = 0;
    for (std::size_t axis = 0; axis < 3; ++axis)
        apart |= int{b.max[axis] < a.min[axis]} | int{a.max[axis] < b.min[axis]};
    return apart == 0;
}

/// A node as the query walk reads it, in one small record: the keys of its box, and its tag and indices as
/// in BoxTreeNode.
struct BoxTreeWalkNode {
    NativeBoxKeys keys;
    std::uint32_t tag = 0;
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    friend constexpr bool operator==(const BoxTreeWalkNode&, const BoxTreeWalkNode&) = default;
};

struct BoxTree {
    std::vector<BoxTreeNode> nodes;          // pre-order, root first; empty for no items
    std::vector<std::uint64_t> permutation;  // item indices
    // The nodes as the walk reads them, made with the nodes; a tree whose walk nodes do not match its nodes
    // in number (one put together by hand, or one too large for 32-bit indices) is walked on its nodes.
    std::vector<BoxTreeWalkNode> walk_nodes;
    std::vector<NativeBoxKeys> item_keys;  // the keys of each item's box, by item index, made likewise
    std::vector<NativeBoxKeys> leaf_keys;  // the same keys in permutation order, read beside the leaves
    friend bool operator==(const BoxTree&, const BoxTree&) = default;
};

/// A part's triangles by place: a grid over the x and y extents of their boxes, each cell listing in ascending
/// order the triangles whose box keys reach it (a key's cell never falls as the key rises, so boxes whose keys
/// overlap share a cell); no cells for a part too small or too spread out for one.
struct TriangleGrid {
    std::array<double, 4> frame{};  // the lowest x and y values, and the cells per unit on each
    std::uint32_t columns = 0;
    std::uint32_t rows = 0;
    struct Entry {
        NativeBoxKeys keys;
        std::uint32_t item = 0;
        std::array<std::uint16_t, 2> first_cell{};  // the item's lowest column and row
    };
    std::vector<std::uint32_t> starts;  // cell y × columns + x lists entries[starts[c]] to entries[starts[c + 1]]
    std::vector<Entry> entries;
    std::size_t item_count = 0;
};

/// The triangles of one attribute in a part, with a tree whose permutation holds their part indices and a grid
/// whose entries do.
struct AttributeTree {
    std::uint32_t attribute = 0;
    BoxTree tree;
    TriangleGrid grid;
};

/// A shape's triangles parted by attribute, so a query walks only the attributes its mask admits; made by
/// `new_collision_mesh` for the mesh and trees it holds (so neither can be freed and another made in its
/// place), and used only while the shape still holds those. A part with many attributes has no sets and is
/// walked on its own tree.
struct ShapeQueryIndex {
    std::shared_ptr<const data::HitMesh> mesh;
    std::shared_ptr<const std::vector<BoxTree>> trees;
    std::vector<std::vector<AttributeTree>> parts;  // one per part, in part order
    std::vector<std::vector<NativeVec3>> unit_normals;  // per part, each triangle's world normal under the identity
    std::vector<std::vector<std::uint8_t>> ranges;      // per part, each triangle's hit_triangle_ranges
    std::vector<TriangleGrid> grids;  // per part without sets, over the part tree's item keys
};

inline constexpr NativeMat4 SHAPE_IDENTITY = data::native_identity_matrix();

/// The triangles of a world's shapes at the origin in one list, in shape, part and triangle order, for queries
/// whose box needs no local arithmetic: a shape is listed when every triangle of its enabled parts has keys
/// within its mesh's (and its part's, for several parts), so that a triangle whose keys reach a query's leaves
/// the mesh and part tests passed. The items are parted by attribute (all in one set past 16 attributes), each
/// set scanned whole when small, through a grid otherwise. Each item holds a copy of its triangle and of its
/// unit normal, so a query reads one record a candidate rather than the shape's mesh and index.
struct FlatTriangles {
    /// Three cache lines: the first holds what only a hit reads (the unit normal) and the triangle's box, which
    /// the walk never reads (the keys decide boxes); every word a test or the walk reads lies in the other two,
    /// so a candidate that misses touches two lines.
    struct alignas(64) Item {
        NativeVec3 unit_normal{};                 // its hit_world_normal under the identity, where `normal_made`
        std::array<std::uint32_t, 7> unused{};    // puts the triangle's box at the end of the first line
        data::HitTriangle tri;                    // the shape's triangle, word for word
        std::uint32_t shape = 0;
        std::uint32_t part = 0;
        std::uint32_t triangle = 0;
        std::uint32_t attribute = 0;    // the triangle's
        std::uint8_t ranges = 0;        // hit_triangle_ranges
        bool normal_made = false;       // the shape's index holds the unit normal (else it is made for a hit)
        bool identity = false;          // the shape's to_world is the identity
    };
    struct Set {
        bool single = false;  // every item has `attribute`; otherwise the set holds every attribute
        std::uint32_t attribute = 0;
        std::vector<std::uint32_t> members;  // item indices, ascending
        std::vector<NativeBoxKeys> keys;     // by member
        TriangleGrid grid;                   // over the keys, its entries naming items; no cells for a small set
    };
    std::vector<Item> items;
    std::vector<Set> sets;
    std::vector<std::uint8_t> listed;  // by shape: nonzero for the shapes here
    bool usable = false;               // false: every query takes the shapes one by one
};

/// A hit mesh placed in world space for the duration of one query; it owns neither the mesh nor the
/// matrices, which its maker keeps (a query makes one view per shape, so views stay small).
struct ShapeInstance {
    const data::HitMesh* mesh = nullptr;
    const NativeMat4* to_world = &SHAPE_IDENTITY;  // row 3 is the position
    const NativeMat4* to_local = &SHAPE_IDENTITY;  // rows 0 to 2 rotate world to local
    std::uint32_t part_mask = 0xFFFFFFFFu;  // bit j mod 32 enables part j
    bool rotated = false;                   // false: world to local is a plain subtraction of the position
};

/// One hit of a query.
struct HitRecord {
    std::uint64_t shape = 0;
    std::uint64_t part = 0;
    std::uint64_t triangle = 0;
    NativeVec3 point{};  // world
    NativeVec3 normal{}; // world, unit
    NativeFloat distance;
    std::uint32_t attribute = 0;
    NativeVec3 local_normal{};
    std::uint32_t feature = 0;         // 0 segment, 1 face, 2 edge, 3 vertex
    std::uint32_t feature_number = 0;  // edge or vertex k + 1
    friend constexpr bool operator==(const HitRecord&, const HitRecord&) = default;
};

/// Hit lists keep at most this many records; further hits overwrite the last one.
inline constexpr std::size_t HIT_LIST_CAP = 32;

struct HitQueryResult {
    std::vector<HitRecord> hits;
    std::uint32_t found = 0;  // every hit, those that overwrote the last record included
    friend bool operator==(const HitQueryResult&, const HitQueryResult&) = default;
};

/// Contact features of a sphere hit.
inline constexpr std::uint32_t HIT_FEATURE_SEGMENT = 0;
inline constexpr std::uint32_t HIT_FEATURE_FACE = 1;
inline constexpr std::uint32_t HIT_FEATURE_EDGE = 2;
inline constexpr std::uint32_t HIT_FEATURE_VERTEX = 3;

/// One entry of a collision world's shape list: a shared hit mesh with a box tree per part.
struct CollisionShape {
    std::shared_ptr<const data::HitMesh> mesh;
    std::shared_ptr<const std::vector<BoxTree>> trees;  // one per part, in part order
    std::uint64_t tree_count = 0;
    NativeMat4 to_world = data::native_identity_matrix();
    NativeMat4 to_local = data::native_identity_matrix();
    std::uint32_t object = 0;
    std::uint32_t word1 = 0;
    std::uint32_t shape_id = 0;
    std::uint32_t rotated = 0;  // nonzero: to_local's rotation applies
    std::uint32_t part_mask = 0xFFFFFFFFu;
    std::shared_ptr<const ShapeQueryIndex> query_index;  // none: every part is walked on its tree
};

/// The probe masks and flags every builder passes.
struct CollisionSettings {
    std::uint32_t ground_mask = 0x20000001u;
    std::uint32_t wall_mask = 0x40000001u;
    std::uint32_t character_probe_flag = 1;
    std::uint32_t camera_segment_mask = 4;
    std::uint32_t camera_segment_flag = 0;
    NativeFloat camera_sphere_radius{0x41C80000u};  // 25.0
    std::uint32_t camera_sphere_mask = 4;
    std::uint32_t camera_sphere_flag = 0;
    std::uint8_t sqrt_mode = 255;  // 0 or 1: the library-style and host roots; otherwise the native root
    friend constexpr bool operator==(const CollisionSettings&, const CollisionSettings&) = default;
};

/// A hit as the collision world keeps it.
struct SurfaceContact {
    NativeVec4 point{};
    NativeVec4 normal{};
    NativeVec4 local_normal{};
    std::uint64_t triangle = 0;  // all bits set for a synthesized ground contact
    NativeFloat distance;
    std::uint32_t feature = 0;
    std::uint32_t feature_number = 0;
    std::uint32_t normal_group = 0;  // sweeps: the kept contact's group, 0xFFFFFFFF for dropped ones
    std::uint32_t attribute = 0;
    friend constexpr bool operator==(const SurfaceContact&, const SurfaceContact&) = default;
};

struct NearestHit {
    bool found = false;
    NativeVec4 point{};  // meaningful only when found
    NativeFloat distance;
    friend constexpr bool operator==(const NearestHit&, const NearestHit&) = default;
};

struct SurfaceSummary {
    bool found = false;
    std::uint32_t material = 0;  // meaningful only when found
    std::uint32_t flags = 0;
    friend constexpr bool operator==(const SurfaceSummary&, const SurfaceSummary&) = default;
};

/// A character's sphere at its feet, as its owner keeps it and the collision world copies it.
struct DynamicCollider {
    std::uint32_t surface_found = 1;
    std::uint32_t surface_bits = 0;
    NativeVec4 position{};  // the foot point
    NativeFloat radius;
    NativeFloat sweep_lift;        // added to z for the surface sweep and the wall segments
    std::uint32_t sweep_mask = 0;  // 0: no surface sweep
    NativeVec4 push{};
    std::uint32_t collide_mask = 0;
    std::uint32_t kind = 0;
    std::uint32_t id = 0;  // unique among the colliders of one world
    bool registered = false;
    bool pass_through = false;
    friend constexpr bool operator==(const DynamicCollider&, const DynamicCollider&) = default;
};

struct MoveResult {
    std::uint32_t flags = 0;  // bit 0: pushed by a collider of kind bit 1; bit 1: blocked
    NativeVec4 delta{};
    friend constexpr bool operator==(const MoveResult&, const MoveResult&) = default;
};

inline constexpr std::uint32_t MOVE_PUSHED_BY_KIND_2 = 1;
inline constexpr std::uint32_t MOVE_BLOCKED = 2;

}  // namespace ostwend::world
