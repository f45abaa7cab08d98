/*
 * Checks how a modulator is set up from an LFO record and then stepped: rounding to ticks, wave
 * shapes, and the states from delay to stop. A test builds a program with program_with, hands it
 * to modulator_setup and calls modulator_step once per tick, often through run. The seed goes by
 * reference through setup and stepping, so modulators given the same variable take their draws
 * from one sequence.
 */
#include "audio/voice_modulation.hpp"

#include "data/sound/hd_bank_records.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace ostwend::audio {
namespace {

data::sound::HdProgram program_with(std::uint8_t wave, std::int16_t cycle_ms, std::uint8_t start = 0,
                                    std::uint8_t random = 0) {
    data::sound::HdProgram p;
    p.lfo[0] = {.wave = wave, .start_phase = start, .phase_random = random, .cycle = cycle_ms};
    return p;
}

std::vector<std::int16_t> run(Modulator& m, std::uint32_t& seed, int ticks) {
    std::vector<std::int16_t> out;
    for (int t = 0; t < ticks; ++t) out.push_back(modulator_step(m, seed));
    return out;
}

// The values fit 240 ticks a second rounded to the nearest: 2 ms is 0.48 ticks and gives 0, 3 ms
// is 0.72 and gives 1.
TEST(Modulator, TicksFromMilliseconds) {
    EXPECT_EQ(modulation_ticks(2), 0u);
    EXPECT_EQ(modulation_ticks(3), 1u);
    EXPECT_EQ(modulation_ticks(1000), 240u);
    EXPECT_TRUE(modulation_period_rounds_to_zero(2));
}

TEST(Modulator, TriangleReachesItsPeaksAtQuarterAndThreeQuarterPhase) {
    std::uint32_t seed = 1;
    // 1,066 ms is 256 ticks: a phase step of 256.
    Modulator m = modulator_setup(0, 1, 0, 0, program_with(3, 1066), seed);
    EXPECT_EQ(m.phase_step, 256u);
    EXPECT_EQ(m.state, MODULATOR_RUNNING);
    // The phase advances before the wave is read, so out[63] is the value after 64 steps of 256.
    const auto out = run(m, seed, 256);
    EXPECT_EQ(out[63], 16384);   // phase 0x4000
    EXPECT_EQ(out[191], -16384);  // phase 0xC000
    EXPECT_EQ(out[127], 0);
}

TEST(Modulator, SineFollowsTheTable) {
    std::uint32_t seed = 1;
    Modulator m = modulator_setup(0, 1, 0, 0, program_with(6, 1066), seed);
    const auto out = run(m, seed, 256);
    for (int t = 0; t < 256; ++t) {
        // t + 1, because the first output already has one phase step in it.
        const double expected = 16383.5 * std::sin(2 * M_PI * (t + 1) / 256.0);
        EXPECT_NEAR(out[t], expected, 40) << t;
    }
    EXPECT_EQ(out[63], 16383);  // T[50] / 2
}

TEST(Modulator, ShortestPeriodHoldsPhaseAndRedrawsRandomEveryTick) {
    for (const std::int16_t cycle : {3, 1, 0}) {  // 1 and 0 ms would be zero ticks: run as the shortest period
        SCOPED_TRACE(cycle);
        std::uint32_t seed = 99;
        Modulator m = modulator_setup(0, 1, 0, 0, program_with(5, cycle, 0x40), seed);
        // 0x10000 is a whole turn of a 16-bit phase: it wraps on each tick and lands where it was.
        EXPECT_EQ(m.phase_step, 0x10000u);
        const std::uint32_t phase = m.phase;
        // Copied after setup, so a draw made there would not shift the expected sequence.
        std::uint32_t expected_seed = seed;
        for (int t = 0; t < 4; ++t) {
            expected_seed = next_random(expected_seed);
            // The signed shift by 18 keeps the top 14 bits of the draw, giving -8192 to 8191.
            EXPECT_EQ(modulator_step(m, seed), static_cast<std::int32_t>(expected_seed) >> 18);
            EXPECT_EQ(m.phase, phase);
        }
    }
}

TEST(Modulator, RandomHoldsBetweenWrapsAndSharesTheSeed) {
    std::uint32_t seed = 5;
    Modulator a = modulator_setup(0, 1, 0, 0, program_with(5, 1066), seed);
    Modulator b = modulator_setup(0, 1, 0, 0, program_with(5, 1066), seed);
    const auto first = run(a, seed, 200);
    for (int t = 1; t < 200; ++t) EXPECT_EQ(first[t], first[0]);
    const std::uint32_t before = seed;
    // At 256 ticks a turn, 300 steps pass the wrap at 256 but not the one at 512.
    run(b, seed, 300);  // b wraps once and draws from the shared seed
    EXPECT_EQ(seed, next_random(before));
}

TEST(Modulator, DelayFadeAndNoteOffPhases) {
    std::uint32_t seed = 1;
    // Square wave, 3 ms period; delay 10 ms = 2 ticks, fade 9 ms = 2 ticks.
    Modulator m = modulator_setup(0, 1 | 2, 10, 9, program_with(4, 3), seed);
    EXPECT_EQ(m.state, MODULATOR_DELAY);
    EXPECT_TRUE(m.key_off_start);
    EXPECT_EQ(modulator_step(m, seed), 0);
    EXPECT_EQ(modulator_step(m, seed), 0);
    EXPECT_EQ(m.state, MODULATOR_FADE_IN);
    const std::int16_t w = modulator_step(m, seed);  // fade 0 on the first fade-in tick
    EXPECT_EQ(w, 0);
    // Second of two fade ticks, so half of the square wave's 16384.
    const std::int16_t half = modulator_step(m, seed);
    EXPECT_EQ(std::abs(half), 8192);
    EXPECT_EQ(m.state, MODULATOR_RUNNING);
    // With key_off_start set, note-off leads to two release delay ticks and two fade-out ticks
    // before the modulator stops, the same lengths as at the start.
    modulator_note_off(m);
    EXPECT_EQ(m.state, MODULATOR_RELEASE_DELAY);
    modulator_step(m, seed);
    modulator_step(m, seed);
    EXPECT_EQ(m.state, MODULATOR_FADE_OUT);
    modulator_step(m, seed);
    modulator_step(m, seed);
    EXPECT_EQ(m.state, MODULATOR_STOPPED);
    EXPECT_EQ(modulator_step(m, seed), 0);
}

TEST(Modulator, NoteOffOnlyModeWaitsForNoteOff) {
    std::uint32_t seed = 1;
    // Mode 2 without 1 gives zeros until note-off, which goes straight to running here as both
    // times round to zero ticks.
    Modulator m = modulator_setup(0, 2, 2, 2, program_with(4, 1066), seed);  // 2 ms: no delay, no fade
    EXPECT_EQ(m.state, MODULATOR_IDLE);
    EXPECT_EQ(run(m, seed, 5), std::vector<std::int16_t>(5, 0));
    modulator_note_off(m);
    EXPECT_EQ(m.state, MODULATOR_RUNNING);
    EXPECT_NE(modulator_step(m, seed), 0);

    Modulator delayed = modulator_setup(0, 1 | 2, 10, 0, program_with(4, 1066), seed);
    modulator_note_off(delayed);  // still in its first delay: stops at once
    EXPECT_EQ(delayed.state, MODULATOR_STOPPED);
}

TEST(Modulator, SilentWithoutModeOrWaveform) {
    std::uint32_t seed = 7;
    EXPECT_EQ(modulator_setup(0, 0, 0, 0, program_with(3, 1066), seed), Modulator{});
    EXPECT_EQ(modulator_setup(0, 1, 0, 0, program_with(7, 1066), seed), Modulator{});
    EXPECT_EQ(seed, 7u) << "a silent modulator draws nothing";
}

}  // namespace
}  // namespace ostwend::audio
