#pragma once

// Hit (collision) meshes: the plain triangles a scene member carries beside its models, grouped under
// surface attribute words. Coordinates are native floats; the third axis points up.

#include <array>
#include <cstdint>
#include <expected>
#include <vector>

#include "data/core/asset_error.hpp"
#include "data/native/native_matrix.hpp"

namespace ostwend::data {

/// min x, y, z, then max x, y, z.
struct Bounds {
    NativeVec3 min{};
    NativeVec3 max{};
    friend constexpr bool operator==(const Bounds&, const Bounds&) = default;
};

/// One triangle with what every collision query reads, computed once when the mesh is parsed.
struct HitTriangle {
    Bounds bounds;
    std::uint32_t attribute = 0;  // the group word's low 29 bits and the slope class (floor, wall, ceiling)
    NativeFloat plane;            // -(normal . a): a point p is in front when plane + normal . p > 0
    NativeVec3 a{};
    NativeVec3 b{};
    NativeVec3 c{};
    NativeVec3 normal{};
    std::array<NativeVec3, 3> edge_directions{};  // of b - a, c - b, a - c
    std::array<NativeFloat, 3> edge_lengths{};
    friend constexpr bool operator==(const HitTriangle&, const HitTriangle&) = default;
};

struct HitPart {
    std::vector<HitTriangle> triangles;  // groups in order, triangles in order within a group
    Bounds bounds;
    friend bool operator==(const HitPart&, const HitPart&) = default;
};

struct HitMesh {
    std::vector<HitPart> parts;  // one for every parsed mesh
    Bounds bounds;
    std::uint32_t object = 0;  // the first two words of the hit record, kept for the loaders
    std::uint32_t word1 = 0;
    friend bool operator==(const HitMesh&, const HitMesh&) = default;
};

struct WbxIndex;

/// One mesh per hit record (kind 0x0B00, outside the frame section) with at least one group, in record order;
/// the first malformed record fails the whole parse with a Format error. A record walk that stops early keeps
/// the meshes before the stop and logs a warning.
std::expected<std::vector<HitMesh>, AssetError> parse_hit_mesh(const WbxIndex& member);

/// The triangle record of three vertices (a, b, c as nine floats) under a group attribute word.
HitTriangle hit_triangle_from_vertices(const std::array<NativeFloat, 9>& vertices, std::uint32_t attribute);

/// Grows the bounds to include the point (native comparison: exponent 0 reads as zero).
inline void extend_bounds(Bounds& bounds, const NativeVec3& p) {
    for (std::size_t axis = 0; axis < 3; ++axis) {
        if (native_less(p[axis], bounds.min[axis])) bounds.min[axis] = p[axis];
        if (native_less(bounds.max[axis], p[axis])) bounds.max[axis] = p[axis];
    }
}

/// True when the boxes overlap; boxes that only touch overlap.
inline bool bounds_overlap(const Bounds& a, const Bounds& b) {
    for (std::size_t axis = 0; axis < 3; ++axis) {
        if (native_less(b.max[axis], a.min[axis])) return false;
        if (native_less(a.max[axis], b.min[axis])) return false;
    }
    return true;
}

/// The slope classes a triangle's attribute carries in its top three bits.
inline constexpr std::uint32_t HIT_FLOOR = 0x20000000u;
inline constexpr std::uint32_t HIT_WALL = 0x40000000u;
inline constexpr std::uint32_t HIT_CEILING = 0x80000000u;

/// The selected field object a mesh belongs to: its hit record's second word, read as signed.
constexpr std::int32_t hit_group_key(const HitMesh& mesh) { return static_cast<std::int32_t>(mesh.word1); }

}  // namespace ostwend::data
