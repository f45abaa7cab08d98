/*
 * Builds a shadow volume from a shadow mesh: bounds, positions, distinct integer face normals,
 * triangles, and the edges between faces of different normal. One pass over the triangles matches
 * each face normal against those already kept, then looks up the three sides in the edge list,
 * where a side is added, dropped as flat or joined to its neighbour. Triangles and edges name
 * normals by index, so normals are only appended. The count of convex against concave joins
 * decides at the end whether there is a volume.
 */
#include "data/scene/shadow.hpp"

#include "data/native/native_float.hpp"

#include <algorithm>
#include <unordered_map>

namespace ostwend::data {
namespace {

// 255/256: normals closer than this share one index.
constexpr NativeFloat SAME_PLANE{0x3F7F0000u};

using Vec3i = std::array<std::int32_t, 3>;
using UnitVec = std::array<NativeFloat, 3>;

std::int32_t wrap_sub(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
// Unsigned products wrap, where signed overflow would be undefined. Corner differences reach
// 65535, and 65535 * 65535 wraps to -131071.
std::int32_t wrap_mul(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

UnitVec unit(const Vec3i& n) {
    const NativeFloat x = native_i32_to_f32(n[0]), y = native_i32_to_f32(n[1]), z = native_i32_to_f32(n[2]);
    const NativeFloat s = native_plus(native_plus(native_mul(x, x), native_mul(y, y)), native_mul(z, z));
    const NativeFloat r = native_div(NATIVE_ONE, native_sqrt(s));
    return {native_mul(x, r), native_mul(y, r), native_mul(z, r)};
}

NativeFloat dot(const UnitVec& a, const UnitVec& b) {
    return native_plus(native_plus(native_mul(a[0], b[0]), native_mul(a[1], b[1])), native_mul(a[2], b[2]));
}

// Orders console floats; exponent 0 reads as zero whatever its sign.
bool native_greater(NativeFloat a, NativeFloat b) {
    const auto key = [](NativeFloat v) -> std::int64_t {
        if (native_exponent(v) == 0) return 0;
        const std::int64_t magnitude = v.bits & NATIVE_MAGNITUDE;
        return native_sign(v) ? -magnitude : magnitude;
    };
    return key(a) > key(b);
}

// Direction is part of the key: 1 to 2 gives 0x0000000100000002, 2 to 1 gives 0x0000000200000001.
std::uint64_t edge_key(std::uint32_t from, std::uint32_t to) { return (std::uint64_t{from} << 32) | to; }

// The open edges by direction; a key can hold several edges of a mesh that is not manifold.
class EdgeList {
public:
    // by_key_ holds positions in this list, so add and remove only through the methods; face and
    // other are not in the key and may change in place.
    std::vector<ShadowEdge> edges;

    // Takes the lowest position among edges sharing a key. The slots are not sorted, because
    // remove() re-registers a moved edge at the end of its slot list.
    std::optional<std::size_t> find(std::uint32_t from, std::uint32_t to) const {
        const auto it = by_key_.find(edge_key(from, to));
        if (it == by_key_.end() || it->second.empty()) return std::nullopt;
        return *std::min_element(it->second.begin(), it->second.end());
    }
    void append(const ShadowEdge& edge) {
        by_key_[edge_key(edge.from, edge.to)].push_back(edges.size());
        edges.push_back(edge);
    }
    // The last edge takes the removed one's place.
    void remove(std::size_t at) {
        // Both edges must be forgotten before the overwrite, since forget() reads the key from
        // edges[at]. Removing position 1 of 4 moves edge 3 to position 1.
        forget(at);
        const std::size_t last = edges.size() - 1;
        if (at != last) {
            forget(last);
            edges[at] = edges[last];
            by_key_[edge_key(edges[at].from, edges[at].to)].push_back(at);
        }
        edges.pop_back();
    }

private:
    void forget(std::size_t at) {
        auto& slots = by_key_[edge_key(edges[at].from, edges[at].to)];
        slots.erase(std::find(slots.begin(), slots.end(), at));
    }
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> by_key_;
};

}  // namespace

std::optional<ShadowVolume> build_shadow_volume(const ModelMesh& mesh) {
    if (mesh.kind != MeshKind::Shadow || mesh.positions.empty()) return std::nullopt;
    ShadowVolume volume;
    // Inverted 16-bit limits, so the first position sets both ends of each axis.
    volume.bounds = {32767, 32767, 32767, -32768, -32768, -32768};
    for (const auto& p : mesh.positions)
        for (int axis = 0; axis < 3; ++axis) {
            volume.bounds[axis] = std::min(volume.bounds[axis], p[axis]);
            volume.bounds[axis + 3] = std::max(volume.bounds[axis + 3], p[axis]);
        }
    volume.positions = mesh.positions;
    // A corner index past the positions reads as the origin; the triangle still stores the index
    // as given.
    const auto point = [&](std::uint32_t i) -> Vec3i {
        if (i >= volume.positions.size()) return {0, 0, 0};
        const auto& p = volume.positions[i];
        return {p[0], p[1], p[2]};
    };

    std::vector<UnitVec> units;
    EdgeList edges;
    std::uint64_t convex = 0, concave = 0;
    volume.triangles.reserve(mesh.triangles.size());
    for (const auto& [a, b, c] : mesh.triangles) {
        const Vec3i pa = point(a), pb = point(b), pc = point(c);
        // The normal is (b - c) x (c - a). Corners (0,0,0), (1,0,0), (0,1,0) give d = (1,-1,0), f
        // = (0,1,0) and n = (0,0,1).
        const Vec3i d{wrap_sub(pb[0], pc[0]), wrap_sub(pb[1], pc[1]), wrap_sub(pb[2], pc[2])};
        const Vec3i f{wrap_sub(pc[0], pa[0]), wrap_sub(pc[1], pa[1]), wrap_sub(pc[2], pa[2])};
        const Vec3i n{wrap_sub(wrap_mul(d[1], f[2]), wrap_mul(d[2], f[1])),
                      wrap_sub(wrap_mul(d[2], f[0]), wrap_mul(d[0], f[2])),
                      wrap_sub(wrap_mul(d[0], f[1]), wrap_mul(d[1], f[0]))};
        const UnitVec u = unit(n);
        // The first kept normal within about 5 degrees wins, so triangle order affects the
        // grouping. units and volume.normals grow together and share indices.
        std::size_t face = units.size();
        for (std::size_t m = 0; m < units.size(); ++m)
            if (native_greater(dot(u, units[m]), SAME_PLANE)) {
                face = m;
                break;
            }
        if (face == units.size()) {
            // More normals than the shadow pass can hold: the model casts no volume shadow.
            if (units.size() == SHADOW_MAX_NORMALS) return std::nullopt;
            units.push_back(u);
            volume.normals.push_back(n);
        }
        const auto i = static_cast<std::int32_t>(face);
        volume.triangles.push_back({.corners = {a, b, c}, .normal = static_cast<std::int16_t>(i)});

        const std::array<std::array<std::uint32_t, 3>, 3> sides{{{a, b, c}, {b, c, a}, {c, a, b}}};
        for (const auto& [from, to, opposite] : sides) {
            // A neighbour wound the same way runs along the shared side in the opposite direction,
            // hence the swapped ends.
            const auto found = edges.find(to, from);
            if (!found) {
                // ~i is negative for any index, so the sign marks an open edge: face 5 stores -6.
                edges.append({.from = from, .to = to, .face = i, .other = ~i});
                continue;
            }
            ShadowEdge& edge = edges.edges[*found];
            // Both sides share one normal index, so the edge is flat and cannot be part of a
            // silhouette.
            if (edge.face == i) {
                edges.remove(*found);
                continue;
            }
            const Vec3i& m = volume.normals[static_cast<std::size_t>(edge.face)];
            const Vec3i pw = point(opposite), pu = point(from);
            // Negative when the new triangle's far corner lies behind the neighbour's plane, a
            // convex join; zero counts as concave. The 64-bit terms hold a 32-bit normal times a
            // 17-bit difference.
            const std::int64_t s = std::int64_t{m[0]} * (std::int64_t{pw[0]} - pu[0]) +
                                   std::int64_t{m[1]} * (std::int64_t{pw[1]} - pu[1]) +
                                   std::int64_t{m[2]} * (std::int64_t{pw[2]} - pu[2]);
            if (s < 0) ++convex;
            else ++concave;
            edge.other = edge.face;
            edge.face = i;
        }
    }
    volume.edges = std::move(edges.edges);
    // A tie between convex and concave passes.
    if (convex < concave || volume.edges.empty()) return std::nullopt;
    return volume;
}

}  // namespace ostwend::data

