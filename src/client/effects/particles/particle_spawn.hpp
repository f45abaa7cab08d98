#pragma once

// Putting particles into a field's particle state: one-shot particles at a target, particles of a spawn
// list entry, registered emitters, the single marker emitter, particles following a shared record, direct
// sparks and dust in the pool, and hit sparks chosen by hit flags. Every instance takes the next generation.

#include "client/effects/particles/particle_fx.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

namespace ostwend::client {

/// A one-shot particle of the definition at the target.
void spawn_particle(ParticleFx& fx, data::ParticleDefinition definition, data::Anchor target, bool delay);

/// A one-shot particle of the entry's definition, raised by its height factor and offset; its generation.
std::uint64_t spawn_particle_from_spec(ParticleFx& fx, data::Anchor target, const data::ParticleSpec& entry);

/// The level-up particle of an actor: the cast attachment's words 1, 2 and 4 must be 0 and word 3 is the
/// height offset. Messages: "cast particle requires recovered vertical attachment", "unrecovered cast particle
/// descriptor".
std::expected<void, std::string> spawn_cast_particle(ParticleFx& fx, const data::FrameTargetKey& actor,
                                                     std::uint16_t particle,
                                                     const std::array<std::uint32_t, 4>& attachment);

/// An emitter of the definition fixed at the point; its generation.
std::uint64_t register_particle_emitter(ParticleFx& fx, data::ParticleDefinition definition,
                                        const data::NativeVec4& point);

/// Two particles of id 94 at the position.
void spawn_twin_particles(ParticleFx& fx, const data::NativeVec4& position);

struct MarkerRequest {
    bool on = false;
    data::NativeVec4 position{};
};

/// Keeps at most one marker emitter (particle 122): moves it to the request's position, or finishes it.
void place_marker_particle(ParticleFx& fx, const MarkerRequest& request);

/// A particle that follows the record, by marker kind 3..7 (any other kind the last resource), raised by half
/// the value.
void spawn_follow_particle(ParticleFx& fx, std::shared_ptr<const data::AnchorRecord> record, std::uint16_t kind,
                           data::NativeFloat value);

/// A free-flying spark (one draw of the stream first) or dust in the first free slot of the pool's
/// alternating search; dropped when the pool is full.
void spawn_direct_particle(ParticleFx& fx, const data::NativeVec4& position, const data::NativeVec4& motion,
                           bool spark);

/// The hit spark particle id of the flags.
std::uint16_t hit_particle_id(std::uint32_t hit_flags, bool second_set);

/// A hit spark on the actor by its flags, raised by the extra height in the second set.
void spawn_hit_particle(ParticleFx& fx, const data::FrameTargetKey& actor, std::uint32_t hit_flags, bool second_set,
                        data::NativeFloat extra_height);

inline data::NativeVec3 particle_point(const data::NativeVec4& p) { return {p[0], p[1], p[2]}; }

}  // namespace ostwend::client
