#pragma once

// The 128-particle pool around a field portal's circle: the four kinds a portal state spawns, and their
// per-frame motion, fading and expiry in native arithmetic, drawing from the field's Mt19937 stream.

#include <array>
#include <cstdint>

#include "data/effect/random_streams.hpp"
#include "data/native/native_matrix.hpp"

namespace ostwend::data {

inline constexpr std::size_t PORTAL_PARTICLE_SLOTS = 128;
inline constexpr std::uint8_t PORTAL_PARTICLE_EXPIRED = 0x01;

struct PortalParticle {
    NativeMat4 orientation = native_identity_matrix();  // rows 0..2 the axes, row 3 the translation
    NativeVec4 position{};
    std::array<NativeFloat, 2> scale{};  // drawn width and height
    std::uint32_t reserved = 0;
    std::array<std::uint8_t, 4> colour{};  // R, G, B, A
    std::uint32_t drawing_word = 0;
    std::uint16_t pattern_count = 0;
    std::uint32_t kind = 0;           // 0 a free slot, 1..4 the particle's kind
    NativeFloat drawing_factor;       // the draw's opacity, 1.0 from the spawn
    NativeFloat value;                // the kind's motion value
    NativeFloat spin;                 // radians
    NativeFloat jitter;               // kind 1: 0.0..0.2, for the draw
    std::uint16_t pattern_frame = 0;  // 0..pattern_count - 1
    std::int16_t spawn_argument = 0;
    std::int16_t age = 0;
    std::int16_t lifetime = 0;
    std::uint8_t flags = 0;
    friend bool operator==(const PortalParticle&, const PortalParticle&) = default;
};

struct PortalParticles {
    std::array<PortalParticle, PORTAL_PARTICLE_SLOTS> slots{};
    std::uint64_t cursor = 0;  // the slot a spawn into a full pool overwrites
    friend bool operator==(const PortalParticles&, const PortalParticles&) = default;
};

/// Where the particles live: plain coordinates, or the field ring unwrapped around the origin.
struct PortalParticleSpace {
    std::uint8_t plain = 1;
    NativeVec4 origin{};
    friend constexpr bool operator==(const PortalParticleSpace&, const PortalParticleSpace&) = default;
};

/// Frees every slot, clears positions, scales and colours, and sets the pattern count.
void reset_portal_particles(PortalParticles& pool, std::uint16_t pattern_count);

/// The particles of a portal state at the point: state 0 three of kind 1, state 1 (argument >> 2) + 1 of kind 2
/// for an argument not below 0, state 2 eight of kind 4, state 3 two of kind 3 for an argument up to 15.
void spawn_portal_particles(PortalParticles& pool, std::uint32_t state, std::int32_t argument,
                            const NativeVec4& point);

/// Steps every live particle once in slot order; expired ones become free.
void step_portal_particles(PortalParticles& pool, const PortalParticleSpace& space, Mt19937& stream);

}  // namespace ostwend::data
