#include "client/input/keyboard_stick.hpp"

namespace ostwend::client {

namespace {

// Held keys push to the end of the axis; the centre is 127, not 128, as the game's own keyboard stick.
std::uint8_t keyboard_axis_byte(std::int32_t sum) {
    if (sum > 0) return 255;
    if (sum < 0) return 0;
    return 127;
}

}  // namespace

std::optional<StickAxes> keyboard_stick_axes(const HeldKeys& held, const StickKeyTable& table) {
    if (held.empty()) return std::nullopt;
    std::int32_t sum_x = 0;
    std::int32_t sum_y = 0;
    bool matched = false;
    for (const StickKeyBinding& binding : table) {
        if (!held.contains(binding.key)) continue;
        matched = true;
        sum_x += binding.x_step;
        sum_y += binding.y_step;
    }
    if (!matched) return std::nullopt;
    return StickAxes{keyboard_axis_byte(sum_x), keyboard_axis_byte(sum_y)};
}

}  // namespace ostwend::client
