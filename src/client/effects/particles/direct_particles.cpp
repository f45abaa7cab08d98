/*
 * Writes one-off sprite particles into records of the particle pool. The three spawn functions
 * share one path: they draw from the stream, claim a record with take_pool_record, then let
 * direct_fill build the particle from a packed word, a seed and two values. The stream and
 * fx.random live on outside these calls, so the number and order of draws is part of the result:
 * moving a draw across the claim shifts the later values whenever the pool is full.
 */
#include "client/effects/particles/direct_particles.hpp"

#include "client/effects/motion/particle_placement.hpp"
#include "client/effects/particles/particle_spawn.hpp"

#include "data/core/invariant.hpp"
#include "data/effect/particles/particle_initialisers.hpp"
#include "data/effect/particles/particle_words.hpp"
#include "data/native/native_float.hpp"
#include "data/native/native_narrow.hpp"
#include "data/native/native_trig.hpp"

#include <algorithm>
#include <array>
#include <bit>

namespace ostwend::client {
namespace {

constexpr std::uint16_t DIRECT_RESOURCE_ID = 0xFFFF;
constexpr std::uint16_t DIRECT_DUST_ID = 0xFFEB;  // 65515
constexpr std::uint8_t DIRECT_SCATTER_MODE = 8;
constexpr std::uint8_t DIRECT_DUST_MODE = 10;
constexpr data::NativeFloat DIRECT_DUST_SCALE{0x3FC00000u};  // 1.5

constexpr std::array<std::uint32_t, 11> DIRECT_STONE{0x304050, 0x404040, 0x405060, 0x505050, 0x507080, 0x606060,
                                                     0x7090A0, 0x90B0C0, 0xC0C0C0, 0xD0D0D0, 0xE0E0E0};
constexpr std::array<std::uint32_t, 5> DIRECT_NO_DUST{0x60B0D0, 0x70C0E0, 0x8080F0, 0xB0C000, 0xC0D000};

bool direct_resource_particle(std::uint16_t r) {
    return r == 44 || r == 110 || r == 116 || r == 117 || r == 132 || (r >= 204 && r <= 209);
}

// The id takes bits 0 to 15 and the resource bits 16 to 31: resource 4 with id 0xFFEB gives
// 0x4FFEB. Widening before the shift keeps a large resource out of the sign bit of int.
std::uint64_t direct_word(std::uint16_t resource, std::uint16_t id) {
    return std::uint64_t{id} | std::uint64_t{resource} << 16;
}

// Reads the resource back out of the word to find its sprite patterns, so the word has to come
// from direct_word. Only the particle part of the record is written; slot must be an index that
// take_pool_record has just returned.
void direct_fill(ParticleFx& fx, std::size_t slot, std::uint64_t word, const data::ParticleSeed& seed,
                 std::uint32_t r1, std::uint32_t r2) {
    const auto resource = static_cast<std::uint16_t>(word >> 16);
    fx.world.online[slot].particle =
        data::particle_pattern_frame(word, particle_sprite_patterns(fx, resource), seed,
                                     static_cast<std::int32_t>(r1), static_cast<std::int32_t>(r2));
}

void direct_require_resource(std::uint16_t resource) {
    if (!direct_resource_particle(resource))
        data::invariant_failure("assertion failed: matches!(resource, 44 | 110 | 116 | 117 | 132 | 204..=209)");
}

}  // namespace

void emit_resource_particle(ParticleFx& fx, const ResourceRing& ring, const data::NativeVec4& centre,
                            std::uint16_t resource, data::LcgStream& stream) {
    RingEmitter emitter{.centre = particle_point(centre), .speed = ring.speed, .radius = ring.radius,
                        .count = ring.count, .tag = ring.mode};
    while (const std::optional<RingSpawn> spawn = next_ring_spawn(emitter, fx.random)) {
        const std::uint32_t first = data::lcg_next(stream);
        const std::optional<std::size_t> slot = data::take_pool_record(fx.world, 0, 0);
        // A full pool skips the particle but not the loop, so the ring still runs through its
        // positions and spends one stream draw on each.
        if (!slot) continue;
        const std::uint32_t second = data::lcg_next(stream);
        direct_require_resource(resource);
        direct_fill(fx, *slot, direct_word(resource, DIRECT_RESOURCE_ID),
                    {.position = particle_point(spawn->position), .velocity = particle_point(spawn->velocity),
                     .scale = spawn->speed, .life = spawn->tag},
                    first, second);
    }
}

void scatter_resource_particle(ParticleFx& fx, std::uint16_t resource, const ScatterSpec& spec,
                               data::LcgStream& stream) {
    data::NativeVec3 point = spec.point;
    for (data::NativeFloat& c : point) {
        const auto drawn = std::bit_cast<std::int32_t>(data::mt19937_next_u32(fx.random));
        // Read as signed, the draw spans -2^31 to 2^31 - 1, so the offset runs from -50 to just
        // under 50: 0x40000000 gives 25 and 0x80000000 gives -50.
        const double offset = static_cast<double>(drawn) * (50.0 / 2147483648.0);
        c = data::native_plus(c, data::native_narrow_toward_zero(offset));
    }
    const std::uint32_t r = data::lcg_next(stream);
    const std::optional<std::size_t> slot = data::take_pool_record(fx.world, 0, 0);
    if (!slot) return;
    direct_require_resource(resource);
    direct_fill(fx, *slot, direct_word(resource, DIRECT_RESOURCE_ID),
                {.position = point, .velocity = spec.motion, .scale = spec.scale, .life = DIRECT_SCATTER_MODE}, r, 0);
}

std::optional<std::uint16_t> running_dust_resource(std::uint32_t ground_colour) {
    // Clearing the low four bits of each channel lets near shades share a table entry: 0x4A4F47
    // becomes 0x404040, which is in DIRECT_STONE and gives resource 4. An entry added to either
    // table must have those bits clear, or it can never match.
    const std::uint32_t c = ground_colour & 0xF0F0F0u;
    if (std::ranges::find(DIRECT_NO_DUST, c) != DIRECT_NO_DUST.end()) return std::nullopt;
    return std::ranges::find(DIRECT_STONE, c) != DIRECT_STONE.end() ? std::uint16_t{4} : std::uint16_t{133};
}

data::NativeVec3 running_dust_motion(data::NativeFloat speed, data::NativeFloat heading, std::uint32_t drawn) {
    const data::NativeSinCos d = data::native_sin_cos(heading);
    // drawn % 5 is 0 to 4, so steps is a whole number from 6 to 10; a draw of 7 gives 10 - 2 = 8.
    // The remainder is taken unsigned, before the cast, so a large draw cannot make it negative.
    const data::NativeFloat steps = data::native_i32_to_f32(10 - static_cast<std::int32_t>(drawn % 5));
    const data::NativeFloat length =
        data::native_mul(data::native_mul(data::native_mul(speed, data::particle_words::F0_6), steps),
                         data::particle_words::F0_8);
    return {data::native_mul(d.cos, length), data::native_mul(d.sin, length), data::NATIVE_ZERO};
}

void spawn_running_dust(ParticleFx& fx, const data::NativeVec4& foot, data::NativeFloat heading,
                        data::NativeFloat speed, std::uint32_t ground_colour, data::LcgStream& stream) {
    const std::optional<std::uint16_t> resource = running_dust_resource(ground_colour);
    if (!resource) return;
    // The flight takes the first draw and e the second, both before the claim; g follows only once
    // a record is held. Swapping these lines gives different dust from the same stream.
    const data::NativeVec3 motion = running_dust_motion(speed, heading, data::lcg_next(stream));
    const std::uint32_t e = data::lcg_next(stream);
    const std::optional<std::size_t> slot = data::take_pool_record(fx.world, 0, 0);
    if (!slot) return;
    const std::uint32_t g = data::lcg_next(stream);
    direct_fill(fx, *slot, direct_word(*resource, DIRECT_DUST_ID),
                {.position = particle_point(foot), .velocity = motion, .scale = DIRECT_DUST_SCALE, .life = DIRECT_DUST_MODE},
                e, g);
}

}  // namespace ostwend::client
