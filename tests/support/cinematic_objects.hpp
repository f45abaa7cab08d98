#pragma once

// Small cinematic objects whose timetables the tests work out by hand: a tier-4 water burst, a homing spell whose
// projectiles sit on its centre, a falling object of two pieces and an emitter without spreads.

#include "data/effect/cinematic/cinematic_world.hpp"

#include <cstddef>
#include <cstdint>
#include <bit>
#include <initializer_list>

namespace ostwend::support {

/// Steps: phase 2 starts on frame 20 (the main piece grows, then rises for three steps), rings of 43 at its
/// counts 7, 15 and 23 (86 pieces run out there), the splash on frame 59.
data::WaterOwner tier4_water_burst();

/// A piece that rises from z 0 to z 2 by 1 a step once switched on.
data::WaterPiece rising_water_piece();

/// A projectile on `at` that appears at once, holds for `timer` + 1 steps and arrives on its first flight step.
data::HomingProjectile resting_projectile(const data::NativeVec4& at, std::int32_t delay, std::int32_t timer,
                                          std::uint8_t state);

/// A homing spell round (500, 0, 0) with resting projectiles (delay 0, timer 0) in the given slots.
data::HomingRecord centred_homing_spell(std::uint8_t variant, std::uint32_t element,
                                        std::initializer_list<std::size_t> slots);

/// A piece at (10, 20, z) falling by `speed` a step and landing at height 0.
data::FallingPiece falling_piece(float z, float speed, std::int32_t delay);

/// Element 128: piece 0 falls from 70 by 10 a step (lands on its 7th), piece 1 waits two steps and lands on its
/// first move; the owner moved, so step 5 cues. The other pieces have landed.
data::FallingOwner two_piece_falling_object();

/// Elements thrown 10 from (100, 200), rising by 1 a step, fading in over 2 steps, holding 1, fading out over 2;
/// no spreads, one step of spawning, per step 3 falling by 1.
data::CinematicEmitter plain_emitter(std::size_t elements);

/// A float's word.
constexpr data::NativeFloat native_word(float v) { return data::NativeFloat{std::bit_cast<std::uint32_t>(v)}; }

}  // namespace ostwend::support
