#pragma once

// The motion of a field collectible: while no player is near it drifts toward its rest heading and turns its
// back on the nearest player, now and then bouncing and swaying; a player within 1000 units makes it face
// them and bounce continuously; once collected it waits 20 steps, grows while fading out for 30 and is gone.
// Its random draws come from the field's shared stream, so their number and order are part of the contract.

#include <array>
#include <cstdint>
#include <span>

#include "data/native/native_float.hpp"

namespace ostwend::data {

struct Mt19937;

/// Values of `CollectibleMotion::mode`.
inline constexpr std::uint8_t COLLECTIBLE_IDLE = 0;
inline constexpr std::uint8_t COLLECTIBLE_COLLECTED = 1;
inline constexpr std::uint8_t COLLECTIBLE_VANISHING = 2;
inline constexpr std::uint8_t COLLECTIBLE_GONE = 3;

/// Angles in radians unless said otherwise.
struct CollectibleMotion {
    NativeFloat sway_a;  // only cleared here
    NativeFloat sway_b;  // kept in -pi..pi
    NativeFloat heading;
    NativeFloat scale;
    NativeFloat sway_a_velocity;  // stored when a sway starts, not applied here
    NativeFloat sway_b_velocity;
    std::int32_t step_counter = 0;  // steps since the current mode began
    NativeFloat rest_heading;
    NativeFloat bounce_phase;  // 0: no bounce running
    NativeFloat bounce_step;
    NativeFloat bounce_amplitude;
    std::int32_t sway_return_divisor = 0;  // 48 near, 128 far
    std::int32_t sway_decay_divisor = 0;   // 76 near, 256 far
    NativeFloat fade_level;
    std::int16_t spin_phase = 0;  // 16-bit angle of the vanishing wobble
    std::uint8_t mode = COLLECTIBLE_IDLE;
    std::uint8_t fade_mode = 0;  // 0 steady, 1 fading in, 2 fading out
    bool near = false;
    bool collect_requested = false;  // set by the field scene, consumed here
    bool sway_active = false;
    friend constexpr bool operator==(const CollectibleMotion&, const CollectibleMotion&) = default;
};

/// Event codes of one update.
inline constexpr std::uint8_t COLLECTIBLE_PLAYER_ARRIVED = 0;  // payload: the record's kind byte - 22
inline constexpr std::uint8_t COLLECTIBLE_NEAR_BOUNCE = 1;
inline constexpr std::uint8_t COLLECTIBLE_WAITING = 2;
inline constexpr std::uint8_t COLLECTIBLE_VANISH_STARTED = 3;

struct CollectibleEvent {
    std::uint8_t code = 0;
    std::uint8_t payload = 0;
    friend constexpr bool operator==(const CollectibleEvent&, const CollectibleEvent&) = default;
};

/// The events of one update in the order raised; at most three.
struct CollectibleEvents {
    std::array<CollectibleEvent, 3> items{};
    std::uint8_t count = 0;
    std::span<const CollectibleEvent> view() const { return std::span{items}.first(count); }
};

/// The distance a caller passes when there is no player; anything farther freezes the collectible.
inline constexpr NativeFloat COLLECTIBLE_NO_PLAYER_DISTANCE{0x461C4000};  // 10000.0

/// Advances the collectible by one field step. `distance` is the planar distance to the nearest player
/// (COLLECTIBLE_NO_PLAYER_DISTANCE when there is none); `bearing` the heading under which it would face
/// that player (its own heading when there is none). Never fails.
CollectibleEvents update_field_collectibles(CollectibleMotion& motion, std::uint8_t kind, NativeFloat distance,
                                            NativeFloat bearing, Mt19937& stream);

/// The signed step in 16-bit angle units that turns `current` toward `target`: the difference × 16 over the
/// divisor, at least 1 and at most 0x6000; 0 when both fall on the same unit.
std::int32_t collectible_turn_step(NativeFloat current, NativeFloat target, std::int32_t divisor);

/// `current` turned by `collectible_turn_step` toward `target`, as a 16-bit angle in radians.
NativeFloat turn_angle_toward(NativeFloat current, NativeFloat target, std::int32_t divisor);

}  // namespace ostwend::data
