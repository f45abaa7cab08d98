/*
 * Feeds stereo samples frame by frame through a fresh reverb unit and checks the output, the work
 * area and the address that moves through it. Each call changes the unit in place, so a result
 * depends on all the frames before it and their order matters.
 */
#include "audio/reverb.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

namespace ostwend::audio {
namespace {

TEST(Reverb, SilenceStaysSilent) {
    ReverbUnit unit = new_reverb_unit();
    for (int f = 0; f < 5000; ++f) ASSERT_EQ(process_reverb(unit, 0, 0), (std::pair<std::int16_t, std::int16_t>{0, 0}));
    // The address moves on silence too, one step for every two frames.
    EXPECT_EQ(unit.current_address, 2500u);
    for (const auto w : unit.work) ASSERT_EQ(w, 0);
}

TEST(Reverb, BurstLeavesABoundedTailAndTheAddressWraps) {
    ReverbUnit unit = new_reverb_unit();
    for (int f = 0; f < 2000; ++f) process_reverb(unit, (f % 40) < 20 ? -32768 : 32767, 32767);
    int loud_late = 0;
    // At two frames a step this is one full lap of the work area, so the address must return to
    // the 1,000 where the 2,000 burst frames left it.
    for (std::size_t f = 0; f < 2 * REVERB_WORK_WORDS; ++f) {
        const auto [l, r] = process_reverb(unit, 0, 0);
        // The margin of 8 keeps leftovers of a unit or so from passing as an echo.
        if (f > 20000 && (std::abs(l) > 8 || std::abs(r) > 8)) ++loud_late;
    }
    EXPECT_GT(loud_late, 0) << "the burst should still echo long after it ended";
    EXPECT_EQ(unit.current_address, 1000u);
}

TEST(Reverb, CoreRunsOnEveryOtherFrameFromTheFirst) {
    ReverbUnit unit = new_reverb_unit();
    process_reverb(unit, 1000, 1000);
    EXPECT_EQ(unit.current_address, 1u);
    EXPECT_TRUE(unit.phase);
    process_reverb(unit, 1000, 1000);
    // The second frame leaves the address alone.
    EXPECT_EQ(unit.current_address, 1u);
    process_reverb(unit, 1000, 1000);
    EXPECT_EQ(unit.current_address, 2u);
}

// The figures come from tools/reverb_reference.py, a separate model of the unit: a wrong tap, sign or shift
// moves the first echoes, the peaks or the sums.
TEST(Reverb, BurstGivesTheReferenceEchoes) {
    // The sides get bursts of different length, level and sign, so swapped channels would show in
    // the figures.
    ReverbUnit unit = new_reverb_unit();
    std::vector<std::pair<std::int16_t, std::int16_t>> out;
    for (int f = 0; f < 8000; ++f)
        out.push_back(process_reverb(unit, f < 64 ? 20000 : 0, f >= 8 && f < 40 ? -12000 : 0));
    const struct {
        const char* name;
        // A member pointer lets one loop read either half of the output pair.
        std::int16_t std::pair<std::int16_t, std::int16_t>::*side;
        std::vector<std::pair<int, int>> first;  // (frame, value) of the first non-zero outputs
        std::pair<int, int> peak;
        std::int64_t sum;
    } sides[] = {
        {"left", &std::pair<std::int16_t, std::int16_t>::first,
         {{1992, -1}, {1996, -1}, {2000, -1}, {2004, -1}, {2006, 2}, {2008, -7}}, {2083, -3513}, 153420},
        {"right", &std::pair<std::int16_t, std::int16_t>::second,
         {{2046, -1}, {2050, -1}, {2054, -1}, {2058, -1}, {2062, -3}, {2063, -1}}, {2107, 2106}, -46838},
    };
    for (const auto& side : sides) {
        SCOPED_TRACE(side.name);
        std::vector<std::pair<int, int>> first;
        std::pair<int, int> peak{0, 0};
        std::int64_t sum = 0;
        for (int f = 0; f < static_cast<int>(out.size()); ++f) {
            const int v = out[static_cast<std::size_t>(f)].*side.side;
            if (v != 0 && first.size() < 6) first.emplace_back(f, v);
            // The strict comparison keeps the earliest frame when two peaks are equally large.
            if (std::abs(v) > std::abs(peak.second)) peak = {f, v};
            sum += v;
        }
        EXPECT_EQ(first, side.first);
        EXPECT_EQ(peak, side.peak);
        EXPECT_EQ(sum, side.sum);
    }
}

}  // namespace
}  // namespace ostwend::audio
