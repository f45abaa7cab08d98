/*
 * Builds a town map from its scene container, then fades, moves and draws it step by step, and
 * separately keeps the follow camera clear of the ground. build_cairnhold_town loads the base
 * first, because collision, gate ring and objects are all derived from it, and turns each model
 * link into a CairnholdObject. present_cairnhold_town advances step_counter before anything else;
 * rock heights and mote positions are pure functions of that counter, while opacity is carried on
 * the object from one step to the next. clear_camera_over_terrain touches no town state and works
 * on native floats, whereas the occlusion and halo geometry uses host floats.
 */
#include "world/town/homebrew_cairnhold.hpp"

#include "world/character/player_camera.hpp"
#include "world/collision/collision_world.hpp"

#include "world/model/clump_draw.hpp"
#include "world/model/host_matrix.hpp"
#include "world/town/homebrew_cairnhold_collision.hpp"
#include "world/town/town_effects.hpp"

#include "desktop/layers.hpp"

#include "data/archive/homebrew_lighting.hpp"
#include "data/native/host_single.hpp"
#include "data/native/saturating_cast.hpp"
#include "data/scene/scene_resource.hpp"
#include "data/scene/wbx_records.hpp"
#include "data/tables/town_static_types.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <string_view>
#include <utility>

namespace ostwend::world {
namespace {

using data::native_div;
using data::native_less;
using data::native_minus;
using data::native_mul;
using data::native_plus;

// The ground rays start this far above the target's height and end as far below it, so ground
// outside that band is not found.
constexpr NativeFloat CAIRNHOLD_PROBE_SPAN{0x44FA0000u};   // 2000
constexpr NativeFloat CAIRNHOLD_EYE_CLEARANCE{0x42A00000u}; // 80
constexpr NativeFloat CAIRNHOLD_EYE_GAP{0x41200000u};       // 10
constexpr NativeFloat CAIRNHOLD_NEAREST_EYE{0x3DCCCCCDu};   // 0.1
constexpr NativeFloat CAIRNHOLD_PROBES{0x41400000u};        // 12
constexpr std::uint32_t CAIRNHOLD_GROUND_PROBE_MASK = 0x20000001u;

CairnholdPoint3 cairnhold_sub(const CairnholdPoint3& a, const CairnholdPoint3& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

float cairnhold_dot(const CairnholdPoint3& a, const CairnholdPoint3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

CairnholdPoint3 cairnhold_cross(const CairnholdPoint3& a, const CairnholdPoint3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Slab test over the parameter range 0..1; a nearly flat axis needs the start inside its slab.
bool cairnhold_segment_meets_box(const CairnholdPoint3& from, const CairnholdPoint3& d, const CairnholdBounds& box) {
    // enter and leave bound the part of the segment inside every slab handled so far; starting at
    // 0 and 1 limits the test to the segment itself, so a box beyond either end misses.
    float enter = 0.0f, leave = 1.0f;
    for (std::size_t axis = 0; axis < 3; ++axis) {
        // Dividing by a component this small would give huge or undefined parameters, so only the
        // start position decides for this axis.
        if (std::fabs(d[axis]) < 0.001f) {
            if (from[axis] < box.min[axis] || from[axis] > box.max[axis]) return false;
            continue;
        }
        float t1 = (box.min[axis] - from[axis]) / d[axis];
        float t2 = (box.max[axis] - from[axis]) / d[axis];
        // With a negative direction the far face is reached through box.min, so the pair is put
        // back in order before narrowing the range.
        if (t1 > t2) std::swap(t1, t2);
        enter = std::max(enter, t1);
        leave = std::min(leave, t2);
        if (enter > leave) return false;
    }
    return true;
}

// Moller-Trumbore, t as a fraction of the segment.
bool cairnhold_segment_crosses(const CairnholdPoint3& from, const CairnholdPoint3& d, const CairnholdTriangle& tri) {
    const CairnholdPoint3 e1 = cairnhold_sub(tri[1], tri[0]);
    const CairnholdPoint3 e2 = cairnhold_sub(tri[2], tri[0]);
    const CairnholdPoint3 h = cairnhold_cross(d, e2);
    const float a = cairnhold_dot(e1, h);
    // The determinant is near zero when the segment runs parallel to the triangle's plane, and it
    // also shrinks with the triangle and the segment, since neither is normalised. Such pairs
    // count as not crossing.
    if (std::fabs(a) < 0.001f) return false;
    const float inverse = 1.0f / a;
    const CairnholdPoint3 s = cairnhold_sub(from, tri[0]);
    const float u = inverse * cairnhold_dot(s, h);
    // u and v are barycentric weights. The hit lies inside the triangle when both are at least 0
    // and their sum is at most 1; u alone can reject before the second cross product is needed.
    if (u < 0.0f) return false;
    const CairnholdPoint3 q = cairnhold_cross(s, e1);
    const float v = inverse * cairnhold_dot(d, q);
    if (v < 0.0f || u + v > 1.0f) return false;
    const float t = inverse * cairnhold_dot(e2, q);
    // Both ends are trimmed so that a surface touching the eye or the probe point does not count.
    // On a segment 1000 long, hits within the first 1 or the last 5 units are ignored.
    return t > 0.001f && t < 0.995f;
}

}  // namespace

std::array<CairnholdPoint3, 4> cairnhold_probe_points(const CairnholdPoint3& p, std::array<float, 2> eye) {
    // (nx, ny) is the horizontal unit vector from the eye to the player, so the shoulders at right
    // angles to it lie to either side as the camera sees them, whichever way the player faces.
    const float dx = p[0] - eye[0], dy = p[1] - eye[1];
    const float length = std::sqrt(dx * dx + dy * dy);
    float nx = 0.0f, ny = 0.0f;
    // With the eye straight above the player, or a length that is not finite, the direction stays
    // zero and both shoulder points collapse onto the player's axis at height 160.
    if (std::isnormal(length) && length > 0.0f) nx = dx / length, ny = dy / length;
    const bool corridor =
        std::fabs(p[0]) < 360.0f && ((-4540.0f <= p[1] && p[1] < -2500.0f) || (-340.0f <= p[1] && p[1] < 1680.0f));
    // For a player at (0, 0, 0) and the eye at (0, -500), n is (0, 1). The shoulders are (45, 0,
    // 160) and (-45, 0, 160), and since y = 0 lies in the second corridor range the last point is
    // (0, 320, 250).
    return {CairnholdPoint3{p[0], p[1], p[2] + 80.0f},
            CairnholdPoint3{p[0] + 45.0f * ny, p[1] - 45.0f * nx, p[2] + 160.0f},
            CairnholdPoint3{p[0] - 45.0f * ny, p[1] + 45.0f * nx, p[2] + 160.0f},
            corridor ? CairnholdPoint3{p[0] + 320.0f * nx, p[1] + 320.0f * ny, p[2] + 250.0f}
                     : CairnholdPoint3{p[0], p[1], p[2] + 110.0f}};
}

bool cairnhold_segment_occluded(const CairnholdPoint3& from, const CairnholdPoint3& to, const CairnholdBounds& bounds,
                                std::span<const CairnholdTriangle> triangles) {
    const CairnholdPoint3 d = cairnhold_sub(to, from);
    // The box rejects most distant objects before their triangles are walked. Box, triangles and
    // segment must share one space, as both tests use the same from and d.
    if (!cairnhold_segment_meets_box(from, d, bounds)) return false;
    return std::any_of(triangles.begin(), triangles.end(),
                       [&](const CairnholdTriangle& tri) { return cairnhold_segment_crosses(from, d, tri); });
}

float cairnhold_fade(float opacity, float target) {
    // Each step closes a fifth of the gap: from 1 toward 0.05 it gives 0.81, then 0.658. Without
    // the snap the value would only creep toward its target, and an object that has cleared the
    // view could miss the exact 1.0 that present_cairnhold_town needs to draw it as opaque.
    const float next = opacity + (target - opacity) * 0.2f;
    return std::fabs(target - next) < 0.005f ? target : next;
}

CairnholdMote cairnhold_moon_mote(std::uint32_t i, std::uint64_t counter, const std::array<float, 4>& moon) {
    // A life lasts 540 to 780 steps depending on i, so neighbouring motes drift out of step with
    // one another.
    const double period = static_cast<double>(i % 9) * 30.0 + 540.0;
    // The golden-ratio multiple spreads the starting phases over 0..1. The sum is kept in double
    // until the whole lives are removed, because a large counter in single precision would lose
    // the fraction.
    const float phase =
        static_cast<float>(std::fmod(static_cast<double>(i) * 0.61803398875 + static_cast<double>(counter) / period, 1.0));
    // The orbit starts 350 to 860 from the moon's axis and shrinks to a tenth of that as the phase
    // nears 1.
    const float radius = (1.0f - 0.9f * phase) * (static_cast<float>(i % 7) * 85.0f + 350.0f);
    // Successive motes start a golden angle apart, which avoids visible spokes, and each turns a
    // further 1.4 radians over its life.
    const float angle = static_cast<float>(i) * 2.3999629f + phase * 1.4f;
    CairnholdMote mote;
    // Height runs from 1200 at phase 0 to 0.94 of a moon radius below the moon's centre at phase
    // 1.
    mote.phase = phase;
    mote.position = {moon[0] + radius * std::cos(angle), moon[1] + radius * std::sin(angle),
                     1200.0f + phase * (moon[2] - 0.94f * moon[3] - 1200.0f)};
    mote.halo_radius = static_cast<float>(i % 4) * 4.0f + 16.0f;
    // Brightness ramps up over the first 15% of the life and down over the last 10%, peaking at
    // 48; phase 0.075 gives half of that, 24. It is near 0 at both ends, which hides the jump when
    // the phase wraps.
    const float glow = std::min(phase / 0.15f, 1.0f) * std::min((1.0f - phase) / 0.1f, 1.0f) * 48.0f;
    mote.alpha = data::saturating_cast<std::uint8_t>(std::clamp(glow, 0.0f, 255.0f));
    return mote;
}

void clear_camera_over_terrain(FollowCamera& camera, CollisionWorld& world, const NativeVec4& player) {
    CameraSlot& slot = camera.slot1;
    // Outside mode 1 or the steered orbit, the slot is left untouched and the view is not
    // refreshed here.
    if (camera.mode != 1 || slot.orbit_state != ORBIT_STEERED) return;
    const NativeVec4 p = slot.b;
    // The eye is worked out afresh from the orbit's angles and distance, not read from slot.a,
    // which holds the corrected eye written at the end of an earlier call. Lifts and pulls
    // therefore do not build on each other through it.
    NativeVec4 c = orbit_camera_position(p, slot.angles[0], slot.angles[2], slot.distance);

    // The ground under the line from the target to the eye: the eye stays 80 above its slope from the target.
    const NativeFloat top = native_plus(p[2], CAIRNHOLD_PROBE_SPAN);
    const NativeFloat bottom = native_minus(p[2], CAIRNHOLD_PROBE_SPAN);
    // k starts at 1 because t is a divisor below; k = 12 gives t = 1, the point under the eye.
    // Only c[2] changes in the loop, so every probe stays on the same horizontal line.
    for (std::uint32_t k = 1; k <= 12; ++k) {
        const NativeFloat t = native_div(data::native_i32_to_f32(static_cast<std::int32_t>(k)), CAIRNHOLD_PROBES);
        const NativeFloat qx = native_plus(p[0], native_mul(t, native_minus(c[0], p[0])));
        const NativeFloat qy = native_plus(p[1], native_mul(t, native_minus(c[1], p[1])));
        const NearestHit ground = segment_hit(world, {qx, qy, top, data::NATIVE_ONE}, {qx, qy, bottom, data::NATIVE_ONE},
                                              CAIRNHOLD_GROUND_PROBE_MASK, 1);
        // A hole in the ground puts no demand on the eye's height.
        if (!ground.found) continue;
        const NativeFloat rise = native_minus(native_plus(ground.point[2], CAIRNHOLD_EYE_CLEARANCE), p[2]);
        // By similar triangles, a line from the target that has climbed by rise at fraction t has
        // climbed rise / t at the eye. Ground 100 above the target at t = 0.5 gives a rise of 180
        // and an eye 360 above the target.
        const NativeFloat candidate = native_plus(p[2], native_div(rise, t));
        // The eye is only ever raised, so the steepest demand among the probes wins.
        if (native_less(c[2], candidate)) c[2] = candidate;
    }

    // In front of whatever blocks the view, never nearer the target than 0.1.
    const CollisionSettings& settings = world.settings;
    // This has to follow the lift: the line tested must end at the raised eye, since raising it
    // afterwards would change what blocks the view.
    const NearestHit blocked = segment_hit(world, p, c, settings.camera_segment_mask, settings.camera_segment_flag);
    if (blocked.found) {
        const NativeVec4 d = data::native_normalize3(
            {native_minus(blocked.point[0], p[0]), native_minus(blocked.point[1], p[1]),
             native_minus(blocked.point[2], p[2])});
        // The eye stops 10 short of the obstacle: a hit at 150 leaves 140. A hit at 5 would give
        // -5 and put the eye behind the target, so the reach is held at 0.1, which also keeps the
        // view direction from vanishing.
        NativeFloat reach = native_minus(blocked.distance, CAIRNHOLD_EYE_GAP);
        if (native_less(reach, CAIRNHOLD_NEAREST_EYE)) reach = CAIRNHOLD_NEAREST_EYE;
        const NativeVec4 step = data::native_vec4_scale(d, reach);
        c = {native_plus(p[0], step[0]), native_plus(p[1], step[1]), native_plus(p[2], step[2]),
             native_plus(p[3], step[3])};
    }

    // Out of the surfaces around the eye.
    NativeVec4 push{};
    // Runs last because an eye pulled in along its line can still be too close to a surface beside
    // it. The sweep starts from a zero move, and push is applied only when something was touched.
    const NearestHit touched = sweep_move(world, push, c, settings.camera_sphere_radius, settings.camera_sphere_mask,
                                          settings.camera_sphere_flag, true);
    if (touched.found) c = {native_plus(c[0], push[0]), native_plus(c[1], push[1]), native_plus(c[2], push[2]), c[3]};

    // The corrected eye has to be in the slot before the view is refreshed, as update_camera_view
    // receives it only through the camera.
    slot.a = {c[0], c[1], c[2], data::NATIVE_ONE};
    update_camera_view(camera, player);
}

}  // namespace ostwend::world

namespace ostwend::world {
namespace {

// Shared by cairnhold_object_lift and the moon halo in build_cairnhold_town; both must use the
// same drop or the motes would no longer gather at the drawn moon.
constexpr float CAIRNHOLD_MOON_DROP = 1240.0f;
constexpr float CAIRNHOLD_FADED = 0.05f;
constexpr float CAIRNHOLD_WIDE_MARGIN = 85.333336f;  // GS pixels beyond each side of a 16:9 frame
constexpr std::int16_t CAIRNHOLD_SKY_LAYER = -100;
constexpr std::int16_t CAIRNHOLD_GROUND_LAYER = 0;
constexpr std::int16_t CAIRNHOLD_FADING_LAYER = 11;
constexpr std::int16_t CAIRNHOLD_HALO_LAYER = 12;
constexpr float CAIRNHOLD_HALO_NEAR_W = 8.0f;
constexpr int CAIRNHOLD_HALO_SEGMENTS = 24;
constexpr float CAIRNHOLD_ORB_RADIUS = 144.0f;
constexpr std::uint8_t CAIRNHOLD_ORB_ALPHA = 42;
constexpr std::array<std::uint8_t, 3> CAIRNHOLD_ORB_COLOUR{100, 155, 190};
constexpr std::array<std::uint8_t, 3> CAIRNHOLD_MOTE_COLOUR{190, 106, 49};
// Cs x As + Cd: light adds to what is behind.
constexpr draw::Blend CAIRNHOLD_ADDITIVE{0, 2, 0, 1, 0};


CairnholdPoint3 cairnhold_host3(const data::NativeVec3& v) {
    return {data::host_single(v[0]), data::host_single(v[1]), data::host_single(v[2])};
}

CairnholdPoint3 cairnhold_host3(const data::NativeVec4& v) {
    return {data::host_single(v[0]), data::host_single(v[1]), data::host_single(v[2])};
}

bool cairnhold_name_starts(const data::SceneResource& scene, std::uint32_t id, std::string_view prefix) {
    // An id outside the name table simply does not match, so such an object gets none of the
    // name-based roles.
    return id < scene.index.objects.size() && scene.index.objects[id].name.starts_with(prefix);
}

bool cairnhold_is_occluder(const data::SceneResource& scene, const data::ModelLink& clump) {
    for (const data::MeshMaterial& part : clump.materials) {
        // Only parts with binding 1 carry a material index that is looked up here, and the index
        // is checked before the table is read.
        if (part.binding != 1 || part.material >= scene.index.objects.size()) continue;
        const std::string_view name = scene.index.objects[part.material].name;
        // These are whole-name matches, and a single matching part makes the entire clump an
        // occluder, including its parts in other materials.
        if (name == "MAT_grass" || name == "MAT_trees" || name == "MAT_leaves") return true;
    }
    return false;
}

CairnholdPoint3 cairnhold_unit(const CairnholdPoint3& v) {
    const float length = std::sqrt(cairnhold_dot(v, v));
    // A vector without a usable length becomes zero instead of dividing into NaN.
    if (!std::isnormal(length) || length <= 0.0f) return {};
    return {v[0] / length, v[1] / length, v[2] / length};
}

// The screen-facing axes of the halos: right and up around the line of sight.
struct CairnholdBillboard {
    CairnholdPoint3 right{};
    CairnholdPoint3 up{};
};

CairnholdBillboard cairnhold_billboard(const CairnholdPoint3& eye, const CairnholdPoint3& look_at) {
    // Looking along (0, 1, 0) gives right (1, 0, 0) and up (0, 0, 1). Looking straight up or down
    // makes the cross product with the z axis vanish, both axes become zero, and the halos shrink
    // to a point.
    const CairnholdPoint3 forward = cairnhold_unit(cairnhold_sub(look_at, eye));
    const CairnholdPoint3 right = cairnhold_unit(cairnhold_cross(forward, {0.0f, 0.0f, 1.0f}));
    return {right, cairnhold_cross(right, forward)};
}

// A soft disc of light facing the camera: three annuli of 24 segments fading from the centre alpha to 0, every
// vertex at the centre's depth, one additive sorted primitive. Nothing when the centre is too near or behind.
void push_cairnhold_halo(desktop::Layers& layers, const Matrix4& view, const CairnholdBillboard& axes,
                         const CairnholdPoint3& centre, float radius, const std::array<std::uint8_t, 3>& colour,
                         std::uint8_t alpha) {
    const std::array<float, 4> c = host_point_mul(centre, view);
    // Written as a negated comparison so that a NaN w is rejected too. Past this check the
    // division by c[3] cannot meet zero.
    if (!(c[3] > CAIRNHOLD_HALO_NEAR_W)) return;
    const float ratio = c[2] / c[3];
    const std::uint32_t depth = data::saturating_cast<std::uint32_t>(ratio * 16.0f);
    const std::uint8_t a = alpha;
    const std::array<float, 4> fractions{0.0f, 0.3f, 0.65f, 1.0f};
    // The products are computed as int, so they cannot wrap in eight bits. An orb's alpha of 42
    // gives rings of 42, 35, 12 and 0.
    const std::array<std::uint8_t, 4> alphas{a, static_cast<std::uint8_t>(a * 5 / 6),
                                             static_cast<std::uint8_t>(a * 2 / 7), 0};
    // One extra entry repeats the starting angle after a full turn, so the last segment can read k
    // + 1 without wrapping the index.
    std::array<float, CAIRNHOLD_HALO_SEGMENTS + 1> cosines{}, sines{};
    for (int k = 0; k <= CAIRNHOLD_HALO_SEGMENTS; ++k) {
        const float angle = static_cast<float>(k) * 6.2831855f / static_cast<float>(CAIRNHOLD_HALO_SEGMENTS);
        cosines[k] = std::cos(angle);
        sines[k] = std::sin(angle);
    }
    // Places a point on the given ring in world space and projects it; x and y are divided by the
    // point's own w, while z is the shared centre depth, so the whole disc passes or fails against
    // the scene as if it were flat.
    const auto vertex = [&](std::size_t ring, int k) {
        const float s = fractions[ring] * radius;
        const float cs = cosines[k], sn = sines[k];
        const CairnholdPoint3 p{centre[0] + s * (cs * axes.right[0] + sn * axes.up[0]),
                                centre[1] + s * (cs * axes.right[1] + sn * axes.up[1]),
                                centre[2] + s * (cs * axes.right[2] + sn * axes.up[2])};
        const std::array<float, 4> q = host_point_mul(p, view);
        return draw::Vertex{.x = q[0] / q[3], .y = q[1] / q[3], .z = depth,
                            .rgba = {colour[0], colour[1], colour[2], alphas[ring]}};
    };

    draw::Prim prim;
    prim.kind = draw::PrimKind::Triangles;
    prim.gouraud = true;
    prim.state.blend = CAIRNHOLD_ADDITIVE;
    // Depth is tested but not written, so a halo can be hidden by the scene without cutting into
    // halos drawn after it.
    prim.state.depth = draw::Depth{.write = false, .test = 2};
    prim.state.scissor = draw::FULL_FRAME_SCISSOR;
    // Three rings of 24 quads with six vertices each make 432.
    prim.vertices.reserve(3 * CAIRNHOLD_HALO_SEGMENTS * 6);
    // Ring 0 has radius 0, so in the innermost quads both inner vertices coincide at the centre
    // and one of the two triangles has no area.
    for (std::size_t ring = 0; ring < 3; ++ring) {
        for (int k = 0; k < CAIRNHOLD_HALO_SEGMENTS; ++k) {
            const draw::Vertex inner = vertex(ring, k), outer = vertex(ring + 1, k);
            const draw::Vertex outer_next = vertex(ring + 1, k + 1), inner_next = vertex(ring, k + 1);
            for (const draw::Vertex& v : {inner, outer, outer_next, inner, outer_next, inner_next})
                prim.vertices.push_back(v);
        }
    }
    // The sort key is the same ratio the depth came from, passed over bit for bit.
    desktop::push_sorted_prim(layers, CAIRNHOLD_HALO_LAYER, data::NativeFloat{std::bit_cast<std::uint32_t>(ratio)},
                              std::move(prim));
}

// Faded while the eye's line to any probe point crosses one of the object's occluder triangles.
float cairnhold_target_opacity(const CairnholdObject& object, const CairnholdPoint3& eye,
                               const std::array<CairnholdPoint3, 4>& probes) {
    // Clumps without occluder materials skip the ray tests and stay fully opaque.
    if (!object.occluder_triangles) return 1.0f;
    for (const CairnholdPoint3& probe : probes)
        if (cairnhold_segment_occluded(eye, probe, object.bounds, *object.occluder_triangles)) return CAIRNHOLD_FADED;
    return 1.0f;
}

}  // namespace

float cairnhold_object_lift(const CairnholdObject& object, std::uint64_t counter) {
    if (object.rock) {
        // The id picks period, amplitude and starting angle, so rocks bob out of step yet
        // repeatably. Id 7 gives a period of 330 steps, an amplitude of 21 and a start at 4.97
        // radians; its lift stays between -1261 and -1219.
        const std::uint32_t id = object.object_id;
        const std::uint32_t period = id % 5 * 30 + 270;
        const float amplitude = static_cast<float>(id % 4 * 3 + 12);
        // The remainder is taken in integers first, so the motion stays equally smooth however
        // large the counter grows.
        const float turn = static_cast<float>(static_cast<double>(counter % period) / period);
        const float angle = static_cast<float>(id % 19) * 0.71f + turn * 6.2831855f;
        return amplitude * std::sin(angle) - CAIRNHOLD_MOON_DROP;
    }
    return object.moon ? -CAIRNHOLD_MOON_DROP : 0.0f;
}

TownTypeId CairnholdTown::type_id() const { return {0x636169726E686F6Cull, 0x4F737477656E6478ull}; }

std::vector<TownEffectRequest> CairnholdTown::present(TownBase& base, desktop::Layers& layers, const Matrix4& view,
                                                    const TownView& town_view) {
    return present_cairnhold_town(*this, base, layers, view, town_view);
}

std::vector<TownEffectRequest> present_cairnhold_town(CairnholdTown& town, TownBase& base, desktop::Layers& layers,
                                                      const Matrix4& view, const TownView& town_view) {
    // Counting first means rocks and motes drawn in this call all see the same step.
    ++town.step_counter;
    const CairnholdPoint3 eye = cairnhold_host3(town_view.camera.eye);
    const CairnholdPoint3 player = cairnhold_host3(town_view.player_position);
    const std::array<CairnholdPoint3, 4> probes = cairnhold_probe_points(player, {eye[0], eye[1]});
    const data::SceneResource& scene = *base.scene;
    // The build installs the fog; a rig that lost it draws the ground unshaded rather than stopping.
    ClumpShading fog;
    if (const std::optional<GsFog>& gs = base.light_rig.gs_fog) {
        fog.tag = SHADING_FOG;
        fog.slope = gs->slope;
        fog.offset = gs->offset;
        fog.min = gs->min;
        fog.max = gs->max;
        // The first channel goes into the lowest byte: 12, 21, 31 becomes 0x1F150C.
        fog.fog_colour =
            std::uint32_t{gs->colour[0]} | std::uint32_t{gs->colour[1]} << 8 | std::uint32_t{gs->colour[2]} << 16;
    }
    // In widescreen the cull has to allow for the extra picture at the sides, or objects visible
    // there would disappear.
    const float margin = layers.widescreen != 0 ? CAIRNHOLD_WIDE_MARGIN : 0.0f;

    for (CairnholdObject& object : town.objects) {
        // The fade runs before the lookup and the cull, so an object off screen keeps fading and
        // does not return with a stale opacity.
        object.opacity = cairnhold_fade(object.opacity, cairnhold_target_opacity(object, eye, probes));
        const Matrix4 world = host_translation(0.0f, 0.0f, cairnhold_object_lift(object, town.step_counter));
        // Every object was made from a clump of this scene; one missing is simply not drawn.
        const auto clump = scene.model_links.find(object.object_id);
        if (clump == scene.model_links.end()) continue;
        ClumpBounds bounds;
        bounds.projection = view;
        bounds.margin = margin;
        // The bounds use the same lifted matrix as the draw; culling with the stored position
        // would test rocks and moon 1240 too high.
        accumulate_clump_bounds(bounds, clump->second, world, {}, std::nullopt);
        if (clump_bounds_off_screen(bounds)) continue;

        ClumpDraw draw;
        draw.world = world;
        draw.scene = &scene;
        draw.clump_id = object.object_id;
        draw.opacity = object.opacity;
        // An exact comparison is enough because cairnhold_fade lands on the target itself.
        const bool opaque = object.opacity >= 1.0f;
        // The sky test comes first, so a sky clump stays on its own layer whatever its opacity.
        const std::int16_t layer =
            object.sky ? CAIRNHOLD_SKY_LAYER : (opaque ? CAIRNHOLD_GROUND_LAYER : CAIRNHOLD_FADING_LAYER);
        // Sky clumps get default shading in place of the fog.
        push_clump_draw(layers, layer, view, std::move(draw), nullptr, object.sky ? ClumpShading{} : fog, {}, false, 0,
                        std::numeric_limits<float>::infinity(), opaque ? 1 : 0);
    }

    step_gate_ring(town.gate_ring, base.sound_cues);
    present_gate_ring_states(town.gate_ring, layers, 10, view, base.light_rig);

    // One pair of axes, taken at the middle of the view, serves every halo of this step.
    const CairnholdBillboard axes = cairnhold_billboard(eye, cairnhold_host3(town_view.camera.target));
    for (const CairnholdPoint3& orb : town.orbs)
        push_cairnhold_halo(layers, view, axes, orb, CAIRNHOLD_ORB_RADIUS, CAIRNHOLD_ORB_COLOUR, CAIRNHOLD_ORB_ALPHA);
    // Without a moon, moon_halo is still all zeros and the motes would circle the map's origin.
    if (town.moon_present) {
        for (std::uint32_t i = 0; i < CAIRNHOLD_MOTES; ++i) {
            const CairnholdMote mote = cairnhold_moon_mote(i, town.step_counter, town.moon_halo);
            push_cairnhold_halo(layers, view, axes, mote.position, mote.halo_radius, CAIRNHOLD_MOTE_COLOUR, mote.alpha);
        }
    }
    return {};
}

std::expected<CairnholdObject, data::AssetError> decode_cairnhold_object(const data::SceneResource& scene,
                                                                         std::span<const data::WbxModel> models,
                                                                         std::uint32_t object_id,
                                                                         const data::ModelLink& clump) {
    CairnholdObject object{.object_id = object_id};
    // The result is the union of all the clump's boxes; the inverted start values let the first
    // box replace them without a special case.
    for (const data::MeshBounds& box : clump.bounds) {
        const CairnholdPoint3 lo = cairnhold_host3(box.min), hi = cairnhold_host3(box.max);
        for (std::size_t axis = 0; axis < 3; ++axis) {
            object.bounds.min[axis] = std::min(object.bounds.min[axis], lo[axis]);
            object.bounds.max[axis] = std::max(object.bounds.max[axis], hi[axis]);
        }
    }
    object.sky = cairnhold_name_starts(scene, object_id, "MDL_sky");
    object.moon = cairnhold_name_starts(scene, object_id, "MDL_moon");
    object.rock = cairnhold_name_starts(scene, object_id, "MDL_rock");
    // Returning here leaves occluder_triangles unset, which is how cairnhold_target_opacity tells
    // that the object never fades. It also means a decoded model is required only for occluders.
    if (!cairnhold_is_occluder(scene, clump)) return object;

    const auto model = std::ranges::find(models, object_id, &data::WbxModel::object);
    if (model == models.end()) return std::unexpected(data::AssetError::format("decoded Cairnhold model"));
    // Stored positions are in 4096ths of the model's scale: with a vertex_scale of 2, a stored
    // 2048 becomes 1.0.
    const float scale = data::host_single(model->vertex_scale) * (1.0f / 4096.0f);
    std::vector<CairnholdTriangle> triangles;
    for (const data::ModelMesh& mesh : model->meshes) {
        for (const auto& triangle : mesh.triangles) {
            CairnholdTriangle out{};
            for (std::size_t corner = 0; corner < 3; ++corner) {
                const std::uint32_t index = triangle[corner];
                // Checked before the position is read; one bad index fails the object, and through
                // build_cairnhold_town the whole map.
                if (index >= mesh.positions.size())
                    return std::unexpected(data::AssetError::format(
                        fmt::format("Cairnhold object {}: triangle index {} outside its mesh", object_id, index)));
                const auto& p = mesh.positions[index];
                out[corner] = {p[0] * scale, p[1] * scale, p[2] * scale};
            }
            triangles.push_back(out);
        }
    }
    object.occluder_triangles = std::move(triangles);
    return object;
}

std::expected<LoadedTown, data::AssetError> build_cairnhold_town(const SceneSource& source,
                                                                 const data::ReleaseData& release) {
    auto table = std::make_shared<data::StaticModelTable>();
    table->name = "HOMEBREW_CAIRNHOLD";
    table->containers = {std::string{CAIRNHOLD_MEMBER}};
    auto base = load_town_base(source, CAIRNHOLD_MEMBER, std::move(table), {}, {});
    if (!base) return std::unexpected(std::move(base.error()));

    // Built from the shapes the base has just loaded, then attached to that same base.
    auto collision = build_cairnhold_collision(base->collision.shapes);
    if (!collision) return std::unexpected(std::move(collision.error()));
    base->collision.homebrew_collision = std::make_shared<const CairnholdCollision>(std::move(*collision));
    // Matches the colour of the rig's GsFog set further down; change both together.
    base->fog_colour = std::array<std::uint8_t, 3>{12, 21, 31};
    base->fog_word = 4;

    auto lighting = data::load_homebrew_lighting(release);
    if (!lighting) return std::unexpected(data::AssetError::format(data::lighting_fatal_message(lighting.error())));
    LightRig& rig = base->light_rig;
    // Whatever lights came with the base are dropped, so the rig holds only those of the lighting
    // data.
    rig.lights.clear();
    for (const data::PointLight& point : lighting->points)
        rig.lights.push_back({.position = point.position, .colour = point.colour, .intensity = 1.0f,
                              .range = point.radius, .kind = 4, .priority = 0});
    const data::Triple& sun = lighting->sun_direction;
    const float length = std::sqrt(sun[0] * sun[0] + sun[1] * sun[1] + sun[2] * sun[2]);
    // The stored vector is flipped and scaled to unit length: (0, 0, 2) becomes (0, 0, -1).
    // Priority -1 ranks it after the point lights at 0, as gather_scene_lights takes higher
    // priorities first.
    rig.lights.push_back({.direction = {-sun[0] / length, -sun[1] / length, -sun[2] / length},
                          .colour = lighting->sun_colour, .intensity = 1.0f, .kind = 1, .priority = -1});
    rig.ambient = lighting->ambient;
    rig.gs_fog = GsFog{.slope = -0.0039375f, .offset = 302.25f, .min = 165.75f, .max = 255.0f, .colour = {12, 21, 31}};

    const data::SceneResource& scene = *base->scene;
    auto ring = build_gate_ring(source, scene);
    if (!ring) return std::unexpected(std::move(ring.error()));
    // Decoded once for the whole scene and then searched by id for each occluder.
    auto models = data::traverse_scene_records(scene.index);
    if (!models) return std::unexpected(std::move(models.error()));

    auto town = std::make_unique<CairnholdTown>();
    town->gate_ring = std::move(*ring);
    for (const auto& [id, clump] : scene.model_links) {
        auto object = decode_cairnhold_object(scene, *models, id, clump);
        if (!object) return std::unexpected(std::move(object.error()));
        town->objects.push_back(std::move(*object));
    }
    // Fixes the draw order independently of how model_links iterates, and makes the search below
    // find the moon with the lowest id.
    std::ranges::sort(town->objects, {}, &CairnholdObject::object_id);

    const auto moon = std::ranges::find_if(town->objects, &CairnholdObject::moon);
    // A map without a moon is valid: moon_present stays false and no motes are drawn.
    if (moon != town->objects.end()) {
        const data::ModelLink& clump = scene.model_links.at(moon->object_id);
        if (clump.bounds.empty())
            return std::unexpected(data::AssetError::format(fmt::format("Cairnhold moon {} has no box", moon->object_id)));
        // Only the first box shapes the halo, unlike the object's bounds, which join all of them.
        const CairnholdPoint3 lo = cairnhold_host3(clump.bounds[0].min), hi = cairnhold_host3(clump.bounds[0].max);
        const float extent = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
        // The drop is included so that the motes aim at the moon where it is drawn. A box from z =
        // 5000 to 6000, if that is its longest side, gives a centre height of 4260 and a radius of
        // 500.
        town->moon_halo = {(lo[0] + hi[0]) / 2.0f, (lo[1] + hi[1]) / 2.0f, (lo[2] + hi[2]) / 2.0f - CAIRNHOLD_MOON_DROP,
                           extent / 2.0f};
        town->moon_present = true;
    }
    town->orbs = std::move(lighting->orbs);
    return LoadedTown{.base = std::move(*base), .town = std::move(town)};
}

}  // namespace ostwend::world
