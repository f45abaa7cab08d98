/*
 * Builds OnlineParticle values in their starting state, without an emitter. particle_pattern_frame
 * does the shared work for resources 132 and 204, whose functions then replace its zero speed with
 * the velocity's length. Resource 155 is filled in directly because its endless life and unequal
 * scales don't fit the seed. Random numbers are passed in by the caller, so equal arguments give
 * equal particles.
 */
#include "data/effect/particles/particle_initialisers.hpp"

#include "data/core/invariant.hpp"
#include "data/effect/particles/particle_words.hpp"
#include "data/effect/particles/emitter_tables.hpp"
#include "data/effect/particles/online_spawn.hpp"
#include "data/native/native_operators.hpp"

#include <bit>

namespace ostwend::data {
namespace {

using namespace particle_words;

using namespace native_operators;


// Resources 109 to 117 take a random start pattern whatever their flags; 1, 4, 132 and 133 do so
// only with both flag bytes zero. Others start at pattern 0.
bool takes_start_pattern(std::uint16_t resource, std::uint16_t flags) {
    if (resource >= 109 && resource <= 117) return true;
    return flags == 0 && (resource == 1 || resource == 4 || resource == 132 || resource == 133);
}

}  // namespace

OnlineParticle particle_pattern_frame(std::uint64_t w, std::uint16_t patterns, const ParticleSeed& seed,
                                      std::int32_t r1, std::int32_t r2) {
    const auto resource = static_cast<std::uint16_t>(w >> 16);
    const auto flags = static_cast<std::uint16_t>(w >> 32);
    std::int16_t pattern = 0;
    if (takes_start_pattern(resource, flags)) {
        // Guards the remainder below, since dividing by zero is undefined.
        if (patterns == 0) invariant_failure("particle start pattern over a pattern count of zero");
        // The remainder keeps the sign of r2: 10 over 4 patterns gives 2, but a negative r2 gives
        // zero or a negative pattern.
        pattern = static_cast<std::int16_t>(r2 % std::int32_t{patterns});
    }
    const NativeFloat f = native_i32_to_f32(seed.life);
    // A percentage from 0 to 100 for non-negative r1. It removes up to half the life: r1 = 320
    // gives 40, so a life of 30 becomes 30 - 40 * 15 / 100 = 24.
    const NativeFloat p = native_i32_to_f32((r1 >> 3) % 101);
    const NativeFloat life = f - (p * (f * NATIVE_HALF)) / nf(100.0f);

    OnlineParticle out{};
    out.animation_flag = resource == 86 && flags == 0 ? 1 : 0;
    out.position = seed.position;
    out.velocity = seed.velocity;
    out.speed = NATIVE_ZERO;
    out.scale = {seed.scale, seed.scale, NATIVE_ONE};
    out.alpha_factor = NATIVE_ONE;
    out.base_scale = seed.scale;
    out.particle = static_cast<std::uint16_t>(w);
    out.resource = resource;
    // The flag bytes of w only steer the choices above; the particle itself carries none.
    out.flags = 0;
    out.state = 2;
    out.life = static_cast<std::int16_t>(native_f32_to_i32(life));
    out.pattern_frame = pattern;
    // Bits 10 to 21 of r1 land in bits 4 to 15, so the roll is a multiple of 16; r1 = 1024 gives
    // 16.
    out.roll = static_cast<std::uint16_t>((static_cast<std::uint32_t>(r1) >> 6) & 0xFFF0);
    out.pattern_count = patterns;
    out.alive = 1;
    out.track_mask = 0x0F;
    out.fade_state = FADE_IN;
    return out;
}

OnlineParticle new_resource132_particle(const NativeVec3& position, const NativeVec3& velocity,
                                        std::uint16_t patterns, std::int32_t r1, std::int32_t r2) {
    // Zero flags make 132 a start-pattern resource, so patterns must not be zero here.
    const std::uint64_t w = definition_word(RESOURCE_PARTICLE_ID, 132, 0);
    OnlineParticle p = particle_pattern_frame(w, patterns, {position, velocity, nf(4.0f), 30}, r1, r2);
    p.speed = native_sqrt(native_length_squared3(velocity));
    return p;
}

OnlineParticle new_resource204_particle(const NativeVec3& position, const NativeVec3& velocity,
                                        std::uint16_t patterns, std::int32_t r1) {
    const std::uint64_t w = definition_word(RESOURCE_PARTICLE_ID, 204, 0);
    // 204 takes no start pattern, so the 0 passed for r2 is never used.
    OnlineParticle p = particle_pattern_frame(w, patterns, {position, velocity, NATIVE_ONE, 8}, r1, 0);
    p.speed = native_sqrt(native_length_squared3(velocity));
    return p;
}

OnlineParticle new_resource155_particle(const NativeVec3& position, const NativeVec3& velocity,
                                        std::uint16_t patterns) {
    OnlineParticle p{};
    p.position = position;
    p.velocity = velocity;
    p.speed = native_sqrt(native_length_squared3(velocity));
    p.scale = {nf(1.5f), nf(1.5f), NATIVE_ONE};
    p.alpha_factor = NATIVE_ONE;
    p.base_scale = NATIVE_ONE;
    p.particle = RESOURCE_155_PARTICLE_ID;
    p.resource = 155;
    p.state = 2;
    // The seed's unsigned life byte could not hold this value.
    p.life = -1;
    p.pattern_count = patterns;
    p.alive = 1;
    p.track_mask = 0;
    p.fade_state = FADE_IN;
    return p;
}

}  // namespace ostwend::data
