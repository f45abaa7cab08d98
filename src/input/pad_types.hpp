#pragma once

// The polled pad state of one step, and the game's pad record the emulated controller reader makes of it.

#include "data/native/native_float.hpp"

#include <array>
#include <cstdint>

namespace ostwend::input {

/// What the game controller and the keyboard give in one step, in the console controller's terms. Without a
/// controller: no button, sticks centred at 128, no pressure values, analog sticks present.
struct PadState {
    std::uint32_t buttons = 0;  // bit set = pressed, layout as in PadFrame
    std::uint8_t left_x = 128;  // 0 left or up, 128 centre, 255 right or down
    std::uint8_t left_y = 128;
    std::uint8_t right_x = 128;
    std::uint8_t right_y = 128;
    std::uint8_t pressure_flag = 0;  // 1: the pressure bytes are valid
    /// Pressure of Right, Left, Up, Down, Triangle, Circle, Cross, Square, L1, R1, L2, R2.
    std::array<std::uint8_t, 12> pressures{};
    std::uint8_t analog_flag = 1;  // 1: the stick bytes are valid

    friend bool operator==(const PadState&, const PadState&) = default;
};

/// One step's pad record. Button words use the console controller's layout: bit 0 L2, 1 R2, 2 L1, 3 R1,
/// 4 Triangle, 5 Circle, 6 Cross, 7 Square, 8 Select, 9 L3, 10 R3, 11 Start, 12 Up, 13 Right, 14 Down,
/// 15 Left. The game variant carries the left stick folded into the D-pad bits and the D-pad fallback of the
/// movement angle; the raw variant the controller's own buttons and the stick-only angle.
struct PadFrame {
    std::uint32_t held = 0;
    std::uint32_t pressed = 0;
    std::uint32_t released = 0;
    std::uint32_t repeat = 0;
    data::NativeFloat movement_angle{};
    data::NativeFloat right_stick_angle{};
    std::array<std::uint8_t, 12> pressures{};
    std::uint8_t delay_counter = 0;
    std::uint8_t movement_strength = 0;
    std::uint8_t right_stick_strength = 0;

    friend bool operator==(const PadFrame&, const PadFrame&) = default;
};

}  // namespace ostwend::input
