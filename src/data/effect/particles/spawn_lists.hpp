#pragma once

// The sets of particles that effects spawn together, each raised to its own height above the target: by
// ground effect kind, by element bit, for the support effects, for a pair of ids, and the online particle
// track table with its element-column resources.

#include "data/effect/particles/particle_types.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ostwend::data {

struct SpecEntry {
    std::uint16_t particle = 0;
    std::uint16_t resource = 0;
    NativeFloat height_factor;
};

struct SpecResource {
    std::uint16_t particle = 0;
    std::uint16_t resource = 0;
};

/// (factor, 0.0, the id's definition with the entry's resource), in order; an id without a definition is an
/// invariant, as in the three builders below.
std::vector<ParticleSpec> specs_from_entries(std::span<const SpecEntry> entries);
/// (0.5, 0.0, the id's definition with the pair's resource).
std::vector<ParticleSpec> specs_with_resources(std::span<const SpecResource> pairs);
/// (1.0, 20.0, the id's definition).
std::vector<ParticleSpec> specs_at_height_20(std::span<const std::uint16_t> ids);
/// (0.0, offset, the id's definition).
std::vector<ParticleSpec> specs_at_offset(std::span<const std::uint16_t> ids, NativeFloat offset);

/// The particles of a ground effect kind; empty for 19 and from 35 on.
std::vector<ParticleSpec> particle_resources_for_type(std::uint8_t kind);

/// The particles of a single element bit among 4..128 (the second only when `single` is 0); empty for any
/// other mask.
std::vector<ParticleSpec> particle_pair_for_bit(std::uint32_t element_mask, std::uint8_t single);

/// The particles of a support effect on a frame (−1 the start); none once the effect is over or for ids
/// without particles.
std::optional<std::vector<ParticleSpec>> support_effect_particles(std::uint16_t support, std::int16_t frame,
                                                                  NativeFloat value);

struct SupportEffectRecord {
    std::uint16_t kind = 0;
    std::uint16_t support = 0;
    NativeFloat value;
};

/// The start particles of a support effect record; a kind-1 record names support 178..180 (an invariant).
std::vector<ParticleSpec> support_effect_spawn(const SupportEffectRecord& record);

/// The two ids of the pair (low half first) at offset 900.
std::vector<ParticleSpec> particle_id_pair(std::uint32_t pair);

/// The resource of an element column (row < 5, column < 7; others are an invariant).
std::uint16_t element_column_resource(std::uint32_t row, std::uint32_t column);

/// The track particles of an effect kind's id on a frame; empty where none are due or the kind is rejected.
std::vector<ParticleSpec> online_particle_track_table(std::uint8_t kind, std::int16_t particle, std::int16_t frame);

}  // namespace ostwend::data
