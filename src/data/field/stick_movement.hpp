#pragma once

// The local player's movement from the analog stick: dead zone and ramp, the direction lock of a long steady
// hold, and the heading, speed and velocity of one step relative to the camera.

#include <cstdint>

#include "data/native/native_float.hpp"

namespace ostwend::data {

struct StickInput {
    NativeFloat direction;        // radians
    NativeFloat view_angle;       // the camera's yaw, radians
    std::uint32_t camera_mode = 0;  // 1: the heading is left alone
    NativeFloat reference_angle;  // radians, for the assist
    std::uint8_t magnitude = 0;
    std::uint8_t hold_off = 0;  // set: the ramp's first reads give nothing
    std::uint8_t still = 0;     // set: no movement
};

/// What a steady hold leaves from step to step.
struct StickLock {
    NativeFloat locked_value;
    NativeFloat locked_direction;
    std::int16_t ramp = 0;            // 0 to 4
    std::int16_t last_direction = 0;  // 16-bit angle
    std::int16_t hold = 0;            // 0 to 60
    std::uint8_t locked = 0;
    friend constexpr bool operator==(const StickLock&, const StickLock&) = default;
};

inline constexpr std::uint16_t STICK_MOVING = 0x08;
inline constexpr std::uint16_t STICK_RUNNING = 0x20;

struct MovementIntent {
    NativeFloat velocity_x;
    NativeFloat velocity_y;
    NativeFloat heading;  // radians, in and out
    NativeFloat speed;
    NativeFloat step_length;
    NativeFloat step_scale;
    NativeFloat run_scale;
    std::uint16_t flags = 0;  // bits 0 and 2 from the caller; moving and running written here
    std::uint16_t event_word = 0;
    std::int16_t motion_state = 0;
    std::uint16_t motion_sub_state = 0;
    std::uint8_t stick_value = 0;
    std::uint8_t assist = 0;
    friend constexpr bool operator==(const MovementIntent&, const MovementIntent&) = default;
};

/// One step of the stick: updates the lock and writes the intent's outputs.
void stick_movement_intent(StickLock& lock, const StickInput& input, MovementIntent& intent);

}  // namespace ostwend::data
