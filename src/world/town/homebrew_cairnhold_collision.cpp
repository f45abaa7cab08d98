/*
 * Moves a character through the town with a flat circle-against-segment test. The build step
 * reduces wall triangles to horizontal segments and lists their indices per grid cell. A move
 * gathers the indices near its target, joins them with the obstacle circles in a probe and walks
 * the distance in short substeps. Each substep pushes the target point out of what it overlaps,
 * checks the result and takes the ground height there; the first refused substep ends the move at
 * the last accepted place. Moves read the wall data without changing it, but they do change the
 * collider and the collision world.
 */
#include "world/town/homebrew_cairnhold_collision.hpp"

#include "data/native/host_single.hpp"
#include "data/native/saturating_cast.hpp"
#include "world/collision/dynamic_colliders.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace ostwend::world {
namespace {

using data::host_single;
using data::native_word;

constexpr std::uint32_t CAIRNHOLD_WALL_BITS = data::HIT_WALL | 1u;
constexpr std::uint32_t CAIRNHOLD_OBSTACLE_KIND = 16;
// Bits 0, 1, 2 and 4 are clear, so kind 16 is left out of the contacts here just as it is from the
// ordinary mask in the move.
constexpr std::uint32_t CAIRNHOLD_PASS_THROUGH_MASK = 0xFFFFFFE8u;
constexpr float CAIRNHOLD_SUBSTEP = 6.0f;
// Beyond 6 * 128 = 768 units the substeps get longer instead of more numerous: a move of 1536
// takes 128 steps of 12.
constexpr float CAIRNHOLD_MAX_SUBSTEPS = 128.0f;
constexpr int CAIRNHOLD_PUSH_OUTS = 12;

struct CairnholdPoint {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

CairnholdPoint cairnhold_vertex(const NativeVec3& v) { return {host_single(v[0]), host_single(v[1]), host_single(v[2])}; }

float cairnhold_flat_length_sq(CairnholdPoint a, CairnholdPoint b) {
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    return dy * dy + dx * dx;
}

float cairnhold_length(float x, float y) { return std::sqrt(x * x + y * y); }

// The reciprocal is usable only when positive and finite (a zero or non-finite length has no direction).
bool cairnhold_usable(float reciprocal) { return reciprocal > 0.0f && std::isfinite(reciprocal); }

// The wall indices of every existing cell around (x, y) within `reach`, ascending and distinct. A box wider than
// the map itself is read by walking the map, which lists the same cells.
void cairnhold_candidates(const CairnholdCollision& collision, float x, float y, float reach,
                          std::vector<std::uint64_t>& out) {
    // Cleared before the early returns, because the caller reuses one vector and must not see the
    // previous substep's walls.
    out.clear();
    if (collision.cells.empty()) return;
    const std::int64_t x0 = cairnhold_cell(x - reach), x1 = cairnhold_cell(x + reach);
    const std::int64_t y0 = cairnhold_cell(y - reach), y1 = cairnhold_cell(y + reach);
    if (x1 < x0 || y1 < y0) return;
    const auto existing = static_cast<std::int64_t>(collision.cells.size());
    // The cells span the i32 range, so the sizes are taken in 64 bits, and each side is compared
    // alone before the product, which could otherwise overflow.
    const std::int64_t width = x1 - x0 + 1, height = y1 - y0 + 1;
    if (width > existing || height > existing || width * height > existing) {
        for (const auto& [cell, walls] : collision.cells)
            if (cell.x >= x0 && cell.x <= x1 && cell.y >= y0 && cell.y <= y1)
                out.insert(out.end(), walls.begin(), walls.end());
    } else {
        for (std::int64_t cx = x0; cx <= x1; ++cx)
            for (std::int64_t cy = y0; cy <= y1; ++cy) {
                const auto found =
                    collision.cells.find({static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cy)});
                if (found != collision.cells.end()) out.insert(out.end(), found->second.begin(), found->second.end());
            }
    }
    // A wall is listed in each cell its box covers, so it can turn up several times. Sorting also
    // removes the hash map's iteration order, which keeps the choice between equally deep walls
    // the same whichever branch ran.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

}  // namespace

// The floor matters below zero: -1 falls in cell -1 and 300 in cell 1, where truncation would
// merge the cells on both sides of the origin.
std::int32_t cairnhold_cell(float v) { return data::saturating_cast<std::int32_t>(std::floor(v * 0.00390625f)); }

std::expected<CairnholdCollision, data::AssetError> build_cairnhold_collision(std::span<const CollisionShape> shapes) {
    CairnholdCollision collision;
    for (const CollisionShape& shape : shapes) {
        if (!shape.mesh) continue;
        const auto& parts = shape.mesh->parts;
        for (std::size_t j = 0; j < parts.size(); ++j) {
            // The mask has 32 bits and repeats over the parts, so part 32 is switched by bit 0
            // again.
            if (((shape.part_mask >> (j % 32)) & 1u) == 0) continue;
            for (const data::HitTriangle& triangle : parts[j].triangles) {
                if ((triangle.attribute & CAIRNHOLD_WALL_BITS) != CAIRNHOLD_WALL_BITS) continue;
                const CairnholdPoint a = cairnhold_vertex(triangle.a);
                const CairnholdPoint b = cairnhold_vertex(triangle.b);
                const CairnholdPoint c = cairnhold_vertex(triangle.c);
                // The longest edge seen from above stands for the whole triangle. For (0,0,0),
                // (10,0,0), (10,0,20) the squared lengths are 100, 0 and 100; a tie keeps the
                // earlier edge, so the segment runs from a to b.
                CairnholdPoint from = a, to = b;
                float best = cairnhold_flat_length_sq(a, b);
                if (const float bc = cairnhold_flat_length_sq(b, c); bc > best) from = b, to = c, best = bc;
                if (const float ca = cairnhold_flat_length_sq(c, a); ca > best) from = c, to = a, best = ca;
                // Triangles less than 0.1 long from above are dropped. The penetration test
                // divides by the squared segment length, so a stored wall must not have zero
                // length.
                if (best < 0.01f) continue;

                CairnholdWall wall{.start = {from.x, from.y}, .end = {to.x, to.y}};
                const float nx = host_single(triangle.normal[0]);
                const float ny = host_single(triangle.normal[1]);
                // Rescales the horizontal part to unit length, so (3, 4) becomes (0.6, 0.8). A
                // normal with no horizontal part leaves (0, 0), and such a wall then blocks from
                // both sides.
                if (const float inverse = 1.0f / cairnhold_length(nx, ny); cairnhold_usable(inverse))
                    wall.normal = {nx * inverse, ny * inverse};
                wall.low = std::min(std::min(a.z, b.z), c.z);
                wall.high = std::max(std::max(a.z, b.z), c.z);

                // The wall is entered in the whole box around its segment, including cells it does
                // not cross: (0, 0) to (300, 300) goes into four cells.
                const std::int64_t x0 = cairnhold_cell(std::min(wall.start[0], wall.end[0]));
                const std::int64_t x1 = cairnhold_cell(std::max(wall.start[0], wall.end[0]));
                const std::int64_t y0 = cairnhold_cell(std::min(wall.start[1], wall.end[1]));
                const std::int64_t y1 = cairnhold_cell(std::max(wall.start[1], wall.end[1]));
                const std::int64_t width = x1 - x0 + 1, height = y1 - y0 + 1;
                // Testing the sides first keeps the product within 64 bits, and the limit is
                // checked before the wall is stored or any cell is filled.
                if (width > CAIRNHOLD_MAX_WALL_CELLS || height > CAIRNHOLD_MAX_WALL_CELLS ||
                    width * height > CAIRNHOLD_MAX_WALL_CELLS)
                    return std::unexpected(data::AssetError::format(
                        fmt::format("Cairnhold collision: wall {} covers more than {} cells", collision.walls.size(),
                                    CAIRNHOLD_MAX_WALL_CELLS)));
                const std::uint64_t index = collision.walls.size();
                collision.walls.push_back(wall);
                for (std::int64_t cx = x0; cx <= x1; ++cx)
                    for (std::int64_t cy = y0; cy <= y1; ++cy)
                        collision.cells[{static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cy)}].push_back(index);
            }
        }
    }
    return collision;
}

std::vector<ObstacleCircle> collect_obstacle_circles(std::span<const DynamicCollider> colliders, std::uint32_t own_id,
                                                     float radius) {
    std::vector<ObstacleCircle> circles;
    for (const DynamicCollider& other : colliders) {
        if (!other.registered || other.id == own_id || other.kind != CAIRNHOLD_OBSTACLE_KIND) continue;
        // The mover's radius is added here, so the penetration test can treat the mover as a
        // point: radii 20 and 30 give 50.
        circles.push_back({.centre = {host_single(other.position[0]), host_single(other.position[1])},
                           .z = host_single(other.position[2]),
                           .radius = radius + host_single(other.radius)});
    }
    return circles;
}

CairnholdPenetration cairnhold_penetration(const CairnholdProbe& probe, std::array<float, 2> p) {
    CairnholdPenetration out;
    // Walls are tested at the lifted height of the last accepted position, not at a height under
    // the tested point, while the circles below use the height without the lift.
    const float h = probe.position[2] + probe.sweep_lift;
    for (const std::uint64_t index : probe.candidates) {
        const CairnholdWall& wall = probe.collision.walls[index];
        if (!(wall.low <= h && h <= wall.high)) continue;
        const float ux = p[0] - wall.start[0];
        const float uy = p[1] - wall.start[1];
        // A point more than 0.01 behind the wall's plane is ignored, so walls with a normal act
        // from their front. A (0, 0) normal gives 0 here and never skips.
        if (ux * wall.normal[0] + uy * wall.normal[1] < -0.01f) continue;
        const float wx = wall.end[0] - wall.start[0];
        const float wy = wall.end[1] - wall.start[1];
        // Clamping to the segment makes the ends act as round corners.
        const float t = std::clamp((ux * wx + uy * wy) / (wy * wy + wx * wx), 0.0f, 1.0f);
        const float dx = p[0] - (wall.start[0] + wx * t);
        const float dy = p[1] - (wall.start[1] + wy * t);
        const float dist = std::sqrt(dy * dy + dx * dx);
        const float pen = probe.radius - dist;
        // Depth starts at 0 and the comparison is strict, so mere contact does not count and the
        // first of two equal depths wins.
        if (pen > out.depth) {
            out.depth = pen;
            // Too close to the segment the offset has no reliable direction, so the wall's normal
            // takes over.
            out.direction = dist > 0.001f ? std::array<float, 2>{dx / dist, dy / dist} : wall.normal;
        }
    }
    for (const ObstacleCircle& circle : probe.circles) {
        const float dz = probe.position[2] - circle.z;
        // Cuts the sphere at the mover's height: radius 50 and a height difference of 30 leave a
        // circle of sqrt(2500 - 900) = 40. At zero or below, the mover passes over or under it.
        const float s = circle.radius * circle.radius - dz * dz;
        if (s <= 0.0f) continue;
        const float dx = p[0] - circle.centre[0];
        const float dy = p[1] - circle.centre[1];
        const float dist = std::sqrt(dy * dy + dx * dx);
        const float pen = std::sqrt(s) - dist;
        if (pen > out.depth) {
            out.depth = pen;
            if (dist > 0.001f) {
                out.direction = {dx / dist, dy / dist};
            } else {
                // With the tested point on the centre, the push goes back towards the last
                // accepted position; if that is on the centre too, the direction stays zero.
                const float ex = probe.position[0] - circle.centre[0];
                const float ey = probe.position[1] - circle.centre[1];
                const float inverse = 1.0f / cairnhold_length(ex, ey);
                out.direction = cairnhold_usable(inverse) ? std::array<float, 2>{ex * inverse, ey * inverse}
                                                          : std::array<float, 2>{};
            }
        }
    }
    return out;
}

MoveResult move_in_cairnhold(const CairnholdCollision& collision, CollisionWorld& world, DynamicCollider& collider,
                             const NativeVec4& from, const NativeVec4& delta, NativeFloat body_radius, bool lenient) {
    const float b = host_single(body_radius);
    const float r = b >= 1.0f ? b : 1.0f;  // a NaN radius gives 1.0
    std::vector<ObstacleCircle> circles;
    if (collider.registered && (collider.collide_mask & CAIRNHOLD_OBSTACLE_KIND) != 0)
        circles = collect_obstacle_circles(world.colliders, collider.id, r);

    // The other colliders' push, without a surface sweep and without the obstacles the circles stand for.
    const float fx = host_single(from[0]), fy = host_single(from[1]), fz = host_single(from[2]);
    const float dx = host_single(delta[0]), dy = host_single(delta[1]);
    collider.position = {native_word(fx + dx), native_word(fy + dy), native_word(fz + 0.0f), data::NATIVE_ONE};
    collider.radius = native_word(r);
    const std::uint32_t sweep_mask = collider.sweep_mask;
    const std::uint32_t collide_mask = collider.collide_mask;
    // The masks are changed for this one call and restored right after it. The obstacle kind is
    // masked out because the circles already handle it, and leaving it in would push the mover
    // twice.
    collider.sweep_mask = 0;
    collider.collide_mask = collider.pass_through ? CAIRNHOLD_PASS_THROUGH_MASK : collide_mask & ~CAIRNHOLD_OBSTACLE_KIND;
    resolve_collider_contacts(world, collider);
    const std::uint32_t kinds = world.collider_kinds;
    collider.sweep_mask = sweep_mask;
    collider.collide_mask = collide_mask;

    const float mx = dx + host_single(collider.push[0]);
    const float my = dy + host_single(collider.push[1]);
    float count = std::ceil(cairnhold_length(mx, my) / CAIRNHOLD_SUBSTEP);
    // Even a zero move runs one substep, so the ground is still followed, though the limit below
    // then allows a shift of just 0.05.
    if (count < 1.0f) count = 1.0f;
    if (count > CAIRNHOLD_MAX_SUBSTEPS) count = CAIRNHOLD_MAX_SUBSTEPS;
    const auto substeps = data::saturating_cast<std::uint32_t>(count);  // a NaN move makes none
    const float divisor = substeps == 0 ? 1.0f : static_cast<float>(substeps);
    const float sx = mx / divisor;
    const float sy = my / divisor;
    // Push-outs may redirect a substep but not lengthen it by more than 0.05: a step of 5 may end
    // at most 5.05 away.
    const float limit = cairnhold_length(sx, sy) + 0.05f;
    const float lift = host_single(collider.sweep_lift);

    float cx = fx, cy = fy, cz = fz;
    std::vector<std::uint64_t> candidates;
    for (std::uint32_t i = 0; i < substeps; ++i) {
        const float tx = cx + sx, ty = cy + sy;
        // The search is centred on the target, with 8 units to spare because push-outs shift the
        // point while the candidate list stays fixed.
        cairnhold_candidates(collision, tx, ty, r + 8.0f, candidates);
        const CairnholdProbe probe{.collision = collision, .candidates = candidates, .position = {cx, cy, cz},
                                   .sweep_lift = lift, .radius = r, .circles = circles};
        std::array<float, 2> m{tx, ty};
        // Leaving one wall can enter another, as in a corner, so the deepest overlap is solved
        // again up to 12 times. The extra 0.002 puts the point just clear of the surface.
        for (int k = 0; k < CAIRNHOLD_PUSH_OUTS; ++k) {
            const CairnholdPenetration pen = cairnhold_penetration(probe, m);
            if (pen.depth < 0.002f) break;
            m[0] = m[0] + pen.direction[0] * (pen.depth + 0.002f);
            m[1] = m[1] + pen.direction[1] * (pen.depth + 0.002f);
        }
        if (!std::isfinite(m[0]) || !std::isfinite(m[1])) break;  // never stands anywhere off the map's numbers
        const float ox = m[0] - cx, oy = m[1] - cy;
        const float moved = cairnhold_length(ox, oy);
        // Refuses a substep that ends up going backwards, was thrown too far or still overlaps by
        // more than 0.01.
        if (sx * ox + sy * oy < -0.001f || moved > limit || cairnhold_penetration(probe, m).depth > 0.01f) break;
        const NativeVec4 probe_at{native_word(m[0]), native_word(m[1]), native_word(cz), data::NATIVE_ONE};
        const float g = host_single(ground_height(world, probe_at, world.settings.ground_mask));
        // The hit count belongs to the ground probe just made. The height may change by 0.8 per
        // unit moved plus 1, so a substep of 5 allows 5 up or down.
        if (world.hit_count == 0 || std::fabs(g - cz) > moved * 0.8f + 1.0f) break;
        cx = m[0], cy = m[1], cz = g;
    }

    // The collider must hold its final place, with the push already used up, before it is copied
    // into the world.
    collider.position = {native_word(cx), native_word(cy), native_word(cz), data::NATIVE_ONE};
    collider.push = {};
    update_dynamic_collider(world, collider);

    const float vx = cx - fx, vy = cy - fy;
    std::uint32_t flags = (kinds >> 1) & 1u;
    // Judged by the distance covered, not by what was asked, so a free move of 0.5 is reported as
    // blocked too.
    if (cairnhold_length(vx, vy) < (lenient ? 8.0f : 1.0f)) flags |= MOVE_BLOCKED;
    // The height change is not in the returned move; it is found in the collider's position.
    return {flags, {native_word(vx), native_word(vy), data::NATIVE_ZERO, data::NATIVE_ZERO}};
}

MoveResult CairnholdCollision::move_character(CollisionWorld& world, DynamicCollider& collider, const NativeVec4& from,
                                              const NativeVec4& delta, NativeFloat body_radius, bool lenient) const {
    return move_in_cairnhold(*this, world, collider, from, delta, body_radius, lenient);
}

}  // namespace ostwend::world
