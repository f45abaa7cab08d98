/*
 * Creates a child thrown from a point near a centre and advances its move, its ramp and its growth
 * in separate step functions. The constructor turns three random numbers into a start, a target, a
 * facing and a velocity. scatter_move_step then carries the child along, while scatter_retarget
 * and scatter_double_speed change the course it follows. In a space that is not plain, the move is
 * worked out on the results of field_ring_delta and stored through field_ring_offset. The flags in
 * the child decide which parts still run.
 */
#include "data/effect/cinematic_steps/scatter_child.hpp"

#include "data/effect/cinematic_steps/tracks.hpp"
#include "data/native/native_atan.hpp"
#include "data/native/native_narrow.hpp"

namespace ostwend::data {

namespace {

constexpr NativeFloat SCATTER_FIFTY{0x42480000u};
constexpr NativeFloat SCATTER_THROW_RANGE{0x43FA0000u};  // 500
constexpr NativeFloat SCATTER_LIFT{0x43960000u};         // 300
constexpr NativeFloat SCATTER_FIFTH{0x3E4CCCCCu};        // 0.2, truncated: the throw takes five steps
// Added on each step to the ramp speed and the growth rates, so both speed up as they run.
constexpr NativeFloat SCATTER_HUNDREDTH{0x3C23D70Au};
constexpr NativeFloat SCATTER_MAX_SCALE{0x40200000u};    // 2.5
constexpr NativeFloat SCATTER_FIFTEENTH{0x3D888888u};    // 1/15, truncated
constexpr NativeVec4 SCATTER_UNIT_W{NativeFloat{0}, NativeFloat{0}, NativeFloat{0}, NATIVE_ONE};

bool scatter_plain(const CoordinateSpace& space) { return space.kind == COORDINATE_PLAIN; }

// Start, target and position must all pass through here before they are compared, so that they are
// measured from the same origin.
NativeVec4 scatter_near(const CoordinateSpace& space, const NativeVec4& point) {
    return scatter_plain(space) ? point : field_ring_delta(space.origin, point);
}

NativeVec4 scatter_add(const NativeVec4& a, const NativeVec4& b) {
    return {native_plus(a[0], b[0]), native_plus(a[1], b[1]), native_plus(a[2], b[2]), native_plus(a[3], b[3])};
}

NativeVec4 scatter_sub(const NativeVec4& a, const NativeVec4& b) {
    return {native_minus(a[0], b[0]), native_minus(a[1], b[1]), native_minus(a[2], b[2]), native_minus(a[3], b[3])};
}

// The axis has reached its target in the direction from its start (inclusive).
bool scatter_reached(NativeFloat start, NativeFloat target, NativeFloat value) {
    return native_less(start, target) ? !native_less(value, target) : !native_less(target, value);
}

}  // namespace

ScatterChild new_scatter_child(std::uint8_t element_index, std::uint8_t tag, std::uint32_t slot,
                               const NativeVec4& centre, const CoordinateSpace& space, std::int32_t r0,
                               std::int32_t r1, std::int32_t r2) {
    // The sum is formed in double precision and then cut toward zero, so it is rounded once, in
    // the narrowing.
    const NativeFloat d =
        native_narrow_toward_zero(50.0 + native_widen_flushed(scale_random(SCATTER_THROW_RANGE, r0)));
    const NativeFloat a1 = scale_random(NATIVE_PI, r1);
    const NativeFloat a2 = scale_random(NATIVE_PI, r2);
    // One rotation serves both the start and the target, so the throw keeps its shape whatever the
    // random angles are.
    const NativeMat4 r = vu_rotate_matrix(vu_rotate_matrix(native_identity_matrix(), 1, native_negate(a1)), 2, a2);
    const NativeVec4 c = scatter_near(space, centre);
    const NativeVec4 a = scatter_add(native_vec4_mul_mat4(r, {d, NATIVE_ZERO, NATIVE_ZERO, NATIVE_ONE}), c);
    // Before the turn, d = 100 puts the start at (100, 0, 0) and the target at (400, 0, 300). The
    // throw is thus 300 outward and 300 along the turned z, whatever d is, or about 60 a step on
    // each of these axes.
    const NativeVec4 b = scatter_add(
        native_vec4_mul_mat4(r, {native_plus(d, SCATTER_LIFT), NATIVE_ZERO, SCATTER_LIFT, NATIVE_ONE}), c);
    const bool plain = scatter_plain(space);
    const NativeVec4 from = plain ? a : field_ring_offset(space.origin, a);
    const NativeVec4 to = plain ? b : field_ring_offset(space.origin, b);
    // The differences point from the start back to the centre; the yaw is that direction plus a
    // quarter turn.
    const NativeFloat dx = native_minus(c[0], a[0]);
    const NativeFloat dy = native_minus(c[1], a[1]);
    const NativeFloat h = native_sqrt(native_plus(native_mul(dx, dx), native_mul(dy, dy)));
    const NativeFloat yaw = normalize_yaw(native_plus(NATIVE_HALF_PI, native_atan2(dy, dx)));
    // The angle of the start above the centre over their horizontal distance: with dx = -3 and dy
    // = -4, h is 5, and a start 5 higher gives a quarter of π.
    const NativeFloat pitch = native_atan2(native_minus(from[2], centre[2]), h);

    ScatterChild child;
    child.space = space;
    // The integer division releases children in groups of three: slots 0 to 2 get 0, 3 to 5 get 5,
    // and slot 7 gets 10.
    child.delay = static_cast<std::int32_t>(slot / 3 * 5);
    child.position = child.start = from;
    child.target = to;
    child.rotation = {NATIVE_ZERO, pitch, yaw, NATIVE_ONE};
    // The size starts at zero on x, y and z, and scatter_grow_step raises it.
    child.scale = SCATTER_UNIT_W;
    child.velocity = native_vec4_scale(scatter_sub(to, from), SCATTER_FIFTH);
    child.acceleration = child.start_velocity = child.target_velocity = SCATTER_UNIT_W;
    child.element_index = element_index;
    child.tag = tag;
    return child;
}

// True only on the step in which the last axis arrives. Later calls answer false, so the caller
// must act on that one answer.
bool scatter_move_step(ScatterChild& child) {
    if (child.moving) {
        const NativeVec4 start = scatter_near(child.space, child.start);
        const NativeVec4 target = scatter_near(child.space, child.target);
        // Uses the velocity from before this step's acceleration, which is applied further down.
        NativeVec4 next = scatter_add(scatter_near(child.space, child.position), child.velocity);
        const bool x = scatter_reached(start[0], target[0], next[0]);
        // An arrived axis is set to its target again on each step, since its velocity is not
        // cleared while the others are still on the way.
        if (x) next[0] = target[0];
        const bool y = scatter_reached(start[1], target[1], next[1]);
        if (y) next[1] = target[1];
        const bool z = scatter_reached(start[2], target[2], next[2]);
        if (z) next[2] = target[2];
        child.position = scatter_plain(child.space) ? next : field_ring_offset(child.space.origin, next);
        if (x && y && z) {
            child.moving = false;
            // Leaves before the acceleration, so the velocity does not change on the arrival step.
            return true;
        }
    }
    // Independent of moving: a child at rest can still have its velocity brought up to the target
    // velocity.
    if (child.accelerating) {
        child.velocity = scatter_add(child.velocity, child.acceleration);
        bool free_axis = false;
        for (std::size_t i = 0; i < 3; ++i) {
            // An axis with zero velocity has equal start and target velocities and so counts as
            // reached at once.
            if (scatter_reached(child.start_velocity[i], child.target_velocity[i], child.velocity[i]))
                child.velocity[i] = child.target_velocity[i];
            else
                free_axis = true;
        }
        child.accelerating = free_axis;
    }
    return false;
}

// The speed grows after it is added: from value 0 and speed 0 the values run 0, 0.01, 0.03, 0.06.
// The end comes strictly past 1.0 and is reported in the same step.
bool scatter_ramp_step(ScatterChild& child) {
    if (!child.ramping) return true;
    child.ramp_value = native_plus(child.ramp_value, child.ramp_speed);
    if (native_less(NATIVE_ONE, child.ramp_value)) {
        child.ramp_value = NATIVE_ONE;
        child.ramping = false;
        return true;
    }
    child.ramp_speed = native_plus(child.ramp_speed, SCATTER_HUNDREDTH);
    return false;
}

// Unlike scatter_ramp_step, the step that brings the last axis to 2.5 still answers false; true
// follows on the next call.
bool scatter_grow_step(ScatterChild& child) {
    if (!child.growing) return true;
    bool below = false;
    for (std::size_t i = 0; i < 3; ++i) {
        child.scale[i] = native_plus(child.scale[i], child.growth_rates[i]);
        if (!native_less(child.scale[i], SCATTER_MAX_SCALE)) child.scale[i] = SCATTER_MAX_SCALE;
        else below = true;
        // The rate rises even for a held axis, which is set back to the maximum on each step until
        // all three are there.
        child.growth_rates[i] = native_plus(child.growth_rates[i], SCATTER_HUNDREDTH);
    }
    child.growing = below;
    return false;
}

void scatter_retarget(ScatterChild& child, const NativeVec4& target, NativeFloat steps) {
    // The start must move along with the target, because scatter_reached reads the direction of
    // travel from the two.
    child.start = child.position;
    child.target = target;
    // Steps is a divisor and must not be zero; 100 units in 20 steps gives 5 a step.
    child.velocity = native_vec4_scale(scatter_sub(target, child.position), native_div(NATIVE_ONE, steps));
    child.moving = true;
}

// Works from the velocity at the time of the call, so a new course has to be set with
// scatter_retarget first. An axis at 30 gets a target of 60 and gains about 2 a step, which takes
// some fifteen steps; an axis at -30 runs to -60 in the same way.
void scatter_double_speed(ScatterChild& child) {
    child.start_velocity = child.velocity;
    child.target_velocity = native_vec4_scale(child.velocity, NATIVE_TWO);
    child.acceleration = native_vec4_scale(scatter_sub(child.target_velocity, child.start_velocity), SCATTER_FIFTEENTH);
    child.accelerating = true;
}

}  // namespace ostwend::data
