/*
 * Drives interpolate_screen_effect over hand-built channels and compares the colours it emits, the
 * flags it leaves and the counters it advances. A channel moves from its start colour to its
 * target by its counter, then its flags pass to the next phase or drop to zero. The helper run
 * steps one effect repeatedly and collects one channel's history, which the phase table is checked
 * against. The other cases cover skipping, stepping without output, and a zero duration.
 */
#include "data/effect/screen_effect.hpp"

#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace ostwend::data {
namespace {

using support::f;

ScreenEffectChannel tint(std::uint16_t flags, std::int16_t duration, std::uint32_t start, std::uint32_t target) {
    return {.rect = {f(0), f(0), f(512), f(384)},
            .start_colour = start,
            .target_colour = target,
            .flags = flags,
            .duration = duration};
}

/// The colours of one channel over n emitting steps, and the flags after each.
std::pair<std::vector<std::uint32_t>, std::vector<std::uint16_t>> run(ScreenEffect& e, std::size_t channel, int n) {
    std::vector<std::uint32_t> colours;
    std::vector<std::uint16_t> flags;
    std::vector<ScreenTintEntry> out;
    for (int i = 0; i < n; ++i) {
        // The same vector serves every step because the call empties it first; otherwise colours
        // of earlier steps would be collected again.
        interpolate_screen_effect(e, 0, 1, out);
        for (const ScreenTintEntry& entry : out)
            if (entry.channel == channel) colours.push_back(entry.colour);
        // Read after the step, so the step that emits a channel's final colour already shows the
        // flags of what follows it.
        flags.push_back(e.channels[channel].flags);
    }
    return {colours, flags};
}

// A phase of duration d emits d + 1 colours, for counters 0 to d. The change of each colour byte
// is truncated toward zero before it is added: alpha 128 to 0 over 6 gives 128 - 21 = 107 (0x6B)
// at counter 1, where rounding the final value down would give 106.
TEST(ScreenEffect, PhasesFadeInHoldFadeOutAndSwitchOff) {
    const struct {
        const char* name;
        ScreenEffectChannel channel;
        int steps;
        std::vector<std::uint32_t> colours;
        std::vector<std::uint16_t> flags;
    } cases[] = {
        {"one last phase: alpha 128 to 0 in seven steps",
         tint(TINT_ACTIVE | TINT_LAST_PHASE, 6, 0x80FFFFFF, 0x00FFFFFF),
         8,
         {0x80FFFFFF, 0x6BFFFFFF, 0x56FFFFFF, 0x40FFFFFF, 0x2BFFFFFF, 0x16FFFFFF, 0x00FFFFFF},
         {3, 3, 3, 3, 3, 3, 0, 0}},
        {"fade in, hold, fade out",
         [] {
             ScreenEffectChannel c = tint(TINT_ACTIVE | TINT_FADE_IN, 2, 0x00000000, 0x80402010);
             // Durations 2, 1 and 1 make 3 + 2 + 2 = 7 colours, so the eighth step emits nothing.
             c.hold_duration = 1;
             c.fade_out_duration = 1;
             return c;
         }(),
         8,
         {0x00000000, 0x40201008, 0x80402010, 0x80402010, 0x80402010, 0x80402010, 0x00402010},
         {9, 9, 5, 5, 3, 3, 0, 0}},
        {"active only: holds the target for good",
         tint(TINT_ACTIVE, 2, 0x00000000, 0x00000064),
         5,
         {0x00000000, 0x00000032, 0x00000064, 0x00000064, 0x00000064},
         {1, 1, 1, 1, 1}},
        {"channels move independently, down as well as up",
         tint(TINT_ACTIVE | TINT_LAST_PHASE, 3, 0x10FF0080, 0x80008010),
         2,
         {0x10FF0080, 0x35AA2A5B},
         {3, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenEffect e;
        e.channels[2] = c.channel;
        const auto [colours, flags] = run(e, 2, c.steps);
        EXPECT_EQ(colours, c.colours);
        EXPECT_EQ(flags, c.flags);
    }
}

TEST(ScreenEffect, SkipChangesNothingAndSilentStepsStillCount) {
    ScreenEffect e;
    e.channels[0] = tint(TINT_ACTIVE | TINT_LAST_PHASE, 4, 0, 0xFF);
    e.channels[1] = tint(0, 4, 0, 0xFF);  // free: passed over
    e.channels[3] = tint(TINT_ACTIVE, 0, 0, 0xFF);
    // The leftover entry shows that even a skipped step empties the output.
    std::vector<ScreenTintEntry> out{ScreenTintEntry{}};
    const ScreenEffect before = e;
    interpolate_screen_effect(e, 1, 1, out);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(e, before);

    // Without emitting the counters advance, also over a zero duration.
    interpolate_screen_effect(e, 0, 0, out);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(e.channels[0].counter, 1);
    EXPECT_EQ(e.channels[1].counter, 0);
    EXPECT_EQ(e.channels[3].counter, 0);  // past its zero duration: set back to it

    // Channel 3 is switched off first, since emitting with its zero duration would trap.
    e.channels[3].flags = 0;
    interpolate_screen_effect(e, 0, 1, out);
    ASSERT_EQ(out.size(), 1u);
    // Channel 0 stands at counter 1 of 4 after the silent step: 255 / 4 = 63.75, truncated to
    // 0x3F.
    EXPECT_EQ(out[0], (ScreenTintEntry{{f(0), f(0), f(512), f(384)}, 0, 0x3F}));
}

TEST(ScreenEffectDeathTest, AnEmittingZeroDurationTraps) {
    ScreenEffect e;
    e.channels[1] = tint(TINT_ACTIVE, 0, 0, 0xFF);
    std::vector<ScreenTintEntry> out;
    EXPECT_DEATH(interpolate_screen_effect(e, 0, 1, out), "Lathrim screen interpolation: native division-by-zero break7");
}

}  // namespace
}  // namespace ostwend::data
