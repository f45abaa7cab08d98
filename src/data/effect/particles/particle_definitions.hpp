#pragma once

// Particle ids resolved to the resource they draw: the game's fixed id table, the direct, element and record
// particles, the sprite sheets and clumps of each resource, and the spawn parameters of a new particle
// instance.

#include "data/effect/particles/particle_types.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace ostwend::data {

/// The definition of a table particle (ids 1..243); NO_PARTICLE_DEFINITION for ids without a row.
ParticleDefinition particle_resource_for(std::uint16_t particle);

/// The direct dust of resource 4 or 133 (any other is an invariant).
ParticleDefinition direct_dust_definition(std::uint16_t resource);

/// The resource particle of resource 44, 110, 116, 117, 132 or 204..209 (any other is an invariant).
ParticleDefinition resource_particle_definition(std::uint16_t resource);

/// Particle 196 of the mask's single element bit among 4..64 (any other mask is an invariant).
ParticleDefinition element_hit_definition(std::uint32_t element_mask);

/// Particle 193 of the mask's single element bit among 4..64 (any other mask is an invariant).
ParticleDefinition ground_element_definition(std::uint32_t element_mask);

/// Record particle n with its record's resource; NO_PARTICLE_DEFINITION for slots not in use and 24 on.
ParticleDefinition record_particle_definition(std::uint16_t index);

/// The EFF sheet that holds the resource's patterns; resource 86 has none (an invariant).
std::string_view eff_sheet_name(ParticleDefinition definition);

/// The CLT clump of the resource, none where it has no clump; a resource outside both lists is an
/// invariant.
std::optional<std::string_view> clt_sheet_name(std::uint16_t resource);

/// The spawn parameters of a new instance of the definition; the direct spark has no emitter (an
/// invariant).
SpawnParams particle_spawn_params(ParticleDefinition definition);

/// Set for ids 15..31, 37 and 197..205, the particles that react to their emitter's end.
constexpr bool emitter_bound_particle(std::uint16_t particle) {
    return (particle >= 15 && particle <= 31) || particle == 37 || (particle >= 197 && particle <= 205);
}

}  // namespace ostwend::data
