#pragma once

// The start of one online particle: where it appears round its emitter, where it flies and how fast, how long
// it lives, its start pattern and roll, all from the emitter's stream in the game's draw order.

#include "data/effect/particles/particle_types.hpp"
#include "data/effect/random_streams.hpp"

#include <cstdint>

namespace ostwend::data {

/// v − (float(bits rem 101) × (v × variance)) ÷ 100.0.
NativeFloat vary_by_percent(NativeFloat value, NativeFloat variance, std::int32_t bits);

/// (x·x + y·y) + z·z.
NativeFloat native_length_squared3(const NativeVec3& v);

/// A new particle of the definition word with `patterns` sprite cells (at least 1; 0 is an invariant),
/// `index` the emitter's emitted count + 1. Draws 4, 5 or 6 values from the stream.
OnlineParticle spawn_online_particle(std::uint64_t definition_word, std::uint16_t patterns, std::uint16_t index,
                                     const NativeVec3& origin, LcgStream& stream);

}  // namespace ostwend::data
