/*
 * Starts a puff and advances it by one frame per call, for both the drawn and the burst kind. A
 * drawn puff derives scale and alpha from its age and returns them with the distance fade applied;
 * a burst puff returns no draw and fills slots of the particle pool through the reservation
 * instead. Both end in two stages: one step sets PUFF_FINISHED, and the next only clears live.
 */
#include "client/effects/actors/ring_puff.hpp"

#include "data/core/invariant.hpp"
#include "data/native/native_angle.hpp"
#include "data/native/native_operators.hpp"
#include "data/native/native_trig.hpp"
#include "data/native/native_vec3.hpp"

namespace ostwend::client {

namespace {

constexpr NativeFloat PUFF_SCALE_BASE{0x3F000000u};     // 0.5
constexpr NativeFloat PUFF_HEIGHT_BASE{0x3ECCCCCDu};    // 0.4
constexpr NativeFloat PUFF_HEIGHT_GROWTH{0x3E4CCCCDu};  // 0.2
constexpr NativeFloat PUFF_FADE_STEP{0x3E000000u};      // 1/8
constexpr NativeFloat PUFF_SPEED_BASE{0x41F00000u};     // 30.0
constexpr NativeFloat PUFF_SPEED_SPREAD{0x41A80000u};   // 21.0
constexpr NativeFloat PUFF_HUNDRED{0x42C80000u};
constexpr int PUFF_BURST_PARTICLES = 5;

NativeFloat puff_n(std::int32_t v) { return data::native_i32_to_f32(v); }

// Each search flips the pool's toggle, even one that finds nothing, so searches alternate between
// lowest slot first and highest first. With 4 slots a downward search tries 3, 2, 1, 0.
std::optional<std::size_t> puff_free_slot(PuffParticlePool& pool) {
    bool& toggle = pool.search_toggle();
    const bool upward = !toggle;
    toggle = !toggle;
    const std::size_t count = pool.particle_slot_count();
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t slot = upward ? i : count - 1 - i;
        if (pool.particle_slot_free(slot)) return slot;
    }
    return std::nullopt;
}

void puff_burst_particle(const RingPuff& puff, ParticleReservation& reservation) {
    using namespace data::native_operators;
    if (reservation.pending) data::invariant_failure("ring puff particle reserved twice");
    const std::optional<std::size_t> slot = puff_free_slot(reservation.pool);
    if (!slot) return;  // a full pool loses this particle only; its random values are not drawn
    // The slot stays pending until the pool has filled it; the check above fails if another
    // particle is started in between.
    reservation.pending = slot;
    reservation.pending_position = {puff.position[0], puff.position[1], puff.position[2]};

    // The first random word picks a tilt of 0 to 31 * 64 = 1984 units of 65,536 per turn, just
    // under 11 degrees from the negative y axis, then one of 256 turns about y. The directions
    // form a narrow cone.
    const std::uint32_t m = data::lcg_next(reservation.random);
    const data::NativeSinCos tilt_angle =
        data::native_sin_cos(data::angle16_to_radians(static_cast<std::int32_t>(((m >> 9) & 31u) * 64u)));
    const NativeVec4 tilt{tilt_angle.sin, data::native_negate(tilt_angle.cos), data::NATIVE_ZERO, data::NATIVE_ZERO};
    const NativeFloat turn = data::angle16_to_radians(static_cast<std::int32_t>(((m >> 14) & 255u) * 256u));
    const NativeVec4 turned = data::native_vec4_mul_mat4(data::vu_rotate_matrix(data::native_identity_matrix(), 1, turn), tilt);
    const data::NativeVec3 unit = data::native_length3({turned[0], turned[1], turned[2]});
    // Only the puff's x and z angles orient the cone; its second angle is not used.
    const data::NativeMat4 orient = data::vu_rotate_matrix(
        data::vu_rotate_matrix(data::native_identity_matrix(), 0, puff.rotation[0]), 2, puff.rotation[2]);
    const NativeVec4 direction = data::native_vec4_mul_mat4(orient, {unit[0], unit[1], unit[2], data::NATIVE_ONE});

    const std::uint32_t m2 = data::lcg_next(reservation.random);
    // k = 0 gives speed 30, k = 50 gives 30 - 50 * 21 / 100 = 19.5 and k = 100 gives 9. The
    // arithmetic is signed, so a word with its top bit set gives k from -100 to 0 and speeds up to
    // 51.
    const std::int32_t k = (static_cast<std::int32_t>(m2) >> 3) % 101;
    const NativeFloat speed = PUFF_SPEED_BASE - (puff_n(k) * PUFF_SPEED_SPREAD) / PUFF_HUNDRED;
    PuffParticle particle{.direction = {direction[0], direction[1], direction[2]}, .speed = speed};
    particle.velocity = data::native_vec3_scale(particle.direction, speed);
    reservation.pool.fill_reserved_particle(*slot, reservation.pending_position, particle);
    reservation.pending.reset();
}

}  // namespace

RingPuff start_ring_puff(const NativeVec4& position, const std::array<NativeFloat, 4>& rotation, bool burst) {
    return RingPuff{.position = position,
                    .rotation = rotation,
                    .scale = {data::NATIVE_ONE, data::NATIVE_ONE, data::NATIVE_ONE, data::NATIVE_ZERO},
                    .alpha = data::NATIVE_ONE,
                    .duration = static_cast<std::int16_t>(burst ? -1 : 15),
                    .flags = static_cast<std::uint8_t>(burst ? 0x13 : 0x03),
                    .burst = burst,
                    .live = 1};
}

std::optional<PuffDraw> step_ring_puff(RingPuff& puff, const data::DistanceFadeRecord& fade,
                                       ParticleReservation& reservation) {
    using namespace data::native_operators;
    if (puff.flags & PUFF_FINISHED) {
        puff.live = 0;
        return std::nullopt;
    }
    if (!puff.burst) {
        const NativeFloat n = puff_n(puff.duration);
        const NativeFloat a = puff_n(puff.age);
        // At duration 15 the width grows from 0.5 at age 0 to 1.5 at age 15, and the height from
        // 0.4 to 0.6.
        puff.scale[0] = puff.scale[2] = PUFF_SCALE_BASE + a * (data::NATIVE_ONE / n);
        puff.scale[1] = PUFF_HEIGHT_BASE + a * (PUFF_HEIGHT_GROWTH / n);
        const std::int32_t left = std::int32_t{puff.duration} - puff.age;
        // At duration 15 alpha is 1 through age 7, where 8 * 1/8 joins without a jump, then falls
        // to 1/8 at age 14 and 0 from age 15.
        if (std::int32_t{puff.age} < puff.duration - 8) puff.alpha = data::NATIVE_ONE;
        else if (left == 0 || left < 0) puff.alpha = data::NATIVE_ZERO;
        else puff.alpha = puff_n(left) * PUFF_FADE_STEP;
    }
    const data::DistanceFade faded = data::effect_distance_fade(puff.flags, fade);

    std::optional<PuffDraw> draw;
    if (puff.burst) {
        // Ages 0 and 1 throw particles whether or not the distance fade hides the puff; age 2 only
        // finishes it.
        if (puff.age > 1) puff.flags |= PUFF_FINISHED;
        else
            for (int i = 0; i < PUFF_BURST_PARTICLES; ++i) puff_burst_particle(puff, reservation);
    } else if (faded.visible) {
        draw = PuffDraw{.position = {fade.q[0], fade.q[1], fade.q[2], puff.position[3]},
                        .rotation = puff.rotation,
                        .scale = puff.scale,
                        .alpha = puff.alpha * faded.alpha};
    }
    // The count from before the increment is compared, so a duration of 15 sets the flag in the
    // step at age 16.
    const std::uint16_t end_counter = puff.end_counter;
    ++puff.age;
    if (puff.duration != -1) {
        ++puff.end_counter;
        if (std::int32_t{end_counter} > puff.duration) puff.flags |= PUFF_FINISHED;
    }
    return draw;
}

}  // namespace ostwend::client
