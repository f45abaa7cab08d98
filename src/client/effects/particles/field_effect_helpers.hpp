#pragma once

// Helpers the field step shares with the effect families: the foes' anchors in the frame's actor anchor table
// and the reset of the particle state at a field or room entrance.

#include "data/effect/actor_anchors.hpp"
#include "data/effect/coordinate_space.hpp"

#include <array>
#include <cstdint>
#include <span>

namespace ostwend::client {

struct FieldParticleState;

inline constexpr std::uint8_t FOE_STATE_GONE = 4;

/// What the anchor table reads of one foe.
struct FoeAnchorSource {
    std::uint64_t reference = 0;  // the foe's record reference, its actor key
    std::array<float, 3> position{};
    float height = 0.0f;  // its model's height
    std::uint8_t state = 0;
};

/// Every foe not in state 4, in order, under its wide key (replacing an earlier entry); on the field ring its
/// ground axes are moved next to the ring's reference point.
void record_foe_anchors(std::span<const FoeAnchorSource> foes, const data::CoordinateSpace& ring,
                        data::ActorMap& anchors);

/// The particle state as an entrance leaves it: no marker, viewer or camera, a new direct pool and empty instance
/// and output lists (the animations stay), empty keyed maps, and no cast or family records of a frame.
void reset_particle_fx(FieldParticleState& state);

}  // namespace ostwend::client
