/*
 * Advances the tint channels through fade-in, hold and fade-out. Each active channel first emits
 * its present colour and then counts on, so an entry shows the state before the step.
 */
#include "data/effect/screen_effect.hpp"

#include "data/core/invariant.hpp"

namespace ostwend::data {
namespace {

std::uint32_t tint_colour(const ScreenEffectChannel& c) {
    if (c.duration == 0) invariant_failure("Lathrim screen interpolation: native division-by-zero break7");
    std::uint32_t colour = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const auto start = static_cast<std::int32_t>((c.start_colour >> shift) & 0xFFu);
        const auto target = static_cast<std::int32_t>((c.target_colour >> shift) & 0xFFu);
        // Division truncates toward zero, so both directions stay within the end values: 0 to 255
        // at 3 of 10 gives 76, 255 to 0 gives 179.
        const std::int32_t value = start + (std::int32_t{c.counter} * (target - start)) / c.duration;
        colour |= (static_cast<std::uint32_t>(value) & 0xFFu) << shift;
    }
    return colour;
}

}  // namespace

void interpolate_screen_effect(ScreenEffect& effect, std::uint8_t skip, std::uint8_t emit,
                               std::vector<ScreenTintEntry>& out) {
    out.clear();
    if (skip != 0) return;
    for (std::size_t i = 0; i < effect.channels.size(); ++i) {
        ScreenEffectChannel& c = effect.channels[i];
        if ((c.flags & TINT_ACTIVE) == 0) continue;
        if (emit != 0) out.push_back({c.rect, i, tint_colour(c)});
        const std::int32_t next = std::int32_t{c.counter} + 1;
        c.counter = static_cast<std::int16_t>(next);
        // The counter runs from 0 to duration inclusive, so a duration of 10 lasts 11 steps and
        // shows both end colours.
        if (c.duration >= next) continue;
        if ((c.flags & TINT_LAST_PHASE) != 0) {
            c.flags = 0;
        } else if ((c.flags & TINT_HOLD) != 0) {
            c.flags = static_cast<std::uint16_t>((c.flags & ~(TINT_LAST_PHASE | TINT_HOLD)) | TINT_LAST_PHASE);
            c.counter = 0;
            c.duration = c.fade_out_duration;
            c.start_colour = c.target_colour;
            c.target_colour &= 0x00FFFFFFu;  // a fade to transparent
        } else if ((c.flags & TINT_FADE_IN) != 0) {
            c.flags = static_cast<std::uint16_t>((c.flags & ~(TINT_LAST_PHASE | TINT_HOLD | TINT_FADE_IN)) | TINT_HOLD);
            c.counter = 0;
            c.duration = c.hold_duration;
            // Equal start and target keep the colour constant through the hold.
            c.start_colour = c.target_colour;
        } else {
            // Pinning the counter makes the interpolation yield exactly the target on each later
            // step.
            c.counter = c.duration;  // stays at the target colour
        }
    }
}

}  // namespace ostwend::data
