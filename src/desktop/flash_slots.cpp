/*
 * Steps four independent colour washes and draws the active ones as full-screen fades. Each slot
 * is reported first and advanced afterwards, and its flags carry it through an optional hold, then
 * a fade, then release. Every call moves the slots on, so it belongs once in a step.
 */
#include "desktop/flash_slots.hpp"

#include <algorithm>

#include "desktop/layers.hpp"
#include "desktop/screen_fade.hpp"

namespace ostwend::desktop {

std::vector<FlashState> step_flash_slots(std::array<FlashSlot, 4>& slots) {
    std::vector<FlashState> states;
    for (FlashSlot& slot : slots) {
        if ((slot.flags & FLASH_ACTIVE) == 0) continue;
        states.push_back({slot.colour_a, slot.colour_b, slot.step, slot.duration});
        slot.step = static_cast<std::int16_t>(slot.step + 1);
        // The end comes after step has passed duration, so a duration of 2 is reported at steps 0,
        // 1 and 2.
        if (!(slot.duration < slot.step)) continue;
        if (slot.flags & FLASH_FREE_AT_END) {
            slot.flags = 0;
        } else if (slot.flags & FLASH_THEN_FADE) {
            // Marks the fade as the last phase, which frees the slot when it ends.
            slot.flags = static_cast<std::uint16_t>((slot.flags & ~(FLASH_FREE_AT_END | FLASH_THEN_FADE)) |
                                                    FLASH_FREE_AT_END);
            slot.step = 0;
            slot.duration = slot.fade_duration;
            slot.colour_a = slot.colour_b;
            // Clears only the alpha byte, so the colour stays the same while it vanishes.
            slot.colour_b &= 0x00FFFFFFu;
        } else if (slot.flags & FLASH_THEN_HOLD) {
            slot.flags = static_cast<std::uint16_t>(
                (slot.flags & ~(FLASH_FREE_AT_END | FLASH_THEN_FADE | FLASH_THEN_HOLD)) | FLASH_THEN_FADE);
            slot.step = 0;
            slot.duration = slot.hold_duration;
            slot.colour_a = slot.colour_b;
        } else {
            slot.step = slot.duration;  // holds its final colour and stays active
        }
    }
    return states;
}

void push_flash_slots(std::array<FlashSlot, 4>& slots, Layers& layers) {
    constexpr data::NativeFloat width{0x44000000u};   // 512
    constexpr data::NativeFloat height{0x43C00000u};  // 384
    for (const FlashState& s : step_flash_slots(slots)) {
        // Negative counts are clamped first, since the unsigned cast would turn them into huge
        // values.
        push_screen_fade(layers, 240, data::NATIVE_ZERO, data::NATIVE_ZERO, width, height, s.colour_a, s.colour_b,
                         static_cast<std::uint32_t>(std::max<std::int16_t>(s.step, 0)),
                         static_cast<std::uint32_t>(std::max<std::int16_t>(s.duration, 0)));
    }
}

}  // namespace ostwend::desktop
