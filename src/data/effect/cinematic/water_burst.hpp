#pragma once

// A water spell's burst (object kind 1): its pieces shown, grown and raised each step, rings of pieces switched
// on by a timetable of the spell's tier, sounds, and at last a splash of 37 pieces that releases the burst.

#include "data/native/native_matrix.hpp"

#include <cstdint>
#include <string_view>

namespace ostwend::data {

struct CinematicWorld;
struct CinematicDraw;
struct ReturnAddressStore;

/// A water piece as the client draws it: its offset rises by its velocity until it is held at its target, its
/// value (scale or fade) grows to 1.0.
struct WaterPiece {
    NativeVec4 position{};
    NativeVec4 rotation{};
    NativeVec4 scale{};
    NativeVec4 target{};
    NativeVec4 velocity{};
    NativeFloat value;
    NativeFloat value_step;
    bool active = false;
    bool moving = false;
    std::uint8_t growing = 0;  // 1 growing, 0 not
    std::string_view asset;    // the model the client shows, with the value as its alpha
    friend constexpr bool operator==(const WaterPiece&, const WaterPiece&) = default;
};

/// A water piece of the model at the anchor: it stands at anchor + start, upright at scale 1.0, and once moving
/// rises to anchor + end in steps of (end − start) / `move_steps`, while its value (its alpha) grows from 0 by
/// 1 / `fade_steps` a step. It starts switched off, growing and moving.
WaterPiece new_model_piece(const NativeVec4& anchor, std::string_view model, const NativeVec4& start,
                           const NativeVec4& end, NativeFloat move_steps, NativeFloat fade_steps);

/// While growing, value += step; above 1.0 it becomes 1.0 and growing stops. True when not growing or just
/// stopped.
bool grow_water_piece(WaterPiece& piece);

/// While moving, adds the velocity to the position and holds each of x, y and z at its target once reached in
/// the velocity's direction. True when the piece is at rest.
bool move_water_piece(WaterPiece& piece);

/// Steps the water burst of the owner (which must be registered): its outputs onto the world's outputs, its
/// requests onto the world's step requests. A released burst does nothing; every other step clears the store
/// first. The splash draws 69 values.
void step_water_burst(CinematicWorld& world, std::uint64_t owner, const CinematicDraw& draw,
                      ReturnAddressStore& store);

}  // namespace ostwend::data
