#pragma once

// The orbit ring: sixteen coloured quads that turn round an opened breakable object or an event statue for 53
// game steps, fading in and out while their outer edges fold up. Every float is a native word; the owner keeps
// the ring in its record, steps it once a game step and hands the quads to the projected-quad draw.

#include "data/effect/coordinate_space.hpp"
#include "data/native/native_matrix.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace ostwend::data {
struct Mt19937;
}

namespace ostwend::client {

inline constexpr std::uint16_t ORBIT_NOT_STARTED = 0;
inline constexpr std::uint16_t ORBIT_RUNNING = 1;
inline constexpr std::uint16_t ORBIT_FINAL = 2;
inline constexpr std::size_t ORBIT_QUADS = 16;

struct OrbitRing {
    data::NativeVec4 position{};  // x, y on the ring, z height, w
    data::NativeFloat spin;       // radians, −pi..pi
    data::NativeFloat phase_a;    // size and opacity
    data::NativeFloat phase_b;    // tilt and height
    data::NativeFloat base_height;
    data::NativeFloat tilt;
    data::NativeFloat alpha_factor = data::NATIVE_ONE;
    data::NativeFloat outer_offset;
    data::NativeFloat width;
    data::NativeFloat outer_scale;
    data::NativeFloat offset_jitter;
    data::NativeFloat tilt_jitter;
    std::uint32_t inner_colour = 0;  // R | G << 8 | B << 16 | A << 24
    std::uint32_t outer_colour = 0;
    std::uint16_t stage = ORBIT_NOT_STARTED;
    std::uint16_t frame_count = 0;
    std::uint8_t active = 1;
    friend constexpr bool operator==(const OrbitRing&, const OrbitRing&) = default;
};

/// Four world corners and their colours: inner, outer, inner, outer.
struct RingQuad {
    std::array<data::NativeVec4, 4> corners{};
    std::array<std::uint32_t, 4> colours{};
    friend constexpr bool operator==(const RingQuad&, const RingQuad&) = default;
};

using RingQuads = std::array<RingQuad, ORBIT_QUADS>;

/// A ring started at the position, every angle and phase 0, as its owner writes it.
OrbitRing start_orbit_ring(const data::NativeVec4& position);

/// One game step of the ring and its sixteen quads, drawing up to 32 words from the stream (height jitter before
/// tilt jitter per quad, none for a zero amplitude); nothing when the ring is not active.
std::optional<RingQuads> step_idol_orbit(OrbitRing& ring, data::Mt19937& random, const data::CoordinateSpace& origin);

}  // namespace ostwend::client
