#pragma once

// The piece of a burst cinematic as its request carries it, and the rise of a wood piece: out of the ground
// beneath its anchor, a short shudder, a hover, then sinking and fading out.

#include "data/effect/coordinate_space.hpp"
#include "data/native/native_matrix.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace ostwend::data {

/// An earth, wood or dark burst piece. A wood piece (element 32) rises: its vertical speed is the first
/// component of `speed`, its fade a ramp from `fade_from` to `fade_to` by `fade_delta`, `settled` marks that the
/// fade-out has started.
struct CinematicBurstPiece {
    NativeVec4 position{};
    NativeVec4 base{};
    NativeVec4 rotation{};
    NativeVec4 scale{};
    NativeVec4 offset{};
    NativeVec4 speed{};
    std::uint32_t element = 0;
    NativeFloat fade;
    std::uint32_t step = 0;
    std::int32_t life = 0;
    NativeFloat fade_from;
    NativeFloat fade_to;
    NativeFloat fade_delta;
    std::uint8_t variant = 0;
    bool settled = false;
    bool finished = false;
    bool fade_active = false;
    friend constexpr bool operator==(const CinematicBurstPiece&, const CinematicBurstPiece&) = default;
};

using BurstRise = CinematicBurstPiece;

/// What a piece's step reports: kind 0 a landing mark (position, (−π/2, 0, angle, 1), base, rotation), kind 1 a
/// risen wood piece (position, rotation), kind 2 a dark point (position); unused quads are zero.
struct PieceEvent {
    std::uint32_t kind = 0;
    std::array<NativeVec4, 4> quads{};
    friend constexpr bool operator==(const PieceEvent&, const PieceEvent&) = default;
};

/// The position, rotation, scale and fade of before the step, and the step's event, if any.
struct BurstRiseFrame {
    NativeVec4 position{};
    NativeVec4 rotation{};
    NativeVec4 scale{};
    NativeFloat fade;
    std::optional<PieceEvent> event;
    friend constexpr bool operator==(const BurstRiseFrame&, const BurstRiseFrame&) = default;
};

/// The piece's fade as a ramp from `fade_from` to `fade_to`: true once it is complete (or was not active).
bool step_piece_fade(CinematicBurstPiece& piece);

/// One step of the rise; never reports an event.
BurstRiseFrame burst_rise_step(BurstRise& piece, const CoordinateSpace& space);

/// As burst_rise_step; on the step that starts the fade-out it reports the risen piece with the caller's
/// rotation and replaces that rotation by (−π/2, 0, 0, 1). The rotation must be present then.
BurstRiseFrame burst_rise_step_with_rotation(BurstRise& piece, const CoordinateSpace& space,
                                             std::optional<NativeVec4>& rotation);

}  // namespace ostwend::data
