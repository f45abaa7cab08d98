#include "world/collision/shape_query.hpp"

#include "data/native/native_vec3.hpp"
#include "world/collision/box_tree.hpp"
#include "world/collision/hit_query.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <optional>
#include <tuple>

namespace ostwend::world {
namespace {

using data::native_less;

constexpr NativeFloat SHAPE_QUERY_EDGE_SLACK{0xBA83126Fu};  // -0.001

struct ShapeQueryContact {
    NativeVec3 point{};
    NativeFloat distance;
    std::uint32_t feature = 0;
    std::uint32_t number = 0;
};


// The walk both queries share: instance box, part mask and box, tree, sorted candidates, attribute and box.
// For a shape at the origin without rotation the local box has the values of the world box (subtracting +0
// changes no value), so the world box rejects it before any local arithmetic.
template <class Box, class Test>
void shape_query_walk(std::span<const ShapeInstance> instances, std::span<const CollisionShape> shapes,
                      const std::span<const std::uint32_t>* listed, std::uint32_t mask, bool all, HitQueryResult& result,
                      const data::Bounds& world_box, Box&& local_box, Test&& test) {
    thread_local std::vector<std::uint64_t> candidates;
    const NativeBoxKeys world_keys = listed ? NativeBoxKeys{} : native_box_keys(world_box);
    const std::size_t count = listed ? listed->size() : instances.size();
    for (std::size_t n = 0; n < count; ++n) {
        const std::size_t i = listed ? (*listed)[n] : n;
        const ShapeInstance& instance = instances[i];
        // (The world's list holds only shapes that passed this test.)
        if (!listed && shape_instance_unplaced(instance) &&
            !native_keys_overlap(world_keys, native_box_keys(instance.mesh->bounds)))
            continue;
        const data::Bounds box = local_box(instance);
        if (!data::bounds_overlap(box, instance.mesh->bounds)) continue;
        const auto& parts = instance.mesh->parts;
        const std::vector<BoxTree>* trees = shapes[i].trees.get();
        const ShapeQueryIndex* index = shapes[i].query_index.get();
        if (index &&
            (index->mesh.get() != instance.mesh || index->trees.get() != trees || index->parts.size() != parts.size()))
            index = nullptr;
        for (std::size_t j = 0; j < parts.size(); ++j) {
            if ((instance.part_mask >> (j % 32) & 1u) == 0) continue;
            if (parts.size() > 1 && !data::bounds_overlap(box, parts[j].bounds)) continue;
            if (trees == nullptr || j >= trees->size()) continue;
            const BoxTree& tree = (*trees)[j];
            if (tree.nodes.empty()) continue;
            candidates.clear();
            const NativeBoxKeys box_keys = native_box_keys(box);
            // With attribute sets, only the admitted ones are walked; their triangles are the part's admitted
            // ones, each in a leaf whose box holds its own, as in the part tree.
            const std::vector<AttributeTree>* sets = index && !index->parts[j].empty() ? &index->parts[j] : nullptr;
            const auto& triangles = parts[j].triangles;
            // The triangles' boxes as keys when the tree has them for these triangles.
            const bool keyed = tree.item_keys.size() == triangles.size();
            if (sets && std::none_of(sets->begin(), sets->end(), [&](const AttributeTree& set) {
                    return hit_attribute_admits(set.attribute, mask, all);
                }))
                continue;
            // The grids, and the item walks of trees with their items' keys in leaf order, leave only the
            // triangles whose boxes meet the query's; the attribute sets only admitted ones. The grids serve
            // where they serve every admitted set (or the part), the trees otherwise.
            const TriangleGrid* grid =
                index && index->grids.size() == parts.size() && index->grids[j].item_count == triangles.size()
                    ? &index->grids[j]
                    : nullptr;
            bool boxed = true;
            bool admitted = sets != nullptr;
            bool sorted = false;
            bool gridded = false;
            if (sets) {
                std::size_t walked = 0;
                gridded = true;
                for (const AttributeTree& set : *sets) {
                    if (!hit_attribute_admits(set.attribute, mask, all)) continue;
                    if (set.grid.item_count != set.tree.permutation.size() ||
                        !query_triangle_grid(set.grid, box_keys, candidates)) {
                        gridded = false;
                        break;
                    }
                    ++walked;
                }
                sorted = gridded && walked == 1;
                if (!gridded) candidates.clear();
            } else if (grid) {
                gridded = sorted = query_triangle_grid(*grid, box_keys, candidates);
            }
            if (gridded) {
                // The candidates are the grids'.
            } else if (sets) {
                for (const AttributeTree& set : *sets)
                    if (hit_attribute_admits(set.attribute, mask, all) &&
                        !query_box_tree_items(set.tree, box_keys, candidates)) {
                        boxed = false;
                        break;
                    }
                if (!boxed) {
                    candidates.clear();
                    for (const AttributeTree& set : *sets)
                        if (hit_attribute_admits(set.attribute, mask, all)) query_box_tree_keys(set.tree, box_keys, candidates);
                }
            } else if (!keyed || !query_box_tree_items(tree, box_keys, candidates)) {
                boxed = false;
                query_box_tree_keys(tree, box_keys, candidates);
            }
            if (!sorted) std::sort(candidates.begin(), candidates.end());
            const std::vector<NativeVec3>* normals =
                index && index->unit_normals.size() == parts.size() && index->unit_normals[j].size() == triangles.size()
                    ? &index->unit_normals[j]
                    : nullptr;
            for (const std::uint64_t k : candidates) {
                const data::HitTriangle& tri = triangles[k];
                if (!admitted && !hit_attribute_admits(tri.attribute, mask, all)) continue;
                if (!boxed &&
                    (keyed ? !native_keys_overlap(box_keys, tree.item_keys[k]) : !data::bounds_overlap(box, tri.bounds)))
                    continue;
                const std::optional<ShapeQueryContact> contact = test(instance, tri);
                if (!contact) continue;
                append_hit(result.hits, make_hit_record(instance, tri, contact->point, contact->distance, i, j, k,
                                                        contact->feature, contact->number,
                                                        normals ? &(*normals)[k] : nullptr));
                ++result.found;
            }
        }
    }
}

// The face test of one edge, whether t = (e × f) · unit(c - v) falls below the slack, in host doubles when
// the answer is certain; none otherwise. For moderate words of e, f, c and v only (the caller checks them):
// every native step truncates by less than 2^-23 of its value, which keeps the native t within 2^-19 P of the
// exact one, P = Σ |e_j f_k| + |e_k f_j| (given moderate words and |c - v|² of at least 2^-80, nothing
// saturates or is lost below the smallest single); a margin of 2^-12 P (and the doubles' own error, far
// smaller) leaves the native comparison as decided here.
std::optional<bool> shape_query_edge_outside(const NativeVec3& e, const NativeVec3& f, const NativeVec3& c,
                                             const NativeVec3& v) {
    using data::native_detail::host_double;
    const double e0 = host_double(e[0]), e1 = host_double(e[1]), e2 = host_double(e[2]);
    const double f0 = host_double(f[0]), f1 = host_double(f[1]), f2 = host_double(f[2]);
    const double u0 = host_double(c[0]) - host_double(v[0]), u1 = host_double(c[1]) - host_double(v[1]),
                 u2 = host_double(c[2]) - host_double(v[2]);
    const double uu = u0 * u0 + u1 * u1 + u2 * u2;
    if (!(uu >= 0x1p-80)) return std::nullopt;
    const double w0 = e1 * f2 - e2 * f1, w1 = e2 * f0 - e0 * f2, w2 = e0 * f1 - e1 * f0;
    const double p = std::fabs(e1 * f2) + std::fabs(e2 * f1) + std::fabs(e2 * f0) + std::fabs(e0 * f2) +
                     std::fabs(e0 * f1) + std::fabs(e1 * f0);
    const double t = (w0 * u0 + w1 * u1 + w2 * u2) / std::sqrt(uu);
    const double margin = p * 0x1p-12 + 0x1p-100;
    const double slack = host_double(SHAPE_QUERY_EDGE_SLACK);
    if (t > slack + margin) return false;
    if (t < slack - margin) return true;
    return std::nullopt;
}

std::optional<ShapeQueryContact> shape_query_sphere_contact(const data::HitTriangle& tri, const NativeVec3& c,
                                                            NativeFloat r, NativeFloat r2) {
    const NativeFloat s = data::native_plus(tri.plane, data::native_dot3(tri.normal, c));
    if (native_less(s, data::NATIVE_ZERO) || native_less(r, s)) return std::nullopt;
    const NativeVec3 f = data::native_vec3_scale(tri.normal, data::native_mul(s, data::NATIVE_MINUS_ONE));
    const std::array<const NativeVec3*, 3> vertices{&tri.a, &tri.b, &tri.c};
    if (data::native_exponent(s) != 0) {
        // The corners and edge directions lie side by side: their words, the foot's and the centre's are
        // checked as one run.
        static_assert(offsetof(data::HitTriangle, c) + sizeof(NativeVec3) == offsetof(data::HitTriangle, a) + 36 &&
                      offsetof(data::HitTriangle, edge_directions) == offsetof(data::HitTriangle, a) + 48);
        std::array<std::uint32_t, 24> words{};
        std::memcpy(words.data(), &tri.a, 9 * sizeof(NativeFloat));
        std::memcpy(words.data() + 9, &tri.edge_directions, 9 * sizeof(NativeFloat));
        for (std::size_t i = 0; i < 3; ++i) {
            words[18 + i] = f[i].bits;
            words[21 + i] = c[i].bits;
        }
        std::uint32_t moderate = 1;
        for (const std::uint32_t w : words) moderate &= hit_word_moderate(NativeFloat{w}) ? 1u : 0u;
        bool inside = true;
        for (std::size_t k = 0; k < 3 && inside; ++k) {
            if (const auto outside = moderate ? shape_query_edge_outside(tri.edge_directions[k], f, c, *vertices[k])
                                              : std::nullopt) {
                inside = !*outside;
                continue;
            }
            const NativeFloat t = data::native_dot3(data::native_cross3(tri.edge_directions[k], f),
                                                    data::native_length3(data::native_sub_vec3(c, *vertices[k])));
            if (native_less(t, SHAPE_QUERY_EDGE_SLACK)) inside = false;
        }
        if (inside) return ShapeQueryContact{data::native_add_vec3(c, f), s, HIT_FEATURE_FACE, 0};
    }
    std::optional<ShapeQueryContact> best;
    for (std::uint32_t k = 0; k < 3; ++k) {
        const NativeVec3& u = tri.edge_directions[k];
        if (data::native_exponent(u[0]) == 0 && data::native_exponent(u[1]) == 0 && data::native_exponent(u[2]) == 0)
            continue;
        const NativeFloat t = data::native_minus(data::native_dot3(u, c), data::native_dot3(*vertices[k], u));
        if (native_less(t, data::NATIVE_ZERO) || native_less(tri.edge_lengths[k], t)) continue;
        const NativeVec3 q = data::native_add_vec3(data::native_vec3_scale(u, t), *vertices[k]);
        const NativeVec3 g = data::native_sub_vec3(q, c);
        const NativeFloat g2 = data::native_dot3(g, g);
        if (native_less(r2, g2)) continue;
        const NativeFloat dist = data::native_sqrt(g2);
        if (!best || !native_less(best->distance, dist)) best = ShapeQueryContact{q, dist, HIT_FEATURE_EDGE, k + 1};
    }
    if (best) return best;
    for (std::uint32_t k = 0; k < 3; ++k) {
        const NativeVec3 g = data::native_sub_vec3(*vertices[k], c);
        const NativeFloat g2 = data::native_dot3(g, g);
        if (native_less(r2, g2)) continue;
        const NativeFloat dist = data::native_sqrt(g2);
        if (!best || !native_less(best->distance, dist))
            best = ShapeQueryContact{*vertices[k], dist, HIT_FEATURE_VERTEX, k + 1};
    }
    return best;
}

}  // namespace

// The two queries over every instance or over a list of them.
void shape_query_segment_walk(std::span<const ShapeInstance> instances, std::span<const CollisionShape> shapes,
                              const std::span<const std::uint32_t>* listed, const NativeVec3& start,
                              const NativeVec3& end, std::uint32_t mask, bool all, HitQueryResult& result);
void shape_query_sphere_walk(std::span<const ShapeInstance> instances, std::span<const CollisionShape> shapes,
                             const std::span<const std::uint32_t>* listed, const NativeVec3& centre, NativeFloat radius,
                             std::uint32_t mask, bool all, HitQueryResult& result);

bool shape_instance_unplaced(const ShapeInstance& instance) {
    const NativeVec4& t = (*instance.to_world)[3];
    return !instance.rotated && (t[0].bits | t[1].bits | t[2].bits) == 0;
}

void shape_instances(std::span<const CollisionShape> shapes, std::vector<ShapeInstance>& views) {
    views.clear();
    for (const CollisionShape& shape : shapes)
        views.push_back({shape.mesh.get(), &shape.to_world, &shape.to_local, shape.part_mask, shape.rotated != 0});
}

std::vector<ShapeInstance> shape_instances(std::span<const CollisionShape> shapes) {
    std::vector<ShapeInstance> views;
    views.reserve(shapes.size());
    shape_instances(shapes, views);
    return views;
}

HitQueryResult query_shape_segment(std::span<const ShapeInstance> instances, std::span<const CollisionShape> shapes,
                                   const NativeVec3& start, const NativeVec3& end, std::uint32_t mask, bool all) {
    HitQueryResult result;
    shape_query_segment_walk(instances, shapes, nullptr, start, end, mask, all, result);
    return result;
}

HitQueryResult query_shape_segment_listed(std::span<const ShapeInstance> instances, std::span<const CollisionShape> shapes,
                                          std::span<const std::uint32_t> listed, const NativeVec3& start,
                                          const NativeVec3& end, std::uint32_t mask, bool all) {
    HitQueryResult result;
    shape_query_segment_walk(instances, shapes, &listed, start, end, mask, all, result);
    return result;
}

void query_shape_segment_listed(std::span<const ShapeInstance> instances, std::span<const CollisionShape> shapes,
                                std::span<const std::uint32_t> listed, const NativeVec3& start, const NativeVec3& end,
                                std::uint32_t mask, bool all, HitQueryResult& result) {
    result.hits.clear();
    result.found = 0;
    shape_query_segment_walk(instances, shapes, &listed, start, end, mask, all, result);
}

void shape_query_segment_walk(std::span<const ShapeInstance> instances, std::span<const CollisionShape> shapes,
                              const std::span<const std::uint32_t>* listed, const NativeVec3& start,
                              const NativeVec3& end, std::uint32_t mask, bool all, HitQueryResult& result) {
    NativeVec3 s{};
    NativeVec3 e{};
    NativeVec3 dir{};
    const ShapeInstance* dir_of = nullptr;  // the instance whose direction dir holds
    data::Bounds world_box{start, start};
    data::extend_bounds(world_box, end);
    const bool plain = hit_words_kept(start) && hit_words_kept(end);
    const auto box = [&](const ShapeInstance& instance) {
        if (plain && shape_instance_unplaced(instance)) {
            s = start;
            e = end;
            return world_box;
        }
        std::tie(s, e) = local_segment(instance, start, end);
        data::Bounds b{s, s};
        data::extend_bounds(b, e);
        return b;
    };
    shape_query_walk(instances, shapes, listed, mask, all, result, world_box, box,
                     [&](const ShapeInstance& instance, const data::HitTriangle& tri) {
        if (dir_of != &instance) {
            dir = data::native_length3(data::native_sub_vec3(e, s));
            dir_of = &instance;
        }
        const auto hit = segment_meets_triangle(tri, s, e, dir);
        return hit ? std::optional<ShapeQueryContact>{{hit->point, hit->distance, HIT_FEATURE_SEGMENT, 0}}
                   : std::nullopt;
    });
}

HitQueryResult query_shape_sphere(std::span<const ShapeInstance> instances, std::span<const CollisionShape> shapes,
                                  const NativeVec3& centre, NativeFloat radius, std::uint32_t mask, bool all) {
    HitQueryResult result;
    shape_query_sphere_walk(instances, shapes, nullptr, centre, radius, mask, all, result);
    return result;
}

HitQueryResult query_shape_sphere_listed(std::span<const ShapeInstance> instances, std::span<const CollisionShape> shapes,
                                         std::span<const std::uint32_t> listed, const NativeVec3& centre,
                                         NativeFloat radius, std::uint32_t mask, bool all) {
    HitQueryResult result;
    shape_query_sphere_walk(instances, shapes, &listed, centre, radius, mask, all, result);
    return result;
}

void query_shape_sphere_listed(std::span<const ShapeInstance> instances, std::span<const CollisionShape> shapes,
                               std::span<const std::uint32_t> listed, const NativeVec3& centre, NativeFloat radius,
                               std::uint32_t mask, bool all, HitQueryResult& result) {
    result.hits.clear();
    result.found = 0;
    shape_query_sphere_walk(instances, shapes, &listed, centre, radius, mask, all, result);
}

void shape_query_sphere_walk(std::span<const ShapeInstance> instances, std::span<const CollisionShape> shapes,
                             const std::span<const std::uint32_t>* listed, const NativeVec3& centre, NativeFloat radius,
                             std::uint32_t mask, bool all, HitQueryResult& result) {
    const NativeFloat r2 = data::native_mul(radius, radius);
    NativeVec3 c{};
    // The vector forms give the bits of the word rules.
    const data::Bounds world_box{data::native_sub_vec3(centre, {radius, radius, radius}),
                                 data::native_add_vec3(centre, {radius, radius, radius})};
    const bool plain = hit_words_kept(centre);
    const auto box = [&](const ShapeInstance& instance) {
        if (plain && shape_instance_unplaced(instance)) {
            c = centre;
            return world_box;
        }
        c = data::native_sub_vec3(centre, {(*instance.to_world)[3][0], (*instance.to_world)[3][1], (*instance.to_world)[3][2]});
        if (instance.rotated)
            c = data::native_sub_vec3(hit_transform_point(*instance.to_local, c),
                                      {(*instance.to_local)[3][0], (*instance.to_local)[3][1], (*instance.to_local)[3][2]});
        return data::Bounds{data::native_sub_vec3(c, {radius, radius, radius}), data::native_add_vec3(c, {radius, radius, radius})};
    };
    shape_query_walk(instances, shapes, listed, mask, all, result, world_box, box,
                     [&](const ShapeInstance&, const data::HitTriangle& tri) {
                         return shape_query_sphere_contact(tri, c, radius, r2);
                     });
}

}  // namespace ostwend::world
