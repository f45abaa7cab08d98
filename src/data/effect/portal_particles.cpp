/*
 * Moves a fixed pool of short-lived portal sprites through spawn, first step, later steps and
 * expiry. Spawning only fills slots and draws no random numbers; the first step, taken at age 0,
 * draws the random orientation and places the particle, and later steps push it along its own
 * turned axes. Every live slot shares one Mt19937 stream in slot order, so a changed order or
 * number of draws shifts the motion of every particle stepped afterwards. A slot is live while its
 * kind is not 0, and expiry frees it by writing 0 back.
 */
#include "data/effect/portal_particles.hpp"

#include <bit>
#include <cmath>

#include "data/field/field_torus.hpp"
#include "data/native/host_single.hpp"
#include "data/native/native_angle.hpp"
#include "data/native/native_narrow.hpp"
#include "data/native/native_trig.hpp"

namespace ostwend::data {

namespace {

constexpr NativeFloat PORTAL_FIVE{0x40A00000u};
constexpr NativeFloat PORTAL_SIX{0x40C00000u};
constexpr NativeFloat PORTAL_EIGHT{0x41000000u};
constexpr NativeFloat PORTAL_TWENTY{0x41A00000u};
constexpr NativeFloat PORTAL_THIRTY{0x41F00000u};
constexpr NativeFloat PORTAL_RING_RADIUS{0x43C80000u};  // 400.0
constexpr NativeFloat PORTAL_SWAY{0x3F666666u};         // 0.9
constexpr NativeFloat PORTAL_TWIST{0x3D9374BCu};        // 0.072
constexpr NativeFloat PORTAL_FALL{0xC0800000u};         // -4.0
// Compared with a slot's kind: 0 is the kind a free slot carries.
constexpr std::uint32_t PORTAL_ANY_SLOT = 0;

// The step is a native value because the subtraction runs in native arithmetic; the floor is a
// plain float because it is compared after host_single.
struct PortalShrink {
    NativeFloat step;
    float floor;
};

// Per kind 1..4: lifetime, spin step in 16-bit angle units, scale shrink.
constexpr std::array<std::int16_t, 5> PORTAL_LIFETIMES{0, 120, 10, 30, 120};
// 65536 units make a turn, so kind 2 with 1638 turns about 9 degrees a step, some 40 steps to the
// circle. Entry 0 only fills the index of a free slot.
constexpr std::array<std::int32_t, 5> PORTAL_SPIN_STEPS{0, 838, 1638, 582, 758};
constexpr std::array<PortalShrink, 5> PORTAL_SHRINKS{{{NativeFloat{0}, 0.0f},
                                                      {NativeFloat{0x3D23D70Au}, 1.0f},    // 0.04
                                                      {NativeFloat{0x3E8F5C29u}, 1.0f},    // 0.28
                                                      {NativeFloat{0x3D75C28Fu}, 2.0f},    // 0.06
                                                      {NativeFloat{0x3CF5C28Fu}, 1.0f}}};  // 0.03


// r × range × 2^-31 in double precision, narrowed toward zero.
NativeFloat portal_random_scaled(std::uint32_t u, double range) {
    // Reading the word as signed gives a result from -range up to just below range: 0xC0000000 is
    // -2^30, so a range of 20 yields -10.
    return native_narrow_toward_zero(static_cast<double>(static_cast<std::int32_t>(u)) * range * 0x1p-31);
}

NativeFloat portal_random_angle(Mt19937& stream) {
    return angle16_to_radians(static_cast<std::int32_t>(mt19937_next_u32(stream)));
}

// The row through the orientation, added to the position.
void portal_carry(PortalParticle& p, const NativeVec4& row) {
    const NativeVec4 d = native_vec4_mul_mat4(p.orientation, row);
    for (std::size_t i = 0; i < 4; ++i) p.position[i] = native_plus(p.position[i], d[i]);
}

// Each side is tested before the subtraction, so it may end below the floor by less than one step.
// Kind 1 goes from 5 to 1 in about 100 steps, while kind 2 expires after 11 later steps at about
// 1.92.
void portal_shrink(PortalParticle& p) {
    const PortalShrink& s = PORTAL_SHRINKS[p.kind];
    for (NativeFloat& c : p.scale)
        if (host_single(c) > s.floor) c = native_minus(c, s.step);
}

// Turns about axes 0, 1 and 2 in that order; rotations do not commute, so swapping them gives
// another orientation from the same angles.
NativeMat4 portal_turned(const NativeMat4& m, NativeFloat a, NativeFloat b, NativeFloat c) {
    return vu_rotate_matrix(vu_rotate_matrix(vu_rotate_matrix(m, 0, a), 1, b), 2, c);
}

void portal_first_step(PortalParticle& p, Mt19937& stream) {
    p.lifetime = PORTAL_LIFETIMES[p.kind];
    p.scale = {PORTAL_FIVE, PORTAL_FIVE};
    // The spawn point is held in row 3 of the orientation and must be copied out here, before the
    // random orientation below replaces the whole matrix.
    p.position = {p.orientation[3][0], p.orientation[3][1], p.orientation[3][2], NATIVE_ONE};
    // Kind 3 counts its value down from step to step and so needs a start; the other kinds compute
    // theirs afresh in each later step.
    if (p.kind == 3) p.value = PORTAL_THIRTY;
    // Three separate statements fix the order of the draws, which nested call arguments would
    // leave to the compiler.
    const NativeFloat a1 = portal_random_angle(stream);
    const NativeFloat a2 = portal_random_angle(stream);
    const NativeFloat a3 = portal_random_angle(stream);
    p.orientation = portal_turned(native_identity_matrix(), a1, a2, a3);
    if (p.kind == 1) {
        p.jitter = native_abs(portal_random_scaled(mt19937_next_u32(stream), 0.2));
    } else if (p.kind == 2) {
        const NativeFloat r = portal_random_scaled(mt19937_next_u32(stream), 20.0);
        const NativeFloat a = native_i32_to_f32(p.spawn_argument);
        // The distance from the spawn point shrinks by 6 per unit of spawn argument: an argument
        // of 10 gives 400 - 60 = 340, then plus or minus up to 20. The carry takes it along the
        // particle's random axis 0.
        const NativeFloat n = native_plus(native_minus(PORTAL_RING_RADIUS, native_mul(a, PORTAL_SIX)), r);
        portal_carry(p, {n, NATIVE_ZERO, NATIVE_ZERO, NATIVE_ONE});
    }
}

void portal_later_step(PortalParticle& p, Mt19937& stream) {
    // The spin goes through 16-bit units and back so that the step is added as an integer.
    p.spin = angle16_to_radians(radians_to_angle16(p.spin) + PORTAL_SPIN_STEPS[p.kind]);
    const NativeSinCos sc = native_sin_cos(p.spin);
    switch (p.kind) {
        case 1: {
            p.value = native_mul(sc.sin, PORTAL_SIX);
            portal_carry(p, {p.value, NATIVE_ZERO, NATIVE_ZERO, NATIVE_ONE});
            // A second, world-vertical swing that depends on age alone, so kind 1 particles of
            // equal age bob together whatever their orientation.
            const NativeFloat bob = native_mul(
                native_sin_cos(angle16_to_radians(static_cast<std::int32_t>(p.age) * 1383)).sin, PORTAL_SIX);
            p.position = {native_plus(p.position[0], NATIVE_ZERO), native_plus(p.position[1], NATIVE_ZERO),
                          native_plus(p.position[2], bob), native_plus(p.position[3], NATIVE_ZERO)};
            break;
        }
        case 2: {
            const NativeFloat u = native_mul(native_mul(sc.sin, PORTAL_SWAY), PORTAL_TWENTY);
            p.value = native_mul(sc.cos, PORTAL_TWIST);
            if (host_single(p.value) > host_single(NATIVE_PI)) p.value = native_minus(p.value, NATIVE_TWO_PI);
            if (host_single(p.value) < -host_single(NATIVE_PI)) p.value = native_plus(p.value, NATIVE_TWO_PI);
            // The orientation turns before the carry, so this step's push already follows the new
            // axis; the turns also accumulate over the particle's life.
            p.orientation = portal_turned(p.orientation, p.value, p.value, p.value);
            portal_carry(p, {native_negate(u), NATIVE_ZERO, NATIVE_ZERO, NATIVE_ONE});
            break;
        }
        case 3:
            // The push starts at 30 and loses the sine of the spin each step: the first later step
            // has a spin of 582 units, about 3.2 degrees, leaving about 29.94.
            p.value = native_minus(p.value, sc.sin);
            portal_carry(p, {p.value, NATIVE_ZERO, NATIVE_ZERO, NATIVE_ZERO});
            p.position = {native_plus(p.position[0], NATIVE_ZERO), native_plus(p.position[1], NATIVE_ZERO),
                          native_plus(p.position[2], PORTAL_FALL), native_plus(p.position[3], NATIVE_ZERO)};
            break;
        default: {
            p.value = native_mul(sc.sin, PORTAL_EIGHT);
            // Kind 4 is the one kind that draws from the stream in its later steps, one word each,
            // as a sideways jitter of up to 1.2 along axis 2.
            const NativeFloat r = portal_random_scaled(mt19937_next_u32(stream), 1.2);
            portal_carry(p, {p.value, NATIVE_ZERO, r, NATIVE_ONE});
            break;
        }
    }
    portal_shrink(p);
}

// Works from the age before the increment. A lifetime of 10 expires in the step whose age is 11,
// so the particle gets 12 steps. Red, green and blue lose 1 on every fourth step and stop at 0,
// while alpha gains 1 on each.
void portal_age(PortalParticle& p) {
    const std::int16_t age = p.age;
    if (age % 4 == 0)
        for (std::size_t c = 0; c < 3; ++c)
            if (p.colour[c] != 0) --p.colour[c];
    ++p.colour[3];
    p.age = static_cast<std::int16_t>(age + 1);
    ++p.pattern_frame;
    if (p.pattern_frame >= p.pattern_count) p.pattern_frame = 0;
    if (p.lifetime < age) p.flags |= PORTAL_PARTICLE_EXPIRED;
    if ((p.flags & PORTAL_PARTICLE_EXPIRED) != 0) p.kind = 0;
}

// Searches from the cursor and leaves it in place when a free slot turns up; only a full pool
// overwrites the cursor's slot and moves it on, 127 going back to 0. The slot still reads as free
// until the caller sets its kind, so that must happen before the next call.
PortalParticle& portal_spawn_slot(PortalParticles& pool) {
    for (std::size_t k = 0; k < PORTAL_PARTICLE_SLOTS; ++k) {
        PortalParticle& slot = pool.slots[(pool.cursor + k) % PORTAL_PARTICLE_SLOTS];
        if (slot.kind == PORTAL_ANY_SLOT) return slot;
    }
    PortalParticle& slot = pool.slots[pool.cursor % PORTAL_PARTICLE_SLOTS];
    pool.cursor = (pool.cursor + 1) % PORTAL_PARTICLE_SLOTS;
    return slot;
}

}  // namespace

void reset_portal_particles(PortalParticles& pool, std::uint16_t pattern_count) {
    for (PortalParticle& p : pool.slots) {
        p.kind = 0;
        p.position = {};
        p.scale = {};
        p.reserved = 0;
        p.colour = {};
        p.drawing_word = 0;
        p.pattern_count = pattern_count;
    }
    pool.cursor = 0;
}

void spawn_portal_particles(PortalParticles& pool, std::uint32_t state, std::int32_t argument,
                            const NativeVec4& point) {
    std::int32_t count = 0;
    std::uint32_t kind = 0;
    switch (state) {
        case 0: count = 3, kind = 1; break;
        // An argument of 10 gives (10 >> 2) + 1 = 3 particles; a negative one gives none.
        case 1: count = argument < 0 ? 0 : (argument >> 2) + 1, kind = 2; break;
        case 2: count = 8, kind = 4; break;
        case 3: count = argument > 15 ? 0 : 2, kind = 3; break;
        default: return;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        PortalParticle& p = portal_spawn_slot(pool);
        p.orientation = native_identity_matrix();
        // Row 3 carries the point to the first step, which takes the position from it; the
        // position set below is only a placeholder until then.
        p.orientation[3] = point;
        p.spin = NATIVE_ZERO;
        p.spawn_argument = static_cast<std::int16_t>(argument);
        p.age = 0;
        p.pattern_frame = 0;
        p.drawing_factor = NATIVE_ONE;
        p.position = {NATIVE_ZERO, NATIVE_ZERO, NATIVE_ZERO, NATIVE_ONE};
        p.reserved = 0;
        p.colour = {128, 128, 128, 0};
        p.kind = kind;
        // A reused slot may still hold the expired bit of its last particle, and portal_age would
        // free the new one after a single step.
        p.flags &= static_cast<std::uint8_t>(~PORTAL_PARTICLE_EXPIRED);
    }
}

void step_portal_particles(PortalParticles& pool, const PortalParticleSpace& space, Mt19937& stream) {
    for (PortalParticle& p : pool.slots) {
        if (p.kind == 0) continue;
        if (p.kind > 4) {  // never written by a spawn; freed rather than read past the tables
            p.kind = 0;
            continue;
        }
        // Re-expresses the position around the origin before any motion. At age 0 this has no
        // lasting effect, because the first step sets the position from the spawn point.
        if (space.plain == 0) p.position = wrap_field_position(wrap_field_delta(p.position, space.origin), space.origin);
        if (p.age == 0) portal_first_step(p, stream);
        else portal_later_step(p, stream);
        portal_age(p);
    }
}

}  // namespace ostwend::data
