#pragma once

// Single sprite particles placed directly by the field's particle effects (splashes, resource particles),
// in the state the online particle step advances and draws.

#include "data/effect/particles/particle_types.hpp"

#include <cstdint>

namespace ostwend::data {

struct ParticleSeed {
    NativeVec3 position{};
    NativeVec3 velocity{};
    NativeFloat scale;
    std::uint8_t life = 0;
    friend constexpr bool operator==(const ParticleSeed&, const ParticleSeed&) = default;
};

/// A particle of the definition from the seed: a start pattern r2 rem patterns (signed) for the pattern
/// resources, the life varied by r1, the roll from r1. A zero pattern count on a pattern resource is an
/// invariant.
OnlineParticle particle_pattern_frame(std::uint64_t definition_word, std::uint16_t patterns, const ParticleSeed& seed,
                                      std::int32_t r1, std::int32_t r2);

/// The resource-132 particle (scale 4, life 30), its speed the velocity's length.
OnlineParticle new_resource132_particle(const NativeVec3& position, const NativeVec3& velocity,
                                        std::uint16_t patterns, std::int32_t r1, std::int32_t r2);

/// The resource-204 particle (scale 1, life 8, pattern 0), its speed the velocity's length.
OnlineParticle new_resource204_particle(const NativeVec3& position, const NativeVec3& velocity,
                                        std::uint16_t patterns, std::int32_t r1);

/// The resource-155 particle of id 65513: no end, no tracks.
OnlineParticle new_resource155_particle(const NativeVec3& position, const NativeVec3& velocity,
                                        std::uint16_t patterns);

}  // namespace ostwend::data
