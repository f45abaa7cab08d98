#include "world/collision/dynamic_colliders.hpp"

#include "data/field/collider_push.hpp"
#include "data/native/host_single.hpp"
#include "data/native/native_vec3.hpp"
#include "data/native/saturating_cast.hpp"
#include "world/collision/hit_query.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace ostwend::world {

// The collider functions' write access to the copies and the index.
struct ColliderStore {
    static std::vector<DynamicCollider>& copies(CollisionWorld& world) { return world.colliders.items_; }
    static std::unordered_map<std::uint32_t, std::uint64_t>& index(CollisionWorld& world) {
        return world.collider_index.items_;
    }
};

namespace {

using data::native_less;

constexpr std::uint32_t COLLIDER_GROUND_MASK = 0x20000001u;
constexpr std::uint32_t COLLIDER_WALL_MASK = 0x40000001u;
constexpr std::uint32_t COLLIDER_PASS_THROUGH_MASK = 0xFFFFFFF8u;
constexpr std::uint64_t COLLIDER_MAX_SEARCH_CELLS = 4096;

bool collider_finite(NativeFloat x) { return data::native_exponent(x) != 255; }
std::int32_t collider_cell_of(float v) {
    const float q = v / 256.0f;
    // Below 2^30 the truncated quotient, one less when it rounded up, is the floor, and the cast keeps it.
    if (std::fabs(q) < 1073741824.0f) {
        const auto t = static_cast<std::int32_t>(q);
        return t - (q < static_cast<float>(t) ? 1 : 0);
    }
    return data::saturating_cast<std::int32_t>(std::floor(q));
}

float collider_abs_radius(const DynamicCollider& c) { return std::fabs(data::host_single(c.radius)); }

// NaN radii never win: every comparison with them is false.
void collider_widen_largest(CollisionWorld& world, float r) {
    if (r > world.largest_collider_radius) world.largest_collider_radius = r;
}

// True when the index was whole; otherwise it is rebuilt. Only these functions change the copies and the
// index, and every change keeps each entry naming a copy of its id (a rebuild, an insert's new entry, an
// update in place, a removal's rebuild), so the index is whole exactly when it has an entry for every copy.
bool collider_check_index(CollisionWorld& world) {
    const bool consistent = world.collider_index.size() == world.colliders.size();
    if (!consistent) rebuild_collider_index(world);
    return consistent;
}

void collider_enter_cell(CollisionWorld& world, std::uint64_t position) {
    const DynamicCollider& c = world.colliders[position];
    if (const auto cell = collider_cell(c.position[0], c.position[1])) world.cells[*cell].push_back(position);
}

// The positions of the copies that may touch the collider, ascending, into `out`.
void collider_candidates(const CollisionWorld& world, const DynamicCollider& collider, std::vector<std::uint64_t>& out) {
    out.clear();
    const float x = data::host_single(collider.position[0]);
    const float y = data::host_single(collider.position[1]);
    const float h = std::fabs(data::host_single(collider.radius)) + world.largest_collider_radius + 1.0f;
    if (std::fabs(x) <= std::numeric_limits<float>::max() && std::isfinite(y) && std::isfinite(h)) {
        const std::int64_t x0 = collider_cell_of(x - h), x1 = collider_cell_of(x + h);
        const std::int64_t y0 = collider_cell_of(y - h), y1 = collider_cell_of(y + h);
        const std::int64_t width = x1 - x0 + 1, height = y1 - y0 + 1;  // each at most 2^32: check before multiplying
        const auto most = std::int64_t{COLLIDER_MAX_SEARCH_CELLS};
        if (width >= 1 && height >= 1 && width <= most && height <= most && width * height <= most) {
            for (std::int64_t cy = y0; cy <= y1; ++cy)
                for (std::int64_t cx = x0; cx <= x1; ++cx) {
                    const auto found = world.cells.find({static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cy)});
                    if (found != world.cells.end()) out.insert(out.end(), found->second.begin(), found->second.end());
                }
            std::sort(out.begin(), out.end());
            out.erase(std::unique(out.begin(), out.end()), out.end());
            return;
        }
    }
    out.resize(world.colliders.size());
    for (std::uint64_t i = 0; i < out.size(); ++i) out[i] = i;
}

NativeVec4 collider_point(NativeFloat x, NativeFloat y, NativeFloat z) { return {x, y, z, data::NATIVE_ONE}; }

// True when the push rule surely finds the spheres apart (a negative penetration, which pushes nothing). Each
// native step truncates by less than 2^-23 of its value, so the native distance is at least the exact one
// less a few of those, while the native radius sum is at most the exact one: an exact distance past the sum
// by a thousandth leaves the native difference negative. Anything less certain takes the push rule.
bool collider_surely_apart(const DynamicCollider& other, const NativeVec4& point, NativeFloat radius) {
    if (!hit_word_moderate(other.radius) || !hit_word_moderate(radius) || data::native_sign(other.radius) ||
        data::native_sign(radius))
        return false;
    double d2 = 0.0;
    for (std::size_t axis = 0; axis < 3; ++axis) {
        if (!hit_word_moderate(other.position[axis]) || !hit_word_moderate(point[axis])) return false;
        const double d = static_cast<double>(data::host_single(other.position[axis])) - data::host_single(point[axis]);
        d2 += d * d;
    }
    const double reach = (static_cast<double>(data::host_single(other.radius)) + data::host_single(radius)) * 1.001;
    // Far enough apart that no square of the native distance is lost below the smallest single.
    return d2 > 0x1p-100 && d2 > reach * reach;
}

}  // namespace

std::optional<ColliderCell> collider_cell(NativeFloat x, NativeFloat y) {
    if (!collider_finite(x) || !collider_finite(y)) return std::nullopt;
    return ColliderCell{collider_cell_of(data::host_single(x)), collider_cell_of(data::host_single(y))};
}

void rebuild_collider_index(CollisionWorld& world) {
    world.cells.clear();
    ColliderStore::index(world).clear();
    world.largest_collider_radius = 0.0f;
    for (std::uint64_t i = 0; i < world.colliders.size(); ++i) {
        ColliderStore::index(world).try_emplace(world.colliders[i].id, i);
        collider_widen_largest(world, collider_abs_radius(world.colliders[i]));
        collider_enter_cell(world, i);
    }
}

void insert_dynamic_collider(CollisionWorld& world, DynamicCollider& collider) {
    if (collider.registered) return;
    collider_check_index(world);
    collider.registered = true;
    const std::uint64_t position = world.colliders.size();
    ColliderStore::copies(world).push_back(collider);
    // A second collider with a registered id is not indexed; the index check then rebuilds at every operation.
    ColliderStore::index(world).try_emplace(collider.id, position);
    collider_widen_largest(world, collider_abs_radius(collider));
    collider_enter_cell(world, position);
}

void remove_dynamic_collider(CollisionWorld& world, DynamicCollider& collider) {
    if (!collider.registered) return;
    collider.registered = false;
    collider_check_index(world);
    if (world.collider_index.empty()) return;
    const auto found = world.collider_index.find(collider.id);
    if (found == world.collider_index.end()) return;
    auto& copies = ColliderStore::copies(world);
    copies.erase(copies.begin() + static_cast<std::ptrdiff_t>(found->second));
    rebuild_collider_index(world);
}

namespace {

// An update replaces a copy by one of the same id and moves no index entry, so once a check of a move has
// found the index whole, the later checks of that move would find it whole too: `index_whole` carries that
// through the move and skips them.
void collider_update(CollisionWorld& world, const DynamicCollider& collider, bool& index_whole) {
    if (!index_whole) index_whole = collider_check_index(world);
    const auto found = world.collider_index.find(collider.id);
    if (found == world.collider_index.end()) return;
    const std::uint64_t position = found->second;
    DynamicCollider& copy = ColliderStore::copies(world)[position];
    const auto old_cell = collider_cell(copy.position[0], copy.position[1]);
    const float old_radius = collider_abs_radius(copy);
    copy = collider;
    const auto new_cell = collider_cell(copy.position[0], copy.position[1]);
    if (old_cell != new_cell) {
        if (old_cell) {
            auto& list = world.cells[*old_cell];
            const auto at = std::find(list.begin(), list.end(), position);
            if (at != list.end()) list.erase(at);
        }
        if (new_cell) world.cells[*new_cell].push_back(position);
    }
    const float new_radius = collider_abs_radius(copy);
    if (new_radius > world.largest_collider_radius) {
        world.largest_collider_radius = new_radius;
    } else if (old_radius >= world.largest_collider_radius && new_radius < old_radius) {
        world.largest_collider_radius = 0.0f;
        for (const DynamicCollider& c : world.colliders) collider_widen_largest(world, collider_abs_radius(c));
    }
}

std::uint32_t collider_resolve(CollisionWorld& world, DynamicCollider& collider, bool& index_whole) {
    collider_update(world, collider, index_whole);
    std::uint32_t result = 0;
    world.collider_kinds = 0;
    collider.push = {};
    if (collider.registered) {
        thread_local std::vector<std::uint64_t> near;
        thread_local std::vector<data::ColliderSphere> spheres;
        collider_candidates(world, collider, near);
        spheres.clear();
        for (const std::uint64_t p : near) {
            const DynamicCollider& other = world.colliders[p];
            if (other.id == collider.id || collider_surely_apart(other, collider.position, collider.radius)) continue;
            spheres.push_back({other.kind, {other.position[0], other.position[1], other.position[2]}, other.radius,
                               other.registered});
        }
        const data::PushOut out = data::push_out_of_colliders(
            spheres, {collider.position[0], collider.position[1], collider.position[2]}, collider.radius,
            collider.collide_mask);
        if (out.found) {
            world.collider_kinds = out.categories;
            collider.push = {out.push[0], out.push[1], out.push[2], data::NATIVE_ZERO};
            result |= RESOLVE_PUSHED;
        }
    }
    if (collider.sweep_mask != 0) {
        collider.surface_found = 1;
        collider.surface_bits = 0;
        const NativeVec4 centre = collider_point(collider.position[0], collider.position[1],
                                                 data::native_plus(collider.position[2], collider.sweep_lift));
        const NearestHit hit = sweep_move(world, collider.push, centre, collider.radius, collider.sweep_mask, 1, false);
        if (hit.found) {
            result |= RESOLVE_SURFACES;
            const SurfaceSummary summary = contact_surface_attributes(world.contacts, world.hit_count);
            collider.surface_found = summary.found ? 1 : 0;
            collider.surface_bits = (summary.flags & 0xFF0F0F0Fu) | summary.material;
        }
    }
    return result;
}

}  // namespace

void update_dynamic_collider(CollisionWorld& world, const DynamicCollider& collider) {
    bool index_whole = false;
    collider_update(world, collider, index_whole);
}

std::uint32_t resolve_collider_contacts(CollisionWorld& world, DynamicCollider& collider) {
    bool index_whole = false;
    return collider_resolve(world, collider, index_whole);
}

std::pair<NativeVec3, std::uint8_t> step_character_move(const NativeVec4& p, const NativeVec4& d, NativeFloat a,
                                                        NativeFloat b, NativeFloat e, bool lenient,
                                                        CharacterMoveContext& context) {
    CollisionWorld& world = context.world;
    DynamicCollider& collider = context.collider;
    const auto wall = [&](NativeFloat tx, NativeFloat ty, NativeFloat tz) {
        const NearestHit hit = segment_hit(world, collider_point(p[0], p[1], data::native_plus(p[2], e)),
                                           collider_point(tx, ty, data::native_plus(tz, e)), COLLIDER_WALL_MASK, 1);
        context.wall_hit |= hit.found;
        return hit.found;
    };
    const NativeVec3 t = data::native_add_vec3({p[0], p[1], p[2]}, {d[0], d[1], d[2]});
    const NativeFloat g = ground_height(world, collider_point(t[0], t[1], t[2]), COLLIDER_GROUND_MASK);
    collider.position = collider_point(t[0], t[1], g);
    collider.radius = data::native_plus(a, b);
    const std::uint32_t r1 = collider_resolve(world, collider, context.index_whole);
    context.pushed |= r1 != 0;
    if (r1 == 0) {
        if (wall(t[0], t[1], g)) return {NativeVec3{}, 0};
        return {NativeVec3{d[0], d[1], d[2]}, 0};
    }

    std::uint32_t kinds = world.collider_kinds;
    const NativeVec3 d2 = data::native_add_vec3({d[0], d[1], d[2]}, {collider.push[0], collider.push[1], collider.push[2]});
    const NativeVec3 t2 = data::native_add_vec3({p[0], p[1], p[2]}, d2);
    const NativeFloat g2 = ground_height(world, collider_point(t2[0], t2[1], t2[2]), COLLIDER_GROUND_MASK);
    collider.position = collider_point(t2[0], t2[1], g2);
    const std::uint32_t r2 = collider_resolve(world, collider, context.index_whole);
    context.pushed |= r2 != 0;
    NativeVec3 f{t2[0], t2[1], g2};
    if (r2 != 0) {
        kinds |= world.collider_kinds;
        NativeVec3 q = data::native_add_vec3(f, {collider.push[0], collider.push[1], collider.push[2]});
        q[2] = ground_height(world, collider_point(q[0], q[1], q[2]), COLLIDER_GROUND_MASK);
        const NativeVec3 m = data::native_vec3_half(data::native_add_vec3(f, q));
        f = {m[0], m[1], ground_height(world, collider_point(m[0], m[1], m[2]), COLLIDER_GROUND_MASK)};
    }
    NativeVec3 n{};
    const bool blocked = wall(f[0], f[1], f[2]);
    if (!blocked) n = data::native_sub_vec3(f, {p[0], p[1], p[2]});
    const NativeVec3 back{data::native_plus(p[0], n[0]), data::native_plus(p[1], n[1]), data::native_plus(p[2], n[2])};
    // A segment that ends where the first did is the first again: it finds nothing, and the world already
    // holds what it would leave.
    const bool repeat = !blocked && back == f;
    if (!repeat && wall(back[0], back[1], back[2])) n = {};

    std::uint8_t flags = (kinds >> 1) & 1u;
    const float limit = lenient ? 8.0f : 1.0f;
    const float nx = data::host_single(n[0]);
    const float ny = data::host_single(n[1]);
    if (-limit < nx && nx < limit && -limit < ny && ny < limit) flags |= MOVE_BLOCKED;
    return {n, flags};
}

MoveResult move_character(CollisionWorld& world, DynamicCollider& collider, const NativeVec4& from,
                          const NativeVec4& delta, NativeFloat body_radius, NativeFloat extra_radius, bool lenient) {
    if (world.homebrew_collision)
        return world.homebrew_collision->move_character(world, collider, from, delta, body_radius, lenient);
    const std::uint32_t mask = collider.collide_mask;
    if (collider.pass_through) collider.collide_mask = COLLIDER_PASS_THROUGH_MASK;
    CharacterMoveContext context{world, collider};
    const auto [n, flags] = step_character_move(from, delta, body_radius, extra_radius, collider.sweep_lift, lenient,
                                                context);
    NativeFloat w = delta[3];
    if (context.wall_hit)
        w = data::NATIVE_ONE;
    else if (context.pushed)
        w = data::native_minus(data::NATIVE_ONE, from[3]);
    collider.collide_mask = mask;
    collider_update(world, collider, context.index_whole);
    return {flags, {n[0], n[1], n[2], w}};
}

}  // namespace ostwend::world
