#pragma once

// The fixed pool of 40 sprite slots of looping scene effects: each slot appears, grows and fades in, then
// grows faster while it fades out, and frees itself.

#include <array>
#include <cstdint>
#include <vector>

#include "data/native/native_float.hpp"

namespace ostwend::data {

inline constexpr std::size_t EFFECT_SLOT_COUNT = 40;

struct EffectSlot {
    std::array<NativeFloat, 4> base{};   // copied into the draw entry; base[2] is the sprite size
    std::array<NativeFloat, 2> scale{};  // copied into the draw entry
    std::uint32_t state = 0;             // 0 free, 1 animated, other values static
    std::uint32_t mode = 0;              // 0 appearing, 1 disappearing, other values fading only
    std::uint32_t scale_set = 0;         // 1 once scale was set in the current appearing phase
    std::array<std::uint32_t, 2> owner_words{};  // the effect owner's, not read here
    std::uint32_t ending = 0;                    // 1 once the phase reached end_frames
    std::uint32_t frame = 0;                     // frames since the phase began
    std::array<std::uint8_t, 4> colour{};        // R, G, B, A
    friend bool operator==(const EffectSlot&, const EffectSlot&) = default;
};

struct EffectDrawEntry {
    std::array<NativeFloat, 4> base{};
    std::array<NativeFloat, 2> scale{};
    std::uint32_t colour = 0;  // R in the low byte, then G, B, A
    std::uint16_t frame = 0;   // the slot's frame count before the step
    std::uint8_t slot = 0;
    friend bool operator==(const EffectDrawEntry&, const EffectDrawEntry&) = default;
};

struct EffectSlotState {
    std::vector<EffectDrawEntry> entries;  // appended by advance_effect_slots, emptied by the owner
    std::array<EffectSlot, EFFECT_SLOT_COUNT> slots{};
    std::uint16_t end_frames = 0;
    friend bool operator==(const EffectSlotState&, const EffectSlotState&) = default;
};

/// Advances every slot by one frame and, with emit set, appends one draw entry per live slot.
void advance_effect_slots(EffectSlotState& state, bool emit);

}  // namespace ostwend::data
