#pragma once

// The analog sticks driven from the keyboard: W, A, S, D move the left stick and I, J, K, L the right one.

#include "client/input/held_keys.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace ostwend::client {

/// What one key adds to its stick's two axes; negative y is up.
struct StickKeyBinding {
    std::int32_t x_step = 0;
    PhysicalKey key{};
    std::int32_t y_step = 0;
};

/// Four bindings in the order up, down, left, right.
using StickKeyTable = std::array<StickKeyBinding, 4>;

inline constexpr StickKeyTable LEFT_STICK_KEYS = {{
    {0, PhysicalKey::KeyW, -1},
    {0, PhysicalKey::KeyS, 1},
    {-1, PhysicalKey::KeyA, 0},
    {1, PhysicalKey::KeyD, 0},
}};
inline constexpr StickKeyTable RIGHT_STICK_KEYS = {{
    {0, PhysicalKey::KeyI, -1},
    {0, PhysicalKey::KeyK, 1},
    {-1, PhysicalKey::KeyJ, 0},
    {1, PhysicalKey::KeyL, 0},
}};

/// A stick reading: 0 full left or up, 127 centred, 255 full right or down.
struct StickAxes {
    std::uint8_t x = 127;
    std::uint8_t y = 127;
    friend bool operator==(const StickAxes&, const StickAxes&) = default;
};

/// The stick the held keys of the table give, opposite keys cancelling; none when no key of the table is held.
std::optional<StickAxes> keyboard_stick_axes(const HeldKeys& held, const StickKeyTable& table);

}  // namespace ostwend::client
