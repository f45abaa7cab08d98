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


// The view of a listed shape at the origin, and the record of a listed triangle's hit through it.
struct FlatShapeView {
    std::uint32_t held = UINT32_MAX;  // the shape whose view is made
    ShapeInstance view;

    /// Makes the shape's view; false where it is the one already made.
    bool take(std::span<const CollisionShape> shapes, std::uint32_t shape) {
        if (shape == held) return false;
        held = shape;
        const CollisionShape& s = shapes[shape];
        view = {s.mesh.get(), &s.to_world, &s.to_local, s.part_mask, s.rotated != 0};
        return true;
    }
    void record(HitQueryResult& result, const FlatTriangles::Item& item, const ShapeQueryContact& contact) const {
        append_hit(result.hits, make_hit_record(view, item.identity, item.tri, contact.point, contact.distance, item.shape,
                                                item.part, item.triangle, contact.feature, contact.number,
                                                item.normal_made ? &item.unit_normal : nullptr));
        ++result.found;
    }
};

// The lines of an item a test and the walk read: all but the first.
constexpr std::size_t FLAT_ITEM_READ_FROM = 64;
static_assert(alignof(FlatTriangles::Item) == 64 && sizeof(FlatTriangles::Item) == 192);
static_assert(offsetof(FlatTriangles::Item, tri) + offsetof(data::HitTriangle, attribute) == FLAT_ITEM_READ_FROM);
static_assert(offsetof(FlatTriangles::Item, unit_normal) + sizeof(NativeVec3) <= FLAT_ITEM_READ_FROM);

// The unit direction of a segment's difference, kept for the last difference this thread asked about, one
// kept for upright differences (zero x and y: the ground probes, which mostly repeat theirs) and one for the
// others (the walls' segments asked between them); native_length3 depends on the words alone.
NativeVec3 segment_direction(const NativeVec3& difference) {
    struct Kept {
        NativeVec3 difference{};
        NativeVec3 direction = data::native_length3(NativeVec3{});
    };
    thread_local std::array<Kept, 2> kept{};
    Kept& slot = kept[((difference[0].bits | difference[1].bits) & 0x7FFFFFFFu) == 0 ? 0 : 1];
    if (difference != slot.difference) {
        slot.direction = data::native_length3(difference);
        slot.difference = difference;
    }
    return slot.direction;
}

// The first candidates' read lines asked for at once, so their first touches overlap.
template <class Index>
void flat_ask_for(const FlatTriangles& list, std::span<const Index> found) {
    for (std::size_t p = 0; p < std::min<std::size_t>(found.size(), 8); ++p) {
        const char* record = reinterpret_cast<const char*>(&list.items[found[p]]);
        for (std::size_t at = FLAT_ITEM_READ_FROM; at < sizeof(FlatTriangles::Item); at += 64)
            __builtin_prefetch(record + at);
    }
}

// The walk both queries share: instance box, part mask and box, tree, sorted candidates, attribute and box.
// For a shape at the origin without rotation the local box has the values of the world box (subtracting +0
// changes no value), so the world box rejects it before any local arithmetic. `local_box` gives an instance's
// own box, or none where the world box serves (and its keys, made once a query). `checked`, when given, holds
// the world box's keys, against which the caller has tested the box of every listed shape at the origin.
template <class Box, class Test>
void shape_query_walk(std::span<const ShapeInstance> instances, std::span<const CollisionShape> shapes,
                      const std::span<const std::uint32_t>* listed, const NativeBoxKeys* checked,
                      const ShapeFlatCandidates* flat, std::uint32_t mask, bool all, HitQueryResult& result,
                      const data::Bounds& world_box, Box&& local_box, Test&& test) {
    thread_local std::vector<std::uint64_t> candidates;
    const NativeBoxKeys world_keys = checked ? *checked : native_box_keys(world_box);
    const auto walk_instance = [&](std::size_t i) {
        const ShapeInstance& instance = instances[i];
        // (The world's list holds only shapes that passed this test.)
        if (!listed && shape_instance_unplaced(instance) &&
            !native_keys_overlap(world_keys, native_box_keys(instance.mesh->bounds)))
            return;
        const std::optional<data::Bounds> local = local_box(instance);
        const data::Bounds& box = local ? *local : world_box;
        // Overlap on keys is bounds_overlap, without its branches. Without a local box the shape is at the origin,
        // and its box was tested above or by the caller unless the list came unchecked.
        const NativeBoxKeys box_keys = local ? native_box_keys(*local) : world_keys;
        if ((local || (listed && !checked)) && !native_keys_overlap(box_keys, native_box_keys(instance.mesh->bounds)))
            return;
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
    };
    if (!flat) {
        const std::size_t count = listed ? listed->size() : instances.size();
        for (std::size_t n = 0; n < count; ++n) walk_instance(listed ? (*listed)[n] : n);
        return;
    }
    // The listed triangles whose keys reach the query's, admitted, in shape order among the other listed shapes.
    const FlatTriangles& list = *flat->list;
    const std::span<const std::uint64_t> found = flat->candidates;
    flat_ask_for(list, found);
    std::size_t next = 0;
    const auto walk_flat = [&](std::size_t below) {
        FlatShapeView shape;
        for (; next < found.size(); ++next) {
            const FlatTriangles::Item& item = list.items[found[next]];
            if (item.shape >= below) break;
            if (!hit_attribute_admits(item.attribute, mask, all)) continue;
            if (shape.take(shapes, item.shape))
                (void)local_box(shape.view);  // none: the shape is at the origin and the query plain
            const std::optional<ShapeQueryContact> contact = test(shape.view, item.tri, item.ranges);
            if (contact) shape.record(result, item, *contact);
        }
    };
    if (listed)
        for (const std::uint32_t i : *listed) {
            walk_flat(i);
            walk_instance(i);
        }
    walk_flat(SIZE_MAX);
}

}  // namespace

// The two queries over every instance or over a list of them.
void shape_query_segment_walk(std::span<const ShapeInstance> instances, std::span<const CollisionShape> shapes,
                              const std::span<const std::uint32_t>* listed, const NativeBoxKeys* checked,
                              const ShapeFlatCandidates* flat, const NativeVec3& start, const NativeVec3& end,
                              std::uint32_t mask, bool all, HitQueryResult& result);
void shape_query_sphere_walk(std::span<const ShapeInstance> instances, std::span<const CollisionShape> shapes,
                             const std::span<const std::uint32_t>* listed, const NativeBoxKeys* checked,
                             const ShapeFlatCandidates* flat, const NativeVec3& centre, NativeFloat radius,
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
    shape_query_segment_walk(instances, shapes, nullptr, nullptr, nullptr, start, end, mask, all, result);
    return result;
}

HitQueryResult query_shape_segment_listed(std::span<const ShapeInstance> instances, std::span<const CollisionShape> shapes,
                                          std::span<const std::uint32_t> listed, const NativeVec3& start,
                                          const NativeVec3& end, std::uint32_t mask, bool all) {
    HitQueryResult result;
    shape_query_segment_walk(instances, shapes, &listed, nullptr, nullptr, start, end, mask, all, result);
    return result;
}

void query_shape_segment_listed(std::span<const ShapeInstance> instances, std::span<const CollisionShape> shapes,
                                std::span<const std::uint32_t> listed, const NativeVec3& start, const NativeVec3& end,
                                std::uint32_t mask, bool all, HitQueryResult& result) {
    result.hits.clear();
    result.found = 0;
    shape_query_segment_walk(instances, shapes, &listed, nullptr, nullptr, start, end, mask, all, result);
}

void shape_query_segment_walk(std::span<const ShapeInstance> instances, std::span<const CollisionShape> shapes,
                              const std::span<const std::uint32_t>* listed, const NativeBoxKeys* checked,
                              const ShapeFlatCandidates* flat, const NativeVec3& start, const NativeVec3& end,
                              std::uint32_t mask, bool all, HitQueryResult& result) {
    NativeVec3 s{};
    NativeVec3 e{};
    NativeVec3 dir{};
    bool small = false;  // whether s, e and dir are small words
    // Whose direction dir and smallness hold: the world segment's (made once, for every shape at the origin),
    // or a placed instance's.
    const ShapeInstance* dir_of = nullptr;
    bool world_dir = false;
    bool at_origin = false;  // s and e are the world segment
    data::Bounds world_box{start, start};
    data::extend_bounds(world_box, end);
    const bool plain = hit_words_kept(start) && hit_words_kept(end);
    const auto box = [&](const ShapeInstance& instance) -> std::optional<data::Bounds> {
        if (plain && shape_instance_unplaced(instance)) {
            s = start;
            e = end;
            at_origin = true;
            return std::nullopt;
        }
        at_origin = false;
        std::tie(s, e) = local_segment(instance, start, end);
        data::Bounds b{s, s};
        data::extend_bounds(b, e);
        return b;
    };
    SegmentDoubles doubles;
    shape_query_walk(instances, shapes, listed, checked, flat, mask, all, result, world_box, box,
                     [&](const ShapeInstance& instance, const data::HitTriangle& tri, std::uint8_t ranges) {
        if (at_origin ? !world_dir : dir_of != &instance) {
            dir = segment_direction(data::native_sub_vec3(e, s));
            small = segment_words_small(s, e, dir);
            if (small) doubles = segment_doubles(s, e, dir);
            world_dir = at_origin;
            dir_of = at_origin ? nullptr : &instance;
        }
        const auto hit = segment_meets_triangle(tri, s, e, dir, doubles, small && (ranges & HIT_RANGE_SEGMENT) != 0);
        return hit ? std::optional<ShapeQueryContact>{{hit->point, hit->distance, HIT_FEATURE_SEGMENT, 0}}
                   : std::nullopt;
    });
}

HitQueryResult query_shape_sphere(std::span<const ShapeInstance> instances, std::span<const CollisionShape> shapes,
                                  const NativeVec3& centre, NativeFloat radius, std::uint32_t mask, bool all) {
    HitQueryResult result;
    shape_query_sphere_walk(instances, shapes, nullptr, nullptr, nullptr, centre, radius, mask, all, result);
    return result;
}

HitQueryResult query_shape_sphere_listed(std::span<const ShapeInstance> instances, std::span<const CollisionShape> shapes,
                                         std::span<const std::uint32_t> listed, const NativeVec3& centre,
                                         NativeFloat radius, std::uint32_t mask, bool all) {
    HitQueryResult result;
    shape_query_sphere_walk(instances, shapes, &listed, nullptr, nullptr, centre, radius, mask, all, result);
    return result;
}

void query_shape_sphere_listed(std::span<const ShapeInstance> instances, std::span<const CollisionShape> shapes,
                               std::span<const std::uint32_t> listed, const NativeVec3& centre, NativeFloat radius,
                               std::uint32_t mask, bool all, HitQueryResult& result) {
    result.hits.clear();
    result.found = 0;
    shape_query_sphere_walk(instances, shapes, &listed, nullptr, nullptr, centre, radius, mask, all, result);
}

namespace {

constexpr std::size_t FLAT_TRIANGLES_SCANNED = 64;    // sets this small are scanned whole
constexpr std::size_t FLAT_TRIANGLES_MOST_SETS = 16;  // more attributes share one set

// True when the inner keys lie within the outer ones on every axis: then a box whose keys reach the inner
// reaches the outer too (outer min <= inner min <= query max, query min <= inner max <= outer max).
bool flat_keys_within(const NativeBoxKeys& inner, const NativeBoxKeys& outer) {
    bool within = true;
    for (std::size_t axis = 0; axis < 3; ++axis)
        within &= outer.min[axis] <= inner.min[axis] && inner.max[axis] <= outer.max[axis];
    return within;
}

}  // namespace

void build_flat_triangles(std::span<const CollisionShape> shapes, FlatTriangles& flat) {
    flat = FlatTriangles{};
    flat.listed.assign(shapes.size(), 0);
    std::vector<NativeBoxKeys> keys;  // by item
    for (std::size_t i = 0; i < shapes.size() && i < UINT32_MAX; ++i) {
        const CollisionShape& shape = shapes[i];
        const ShapeInstance view{shape.mesh.get(), &shape.to_world, &shape.to_local, shape.part_mask, shape.rotated != 0};
        if (!shape.mesh || !shape_instance_unplaced(view)) continue;
        const auto& parts = shape.mesh->parts;
        const std::vector<BoxTree>* trees = shape.trees.get();
        const ShapeQueryIndex* index = shape.query_index.get();
        if (index && (index->mesh != shape.mesh || index->ranges.size() != parts.size())) index = nullptr;
        // The unit normals a hit takes from the index where it matches the mesh, as the shape walk does.
        const ShapeQueryIndex* normals = shape.query_index.get();
        if (normals && (normals->mesh != shape.mesh || normals->unit_normals.size() != parts.size())) normals = nullptr;
        const NativeBoxKeys mesh_keys = native_box_keys(shape.mesh->bounds);
        const std::size_t first = flat.items.size();
        bool within = true;
        for (std::size_t j = 0; j < parts.size() && within; ++j) {
            // The parts the walk skips give nothing here either.
            if ((shape.part_mask >> (j % 32) & 1u) == 0) continue;
            if (trees == nullptr || j >= trees->size() || (*trees)[j].nodes.empty()) continue;
            const NativeBoxKeys part_keys = native_box_keys(parts[j].bounds);
            const auto& triangles = parts[j].triangles;
            const bool ranged = index && index->ranges[j].size() == triangles.size();
            const bool normed = normals && normals->unit_normals[j].size() == triangles.size();
            for (std::size_t k = 0; k < triangles.size(); ++k) {
                const NativeBoxKeys item_keys = native_box_keys(triangles[k].bounds);
                if (!flat_keys_within(item_keys, mesh_keys) ||
                    (parts.size() > 1 && !flat_keys_within(item_keys, part_keys))) {
                    within = false;
                    break;
                }
                flat.items.push_back({.unit_normal = normed ? normals->unit_normals[j][k] : NativeVec3{},
                                      .tri = triangles[k],
                                      .shape = static_cast<std::uint32_t>(i),
                                      .part = static_cast<std::uint32_t>(j),
                                      .triangle = static_cast<std::uint32_t>(k),
                                      .attribute = triangles[k].attribute,
                                      .ranges = ranged ? index->ranges[j][k] : hit_triangle_ranges(triangles[k]),
                                      .normal_made = normed,
                                      .identity = shape.to_world == SHAPE_IDENTITY});
                keys.push_back(item_keys);
            }
        }
        if (!within) {
            flat.items.resize(first);
            keys.resize(first);
            continue;
        }
        flat.listed[i] = 1;
    }
    if (flat.items.size() > UINT32_MAX) return;
    std::vector<std::uint32_t> attributes;
    for (const FlatTriangles::Item& item : flat.items)
        if (attributes.size() <= FLAT_TRIANGLES_MOST_SETS &&
            std::find(attributes.begin(), attributes.end(), item.attribute) == attributes.end())
            attributes.push_back(item.attribute);
    const bool single = attributes.size() <= FLAT_TRIANGLES_MOST_SETS;
    if (!single) attributes.assign(1, 0);
    for (const std::uint32_t attribute : attributes) {
        FlatTriangles::Set& set = flat.sets.emplace_back();
        set.single = single;
        set.attribute = attribute;
        for (std::size_t n = 0; n < flat.items.size(); ++n)
            if (!single || flat.items[n].attribute == attribute) {
                set.members.push_back(static_cast<std::uint32_t>(n));
                set.keys.push_back(keys[n]);
            }
        if (set.members.size() <= FLAT_TRIANGLES_SCANNED) continue;
        set.grid = build_triangle_grid(set.keys);
        if (set.grid.columns == 0) {
            flat.sets.clear();
            return;
        }
        for (TriangleGrid::Entry& entry : set.grid.entries) entry.item = set.members[entry.item];
    }
    flat.usable = true;
}

bool flat_triangle_candidates(const FlatTriangles& flat, const NativeBoxKeys& query, std::uint32_t mask, bool all,
                              std::vector<std::uint64_t>& out) {
    out.clear();
    if (!flat.usable) return false;
    std::size_t walked = 0;
    for (const FlatTriangles::Set& set : flat.sets) {
        if (set.single && !hit_attribute_admits(set.attribute, mask, all)) continue;
        ++walked;
        if (set.grid.columns != 0) {
            if (!query_triangle_grid(set.grid, query, out)) {
                out.clear();
                return false;
            }
            continue;
        }
        for (std::size_t n = 0; n < set.keys.size(); ++n)
            if (native_keys_overlap(query, set.keys[n])) out.push_back(set.members[n]);
    }
    if (walked > 1) std::sort(out.begin(), out.end());
    return true;
}

namespace {

// The flat list's candidates of a query no other shape meets, in order, with the test of each admitted one and
// its record: what the walk does for them, without its lists.
template <class Index, class Test>
void flat_query_walk(std::span<const CollisionShape> shapes, const FlatTriangles& list,
                     std::span<const Index> found, std::uint32_t mask, bool all, HitQueryResult& result,
                     Test&& test) {
    result.hits.clear();
    result.found = 0;
    flat_ask_for(list, found);
    FlatShapeView shape;
    for (const std::uint64_t n : found) {
        const FlatTriangles::Item& item = list.items[n];
        if (!hit_attribute_admits(item.attribute, mask, all)) continue;
        const std::optional<ShapeQueryContact> contact = test(item.tri, item.ranges);
        if (!contact) continue;
        shape.take(shapes, item.shape);
        shape.record(result, item, *contact);
    }
}

// query_flat_segment over candidates of either index width.
template <class Index>
void flat_segment_walk(std::span<const CollisionShape> shapes, const FlatTriangles& list, std::span<const Index> found,
                       const NativeVec3& start, const NativeVec3& end, std::uint32_t mask, bool all,
                       HitQueryResult& result) {
    // Every listed shape is at the origin and the segment plain: its local segment is the world one.
    NativeVec3 dir{};
    SegmentDoubles doubles;
    bool small = false;
    bool directed = false;
    flat_query_walk(shapes, list, found, mask, all, result, [&](const data::HitTriangle& tri, std::uint8_t ranges) {
        if (!directed) {
            dir = segment_direction(data::native_sub_vec3(end, start));
            small = segment_words_small(start, end, dir);
            if (small) doubles = segment_doubles(start, end, dir);
            directed = true;
        }
        const auto hit =
            segment_meets_triangle(tri, start, end, dir, doubles, small && (ranges & HIT_RANGE_SEGMENT) != 0);
        return hit ? std::optional<ShapeQueryContact>{{hit->point, hit->distance, HIT_FEATURE_SEGMENT, 0}}
                   : std::nullopt;
    });
}

// An upright segment's candidates held on the stack; a cell with more takes the vector.
constexpr std::size_t FLAT_UPRIGHT_HELD = 64;

}  // namespace

void query_flat_segment(std::span<const CollisionShape> shapes, const ShapeFlatCandidates& flat, const NativeVec3& start,
                        const NativeVec3& end, std::uint32_t mask, bool all, HitQueryResult& result) {
    flat_segment_walk(shapes, *flat.list, flat.candidates, start, end, mask, all, result);
}

bool query_flat_upright(std::span<const CollisionShape> shapes, const FlatTriangles& flat, const NativeVec3& start,
                        const NativeVec3& end, std::uint32_t mask, bool all, HitQueryResult& result) {
    if (!flat.usable || !hit_words_kept(start) || !hit_words_kept(end) || start[0] != end[0] || start[1] != end[1])
        return false;
    // Keys order as the native comparison does, so the box's are the least and greatest of the ends'.
    const auto key = [](NativeFloat w) { return static_cast<std::int32_t>(native_order_key(w)); };
    const std::int32_t x = key(start[0]), y = key(start[1]), z0 = key(start[2]), z1 = key(end[2]);
    const NativeBoxKeys query{{x, y, std::min(z0, z1)}, {x, y, std::max(z0, z1)}};
    // flat_triangle_candidates into the held array, each grid answering from the point's cell.
    std::array<std::uint32_t, FLAT_UPRIGHT_HELD> held;
    std::size_t count = 0, walked = 0;
    bool spilled = false;
    for (const FlatTriangles::Set& set : flat.sets) {
        if (set.single && !hit_attribute_admits(set.attribute, mask, all)) continue;
        ++walked;
        if (set.grid.columns != 0) {
            const std::size_t n = query_triangle_grid_point(set.grid, query, std::span{held}.subspan(count));
            spilled = n == SIZE_MAX;
            if (spilled) break;
            count += n;
            continue;
        }
        for (std::size_t n = 0; n < set.keys.size() && !spilled; ++n) {
            if (!native_keys_overlap(query, set.keys[n])) continue;
            spilled = count == held.size();
            if (!spilled) held[count++] = set.members[n];
        }
        if (spilled) break;
    }
    if (spilled) {
        // A point query's box lies in one cell of every grid: the general candidates are the same.
        thread_local std::vector<std::uint64_t> found;
        if (!flat_triangle_candidates(flat, query, mask, all, found)) return false;
        flat_segment_walk(shapes, flat, std::span<const std::uint64_t>{found}, start, end, mask, all, result);
        return true;
    }
    // Items are distinct across sets: any sort gives this order.
    if (walked > 1) sort_few_ascending(std::span{held.data(), count});
    flat_segment_walk(shapes, flat, std::span<const std::uint32_t>{held.data(), count}, start, end, mask, all, result);
    return true;
}

void query_flat_sphere(std::span<const CollisionShape> shapes, const ShapeFlatCandidates& flat, const NativeVec3& centre,
                       NativeFloat radius, std::uint32_t mask, bool all, HitQueryResult& result) {
    const NativeFloat r2 = data::native_mul(radius, radius);
    flat_query_walk(shapes, *flat.list, flat.candidates, mask, all, result,
                    [&](const data::HitTriangle& tri, std::uint8_t ranges) {
                        return sphere_meets_triangle(tri, centre, radius, r2, ranges);
                    });
}

void query_shape_segment_checked(std::span<const ShapeInstance> instances, std::span<const CollisionShape> shapes,
                                 std::span<const std::uint32_t> listed, const NativeBoxKeys& checked,
                                 const ShapeFlatCandidates* flat, const NativeVec3& start, const NativeVec3& end,
                                 std::uint32_t mask, bool all, HitQueryResult& result) {
    result.hits.clear();
    result.found = 0;
    shape_query_segment_walk(instances, shapes, &listed, &checked, flat, start, end, mask, all, result);
}

void query_shape_sphere_checked(std::span<const ShapeInstance> instances, std::span<const CollisionShape> shapes,
                                std::span<const std::uint32_t> listed, const NativeBoxKeys& checked,
                                const ShapeFlatCandidates* flat, const NativeVec3& centre, NativeFloat radius,
                                std::uint32_t mask, bool all, HitQueryResult& result) {
    result.hits.clear();
    result.found = 0;
    shape_query_sphere_walk(instances, shapes, &listed, &checked, flat, centre, radius, mask, all, result);
}

void shape_query_sphere_walk(std::span<const ShapeInstance> instances, std::span<const CollisionShape> shapes,
                             const std::span<const std::uint32_t>* listed, const NativeBoxKeys* checked,
                             const ShapeFlatCandidates* flat, const NativeVec3& centre, NativeFloat radius,
                             std::uint32_t mask, bool all, HitQueryResult& result) {
    const NativeFloat r2 = data::native_mul(radius, radius);
    NativeVec3 c{};
    // The vector forms give the bits of the word rules.
    const data::Bounds world_box{data::native_sub_vec3(centre, {radius, radius, radius}),
                                 data::native_add_vec3(centre, {radius, radius, radius})};
    const bool plain = hit_words_kept(centre);
    const auto box = [&](const ShapeInstance& instance) -> std::optional<data::Bounds> {
        if (plain && shape_instance_unplaced(instance)) {
            c = centre;
            return std::nullopt;
        }
        c = data::native_sub_vec3(centre, {(*instance.to_world)[3][0], (*instance.to_world)[3][1], (*instance.to_world)[3][2]});
        if (instance.rotated)
            c = data::native_sub_vec3(hit_transform_point(*instance.to_local, c),
                                      {(*instance.to_local)[3][0], (*instance.to_local)[3][1], (*instance.to_local)[3][2]});
        return data::Bounds{data::native_sub_vec3(c, {radius, radius, radius}), data::native_add_vec3(c, {radius, radius, radius})};
    };
    shape_query_walk(instances, shapes, listed, checked, flat, mask, all, result, world_box, box,
                     [&](const ShapeInstance&, const data::HitTriangle& tri, std::uint8_t ranges) {
                         return sphere_meets_triangle(tri, c, radius, r2, ranges);
                     });
}

}  // namespace ostwend::world
