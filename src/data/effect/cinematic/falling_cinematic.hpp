#pragma once

// A falling cinematic (object kind 6): fifteen pieces that start one after another, fall with their own
// velocity and acceleration, spin or tumble by element and land on their ground height, each leaving a mark;
// eight resting steps after the last one stops moving the effect finishes.

#include "data/native/native_matrix.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace ostwend::data {

struct CinematicWorld;
struct CinematicDraw;
struct ReturnAddressStore;
struct RingReference;

inline constexpr std::size_t FALLING_PIECES = 15;

struct FallingPiece {
    NativeVec4 position{};
    NativeVec4 second{};  // carried for the drawing side
    NativeVec4 landing{};  // where the landing mark goes; its z is the ground height
    NativeVec4 rotation{};  // y and z are the tumble angles of element 128
    NativeVec4 velocity{};
    NativeVec4 acceleration{};
    NativeVec4 further{};  // carried for the drawing side
    NativeFloat spin;      // radians, element 16
    std::int32_t delay = 0;
    std::uint8_t drawn = 0;  // carried for the drawing side
    bool started = false;
    bool landed = false;
    friend constexpr bool operator==(const FallingPiece&, const FallingPiece&) = default;
};

struct FallingCinematic {
    std::uint32_t element = 0;  // 8, 16 and 128 change the motion and the events
    std::uint32_t step = 0;
    std::array<FallingPiece, FALLING_PIECES> pieces{};
    bool resting = false;
    bool finished = false;
    friend constexpr bool operator==(const FallingCinematic&, const FallingCinematic&) = default;
};

inline constexpr std::uint32_t FALLING_STARTED = 0;
inline constexpr std::uint32_t FALLING_LANDED = 1;
inline constexpr std::uint32_t FALLING_CUE = 2;

/// Started: the position before the first move. Landed: the landing mark and (−π/2, 0, a random angle, 1). A
/// cue carries nothing.
struct FallingEvent {
    std::uint32_t kind = FALLING_STARTED;
    NativeVec4 point{};
    NativeVec4 angles{};
    friend constexpr bool operator==(const FallingEvent&, const FallingEvent&) = default;
};

/// A piece as it is after its move and the velocity cap, before its spin or tumble.
struct FallingSnapshot {
    std::uint8_t index = 0;
    FallingPiece piece{};
    friend constexpr bool operator==(const FallingSnapshot&, const FallingSnapshot&) = default;
};

/// What one step made, in order: at most a snapshot per piece, and a start and a landing per piece and a cue.
struct FallingStep {
    std::array<FallingSnapshot, FALLING_PIECES> snapshots{};
    std::size_t snapshot_count = 0;
    std::array<FallingEvent, 2 * FALLING_PIECES + 1> events{};
    std::size_t event_count = 0;
};

/// A piece of a falling spell (element index 0..4 for the elements 8..128): it waits (part index / 2) × 5 steps,
/// then drops straight onto the part point from 2000.0 above it at the step's top speed of 200, its model chosen by
/// the part byte, at full size. In a field-ring space the positions stay field positions round the ring anchor.
/// An element index above 4 stops the program.
FallingPiece build_falling_piece(std::uint8_t element_index, std::uint8_t part_byte, std::uint8_t part_index,
                                 const NativeVec4& anchor, const std::optional<NativeVec4>& ring_anchor,
                                 const NativeVec4& part_point);

/// One step of the pieces; the cue flag (the owner moved) lets steps 5, 15, 25 and 35 cue. Each landing draws
/// one value.
void step_falling_pieces(FallingCinematic& falling, const RingReference& ring, bool cue, const CinematicDraw& draw,
                         FallingStep& out);

/// The falling object of the owner (which must be registered): its snapshots as outputs (with the piece's clock
/// for element 16), the store set from the last snapshot, the events as requests.
void step_falling_object(CinematicWorld& world, std::uint64_t owner, const CinematicDraw& draw,
                         ReturnAddressStore& store);

}  // namespace ostwend::data
