/*
 * Answers segment, sphere and ground-height queries against a world's collision shapes and
 * publishes the results as contacts in the world. A query first makes sure the derived lists
 * exist, then gathers candidates from the flat triangle list and, for shapes outside it, from a
 * grid over shape boxes; the narrow tests run on what is left. store_query_contacts turns raw hits
 * into the contacts, nearest contact and hit count, which each storing query replaces. Shapes must
 * be exchanged through set_collision_shapes, since the lists and the ground memo are derived from
 * them and shared by later queries.
 */
#include "world/collision/collision_world.hpp"

#include "data/core/invariant.hpp"
#include "data/native/native_vec3.hpp"
#include "world/collision/box_tree.hpp"
#include "world/collision/hit_query.hpp"
#include "world/collision/shape_query.hpp"

#include <algorithm>
#include <bit>

namespace ostwend::world {
namespace {

using data::native_less;

constexpr NativeFloat WORLD_TORUS{0x473B8000u};            // 48000
constexpr NativeFloat WORLD_PROBE_ABOVE{0x42D20000u};      // 105
constexpr NativeFloat WORLD_PROBE_BELOW{0x447A0000u};      // 1000
constexpr NativeFloat WORLD_SUMMARY_BOUND{0x461C4000u};    // 10000
// None of these bits lie in the 0xF0F0F0 material mask and all pass the 0xFF0F0F0F flag mask of
// world_surface_summary, so a synthesized contact's material comes from fallback_attribute alone.
constexpr std::uint32_t WORLD_GROUND_ATTRIBUTE = 0x20000F0Fu;

NativeVec3 world_xyz(const NativeVec4& v) { return {v[0], v[1], v[2]}; }

// Dereferences the optional bounds, so callers test that they are set first.
void world_check_bounds(const CollisionWorld& world) {
    if (*world.generated_bounds != GENERATED_FIELD_BOUNDS)
        data::invariant_failure("Lathrim generated surfaces require their recovered bounds");
}

// Moves a coordinate by one period at most: 48010 becomes 10, -5 becomes 47995, and 48000 itself
// stays. A value more than one period out is still outside afterwards, as 100000 gives 52000.
// Words with a zero exponent come back with their bits unchanged.
NativeFloat world_wrap(NativeFloat v) {
    if (data::native_exponent(v) != 0 && native_less(WORLD_TORUS, v)) return data::native_minus(v, WORLD_TORUS);
    if (data::native_exponent(v) != 0 && native_less(v, data::NATIVE_ZERO)) return data::native_plus(v, WORLD_TORUS);
    return v;
}

// Drops the hit's shape and part, which is why leaving a shape out of a query's list cannot show
// in the contacts. The group stays 0 unless sweep_move fills it in.
SurfaceContact world_contact(const HitRecord& hit) {
    return SurfaceContact{.point = {hit.point[0], hit.point[1], hit.point[2], data::NATIVE_ONE},
                          .normal = {hit.normal[0], hit.normal[1], hit.normal[2], data::NATIVE_ONE},
                          .local_normal = {hit.local_normal[0], hit.local_normal[1], hit.local_normal[2],
                                           data::NATIVE_ONE},
                          .triangle = hit.triangle,
                          .distance = hit.distance,
                          .feature = hit.feature,
                          .feature_number = hit.feature_number,
                          .normal_group = 0,
                          .attribute = hit.attribute};
}

constexpr std::size_t WORLD_GRID_CELLS = 32;        // a side
constexpr std::size_t WORLD_GRID_LEAST_SHAPES = 8;   // fewer shapes are scanned
// A query over more cells tests all shapes instead of merging cell lists: 2 by 2 cells are merged,
// 3 by 2 are not.
constexpr std::size_t WORLD_GRID_MOST_QUERY_CELLS = 4;

// The grid column of a key on one axis. Never falls as the key rises, so a box that overlaps another in keys
// has a column range that meets the other's.
std::size_t world_grid_column(std::int32_t key, double lowest, double per_unit) {
    // With lowest -100 and an extent of 400, per_unit is 0.08: value 0 falls in column 8, and
    // value 300 gives exactly 32, which is clamped to 31. Values outside the extent go to the edge
    // columns, so a query beyond the shapes still gets a valid index.
    const double c = (native_key_value(key) - lowest) * per_unit;
    if (!(c > 0.0)) return 0;
    if (c >= static_cast<double>(WORLD_GRID_CELLS)) return WORLD_GRID_CELLS - 1;
    return static_cast<std::size_t>(c);
}

// The columns from a box's min and max keys on an axis, in either order (a box may be inverted).
std::array<std::size_t, 2> world_grid_span(const CollisionWorld& world, const NativeBoxKeys& keys, std::size_t axis) {
    // query_grid holds the lowest x and y in its first two places and the cells per unit for x and
    // y in the last two.
    const std::size_t a = world_grid_column(keys.min[axis], world.query_grid[axis], world.query_grid[2 + axis]);
    const std::size_t b = world_grid_column(keys.max[axis], world.query_grid[axis], world.query_grid[2 + axis]);
    return {std::min(a, b), std::max(a, b)};
}

// Leaves the cells empty for fewer than 8 shapes, which world_grid_candidates reads as a request
// to test every shape. Needs query_shape_boxes filled first, and sizes the grid from the unplaced
// shapes alone, because the other boxes are not in world coordinates.
void world_build_grid(CollisionWorld& world) {
    world.query_shape_cells.clear();
    if (world.shapes.size() < WORLD_GRID_LEAST_SHAPES) return;
    std::array<double, 2> lowest{0, 0}, highest{0, 0};
    bool any = false;
    for (const auto& [unplaced, keys] : world.query_shape_boxes) {
        if (!unplaced) continue;
        for (std::size_t axis = 0; axis < 2; ++axis) {
            const double lo = std::min(native_key_value(keys.min[axis]), native_key_value(keys.max[axis]));
            const double hi = std::max(native_key_value(keys.min[axis]), native_key_value(keys.max[axis]));
            lowest[axis] = any ? std::min(lowest[axis], lo) : lo;
            highest[axis] = any ? std::max(highest[axis], hi) : hi;
        }
        // Set only after both axes, so the first box initialises the extents of x and y alike and
        // the starting zeros never widen them.
        any = true;
    }
    for (std::size_t axis = 0; axis < 2; ++axis) {
        world.query_grid[axis] = lowest[axis];
        const double extent = highest[axis] - lowest[axis];
        // A zero extent gives a scale of 0, putting every key in column 0 and avoiding a division
        // by zero.
        world.query_grid[2 + axis] = extent > 0.0 ? static_cast<double>(WORLD_GRID_CELLS) / extent : 0.0;
    }
    world.query_shape_cells.assign(WORLD_GRID_CELLS * WORLD_GRID_CELLS, {});
    for (std::size_t i = 0; i < world.query_shape_boxes.size(); ++i) {
        const auto& [unplaced, keys] = world.query_shape_boxes[i];
        // A placed shape goes into every cell, since its mesh box says nothing about where it lies
        // in the world; each query then has it as a candidate.
        const auto xs = unplaced ? world_grid_span(world, keys, 0) : std::array<std::size_t, 2>{0, WORLD_GRID_CELLS - 1};
        const auto ys = unplaced ? world_grid_span(world, keys, 1) : std::array<std::size_t, 2>{0, WORLD_GRID_CELLS - 1};
        // Shapes are added in rising index order and at most once per cell, so each cell is
        // already sorted and free of duplicates. The single-cell return in world_grid_candidates
        // relies on this.
        for (std::size_t y = ys[0]; y <= ys[1]; ++y)
            for (std::size_t x = xs[0]; x <= xs[1]; ++x)
                world.query_shape_cells[y * WORLD_GRID_CELLS + x].push_back(static_cast<std::uint32_t>(i));
    }
}

// The shapes a query box may reach, ascending: the shapes of the grid cells it covers; none when every shape
// is to be tested.
std::optional<std::span<const std::uint32_t>> world_grid_candidates(CollisionWorld& world, const NativeBoxKeys& keys,
                                                                    std::vector<std::uint32_t>& scratch) {
    // No value means that every shape must be tested, whereas an empty span means that the covered
    // cell or cells hold no shape.
    if (world.query_shape_cells.empty()) return std::nullopt;
    const auto xs = world_grid_span(world, keys, 0);
    const auto ys = world_grid_span(world, keys, 1);
    if ((xs[1] - xs[0] + 1) * (ys[1] - ys[0] + 1) > WORLD_GRID_MOST_QUERY_CELLS) return std::nullopt;
    // The span points straight into the cell and leaves scratch untouched; it holds until the grid
    // is rebuilt. In the merged case it points into scratch and holds until the next gathering.
    if (xs[0] == xs[1] && ys[0] == ys[1]) return world.query_shape_cells[ys[0] * WORLD_GRID_CELLS + xs[0]];
    scratch.clear();
    for (std::size_t y = ys[0]; y <= ys[1]; ++y)
        for (std::size_t x = xs[0]; x <= xs[1]; ++x) {
            const auto& cell = world.query_shape_cells[y * WORLD_GRID_CELLS + x];
            scratch.insert(scratch.end(), cell.begin(), cell.end());
        }
    // A shape that spans several of the cells was gathered once for each and would otherwise be
    // queried repeatedly. Cells {2, 5} and {5, 9} become 2, 5, 9, the same ascending order a full
    // scan gives.
    std::sort(scratch.begin(), scratch.end());
    scratch.erase(std::unique(scratch.begin(), scratch.end()), scratch.end());
    return std::span<const std::uint32_t>{scratch};
}

// The boxes, the grid and the flat list of the shapes, made at the first query after set_collision_shapes.
[[gnu::noinline]] void world_make_lists(CollisionWorld& world) {
    shape_instances(world.shapes, world.query_views);
    world.query_shape_boxes.clear();
    world.query_shape_x.clear();
    for (const ShapeInstance& view : world.query_views) {
        const auto& entry = world.query_shape_boxes.emplace_back(shape_instance_unplaced(view), native_box_keys(view.mesh->bounds));
        // A placed shape gets the widest possible x range, so the quick x test in
        // world_prepare_query can never turn it away.
        world.query_shape_x.push_back(entry.first ? std::array{entry.second.min[0], entry.second.max[0]}
                                                  : std::array{INT32_MIN, INT32_MAX});
    }
    // Reads the boxes filled by the loop above, so it has to follow it.
    world_build_grid(world);
    build_flat_triangles(world.shapes, world.query_flat);
    // When this holds, a query answered by the flat list can skip the shape scan entirely.
    world.query_flat_every = world.query_flat.usable &&
                             std::all_of(world.query_flat.listed.begin(), world.query_flat.listed.end(),
                                         [](std::uint8_t listed) { return listed != 0; });
}

// Made again only where the shapes changed.
[[gnu::always_inline]] inline void world_prepare_lists(CollisionWorld& world) {
    // Only the counts are compared. set_collision_shapes empties the boxes, so a non-empty world
    // differs until its lists are made; shapes replaced or moved in place, with the count
    // unchanged, would go unnoticed.
    if (world.query_shape_boxes.size() != world.shapes.size()) [[unlikely]]
        world_make_lists(world);
}

// The views of every shape and the list of those the box may reach: a shape at the origin whose world box
// misses the query box cannot hit, and leaving it out changes no result (contacts keep no shape index). For a
// plain query (`plain`: no zero-exponent word at its ends or centre) the flat list's candidates are taken when
// it answers, and its shapes are left off the list.
struct WorldQuery {
    NativeBoxKeys keys;
    bool flat = false;
};

// Leaves query_listed holding the shapes still to be tested one by one. If the result's flat is
// true, query_flat_found holds this query's triangles and the listed shapes are those outside the
// flat list; if it is false, the listed shapes must cover the whole query.
WorldQuery world_prepare_query(CollisionWorld& world, const data::Bounds& box, bool plain, std::uint32_t mask,
                               bool all) {
    world_prepare_lists(world);
    // Views are indexed by shape number, so there is a place for each shape even though only the
    // listed ones are filled.
    world.query_views.resize(world.shapes.size());
    WorldQuery query{native_box_keys(box), false};
    query.flat = plain && flat_triangle_candidates(world.query_flat, query.keys, mask, all, world.query_flat_found);
    const NativeBoxKeys& keys = query.keys;
    world.query_listed.clear();
    if (query.flat && world.query_flat_every) return query;
    // The grid names every shape whose extents may meet the box's; the x extents alone turn most of those
    // away (read through a local view, which the writes below cannot change); the rest take the whole test.
    thread_local std::vector<std::uint32_t> gathered;
    // The result may point into gathered or into a grid cell, so neither may change during the
    // loop below.
    const auto near = world_grid_candidates(world, keys, gathered);
    const std::span<const std::array<std::int32_t, 2>> shape_x = world.query_shape_x;
    const std::span<const std::uint8_t> flat_listed = world.query_flat.listed;
    const std::size_t count = near ? near->size() : shape_x.size();
    for (std::size_t n = 0; n < count; ++n) {
        const std::size_t i = near ? (*near)[n] : n;
        const auto [x_min, x_max] = shape_x[i];
        // The same comparison native_keys_overlap makes on x, but read from a compact array, so
        // most misses never load the full box.
        if (x_max < keys.min[0] || keys.max[0] < x_min) continue;
        // This shape's triangles are already among the flat candidates; listing it as well would
        // report its hits twice.
        if (query.flat && flat_listed[i]) continue;
        const auto& [unplaced, shape_keys] = world.query_shape_boxes[i];
        // The box test applies to unplaced shapes alone; a placed one is always listed once it
        // gets here.
        if (unplaced && !native_keys_overlap(keys, shape_keys)) continue;
        // Only listed views are read; each is made afresh from its shape.
        const CollisionShape& shape = world.shapes[i];
        // The view borrows the mesh and matrices from world.shapes, so it is valid only while that
        // vector stays unchanged.
        world.query_views[i] = {shape.mesh.get(), &shape.to_world, &shape.to_local, shape.part_mask, shape.rotated != 0};
        world.query_listed.push_back(static_cast<std::uint32_t>(i));
    }
    return query;
}

// Replaces the published contacts with this query's hits. hit_count takes every hit found, so it
// can exceed the number of contacts once the hit list is full. Without hits the contacts end up
// empty, nearest_contact keeps its earlier value and the result reads as not found.
NearestHit store_query_contacts(CollisionWorld& world, const HitQueryResult& result) {
    world.hit_count = result.found;
    world.contacts.clear();
    for (const HitRecord& hit : result.hits) world.contacts.push_back(world_contact(hit));
    if (result.hits.empty()) return {};
    std::size_t best = 0;
    // On equal distances the later hit wins: distances 3, 2, 2 choose index 2.
    for (std::size_t i = 1; i < result.hits.size(); ++i)
        if (!native_less(result.hits[best].distance, result.hits[i].distance)) best = i;
    world.nearest_contact = world.contacts[best];
    return {true, world.nearest_contact.point, world.nearest_contact.distance};
}

}  // namespace

// Makes no query lists; they wait for the first query, so building a world costs little beyond
// taking over the shapes.
CollisionWorld build_collision_world(std::vector<CollisionShape> shapes, const CollisionSettings& settings) {
    CollisionWorld world;
    world.shapes = std::move(shapes);
    world.settings = settings;
    return world;
}

// Drops everything derived from the old shapes, and the next query rebuilds it. The memo must be
// cleared explicitly: once another query had remade the lists, its size check would pass again and
// ground_height could return a height from the old shapes.
void set_collision_shapes(CollisionWorld& world, std::vector<CollisionShape> shapes) {
    world.shapes = std::move(shapes);
    world.query_shape_boxes.clear();
    world.query_shape_x.clear();
    world.query_shape_cells.clear();
    world.query_flat = FlatTriangles{};
    world.query_flat_every = false;
    world.ground_memo.valid = false;
}

// Gives the raw hits without touching the contacts, nearest contact or hit count. The span views
// world.query_hits, so the next segment query overwrites it.
std::span<const HitRecord> segment_hits(CollisionWorld& world, const NativeVec4& from, const NativeVec4& to,
                                        std::uint32_t mask, bool all) {
    // An upright segment (the ground probes) over a world whose shapes are all in the flat list meets only the
    // list's triangles under its point.
    world_prepare_lists(world);
    // query_flat_every is set while the lists are made, so the preparation above has to come
    // first.
    if (world.query_flat_every &&
        query_flat_upright(world.shapes, world.query_flat, world_xyz(from), world_xyz(to), mask, all, world.query_hits))
        return world.query_hits.hits;
    // Starts as the single point at from and grows to take in to, so the box is right whichever
    // way the segment runs.
    data::Bounds box{world_xyz(from), world_xyz(from)};
    data::extend_bounds(box, world_xyz(to));
    const WorldQuery query =
        world_prepare_query(world, box, hit_words_kept(world_xyz(from)) && hit_words_kept(world_xyz(to)), mask, all);
    const ShapeFlatCandidates flat{&world.query_flat, world.query_flat_found};
    // With no shapes left over, the flat candidates are the whole answer; otherwise the shape walk
    // runs and takes them in when there are any.
    if (query.flat && world.query_listed.empty())
        query_flat_segment(world.shapes, flat, world_xyz(from), world_xyz(to), mask, all, world.query_hits);
    else
        query_shape_segment_checked(world.query_views, world.shapes, world.query_listed, query.keys,
                                    query.flat ? &flat : nullptr, world_xyz(from), world_xyz(to), mask, all,
                                    world.query_hits);
    return world.query_hits.hits;
}

NearestHit segment_hit(CollisionWorld& world, const NativeVec4& from, const NativeVec4& to, std::uint32_t mask,
                       std::uint32_t probe_flag) {
    segment_hits(world, from, to, mask, probe_flag != 0);
    return store_query_contacts(world, world.query_hits);
}

// Finds the hits of a sphere at centre, then pushes position out of those kept. The two points are
// separate: centre places the query, while position only receives the push and gets a fourth
// component of one.
NearestHit sweep_move(CollisionWorld& world, NativeVec4& position, const NativeVec4& centre, NativeFloat radius,
                      std::uint32_t mask, std::uint32_t probe_flag, bool vertical) {
    // The vector forms give the bits of the word rules.
    const data::Bounds box{data::native_sub_vec3(world_xyz(centre), {radius, radius, radius}),
                           data::native_add_vec3(world_xyz(centre), {radius, radius, radius})};
    const WorldQuery query = world_prepare_query(world, box, hit_words_kept(world_xyz(centre)), mask, probe_flag != 0);
    const ShapeFlatCandidates flat{&world.query_flat, world.query_flat_found};
    thread_local HitQueryResult result;  // its storage kept from sweep to sweep
    if (query.flat && world.query_listed.empty())
        query_flat_sphere(world.shapes, flat, world_xyz(centre), radius, mask, probe_flag != 0, result);
    else
        query_shape_sphere_checked(world.query_views, world.shapes, world.query_listed, query.keys,
                                   query.flat ? &flat : nullptr, world_xyz(centre), radius, mask, probe_flag != 0,
                                   result);
    NativeVec3 moved = world_xyz(position);
    thread_local std::vector<std::optional<std::uint64_t>> groups;  // likewise
    // Fills groups in step with the hits: a number for a hit that is kept, no value for one that
    // is dropped. The push-out reads both lists together.
    nearest_hit_per_normal(result.hits, groups);
    push_out_of_kept_hits(result.hits, groups, radius, moved, vertical);
    position = {moved[0], moved[1], moved[2], data::NATIVE_ONE};
    // Storing rebuilds the contacts with group 0, so the groups can only be written after it.
    // nearest_contact is copied before that and keeps group 0.
    const NearestHit nearest = store_query_contacts(world, result);
    const std::size_t n = std::min(world.contacts.size(), groups.size());
    for (std::size_t i = 0; i < n; ++i)
        world.contacts[i].normal_group = groups[i] ? static_cast<std::uint32_t>(*groups[i]) : 0xFFFFFFFFu;
    return nearest;
}

// Probes straight down from 105 above z to 1000 below it, so z = 200 searches from 305 to -800.
// Returns the height of the nearest hit, which is the highest surface met; failing that, the
// fallback height, or z itself where the fallback is not enabled.
NativeFloat ground_height(CollisionWorld& world, const NativeVec4& position, std::uint32_t mask) {
    NativeFloat x = position[0];
    NativeFloat y = position[1];
    NativeFloat w = position[3];
    const NativeFloat z = position[2];
    if (world.generated_bounds) {
        world_check_bounds(world);
        x = world_wrap(x);
        y = world_wrap(y);
        w = data::NATIVE_ONE;
    }
    const NativeFloat top = data::native_plus(z, WORLD_PROBE_ABOVE);
    const NativeFloat bottom = data::native_minus(z, WORLD_PROBE_BELOW);
    CollisionWorld::GroundMemo& memo = world.ground_memo;
    // Built after wrapping, from exact bits, so positions that wrap to the same x and y share an
    // entry, while any differing bit forces a new probe.
    const std::array<std::uint32_t, 6> key{x.bits, y.bits, top.bits, bottom.bits, w.bits, mask};
    std::uint32_t differ = 0;  // word by word, without a call
    for (std::size_t i = 0; i < key.size(); ++i) differ |= memo.key[i] ^ key[i];
    // A repeated probe restores the contacts, nearest contact and hit count along with the height,
    // so callers see the state a fresh probe would have left. The size test rejects the memo while
    // the lists are waiting to be rebuilt.
    if (memo.valid && differ == 0 && world.query_shape_boxes.size() == world.shapes.size()) {
        world.contacts = memo.contacts;
        world.nearest_contact = memo.nearest;
        world.hit_count = memo.hit_count;
        return memo.nearest.point[2];
    }
    const NearestHit hit = segment_hit(world, {x, y, top, w}, {x, y, bottom, w}, mask, 1);
    // Only hits are remembered. A miss goes on to the fallback, whose source, switch and attribute
    // are not part of the key.
    memo.valid = hit.found;
    if (hit.found) {
        memo.key = key;
        memo.contacts = world.contacts;
        memo.nearest = world.nearest_contact;
        memo.hit_count = world.hit_count;
        return hit.point[2];
    }
    if (world.fallback_enabled != 1) return z;
    NativeFloat h = world.fallback_source ? world.fallback_source->height(x, y) : data::NATIVE_ZERO;
    // A negative fallback height is replaced by the caller's own z: -3 with z = 12 gives 12. Zero
    // is kept.
    if (data::native_exponent(h) != 0 && data::native_sign(h)) h = z;
    // Publishes the fallback as one contact with an upward normal, so code that reads contacts
    // needs no separate case for it.
    SurfaceContact& ground = world.nearest_contact;
    ground.point = {x, y, h, data::NATIVE_ONE};
    ground.normal = {data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ONE, data::NATIVE_ONE};
    ground.triangle = ~std::uint64_t{0};
    ground.distance = data::NATIVE_ZERO;
    ground.attribute = world.fallback_attribute | WORLD_GROUND_ATTRIBUTE;
    world.contacts.assign(1, ground);
    world.hit_count = 1;
    return h;
}

// Reads the fallback source alone, without probing shapes or changing contacts. Unlike
// ground_height it returns negative heights as they are, and it gives zero when there is no
// source.
NativeFloat fallback_height(const CollisionWorld& world, NativeFloat x, NativeFloat y) {
    if (world.generated_bounds) {
        world_check_bounds(world);
        x = world_wrap(x);
        y = world_wrap(y);
    }
    return world.fallback_source ? world.fallback_source->height(x, y) : data::NATIVE_ZERO;
}

// The flag tells whether x or y changed: x = 48010 gives 10 and true. Without generated bounds the
// position is returned whole; with them its fourth component becomes one.
std::pair<NativeVec4, bool> wrap_world_position(const CollisionWorld& world, const NativeVec4& position) {
    if (!world.generated_bounds) return {position, false};
    world_check_bounds(world);
    const NativeVec4 wrapped{world_wrap(position[0]), world_wrap(position[1]), position[2], data::NATIVE_ONE};
    return {wrapped, wrapped[0] != position[0] || wrapped[1] != position[1]};
}

// Wraps after adding, by one period at most, so an origin within the range stays there only if
// each shift is no longer than one period.
void shift_world_origin(CollisionWorld& world, NativeFloat dx, NativeFloat dy) {
    world.origin[0] = data::native_plus(world.origin[0], dx);
    world.origin[1] = data::native_plus(world.origin[1], dy);
    if (!world.generated_bounds) return;
    world_check_bounds(world);
    world.origin[0] = world_wrap(world.origin[0]);
    world.origin[1] = world_wrap(world.origin[1]);
}

namespace {

// Contacts and raw hits share the rule: both carry the attribute and the distance from the probe's start.
template <class Hit>
SurfaceSummary world_surface_summary(std::span<const Hit> contacts, std::uint64_t limit) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>({limit, HIT_LIST_CAP, contacts.size()}));
    std::uint32_t flags = 0;
    const Hit* chosen = nullptr;
    NativeFloat bound = WORLD_SUMMARY_BOUND;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t attribute = contacts[i].attribute;
        // Gathered before the skip below, so contacts that cannot be chosen still contribute their
        // flags.
        flags |= attribute;
        if ((attribute & 0x40000u) != 0 || (attribute & 0xF0F0F0u) == 0xE000E0u) continue;
        // The comparison is strict, so the first of equally near contacts is kept, and one at a
        // distance of 10000 or more is never chosen.
        if (native_less(contacts[i].distance, bound)) {
            chosen = &contacts[i];
            bound = contacts[i].distance;
        }
    }
    if (chosen == nullptr) return {false, 0, flags & 0xFF0F0F0Fu};
    // The two masks split the attribute without overlap: 0x20A0B0C1 gives material 0xA0B0C0 and
    // flags 0x20000001. The material comes from the chosen contact, the flags from all those
    // examined.
    return {true, chosen->attribute & 0xF0F0F0u, flags & 0xFF0F0F0Fu};
}

}  // namespace

SurfaceSummary contact_surface_attributes(std::span<const SurfaceContact> contacts, std::uint64_t limit) {
    return world_surface_summary(contacts, limit);
}

SurfaceSummary contact_surface_attributes(std::span<const HitRecord> hits, std::uint64_t limit) {
    return world_surface_summary(hits, limit);
}

NearestHit CollisionWorld::segment_hit(const NativeVec4& from, const NativeVec4& to) {
    // The namespace is spelled out because the bare name would find this member instead of the
    // free function.
    return world::segment_hit(*this, from, to, settings.camera_segment_mask, settings.camera_segment_flag);
}

std::optional<NativeVec4> CollisionWorld::sweep(const NativeVec4& centre) {
    // Starts at zero, so what comes back is the displacement itself and not a moved point; the
    // caller adds it to its own position.
    NativeVec4 push{};
    const NearestHit hit = sweep_move(*this, push, centre, settings.camera_sphere_radius, settings.camera_sphere_mask,
                                      settings.camera_sphere_flag, true);
    if (!hit.found) return std::nullopt;
    return NativeVec4{push[0], push[1], push[2], data::NATIVE_ONE};
}

NativeFloat CollisionWorld::fallback_height(NativeFloat x, NativeFloat y) { return world::fallback_height(*this, x, y); }

}  // namespace ostwend::world
