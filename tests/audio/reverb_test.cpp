#include "audio/reverb.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace ostwend::audio {
namespace {

TEST(Reverb, SilenceStaysSilent) {
    ReverbUnit unit = new_reverb_unit();
    for (int f = 0; f < 5000; ++f) ASSERT_EQ(process_reverb(unit, 0, 0), (std::pair<std::int16_t, std::int16_t>{0, 0}));
    EXPECT_EQ(unit.current_address, 2500u);
    for (const auto w : unit.work) ASSERT_EQ(w, 0);
}

TEST(Reverb, BurstLeavesABoundedTailAndTheAddressWraps) {
    ReverbUnit unit = new_reverb_unit();
    for (int f = 0; f < 2000; ++f) process_reverb(unit, (f % 40) < 20 ? -32768 : 32767, 32767);
    int loud_late = 0;
    for (std::size_t f = 0; f < 2 * REVERB_WORK_WORDS; ++f) {
        const auto [l, r] = process_reverb(unit, 0, 0);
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
    EXPECT_EQ(unit.current_address, 1u);
    process_reverb(unit, 1000, 1000);
    EXPECT_EQ(unit.current_address, 2u);
}

}  // namespace
}  // namespace ostwend::audio
