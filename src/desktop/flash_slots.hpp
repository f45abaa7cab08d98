#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace ostwend::desktop {

struct Layers;

/// Flags of a flash slot; a slot is free while its flags are 0.
inline constexpr std::uint16_t FLASH_ACTIVE = 0x1;
inline constexpr std::uint16_t FLASH_FREE_AT_END = 0x2;
inline constexpr std::uint16_t FLASH_THEN_FADE = 0x4;
inline constexpr std::uint16_t FLASH_THEN_HOLD = 0x8;

/// A full-screen colour wash of the top page: colour_a to colour_b over `duration` steps, then optionally a
/// hold and a fade to transparent.
struct FlashSlot {
    std::uint32_t colour_a = 0;  // RGBA bytes, R lowest
    std::uint32_t colour_b = 0;
    std::uint16_t flags = 0;
    std::int16_t step = 0;
    std::int16_t duration = 0;
    std::int16_t fade_duration = 0;
    std::int16_t hold_duration = 0;
    friend bool operator==(const FlashSlot&, const FlashSlot&) = default;
};

/// What a slot shows in one step.
struct FlashState {
    std::uint32_t colour_a = 0;
    std::uint32_t colour_b = 0;
    std::int16_t step = 0;
    std::int16_t duration = 0;
    friend bool operator==(const FlashState&, const FlashState&) = default;
};

/// Reports every active slot as it is before this step (slot order) and advances it.
std::vector<FlashState> step_flash_slots(std::array<FlashSlot, 4>& slots);

/// Steps the slots and draws each reported state over the whole desktop on layer 240.
void push_flash_slots(std::array<FlashSlot, 4>& slots, Layers& layers);

}  // namespace ostwend::desktop
