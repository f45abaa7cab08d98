/*
 * Checks that mist is a rain streak state which init_field_mist starts for field types 2, 3, 5 and
 * 6 only. Mist and plain streaks run from equal generator copies, so equal states and equal draw
 * counts show that they agree. The area record is then read back from a hand-filled placement.
 */
#include "data/field/field_mist.hpp"

#include "data/field/field_placement.hpp"
#include "data/tables/lathrim_rng.hpp"

#include <gtest/gtest.h>

namespace ostwend::data {
namespace {

TEST(FieldMist, OnlyTheMistyFieldTypesStartOneAndTakeTheirDraws) {
    for (std::uint8_t type = 0; type < 12; ++type) {
        LathrimRng rng{.seed = 321};
        // Copied before the mist takes its 21 draws, so that both sides start at the same place in
        // the stream.
        LathrimRng streaks_rng = rng;
        const std::optional<FieldMist> mist = init_field_mist(type, rng);
        const bool misty = type == 2 || type == 3 || type == 5 || type == 6;
        ASSERT_EQ(mist.has_value(), misty) << int{type};
        if (!misty) {
            EXPECT_EQ(rng.count, 0u);
            continue;
        }
        EXPECT_EQ(rng.count, 21u);
        EXPECT_EQ(*mist, init_rain_streaks(streaks_rng));
        FieldMist stepped = *mist;
        RainStreaks streaks = *mist;
        step_field_mist(stepped, rng);
        step_rain_streaks(streaks, streaks_rng);
        EXPECT_EQ(stepped, streaks);
        EXPECT_EQ(rng, streaks_rng);
    }
}

TEST(FieldMist, TheAreaRecordReadsTheFieldSeedAndTheStreamGenerationLeft) {
    LathrimFieldPlacement placement;
    // The field seed 0xABCD and the stream seed 77 differ, so swapping particle_seed and
    // weather_seed would fail the comparison.
    placement.terrain.params = {.seed = 0xABCDu, .field_type = 5, .weather = 4};
    placement.terrain.init_draws = 1621;
    placement.terrain.rng = {.seed = 77, .count = 9000};
    EXPECT_EQ(field_area_record(placement), (FieldAreaRecord{.field_type = 5, .weather = 4, .particle_seed = 0xABCDu,
                                                             .weather_seed = 77, .weather_draws = 9000,
                                                             .native_draws = 1621}));
}

}  // namespace
}  // namespace ostwend::data
