/*
 * Runs three integer drop positions through the projection template with a callback that records
 * its parameters and rejects one drop. The results have to replace the old output and keep the
 * order of the drops.
 */
#include "data/effect/weather_drops.hpp"

#include <gtest/gtest.h>

namespace ostwend::data {
namespace {

struct Sprite {
    std::array<NativeFloat, 2> position;
    friend bool operator==(const Sprite&, const Sprite&) = default;
};

TEST(WeatherDrops, KeepTheDropsThatProject) {
    const std::vector<std::array<std::int32_t, 2>> drops{{1, -2}, {16777217, 3}, {-1, 0}};
    // Starts with one stale sprite, which must be gone from the result.
    std::vector<Sprite> out{Sprite{}};
    std::vector<WeatherDropParams> seen;
    project_weather_drops<Sprite>(drops,
                                  [&](const std::array<NativeFloat, 2>& position,
                                      const WeatherDropParams& params) -> std::optional<Sprite> {
                                      // Recorded before the rejection, so the failing drop counts
                                      // too and `seen` ends with three equal entries.
                                      seen.push_back(params);
                                      if (position[0].bits == 0xBF800000u) return std::nullopt;  // -1 fails
                                      return Sprite{position};
                                  },
                                  out);
    // 16777217 has no single-precision form and truncates to 16777216.
    EXPECT_EQ(out, (std::vector<Sprite>{{{NativeFloat{0x3F800000}, NativeFloat{0xC0000000}}},
                                        {{NativeFloat{0x4B800000}, NativeFloat{0x40400000}}}}));
    const WeatherDropParams fixed{{NativeFloat{0x44000000}, NativeFloat{0x44000000}}, {128, 128}, 0, 64};
    EXPECT_EQ(seen, std::vector<WeatherDropParams>(3, fixed));
}

}  // namespace
}  // namespace ostwend::data
