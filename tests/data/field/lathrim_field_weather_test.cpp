#include "data/field/lathrim_field_weather.hpp"

#include "data/field/lathrim_area.hpp"
#include "data/tables/lathrim_rng.hpp"

#include "support/error_text.hpp"
#include "support/native_words.hpp"

#include <bit>
#include <cmath>

#include <gtest/gtest.h>

namespace ostwend::data {
namespace {

using support::f;

// The seed `draws` steps before the stream yields x (109 is odd, so each step can be undone).
std::uint32_t weather_seed_before(std::uint32_t x, int draws) {
    std::uint32_t inverse = 109;
    for (int i = 0; i < 5; ++i) inverse *= 2 - 109 * inverse;
    for (int i = 0; i < draws; ++i) x = (x - 1021u) * inverse;
    return x;
}

TEST(FieldWeather, StreaksStartWaitingWithFiveDrawnDrops) {
    LathrimRng rng{.seed = 12345};
    const RainStreaks s = init_rain_streaks(rng);
    EXPECT_EQ(rng.count, 21u);
    EXPECT_EQ(rng.seed, 240639278u);
    EXPECT_EQ(s.wait, 376u);
    EXPECT_EQ(s.drops, (std::array<RainDrop, RAIN_DROPS>{RainDrop{-23, 72, 29, 8}, RainDrop{-483, 36, 29, 4},
                                                         RainDrop{-111, 64, 21, -4}, RainDrop{-443, 284, 25, -8},
                                                         RainDrop{-455, 56, 37, 8}}));
    EXPECT_EQ(s.active, 0u);
    EXPECT_EQ(s.shower, 0u);
    EXPECT_EQ(s.intensity, 0);
    EXPECT_TRUE(s.drawn.empty());
}

TEST(FieldWeather, ShowersBeginDrawAndEnd) {
    LathrimRng rng{.seed = 12345};
    RainStreaks s = init_rain_streaks(rng);
    s.wait = 2;
    step_rain_streaks(s, rng);
    EXPECT_EQ(s.wait, 1u);
    EXPECT_EQ(rng.count, 21u);

    // The last waiting step begins the shower and draws no positions.
    LathrimRng expected = rng;
    const std::uint32_t x = lathrim_rng_next(expected), y = lathrim_rng_next(expected);
    s.drawn = {{1, 1}};
    step_rain_streaks(s, rng);
    EXPECT_EQ(rng, expected);
    EXPECT_TRUE(s.drawn.empty());
    EXPECT_EQ(s.shower, x % 300 + 150);
    EXPECT_EQ(s.active, (y & 3) + 1);
    EXPECT_EQ(s.intensity, 1);

    // A drop leaving the bottom is drawn at its old position, then reborn from four draws.
    s.active = 2;
    s.drops[0] = {500, 10, 20, 3};
    s.drops[1] = {0, 380, 20, 5};  // 385 is past the right edge (384 is not)
    s.drops[2] = {-500, 100, 20, 1};  // not active
    const std::uint32_t shower = s.shower;
    const std::uint32_t before = rng.count;
    step_rain_streaks(s, rng);
    EXPECT_EQ(s.drawn, (std::vector<std::array<std::int32_t, 2>>{{500, 10}, {0, 380}}));
    EXPECT_EQ(s.shower, shower - 1);
    EXPECT_EQ(s.intensity_float, f(1.0f));
    EXPECT_EQ(rng.count, before + 8);
    EXPECT_LE(s.drops[0].v, 0);
    EXPECT_EQ(s.drops[2], (RainDrop{-500, 100, 20, 1}));

    // The shower's end fades the intensity to 0 and draws the next wait; the drops still move this step.
    s.shower = 0;
    s.drops[0] = {0, 0, 20, 0};
    s.drops[1] = {0, 0, 20, 0};
    expected = rng;
    const std::uint32_t wait = lathrim_rng_next(expected) % 300 + 150;
    step_rain_streaks(s, rng);
    EXPECT_EQ(rng, expected);
    EXPECT_EQ(s.intensity, 0);
    EXPECT_EQ(s.intensity_float, f(0.0f));
    EXPECT_EQ(s.wait, wait);
    EXPECT_EQ(s.drops[0].v, 20);
}

// The first x2 = 6000 k + remainder whose following draw x3 has a remainder mod 157 on the wanted side of 92.
std::uint32_t weather_flash_x2(std::uint32_t remainder, bool x3_high) {
    for (std::uint32_t k = 1;; ++k) {
        const std::uint32_t x2 = 6000 * k + remainder;
        LathrimRng next{.seed = x2};
        if ((lathrim_rng_next(next) % 157 > 92) == x3_high) return x2;
    }
}

TEST(FieldWeather, FlashesLieAroundTheHeadingAtTheirDrawnDistance) {
    const struct {
        std::uint32_t remainder;  // x2 % 6000
        bool x3_high;
        float heading;
        float distance;
    } cases[] = {
        {0, false, 0.0f, 15000.0f},
        {5999, true, 1.0f, 9001.0f},
        {3000, true, 3.0f, 12000.0f},   // 3.0 plus an offset above 0.14 passes 3.14: the heading is negated
        {3000, false, -2.0f, 12000.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.remainder);
        const std::uint32_t x2 = weather_flash_x2(c.remainder, c.x3_high);
        LathrimRng rng{.seed = weather_seed_before(x2, 2)};
        LathrimRng probe = rng;
        const std::uint32_t x1 = lathrim_rng_next(probe);
        ASSERT_EQ(lathrim_rng_next(probe), x2);
        const std::uint32_t x3 = lathrim_rng_next(probe);
        const std::uint32_t x4 = lathrim_rng_next(probe);

        RainVisit visit{.initialised = 1, .flash_countdown = 1, .rumble_countdown = 100};
        const RainVisitStep step = step_rain_visit(visit, rng, f(c.heading));
        EXPECT_EQ(rng, probe);
        EXPECT_EQ(step, RainVisitStep{});
        EXPECT_EQ(visit.flash_variant, (x1 % 4000) / 1000);
        EXPECT_EQ(visit.flash_countdown, x4 % 30 + 30);
        EXPECT_EQ(visit.flash_frames, 3u);  // 4, counted down once in the step
        EXPECT_EQ(visit.flashing, 1u);
        EXPECT_EQ(visit.rumble_countdown, 99u);

        const float offset = static_cast<float>(x3 % 157) / 100.0f - 0.7853982f;
        const float angle = (std::fabs(c.heading + offset) > 3.14f ? -c.heading : c.heading) + offset;
        const float px = std::bit_cast<float>(visit.flash_point[0].bits);
        const float py = std::bit_cast<float>(visit.flash_point[1].bits);
        EXPECT_NEAR(std::hypot(px, py), c.distance, 0.05f);
        EXPECT_NEAR(std::fabs(px), c.distance * std::fabs(std::sin(angle)), 1.0f);
        EXPECT_NEAR(py, -c.distance * std::cos(angle), 1.0f);
        EXPECT_EQ(visit.flash_point[2], f(900.0f));
    }
}

TEST(FieldWeather, RumblesFollowTheirDelay) {
    LathrimRng rng{.seed = 77};
    RainVisit visit{.initialised = 1, .flash_countdown = 50, .rumble_countdown = 1};
    LathrimRng probe = rng;
    const std::uint32_t y1 = lathrim_rng_next(probe), y2 = lathrim_rng_next(probe);
    EXPECT_EQ(step_rain_visit(visit, rng, f(0.0f)), (RainVisitStep{.rumble_countdown_expired = true}));
    EXPECT_EQ(rng, probe);
    EXPECT_EQ(visit.rumble_countdown, y1 % 600 + 900);
    EXPECT_EQ(visit.rumble_delay, y2 % 20 + 29);
    EXPECT_EQ(visit.rumble_pending, 1u);
    EXPECT_EQ(visit.flashing, 0u);

    std::uint32_t steps = 0;
    RainVisitStep step;
    while (!step.rumble_due && steps < 100) {
        step = step_rain_visit(visit, rng, f(0.0f));
        ++steps;
    }
    EXPECT_EQ(steps, y2 % 20 + 29);
    EXPECT_EQ(visit.rumble_pending, 0u);
    EXPECT_EQ(rng, probe);  // no draws while waiting
}

TEST(FieldWeather, ParticleOffsetsStepByTenthsByKind) {
    const struct {
        std::uint8_t kind;
        std::uint32_t first;  // the first draw
        float a;
    } cases[] = {
        {2, 15 * 9, -0.75f}, {2, 15 * 9 + 14, 0.65f}, {7, 15 * 9 + 7, -0.05f},
        {0, 50 * 3, -2.5f},  {0, 50 * 3 + 49, 2.4f},  {1, 200 * 5, -10.0f}, {1, 200 * 5 + 199, 9.9f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.kind});
        // Only the first draw is steered; the second is read from the stream.
        LathrimRng rng{.seed = weather_seed_before(c.first, 1), .count = 3};
        LathrimRng probe = rng;
        lathrim_rng_next(probe);
        const std::uint32_t second = lathrim_rng_next(probe);
        WeatherParticle particle{.kind = c.kind};
        random_weather_offsets(particle, rng);
        EXPECT_EQ(rng, probe);
        EXPECT_EQ(rng.count, 5u);
        EXPECT_NEAR(std::bit_cast<float>(particle.drift[0].bits), c.a, 1e-6f);
        const std::uint32_t m = c.kind == 0 ? 50 : c.kind == 1 ? 200 : 15;
        EXPECT_NEAR(std::bit_cast<float>(particle.drift[1].bits),
                    (static_cast<float>(second % m) - static_cast<float>(m) / 2.0f) / 10.0f, 1e-6f);
    }
}

TEST(FieldArea, NormalAreaTypes) {
    const struct {
        std::uint32_t type;
        std::string expected;
        std::array<std::uint8_t, 4> flags;
    } cases[] = {
        {0, "ok", {0, 0, 0, 0}},
        {4, "ok", {1, 0, 0, 0}},
        {11, "ok", {0, 0, 0, 0}},
        {12, "format: invalid Lathrim normal area type", {}},
        {0xFFFFFFFFu, "format: invalid Lathrim normal area type", {}},
    };
    for (const auto& c : cases) {
        const auto flags = check_normal_area_type(c.type);
        EXPECT_EQ(support::error_text(flags), c.expected);
        if (flags) {
            EXPECT_EQ(*flags, c.flags);
        }
    }
}

}  // namespace
}  // namespace ostwend::data
