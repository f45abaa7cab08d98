#pragma once

// The particle work the combat frame hands to a field's particle state: queued requests of the effect families,
// particles named by effect records, element particles, groups and pairs, and emitters at keyed points.

#include "client/effects/particles/particle_fx.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace ostwend::client {

/// One emitter of a dark-emitter request; a definition whose byte 5 is 2 ends the list.
struct EmitterSpec {
    std::uint64_t key = 0;
    data::ParticleDefinition definition{};
    data::NativeVec4 point{};
};

inline constexpr std::uint32_t PARTICLE_REQUEST_POINT = 0;
inline constexpr std::uint32_t PARTICLE_REQUEST_WOOD = 1;
inline constexpr std::uint32_t PARTICLE_REQUEST_DARK = 2;
inline constexpr std::uint32_t PARTICLE_REQUEST_DARK_MOVE = 3;
inline constexpr std::uint32_t PARTICLE_REQUEST_WOOD_ACTION = 4;
inline constexpr std::uint32_t PARTICLE_REQUEST_DARK_ACTION = 5;
inline constexpr std::uint32_t PARTICLE_REQUEST_SPARKLE = 6;
inline constexpr std::uint32_t PARTICLE_REQUEST_END = 0xFFFFFFFF;  // nothing behind it is read

inline constexpr std::uint8_t PARTICLE_ACTION_VALUE = 6;
inline constexpr std::uint8_t PARTICLE_ACTION_FINISH = 7;

/// A queued request: the kind and the fields it uses. The effect reference is the owning effect's key; two
/// references match when they name the same effect.
struct ParticleRequest {
    std::uint32_t kind = PARTICLE_REQUEST_POINT;
    std::uint64_t effect = 0;
    data::NativeVec4 position{};  // kinds 0, 1, 3 and 6
    std::vector<EmitterSpec> emitters;  // kind 2
    std::uint64_t emitter = 0;  // kinds 3 and 5
    std::uint8_t action = 0;    // kinds 4 and 5
    std::uint8_t value = 0;
    friend bool operator==(const ParticleRequest&, const ParticleRequest&) = default;
};

/// Carries out the request; its emitter list is released with it.
void admit_particle_request(ParticleFx& fx, ParticleRequest request);
/// Carries out the requests in order up to the first end marker; the whole list is released.
void admit_particle_requests(ParticleFx& fx, std::vector<ParticleRequest> requests);

/// The particle of an effect record (91, 93, 190, 191 or 239..243; any other is a broken invariant).
void emit_record_particle(ParticleFx& fx, std::uint16_t record, const data::NativeVec4& position);

/// The particles of a shared element record by its one-hot mask (4, 16, 64 or 128), each holding the record.
void emit_element_group(ParticleFx& fx, std::shared_ptr<const data::AnchorRecord> record, std::uint32_t element_mask);

/// The element hit particle at the point, 40 units up, placed in the space.
void emit_element_particle(ParticleFx& fx, const data::CoordinateSpace& space, std::uint32_t element_mask,
                           const data::NativeVec4& point);

inline constexpr std::uint8_t ATTACHED_SINGLE = 0;
inline constexpr std::uint8_t ATTACHED_GROUP = 1;
inline constexpr std::uint8_t ATTACHED_ELEMENT = 2;
inline constexpr std::uint8_t ATTACHED_MOVE = 3;

/// A particle request at a keyed point; `element_mask` is read by the element form only.
struct AttachedParticleRequest {
    std::uint8_t kind = ATTACHED_SINGLE;
    std::uint8_t variant = 0;
    std::uint32_t key = 0;
    std::uint32_t element_mask = 0;
    data::NativeVec4 position{};
};

void emit_attached_particle(ParticleFx& fx, const AttachedParticleRequest& request);

/// The particle pair of the element flags on the actor.
void emit_element_pair(ParticleFx& fx, const data::FrameTargetKey& actor, std::uint8_t element_flags);

}  // namespace ostwend::client
