/*
 * Checks the noise generator of the sound unit, first by itself and then as the source of a voice.
 * The first part counts how often the level shifts at several clocks. The second keys on the same
 * voice with and without noise and steps a separate generator once per mixed frame, so model and
 * mixer stay in lockstep and their signs can be compared.
 */
#include "audio/spu.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace ostwend::audio {
namespace {

TEST(SpuNoise, ShiftRegisterRunsAtItsClock) {
    SpuNoise fastest{.clock = 0x3F};
    std::vector<std::int16_t> levels;
    for (int f = 0; f < 12; ++f) levels.push_back(step_noise_generator(fastest));
    // Ones shift in until bit 10 joins the feedback taps.
    EXPECT_EQ(levels, (std::vector<std::int16_t>{1, 3, 7, 15, 31, 63, 127, 255, 511, 1023, 2047, 4094}));

    // The timer loses 4 + (clock & 3) a frame and gains 0x20000 >> (clock >> 2) at each shift.
    const struct {
        // Clock 0x2D loses 5 a frame and gains 64 a shift, so 1,000 frames use up 5,000, or 78.1
        // gains; the shift in the very first frame brings the count to 79.
        std::uint8_t clock;
        int shifts;
    } clocks[] = {{0x3C, 1000}, {0x38, 500}, {0x34, 250}, {0x30, 125}, {0x2D, 79}, {0x3B, 875}};
    for (const auto& c : clocks) {
        SCOPED_TRACE(c.clock);
        SpuNoise noise{.clock = c.clock};
        int shifts = 0;
        for (int f = 0; f < 1000; ++f) {
            const std::uint16_t before = noise.level;
            step_noise_generator(noise);
            shifts += noise.level != before || f == 0 ? 1 : 0;
        }
        EXPECT_EQ(shifts, c.shifts);
    }
    SpuNoise slowest{};
    step_noise_generator(slowest);
    EXPECT_EQ(slowest.level, 1u);
    // The first step shifts at once and 0x20000 / 4 leaves 32,768 frames until the next shift, so
    // these 32,767 steps must not change the level.
    for (int f = 1; f < 32'768; ++f) step_noise_generator(slowest);
    EXPECT_EQ(slowest.level, 1u);
    step_noise_generator(slowest);
    EXPECT_EQ(slowest.level, 3u) << "the slowest clock shifts once per 32,768 frames";
}

// Voice 2 of core 1, keyed on with a fast attack, full volumes and both dry outputs.
Spu spu_with_keyed_voice(bool noise) {
    Spu spu = new_spu();
    constexpr std::uint16_t VOICE = 2 << 1 | 1;
    spu.write_param(0x0000 | VOICE, 0x3FFF);
    spu.write_param(0x0100 | VOICE, 0x3FFF);
    spu.write_param(0x0200 | VOICE, 0x1000);
    spu.write_param(0x0300 | VOICE, 0x000F);
    spu.write_param(0x0400 | VOICE, 0x0000);
    spu.write_switch(0x1801, 1u << 2);
    spu.write_switch(0x1A01, 1u << 2);
    spu.write_core_attr(0x0009, 0x3F);
    spu.write_core_attr(0x0008, 0x00);  // core 0's clock leaves core 1's alone
    if (noise) spu.write_switch(0x1401, 1u << 2);
    // Key-on comes last, so the voice starts with its volumes, envelope, routing and noise mask
    // already in place.
    spu.write_switch(0x1501, 1u << 2);
    return spu;
}

TEST(SpuNoise, ANoiseVoicePlaysTheGeneratorThroughItsEnvelopeAndVolumes) {
    Spu noisy = spu_with_keyed_voice(true);
    Spu plain = spu_with_keyed_voice(false);
    SpuNoise model{.clock = 0x3F};
    int agreeing = 0, loud = 0;
    for (int f = 0; f < 2000; ++f) {
        const std::int16_t expected = step_noise_generator(model);
        const auto [left, right] = spu_mix_frame(noisy, 0, 0);
        ASSERT_EQ(spu_mix_frame(plain, 0, 0), (std::pair<std::int16_t, std::int16_t>{0, 0}))
            << "the same voice over silent sound RAM stays silent";
        ASSERT_EQ(left, right);
        // The sign test takes zero for negative, so levels near zero and the start of the attack
        // are left out.
        if (f > 10 && (expected > 4096 || expected < -4096)) {
            ++loud;
            agreeing += (left > 0) == (expected > 0) ? 1 : 0;
        }
    }
    EXPECT_GT(loud, 1000);
    EXPECT_EQ(agreeing, loud) << "the output follows the generator's sign";

    // Key-off releases the noise like any voice.
    noisy.write_switch(0x1601, 1u << 2);
    // Index 26 is the 24 voices of core 0 plus voice 2; the frame limit ends the loop if the
    // release never finishes.
    for (int f = 0; f < 200'000 && noisy.voices[26].envelope_phase != EnvelopePhase::Off; ++f) spu_mix_frame(noisy, 0, 0);
    EXPECT_EQ(spu_mix_frame(noisy, 0, 0), (std::pair<std::int16_t, std::int16_t>{0, 0}));

    // Clearing the mask plays the voice's own samples again.
    Spu cleared = spu_with_keyed_voice(true);
    cleared.write_switch(0x1401, 0);
    for (int f = 0; f < 100; ++f)
        ASSERT_EQ(spu_mix_frame(cleared, 0, 0), (std::pair<std::int16_t, std::int16_t>{0, 0}));
}

}  // namespace
}  // namespace ostwend::audio
