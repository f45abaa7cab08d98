#include "world/collision/shape_query.hpp"

#include "data/native/native_vec3.hpp"
#include "world/collision/box_tree.hpp"
#include "world/collision/hit_query.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <tuple>

namespace ostwend::world {
namespace {

using data::native_less;

using ShapeQueryContact = SphereTriangleContact;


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
        // Overlap on keys is bounds_overlap, without its branches.
        const NativeBoxKeys box_keys = native_box_keys(box);
        if (!native_keys_overlap(box_keys, native_box_keys(instance.mesh->bounds))) continue;
        const auto& parts = instance.mesh->parts;
        const std::vector<BoxTree>* trees = shapes[i].trees.get();
        const ShapeQueryIndex* index = shapes[i].query_index.get();
        if (index &&
            (index->mesh.get() != instance.mesh || index->trees.get() != trees || index->parts.size() != parts.size()))
            index = nullptr;
        for (std::size_t j = 0; j < parts.size(); ++j) {
            if ((instance.part_mask >> (j % 32) & 1u) == 0) continue;
            if (parts.size() > 1 && !native_keys_overlap(box_keys, native_box_keys(parts[j].bounds))) continue;
            if (trees == nullptr || j >= trees->size()) continue;
            const BoxTree& tree = (*trees)[j];
            if (tree.nodes.empty()) continue;
            candidates.clear();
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
            const std::vector<std::uint8_t>* ranges =
                index && index->ranges.size() == parts.size() && index->ranges[j].size() == triangles.size()
                    ? &index->ranges[j]
                    : nullptr;
            // The first candidates' records are asked for at once, so their first touches overlap.
            for (std::size_t p = 0; p < std::min<std::size_t>(candidates.size(), 8); ++p) {
                const std::uint64_t k = candidates[p];
                const char* record = reinterpret_cast<const char*>(&triangles[k]);
                __builtin_prefetch(record);
                __builtin_prefetch(record + sizeof(data::HitTriangle) - 1);
                if (ranges) __builtin_prefetch(ranges->data() + k);
                if (normals) __builtin_prefetch(normals->data() + k);
            }
            for (const std::uint64_t k : candidates) {
                const data::HitTriangle& tri = triangles[k];
                if (!admitted && !hit_attribute_admits(tri.attribute, mask, all)) continue;
                if (!boxed &&
                    (keyed ? !native_keys_overlap(box_keys, tree.item_keys[k]) : !data::bounds_overlap(box, tri.bounds)))
                    continue;
                const std::optional<ShapeQueryContact> contact =
                    test(instance, tri, ranges ? (*ranges)[k] : hit_triangle_ranges(tri));
                if (!contact) continue;
                append_hit(result.hits, make_hit_record(instance, tri, contact->point, contact->distance, i, j, k,
                                                        contact->feature, contact->number,
                                                        normals ? &(*normals)[k] : nullptr));
                ++result.found;
            }
        }
    }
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
    bool small = false;                     // whether s, e and dir are small words
    const ShapeInstance* dir_of = nullptr;  // the instance whose direction dir and smallness hold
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
                     [&](const ShapeInstance& instance, const data::HitTriangle& tri, std::uint8_t ranges) {
        if (dir_of != &instance) {
            dir = data::native_length3(data::native_sub_vec3(e, s));
            small = segment_words_small(s, e, dir);
            dir_of = &instance;
        }
        const auto hit = segment_meets_triangle(tri, s, e, dir, small && (ranges & HIT_RANGE_SEGMENT) != 0);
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
                     [&](const ShapeInstance&, const data::HitTriangle& tri, std::uint8_t ranges) {
                         return sphere_meets_triangle(tri, c, radius, r2, ranges);
                     });
}

}  // namespace ostwend::world
