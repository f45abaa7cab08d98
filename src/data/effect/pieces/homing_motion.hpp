#pragma once

// The small effect pieces the combat effects advance once a step: homing shots that rise and then fly at a
// target, bouncing pieces, pieces anchored to a moving target that may fall, orbiting pieces, and random
// scatter points. Each function works on the record it is given.

#include <array>
#include <cstdint>

#include "data/native/native_matrix.hpp"

namespace ostwend::data {

struct HomingPiece {
    NativeVec3 position{};
    NativeVec3 target{};
    NativeVec3 velocity{};
    NativeFloat speed;
    std::int16_t delay = 0;
    std::uint16_t age = 0;
    bool launched = false;
    bool done = false;
    friend constexpr bool operator==(const HomingPiece&, const HomingPiece&) = default;
};

struct HomingSpawn {
    NativeVec3 position{};
    NativeFloat scale;
    NativeFloat yaw;  // radians
    std::uint16_t kind = 0;
    std::uint16_t half_level = 0;
    friend constexpr bool operator==(const HomingSpawn&, const HomingSpawn&) = default;
};

struct BounceMotion {
    NativeFloat offset;
    NativeFloat velocity;
    NativeFloat alpha;
    std::uint16_t age = 0;
    bool done = false;
    friend constexpr bool operator==(const BounceMotion&, const BounceMotion&) = default;
};

struct AnchoredPiece {
    std::uint32_t kind = 0;  // the element bit of the strike; 64 and 128 move differently
    NativeFloat offset_x, offset_y;
    NativeFloat height;
    NativeVec3 position{};  // written each step
    NativeFloat floor;
    NativeFloat phase;  // radians
    NativeFloat fall_speed;
    std::array<NativeFloat, 2> anchor{};
    NativeFloat actor_height;
    std::uint16_t age = 0;
    bool falling = false;
    bool done = false;
    friend constexpr bool operator==(const AnchoredPiece&, const AnchoredPiece&) = default;
};

struct PieceAnchor {
    std::uint32_t present = 0;  // 1 when the anchor is known this step
    std::array<NativeFloat, 2> position{};
    NativeFloat actor_height;
    friend constexpr bool operator==(const PieceAnchor&, const PieceAnchor&) = default;
};

struct OrbitPiece {
    NativeVec4 position{};  // written each step
    std::uint64_t carried_wide = 0;
    std::uint32_t carried = 0;
    NativeFloat yaw;  // written each step
    NativeFloat radius;
    NativeFloat alpha;  // written each step
    NativeVec4 centre{};
    NativeFloat offset_x, offset_y;  // written each step
    NativeFloat height;
    NativeFloat fourth_step;
    NativeFloat angular_a;
    NativeFloat radius_step;
    NativeFloat height_step;
    NativeFloat angular_b;
    std::uint16_t frame_kind = 0;  // 100 cycles the frame
    std::int16_t tilt = 0;         // 16-bit angle
    std::uint16_t frame = 0;
    std::uint16_t age = 0;
    std::int16_t total = 0;  // accumulated 16-bit angle
    bool done = false;
    friend constexpr bool operator==(const OrbitPiece&, const OrbitPiece&) = default;
};

struct OrbitSample {
    bool valid = false;
    NativeVec4 position{};
    std::uint64_t carried_wide = 0;
    NativeFloat yaw;
    std::uint32_t carried = 0;
    NativeFloat tilt;  // radians
    NativeFloat alpha;
    std::uint16_t frame = 0;
    friend constexpr bool operator==(const OrbitSample&, const OrbitSample&) = default;
};

/// Advances the piece one step (rising, launching once released after its delay, flying); true on the step it
/// arrives.
bool homing_step(HomingPiece& piece, bool release);

/// The piece's brightness at its age.
NativeFloat homing_fade(const HomingPiece& piece);

/// Where a homing shot of the element (8, 16, 32, 64 or 128; the callers check it) starts round the centre.
HomingSpawn homing_spawn_point(std::uint32_t element, std::uint16_t level, const NativeVec3& centre, std::int32_t r1,
                               std::uint32_t r2);

void bounce_step(BounceMotion& motion);

/// Advances the piece one step after its anchor; true on the step it lands.
bool anchored_piece_step(AnchoredPiece& piece, const PieceAnchor& anchor);

OrbitSample orbit_step(OrbitPiece& piece);

/// A point up to 75 units from the centre in a direction from the random value; (x, y, z, 1.0).
NativeVec4 scatter_point(const NativeVec3& centre, std::int32_t r);

}  // namespace ostwend::data
