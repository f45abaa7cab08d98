/*
 * Advances small effect records by one step per call and works out spawn points from packed random
 * bits. All state lives in the record passed in, and its age selects the phase of movement and
 * fading. The step functions raise the age on their way out, so a reader such as homing_fade sees
 * an age one past the step just run. Done may be set a step after a piece becomes invisible or
 * lands, so the steps must keep being called until then. Angles are added as 16-bit units, 65536
 * to a full turn, and converted to radians for storage.
 */
#include "data/effect/pieces/homing_motion.hpp"

#include "data/core/invariant.hpp"
#include "data/native/native_angle.hpp"
#include "data/native/native_atan.hpp"
#include "data/native/native_operators.hpp"
#include "data/native/native_vec3.hpp"

#include <bit>

namespace ostwend::data {
namespace {

// Carries a float literal as its raw 32-bit word, so the constant enters the native arithmetic bit
// for bit.
constexpr NativeFloat hm(float v) { return NativeFloat{std::bit_cast<std::uint32_t>(v)}; }

// The sum is grouped as (x² + y²) + z²; another grouping can round to different bits.
NativeFloat homing_distance(const NativeVec3& from, const NativeVec3& to) {
    using namespace native_operators;
    const NativeFloat dx = to[0] - from[0], dy = to[1] - from[1], dz = to[2] - from[2];
    return native_sqrt((dx * dx + dy * dy) + dz * dz);
}

// Converts before dividing, so 3 over 20 gives 0.15 and not an integer 0.
NativeFloat count_ratio(std::int32_t n, float d) {
    using namespace native_operators;
    return native_i32_to_f32(n) / hm(d);
}

NativeFloat turned(NativeFloat radians, std::int32_t units) {
    return angle16_to_radians(radians_to_angle16(radians) + units);
}

}  // namespace

// Velocity has two meanings here: the rise per step before launch, and the direction of flight
// after it, which speed then multiplies.
bool homing_step(HomingPiece& p, bool release) {
    using namespace native_operators;
    if (p.done) return false;
    bool moving = p.launched;
    if (!moving && release) {
        // The old value is tested, so a delay of 0 launches on the second released step and a
        // delay of 3 on the fifth. Steps without release do not count down.
        const std::int16_t before = p.delay;
        p.delay = static_cast<std::int16_t>(p.delay - 1);
        if (before < 0) {
            p.launched = true;
            moving = true;
            const NativeVec3 d{p.target[0] - p.position[0], p.target[1] - p.position[1], p.target[2] - p.position[2]};
            // Dividing by the distance leaves a unit direction. It is set once, so a target moved
            // later changes the arrival test but not the course.
            p.velocity = native_vec3_scale(d, NATIVE_ONE / homing_distance(p.position, p.target));
        }
    }
    if (moving) {
        // Speed grows before the move, so a piece launched at speed 0 covers 10 units on its first
        // flying step, then 20, then 30.
        p.speed = p.speed + hm(10.0f);
        for (std::size_t i = 0; i < 3; ++i) p.position[i] = p.position[i] + p.velocity[i] * p.speed;
        const NativeFloat d = homing_distance(p.position, p.target);
        // The console compares the two magnitudes as unsigned words.
        if (d.bits < native_magnitude_bits(p.speed) || p.age >= 59) {
            p.done = true;
            ++p.age;
            return true;
        }
    } else if (p.age < 20) {
        p.position[2] = p.position[2] + p.velocity[2];
        // Damping follows the move, so the step at age 7 still rises at full velocity and age 8 is
        // the first slower one. At age 20 the velocity is cleared and the piece hovers.
        if (p.age >= 7) p.velocity[2] = p.velocity[2] * hm(0.8f);
    } else if (p.age == 20) {
        p.velocity = {};
    }
    // A piece that never launches ends here at age 61 and returns false, so its end is not
    // reported as an arrival.
    p.done = p.age >= 61;
    ++p.age;
    return false;
}

NativeFloat homing_fade(const HomingPiece& piece) {
    using namespace native_operators;
    // Undoes the increment made by homing_step. At age 11, c is 10 and the result 0.5; the fade
    // out runs from 1.0 at c = 50 to 0.1 at c = 59.
    const std::int32_t c = piece.age == 0 ? 0 : piece.age - 1;
    if (c == 0 || c >= 60) return NATIVE_ZERO;
    if (c <= 20) return count_ratio(c, 20.0f);
    if (c <= 49) return NATIVE_ONE;
    return count_ratio(60 - c, 10.0f);
}

HomingSpawn homing_spawn_point(std::uint32_t element, std::uint16_t level, const NativeVec3& centre, std::int32_t r1,
                               std::uint32_t r2) {
    using namespace native_operators;
    // Gives 0.3 to 0.9 in steps of 0.1 for a non-negative r1, since % keeps the sign of its left
    // side.
    const NativeFloat h = hm(0.1f) * native_i32_to_f32(((r1 >> 5) % 7) + 3);
    const std::int32_t m = r1 >> 3;
    HomingSpawn spawn;
    switch (element) {
    case 8: spawn.kind = static_cast<std::uint16_t>(102 + (m & 3)); spawn.scale = h * hm(0.5f); break;
    case 16: spawn.kind = 106; spawn.scale = h * hm(4.0f); break;
    case 32: spawn.kind = static_cast<std::uint16_t>(107 + (m & 3)); spawn.scale = NATIVE_ONE; break;
    case 64: spawn.kind = 111; spawn.scale = h * hm(0.5f); break;
    case 128: spawn.kind = 112; spawn.scale = h * hm(2.0f); break;
    default: invariant_failure("homing spawn element must be one of 8, 16, 32, 64 and 128");
    }
    // The mask leaves multiples of 16, so the remainder is 0, 4, 8, 12 or 16. Level 2 with
    // remainder 12 gives 30 + 100 + 12 - 10 = 132.
    const NativeFloat radius =
        ((native_i32_to_f32(level) * hm(15.0f) + hm(100.0f)) + native_i32_to_f32((m & 0xFF0) % 20)) - hm(10.0f);
    // For a non-negative r1 the elevation runs from about 50.6 degrees below the horizontal to
    // just over 84 above it.
    const NativeSinCos p = angle16_sin_cos((m % 0x6000) - 0x2400);
    // Shifting as unsigned and masking keeps six bits, so there are 64 headings 5.625 degrees
    // apart.
    const NativeSinCos y = angle16_sin_cos(static_cast<std::int32_t>((static_cast<std::uint32_t>(r1) >> 11) & 0xFC00u));
    spawn.position = {(radius * p.cos) * y.cos + centre[0], (radius * p.cos) * y.sin + centre[1],
                      (radius * p.sin + centre[2]) + hm(50.0f)};
    // Element 128 is set a quarter turn from the direction to the centre, and 32 takes one of 32
    // headings from r2. The other elements leave yaw unwritten.
    if (element == 128)
        spawn.yaw = turned(native_atan2(centre[1] - spawn.position[1], centre[0] - spawn.position[0]), 0x4000);
    else if (element == 32)
        spawn.yaw = angle16_to_radians(static_cast<std::int32_t>((r2 >> 3) & 0xF800u));
    spawn.half_level = static_cast<std::uint16_t>(level >> 1);
    return spawn;
}

// The starting values are written at age 0, so a record needs only its age reset to run again.
void bounce_step(BounceMotion& m) {
    using namespace native_operators;
    const std::int32_t age = m.age;
    if (age == 0) {
        m.offset = hm(-500.0f);
        m.velocity = hm(45.0f);
        m.alpha = NATIVE_ZERO;
    } else if (age <= 13) {
        // Thirteen slowing steps lift the offset from -500 to about -15.1, with the velocity down
        // to 30.7.
        m.velocity = m.velocity + hm(-1.1f);
        m.offset = m.offset + m.velocity;
        m.alpha = age < 7 ? count_ratio(age, 6.0f) : NATIVE_ONE;
    } else if (age <= 16) {
        // Each step reverses and halves the velocity, giving a settling wobble of about -15.4, 7.7
        // and -3.8.
        m.velocity = m.velocity * hm(-0.5f);
        m.offset = m.offset + m.velocity;
        m.alpha = NATIVE_ONE;
    } else if (age <= 26) {
        // The offset holds still through ages 17 to 26; the velocity set here is first applied at
        // age 27.
        m.velocity = hm(-10.0f);
        m.alpha = age <= 24 ? NATIVE_ONE : count_ratio(80 - age, 55.0f);
    } else {
        m.offset = m.offset + m.velocity;
        m.alpha = age >= 80 ? NATIVE_ZERO : count_ratio(80 - age, 55.0f);
    }
    m.done = age > 80;
    ++m.age;
}

// Landing moves the age close to its limit of 300, so the same age test ends both landed pieces
// and those that never fall.
bool anchored_piece_step(AnchoredPiece& p, const PieceAnchor& anchor) {
    using namespace native_operators;
    if (p.done) return false;
    bool landed = false;
    if (p.kind == 64) {
        if (p.age == 20) {
            p.position[2] = p.floor;
            // The increment below makes this 301, so done is set on the next step.
            p.age = 300;
            landed = true;
        }
    } else {
        if (p.kind != 128) p.phase = turned(p.phase, 1024);
        // When the anchor is absent the last known position stays in use.
        if (anchor.present == 1) {
            p.anchor = anchor.position;
            p.actor_height = anchor.actor_height;
        }
        // Built before the fall below, so a change of height shows in the position one step later.
        p.position = {p.anchor[0] + p.offset_x, p.anchor[1] + p.offset_y, p.height};
        if (p.falling) {
            if (!native_less(p.floor, p.height)) {
                p.falling = false;
                // Leaves four more steps after the landing step before done is set.
                p.age = 297;
                landed = true;
            } else {
                p.fall_speed = p.fall_speed - hm(3.2f);
                p.height = p.height + p.fall_speed;
            }
        }
    }
    const std::uint16_t before = p.age++;
    p.done = before > 300;
    return landed;
}

OrbitSample orbit_step(OrbitPiece& p) {
    using namespace native_operators;
    if (p.age >= 37) {
        p.done = true;
        return {};
    }
    p.radius = p.radius + p.radius_step;
    // The radius has already been stepped, and the turn is inversely proportional to it: half the
    // radius turns twice as fast.
    const NativeFloat w = (p.angular_a * p.angular_b) / p.radius;
    // The unsigned cast keeps the low 16 bits, so the running angle wraps at a full turn.
    p.total = static_cast<std::int16_t>(static_cast<std::uint16_t>(p.total + radians_to_angle16(w)));
    const NativeSinCos sc = angle16_sin_cos(p.total);
    p.offset_x = p.radius * sc.cos;
    p.offset_y = p.radius * sc.sin;
    p.height = p.height + p.height_step;
    p.position = {p.centre[0] + p.offset_x, p.centre[1] + p.offset_y, p.centre[2] + p.height, p.centre[3] + p.fourth_step};
    p.yaw = native_negate(angle16_to_radians(p.total));
    const std::int32_t age = p.age;
    if (age == 0 || age == 35) p.alpha = NATIVE_ZERO;
    else if (age <= 5) p.alpha = count_ratio(age, 5.0f);
    else if (age <= 24) p.alpha = NATIVE_ONE;
    else p.alpha = age > 35 ? NATIVE_ZERO : count_ratio(35 - age, 10.0f);
    const std::uint16_t frame = p.frame;
    // The sample returns the frame from before this advance. As 29 is odd, steps of two visit
    // every frame: 0, 2, up to 28, then 1, 3 and on.
    if (p.frame_kind == 100) p.frame = static_cast<std::uint16_t>((p.frame + 2) % 29);
    ++p.age;
    return {true, p.position, p.carried_wide, p.yaw, p.carried, angle16_to_radians(p.tilt), p.alpha, frame};
}

NativeVec4 scatter_point(const NativeVec3& centre, std::int32_t r) {
    using namespace native_operators;
    const std::int32_t s = r >> 3;
    const NativeFloat yaw = angle16_to_radians(static_cast<std::int32_t>(static_cast<std::uint32_t>(s) << 8) & 0xFC00);
    // For a non-negative r the pitch lies between 22.5 and just under 90 degrees.
    const NativeFloat pitch = angle16_to_radians((s % 0x3000) + 0x1000);
    NativeMat4 m = vu_rotate_matrix(native_identity_matrix(), 2, pitch);
    m = vu_rotate_matrix(m, 1, yaw);
    m = vu_rotate_matrix(m, 0, NATIVE_ZERO);
    // A non-negative r gives 0.81 to 1.0, so the point is 60.75 to 75 units out.
    const NativeFloat t = (hm(100.0f) - native_i32_to_f32((r >> 19) % 20)) / hm(100.0f);
    const NativeVec4 p = native_vec4_mul_mat4(m, {NATIVE_ZERO, hm(-75.0f) * t, NATIVE_ZERO, NATIVE_ONE});
    return {p[0] + centre[0], p[1] + centre[1], p[2] + centre[2], NATIVE_ONE};
}

}  // namespace ostwend::data
