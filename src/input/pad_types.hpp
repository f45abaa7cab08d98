#pragma once

// The game's pad record of one step, as the emulated controller reader leaves it.

#include "data/native/native_float.hpp"

#include <array>
#include <cstdint>

namespace ostwend::input {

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
