#pragma once

// The ring puff of the field's shared events: one puff draws a growing, fading model for fifteen frames, its
// twin throws five particles outward on each of its first two frames.

#include "data/effect/fades.hpp"
#include "data/effect/random_streams.hpp"
#include "data/native/native_matrix.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace ostwend::client {

using data::NativeFloat;
using data::NativeVec4;

inline constexpr std::uint8_t PUFF_FINISHED = 0x08;
inline constexpr std::uint8_t PUFF_BURST_MARK = 0x10;
inline constexpr std::uint16_t PUFF_PARTICLE_RESOURCE = 102;

struct RingPuff {
    NativeVec4 position{};
    std::array<NativeFloat, 4> rotation{};  // radians; the first about x, the third about z
    std::array<NativeFloat, 4> scale{};
    NativeFloat alpha;
    std::int16_t duration = 15;  // -1: the burst puff, which no count ends
    std::uint16_t end_counter = 0;
    std::uint16_t age = 0;
    std::uint8_t flags = 0;  // bits 0, 1: the distance fade's; PUFF_FINISHED; PUFF_BURST_MARK
    bool burst = false;
    std::uint8_t live = 1;
    friend constexpr bool operator==(const RingPuff&, const RingPuff&) = default;
};

/// What the spell draw pass draws of a puff (its kind-5 record).
struct PuffDraw {
    NativeVec4 position{};
    std::array<NativeFloat, 4> rotation{};
    std::array<NativeFloat, 4> scale{};
    NativeFloat alpha;
    friend constexpr bool operator==(const PuffDraw&, const PuffDraw&) = default;
};

/// One outward particle of the burst, handed to the particle pool's reserved slot.
struct PuffParticle {
    data::NativeVec3 direction{};
    data::NativeVec3 velocity{};
    NativeFloat speed;
    std::array<std::uint8_t, 2> flags{1, 1};
    friend constexpr bool operator==(const PuffParticle&, const PuffParticle&) = default;
};

/// The particle pool as the burst sees it: slot states, the direction toggle of its searches, and the fill of a
/// reserved slot as a one-shot particle of resource 102.
class PuffParticlePool {
public:
    virtual ~PuffParticlePool() = default;
    virtual std::size_t particle_slot_count() const = 0;
    virtual bool particle_slot_free(std::size_t slot) const = 0;  // its state word is 2
    virtual bool& search_toggle() = 0;
    virtual void fill_reserved_particle(std::size_t slot, const data::NativeVec3& position,
                                        const PuffParticle& particle) = 0;
};

struct ParticleReservation {
    std::optional<std::size_t> pending;
    data::NativeVec3 pending_position{};
    PuffParticlePool& pool;
    data::LcgStream& random;
};

/// A new puff of an event: the drawn one (burst false) or its burst twin.
RingPuff start_ring_puff(const NativeVec4& position, const std::array<NativeFloat, 4>& rotation, bool burst);

/// One step of the puff. The fade record holds the eye and the puff's position brought near the field origin,
/// which is the position drawn; nothing while hidden, for the burst puff and once finished.
std::optional<PuffDraw> step_ring_puff(RingPuff& puff, const data::DistanceFadeRecord& fade,
                                       ParticleReservation& reservation);

}  // namespace ostwend::client
