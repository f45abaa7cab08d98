#pragma once

// The game's emission tables of the online particles: each id's descriptor, the emitter records that drive
// the record particles through their tracks, emitter durations and fade-out steps, and the per-frame count
// of particles an emitter spawns.

#include "data/effect/particles/particle_types.hpp"

#include <array>
#include <cstdint>

namespace ostwend::data {

/// The particle id of record slot n (0..23).
constexpr std::uint16_t record_particle_id(std::uint16_t n) { return static_cast<std::uint16_t>(0x8000u + n); }

inline constexpr std::uint16_t DIRECT_DUST_ID = 65515;
inline constexpr std::uint16_t DIRECT_SPARK_ID = 65520;
inline constexpr std::uint16_t RESOURCE_PARTICLE_ID = 65535;
inline constexpr std::uint16_t RESOURCE_155_PARTICLE_ID = 65513;

/// The record of an id; none for ids without one and for record slots not in use.
const EmitterRecord* emitter_record_for(std::uint16_t particle);

/// The descriptor of the definition word's id (the variant bit picks the default); the direct dust and
/// spark have none (an invariant).
EmitterDescriptor particle_emitter_descriptor(std::uint64_t definition_word);

/// The in-use flags of the 24 record-particle slots (1 marks a slot whose emitter follows its anchor).
const std::array<std::uint16_t, 24>& flagged_particle_ids();

/// Frames an emitter of the id runs, −1 unlimited.
std::int16_t emitter_duration(std::uint16_t particle);

/// The fade lowered per frame once a particle of the id fades out.
std::int16_t online_particle_fade_step(std::uint16_t particle);

/// Whether an emitter of the id spawns its whole rate once.
bool burst_emitter(std::uint16_t particle);

/// trunc(now) − trunc(old), both saturated to 32 bits; 0 when negative.
std::uint64_t accumulated_spawn_count(NativeFloat old, NativeFloat now);

/// The particles to spawn this frame for `live` particles alive; advances the state.
std::uint64_t emitter_spawn_count(EmitterState& state, std::uint64_t live);

}  // namespace ostwend::data
