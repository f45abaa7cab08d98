/*
 * Moves each occupied slot on by one frame, changing its size and colour and, on request,
 * appending a draw entry that shows the updated values. An animated slot goes from mode 0 to mode
 * 1 and is then freed. The ending flag links the steps: it is raised at the end of one call and
 * acted on in the next.
 */
#include "data/effect/effect_slots.hpp"

namespace ostwend::data {
namespace {

constexpr NativeFloat EFFECT_SLOT_APPEAR_SCALE{0x3F99999A};  // 1.2
constexpr NativeFloat EFFECT_SLOT_APPEAR_GROWTH{0x3F4CCCCD};  // 0.8
constexpr NativeFloat EFFECT_SLOT_VANISH_GROWTH{0x3FCCCCCD};  // 1.6

void effect_slot_fade_in(std::array<std::uint8_t, 4>& colour) {
    // Stops at 255: 252 + 3 still fits in the byte, while 253 + 3 would wrap to 0.
    for (std::uint8_t& byte : colour) byte = byte > 252 ? 255 : static_cast<std::uint8_t>(byte + 3);
}

// A byte below 3 wraps to 255 rather than stopping at 0, as on the console.
void effect_slot_fade_out(std::array<std::uint8_t, 4>& colour) {
    for (std::uint8_t& byte : colour) byte = byte < 3 ? 255 : static_cast<std::uint8_t>(byte - 3);
}

std::uint32_t effect_slot_colour_word(const std::array<std::uint8_t, 4>& colour) {
    return std::uint32_t{colour[0]} | (std::uint32_t{colour[1]} << 8) | (std::uint32_t{colour[2]} << 16) |
           (std::uint32_t{colour[3]} << 24);
}

}  // namespace

void advance_effect_slots(EffectSlotState& state, bool emit) {
    for (std::size_t i = 0; i < EFFECT_SLOT_COUNT; ++i) {
        EffectSlot& slot = state.slots[i];
        if (slot.state == 0) continue;
        if (slot.state == 1) {
            NativeFloat& size = slot.base[2];
            bool fade_in = false;
            if (slot.mode == 1) {
                size = native_plus(size, EFFECT_SLOT_VANISH_GROWTH);
            } else if (slot.mode == 0) {
                if (slot.scale_set == 0) {
                    slot.scale = {EFFECT_SLOT_APPEAR_SCALE, EFFECT_SLOT_APPEAR_SCALE};
                    slot.scale_set = 1;
                }
                size = native_plus(size, EFFECT_SLOT_APPEAR_GROWTH);
                if (slot.ending == 0) {
                    fade_in = true;
                } else if (slot.ending == 1) {
                    // Clearing the flag here keeps the test below from freeing the slot at the
                    // change of phase. With end_frames 2, the slot emits frames 0, 1 and then 0, 1
                    // again, and the fifth call frees it. The changing call still grows by 0.8 but
                    // already fades out.
                    slot.ending = 0;
                    slot.frame = 0;
                    slot.mode = 1;
                    slot.scale_set = 0;
                }
            }
            if (fade_in) {
                effect_slot_fade_in(slot.colour);
            } else {
                effect_slot_fade_out(slot.colour);
            }
            if (slot.ending == 1) {
                slot.state = 0;
                continue;
            }
        } else if (slot.ending == 1) {
            // A static slot has a single phase, so its ending frees it at once, with no
            // disappearing step.
            slot.state = 0;
            continue;
        }
        const std::uint32_t frame_before = slot.frame;
        ++slot.frame;
        if (slot.frame == state.end_frames) slot.ending = 1;
        if (emit)
            state.entries.push_back({slot.base, slot.scale, effect_slot_colour_word(slot.colour),
                                     static_cast<std::uint16_t>(frame_before), static_cast<std::uint8_t>(i)});
    }
}

}  // namespace ostwend::data
