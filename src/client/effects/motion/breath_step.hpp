#pragma once

// One frame of a breath particle: it flies along its heading while its forward speed is damped, settles on
// the ground or against an obstacle, turns to face along its move, and leaves small puffs where it touches
// down. The breath emitters own the particles and call this once per frame for every live slot.

#include "data/native/native_matrix.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace ostwend::world {
struct GroundScene;
}

namespace ostwend::client {

inline constexpr std::uint16_t BREATH_FLYING = 1;
inline constexpr std::uint16_t BREATH_SETTLED = 2;

inline constexpr std::uint8_t BREATH_LIVE = 0;
inline constexpr std::uint8_t BREATH_HIT = 1;
inline constexpr std::uint8_t BREATH_FREE = 2;  // set by the emitter when the life runs out

struct BreathParticle {
    data::NativeVec3 position{};  // z is the height
    data::NativeVec3 angles{};    // radians about x, y and z
    data::NativeVec3 velocity{};  // in the particle's own frame, x forward
    data::NativeFloat size{};
    data::NativeFloat intensity{};
    data::NativeFloat spread{};  // in units of pi/2, leans the first forward speed
    std::uint16_t life = 0;    // counted down by the emitter
    std::uint16_t phase = BREATH_FLYING;  // any other phase than flying or settled moves without updates
    std::uint16_t age = 0;                // frames since the start or the last change of phase
    std::uint16_t frame = 0;              // sprite animation frame
    std::uint8_t grounded = 0;
    std::uint8_t hit = BREATH_LIVE;
    friend constexpr bool operator==(const BreathParticle&, const BreathParticle&) = default;
};

/// What the step reads of a breath kind's row.
struct BreathKindParams {
    data::NativeVec3 damping{};       // flying: the velocity's share lost each frame
    data::NativeFloat growth{};         // flying: size added each frame
    data::NativeVec3 acceleration{};  // settled: times the age, added each frame
    data::NativeFloat settled_growth{};
    friend constexpr bool operator==(const BreathKindParams&, const BreathKindParams&) = default;
};

inline constexpr std::size_t BREATH_KINDS = 4;

/// The row of breath kind 0..3; any other kind is a broken invariant.
const BreathKindParams& breath_kind_params(std::uint64_t kind);

struct BreathPuff {
    std::uint16_t resource = 0;      // the emitter's puff particle
    data::NativeVec3 position{};     // where the particle stood before the step
    data::NativeVec3 half_move{};    // half the move of the current velocity, in field space
    data::NativeFloat size{};
    friend constexpr bool operator==(const BreathPuff&, const BreathPuff&) = default;
};

/// Advances the particle one frame over the scene's hit meshes and ground (the field ring where the scene
/// has a generated terrain) and appends at most one puff; true when it did.
bool step_breath_particle(BreathParticle& particle, const BreathKindParams& params, const world::GroundScene& ground,
                          std::vector<BreathPuff>& puffs, std::uint16_t puff_resource);

/// A particle of a batch step and its kind's row.
struct BreathStepSlot {
    BreathParticle* particle = nullptr;
    const BreathKindParams* params = nullptr;
};

/// step_breath_particle for every slot in order, the puffs appended in that order; the particles must be
/// distinct. Each stage of the step is made over the batch before the next, the arithmetic on the host unit
/// between the collision queries. Gives the number of puffs.
std::size_t step_breath_particles(std::span<const BreathStepSlot> slots, const world::GroundScene& ground,
                                  std::vector<BreathPuff>& puffs, std::uint16_t puff_resource);

}  // namespace ostwend::client
