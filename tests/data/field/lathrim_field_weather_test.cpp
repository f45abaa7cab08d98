/*
 * Checks the rain, flash, rumble and weather particle steps against a random stream whose values
 * are known in advance. Expected results are computed from a copy of the generator, and comparing
 * the two generators afterwards proves how many values a step took. The order of draws is thus
 * part of the tested behaviour: an extra, missing or swapped draw changes the values that follow.
 * Where a case needs one particular draw, the stream is run backwards to find the seed that yields
 * it. The particle cases use a small field of heights and holes, so heights can be compared with
 * the ground function itself.
 */
#include "data/field/lathrim_field_weather.hpp"

#include "data/field/field_torus.hpp"
#include "data/field/lathrim_area.hpp"
#include "data/field/field_ground_height.hpp"
#include "data/tables/lathrim_rng.hpp"

#include "support/error_text.hpp"
#include "support/native_words.hpp"

#include <bit>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace ostwend::data {
namespace {

using support::f;

// The seed `draws` steps before the stream yields x (109 is odd, so each step can be undone).
std::uint32_t weather_seed_before(std::uint32_t x, int draws) {
    // An odd number is its own inverse modulo 8, so 109 is a starting guess with three correct low
    // bits.
    std::uint32_t inverse = 109;
    // Each pass doubles the number of correct bits: 3, 6, 12, 24, 48. All 32 bits are right after
    // the fourth pass.
    for (int i = 0; i < 5; ++i) inverse *= 2 - 109 * inverse;
    // Undoes one step x * 109 + 1021 modulo 2^32. The generator returns its new seed as the drawn
    // value, so a wanted draw can be treated as a seed.
    for (int i = 0; i < draws; ++i) x = (x - 1021u) * inverse;
    return x;
}

TEST(FieldWeather, StreaksStartWaitingWithFiveDrawnDrops) {
    LathrimRng rng{.seed = 12345};
    const RainStreaks s = init_rain_streaks(rng);
    // One draw for the wait and four for each of the five drops make 21.
    EXPECT_EQ(rng.count, 21u);
    EXPECT_EQ(rng.seed, 240639278u);
    // The first draw is 12345 * 109 + 1021 = 1,346,626, and 1,346,626 % 300 + 150 = 376.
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
    // Two steps before the shower, so the first step only counts down and must draw nothing.
    s.wait = 2;
    step_rain_streaks(s, rng);
    EXPECT_EQ(s.wait, 1u);
    EXPECT_EQ(rng.count, 21u);

    // The last waiting step begins the shower and draws no positions.
    LathrimRng expected = rng;
    const std::uint32_t x = lathrim_rng_next(expected), y = lathrim_rng_next(expected);
    // A stale entry shows that the step starting a shower empties the drawn list.
    s.drawn = {{1, 1}};
    step_rain_streaks(s, rng);
    EXPECT_EQ(rng, expected);
    EXPECT_TRUE(s.drawn.empty());
    // A shower lasts 150 to 449 steps with one to four active drops, so at least one of the five
    // stays idle.
    EXPECT_EQ(s.shower, x % 300 + 150);
    EXPECT_EQ(s.active, (y & 3) + 1);
    EXPECT_EQ(s.intensity, 1);

    // A drop leaving the bottom is drawn at its old position, then reborn from four draws.
    s.active = 2;
    // The first value moves by the third and the second by the fourth. This drop goes to 520 and
    // leaves at the bottom, the next leaves at the side, and both are reborn in the same step.
    s.drops[0] = {500, 10, 20, 3};
    s.drops[1] = {0, 380, 20, 5};  // 385 is past the right edge (384 is not)
    s.drops[2] = {-500, 100, 20, 1};  // not active
    const std::uint32_t shower = s.shower;
    const std::uint32_t before = rng.count;
    step_rain_streaks(s, rng);
    EXPECT_EQ(s.drawn, (std::vector<std::array<std::int32_t, 2>>{{500, 10}, {0, 380}}));
    EXPECT_EQ(s.shower, shower - 1);
    EXPECT_EQ(s.intensity_float, f(1.0f));
    // Two drops are reborn with four draws each. The idle third drop costs none.
    EXPECT_EQ(rng.count, before + 8);
    EXPECT_LE(s.drops[0].v, 0);
    EXPECT_EQ(s.drops[2], (RainDrop{-500, 100, 20, 1}));

    // The shower's end fades the intensity to 0 and draws the next wait; the drops still move this step.
    s.shower = 0;
    // Both drops start far from every edge, so neither is reborn and the single draw for the wait
    // is the only one in this step.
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
        // Adding multiples of 6000 changes the draw but not its remainder, so the distance stays
        // fixed while the search looks for a suitable following draw.
        const std::uint32_t x2 = 6000 * k + remainder;
        // Using x2 as the seed makes the next call return the draw that follows x2.
        LathrimRng next{.seed = x2};
        if ((lathrim_rng_next(next) % 157 > 92) == x3_high) return x2;
    }
}

TEST(FieldWeather, FlashesLieAroundTheHeadingAtTheirDrawnDistance) {
    // The distance is 15,000 - x2 % 6000, so remainder 5999 gives the nearest flash at 9001.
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
        // The step's second draw has to be x2, so the seed is set two steps back.
        LathrimRng rng{.seed = weather_seed_before(x2, 2)};
        LathrimRng probe = rng;
        const std::uint32_t x1 = lathrim_rng_next(probe);
        ASSERT_EQ(lathrim_rng_next(probe), x2);
        const std::uint32_t x3 = lathrim_rng_next(probe);
        const std::uint32_t x4 = lathrim_rng_next(probe);

        // A countdown of 1 makes the flash fire in this step, while the rumble countdown of 100 is
        // too long to add draws of its own.
        RainVisit visit{.initialised = 1, .flash_countdown = 1, .rumble_countdown = 100};
        const RainVisitStep step = step_rain_visit(visit, rng, f(c.heading));
        EXPECT_EQ(rng, probe);
        EXPECT_EQ(step, RainVisitStep{});
        // The four values 0 to 3 each cover a thousand remainders.
        EXPECT_EQ(visit.flash_variant, (x1 % 4000) / 1000);
        EXPECT_EQ(visit.flash_countdown, x4 % 30 + 30);
        EXPECT_EQ(visit.flash_frames, 3u);  // 4, counted down once in the step
        EXPECT_EQ(visit.flashing, 1u);
        EXPECT_EQ(visit.rumble_countdown, 99u);

        // The offset runs from about -0.785 to 0.775. A remainder of 93 gives 0.93 - 0.785 =
        // 0.145, which takes heading 3.0 to 3.145 and past the limit, while 92 gives 3.135 and
        // stays below it.
        const float offset = static_cast<float>(x3 % 157) / 100.0f - 0.7853982f;
        // Only the heading is negated when the sum passes 3.14. The offset keeps its sign and is
        // added afterwards.
        const float angle = (std::fabs(c.heading + offset) > 3.14f ? -c.heading : c.heading) + offset;
        const float px = std::bit_cast<float>(visit.flash_point[0].bits);
        const float py = std::bit_cast<float>(visit.flash_point[1].bits);
        EXPECT_NEAR(std::hypot(px, py), c.distance, 0.05f);
        // Only the size of the first coordinate is compared. The second is checked with its sign.
        EXPECT_NEAR(std::fabs(px), c.distance * std::fabs(std::sin(angle)), 1.0f);
        EXPECT_NEAR(py, -c.distance * std::cos(angle), 1.0f);
        EXPECT_EQ(visit.flash_point[2], f(900.0f));
    }
}

TEST(FieldWeather, RumblesFollowTheirDelay) {
    LathrimRng rng{.seed = 77};
    // The flash countdown of 50 has to outlast the wait for the rumble. This step takes one and
    // the longest delay is 48 steps, which leaves 1, so no flash draws disturb the stream.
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
    // The longest delay is 19 + 29 = 48 steps, so the limit of 100 is reached only when the rumble
    // never comes, and the checks below then fail.
    while (!step.rumble_due && steps < 100) {
        step = step_rain_visit(visit, rng, f(0.0f));
        ++steps;
    }
    EXPECT_EQ(steps, y2 % 20 + 29);
    EXPECT_EQ(visit.rumble_pending, 0u);
    EXPECT_EQ(rng, probe);  // no draws while waiting
}

TEST(FieldWeather, ParticleOffsetsStepByTenthsByKind) {
    // The offset is (draw % m - m / 2) / 10 with m = 50 for kind 0, 200 for kind 1 and 15
    // otherwise. With m = 15 the range is not symmetric: remainder 0 gives -0.75 and 14 gives
    // 0.65. Kind 7 shows that other kinds share the values of kind 2.
    const struct {
        std::uint8_t kind;
        std::uint32_t first;  // the first draw
        float a;
    } cases[] = {
        {2, 15 * 9, -0.75f}, {2, 15 * 9 + 14, 0.65f}, {7, 15 * 9 + 7, -0.05f},
        {0, 50 * 3, -2.5f},  {0, 50 * 3 + 49, 2.4f},  {1, 200 * 5, -10.0f}, {1, 200 * 5 + 199, 9.9f},
    };
    // The multiples of m in the first draws do not affect the remainder.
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

// Types 0 to 11 are accepted. The largest 32-bit value must be refused as well, which a signed
// comparison against 12 would miss. The flags listed for refused types are never compared.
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
namespace ostwend::data {
namespace {

using support::F;

// The flat height whose ground reads exactly +0.0 (the ray lands a few units above a flat ground).
constexpr NativeFloat READS_AS_ZERO{0xB9800000u};

// A flat field without holes, to be changed by the cases that need other ground. The heights form
// an 80x80 grid, while the holes have one entry for each of the 40x40 cells.
struct WeatherField {
    std::vector<NativeFloat> map = std::vector<NativeFloat>(6400, F(0x42C80000));  // 100.0
    std::vector<std::uint8_t> holes = std::vector<std::uint8_t>(1600, 0);
    NativeVec4 centre{f(5000), f(8000), f(0), f(1)};
    WeatherContext context() const { return {map, holes, centre}; }
    NativeFloat ground(NativeFloat x, NativeFloat y) const { return field_ground_height(map, holes, x, y); }
};

/// The next n values of a copy of the stream.
std::vector<std::uint32_t> upcoming(LathrimRng rng, int n) {
    std::vector<std::uint32_t> out;
    for (int i = 0; i < n; ++i) out.push_back(lathrim_rng_next(rng));
    return out;
}

// Expected sums go through the native addition, because they are compared for exact equality.
NativeFloat plus(NativeFloat a, float b) { return native_plus(a, f(b)); }

TEST(WeatherParticles, NewParticlesDrawEachValueInOrder) {
    const WeatherField field;
    const struct {
        std::uint8_t kind;
        std::uint32_t draws;
    } cases[] = {{0, 7}, {1, 8}, {2, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.kind});
        LathrimRng rng{.seed = 4242, .count = 10};
        // Eight values cover the longest case. Kinds 0 and 2 use seven, and kind 1 takes its fall
        // speed from an eighth draw, after the height.
        const std::vector<std::uint32_t> x = upcoming(rng, 8);
        const WeatherParticle p = weather_kind_params(c.kind, rng, field.context());
        EXPECT_EQ(rng.count, 10 + c.draws);
        // Kind 2 spends two draws on its turn and life before the position, the other kinds one on
        // the variant. All later indices count from here.
        const std::size_t at = c.kind == 2 ? 2 : 1;  // the first position draw
        // Offsets run from -1300 to 1299, so a new particle always starts inside the box around
        // the centre.
        const NativeFloat px = plus(field.centre[0], static_cast<float>(x[at] % 2600) - 1300.0f);
        const NativeFloat py = plus(field.centre[1], static_cast<float>(x[at + 1] % 2600) - 1300.0f);
        EXPECT_EQ(p.position[0], px);
        EXPECT_EQ(p.position[1], py);
        EXPECT_EQ(p.position[3], f(1));
        const std::uint32_t m = c.kind == 0 ? 50 : c.kind == 1 ? 200 : 15;
        EXPECT_NEAR(support::native_value(p.drift[0]), (static_cast<double>(x[at + 2] % m) - m / 2.0) / 10.0, 1e-6);
        EXPECT_EQ(p.wrap_count, 1u);
        EXPECT_EQ(p.wrap_count_copy, 1u);
        EXPECT_EQ(p.drawn, p.position);
        if (c.kind == 2) {
            // Rising particles turn after 3 to 12 steps and live for 10 to 59.
            EXPECT_EQ(p.turn, static_cast<std::int32_t>(x[0] % 10 + 3));
            EXPECT_EQ(p.life, x[1] % 50 + 10);
            EXPECT_EQ(p.position[2], field.ground(px, py)) << "rising particles start on the ground";
            EXPECT_EQ(p.vertical_speed, f(static_cast<float>(x[6] % 3 + 2)));
        } else {
            EXPECT_EQ(p.variant, x[0] % 100 / 25);
            EXPECT_EQ(p.position[2], native_plus(f(static_cast<float>(x[6] % 800)), field.ground(px, py)));
            // The speeds are negative because these kinds fall: 2 to 10 units per step for kind 0
            // and 10 to 49 for kind 1.
            const float speed = c.kind == 0 ? -static_cast<float>(x[5] % 5 + 1) * 2.0f
                                            : -static_cast<float>(x[7] % 40 + 10);
            EXPECT_EQ(p.vertical_speed, f(speed));
        }
    }
}

TEST(WeatherParticles, TheStartHeightProbesTheGroundAtYOne) {
    // The cells of y 0..600 read +0.0 and the rest 50: the probe at (x, 1.0) sees +0.0, so the start height
    // is not raised although the ground under the particle is 50.
    WeatherField field;
    for (std::size_t m = 0; m < 80; ++m)
        for (std::size_t n = 0; n < 80; ++n) field.map[m * 80 + n] = n <= 1 ? READS_AS_ZERO : f(50);
    WeatherField flat;
    flat.map.assign(6400, f(50));
    for (const WeatherField* w : {&field, &flat}) {
        // The same seed serves both fields, so the drawn start is identical and only the probed
        // ground can change the result.
        LathrimRng rng{.seed = 99};
        const std::vector<std::uint32_t> x = upcoming(rng, 7);
        const WeatherParticle p = weather_kind_params(0, rng, w->context());
        const NativeFloat start = f(static_cast<float>(x[6] % 800));
        if (w == &field) {
            EXPECT_EQ(p.position[2], start);
        } else {
            EXPECT_EQ(p.position[2], native_plus(start, w->ground(p.position[0], p.position[1])));
        }
    }
}

TEST(WeatherParticles, AtYMinus500TheProbeMovesToYZero) {
    // The cells of y 0..600 read +0.0 at y = 0 and a little above it at y = 1; y = −500 misses the ground
    // (−1.0). A particle placed at y = −500 probes (x, 0.0) and keeps its start height; one elsewhere probes
    // (x, 1.0) and is raised by its own ground.
    WeatherField field;
    for (std::size_t m = 0; m < 80; ++m)
        for (std::size_t n = 0; n < 80; ++n) field.map[m * 80 + n] = n == 0 ? READS_AS_ZERO : NATIVE_ZERO;
    field.centre = {f(5000), f(800), f(0), f(1)};
    // The remainder 0 gives y = 800 - 1300 = -500, the lowest possible start, and 1400 gives y =
    // 900, well above the ground's edge.
    for (const std::uint32_t y_draw : {2600u * 777u, 2600u * 777u + 1400u}) {
        SCOPED_TRACE(y_draw);
        // The y offset is the third draw of a kind 0 particle, hence three steps back.
        LathrimRng rng{.seed = weather_seed_before(y_draw, 3)};
        const std::vector<std::uint32_t> x = upcoming(rng, 7);
        ASSERT_EQ(x[2], y_draw);
        const WeatherParticle p = weather_kind_params(0, rng, field.context());
        const NativeFloat start = f(static_cast<float>(x[6] % 800));
        if (y_draw % 2600 == 0) {
            ASSERT_EQ(p.position[1], f(-500.0f));
            EXPECT_EQ(p.position[2], start);
        } else {
            EXPECT_EQ(p.position[2], native_plus(start, field.ground(p.position[0], p.position[1])));
            // Guards the line above: if the ground read zero here, both branches would expect the
            // same height.
            EXPECT_NE(p.position[2], start);
        }
    }
}

TEST(WeatherParticles, HolesStartTheFallFromZero) {
    WeatherField field;
    field.holes.assign(1600, 1);
    // The zeroed particle is of kind 0, a falling one, which respawns 800 above a ground taken as
    // zero over a hole.
    WeatherParticle p{};
    LathrimRng rng{.seed = 7};
    spawn_weather_particle(p, rng, field.context());
    EXPECT_EQ(p.position[2], f(800.0f));
    p.kind = 2;
    spawn_weather_particle(p, rng, field.context());
    // Over a hole a rising particle starts at -500 and not at zero.
    EXPECT_EQ(p.position[2], f(-500.0f));
    EXPECT_EQ(p.wrap_count, 2u);
}

TEST(WeatherParticles, TheBoxFoldsEachAxisAtMostOnceEachWay) {
    const WeatherField field;
    // The box reaches 1300 units each way and folds by 2600: 1301 becomes -1299, while exactly
    // 1300 stays. An offset of 4000 is folded once to 1400 and remains outside. Every fold adds
    // one to the wrap count.
    const struct {
        float dx, dy;      // offset from the centre after the drift
        float shown_dx, shown_dy;
        std::uint64_t wraps;
    } cases[] = {
        {1301, 0, -1299, 0, 1},   {-1301, 0, 1299, 0, 1},  {0, 1300, 0, 1300, 0},
        {4000, -4000, 1400, -1400, 2}, {1301, -1301, -1299, 1299, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dx);
        SCOPED_TRACE(c.dy);
        WeatherParticle p{};
        p.kind = 2;
        // Long life and turn counters keep the particle from respawning or drawing a new drift, so
        // the stream must stay untouched.
        p.life = 100;
        p.turn = 100;
        // One unit is taken off each axis because the drift of 1 is added before the box is
        // applied.
        p.position = {plus(field.centre[0], c.dx - 1), plus(field.centre[1], c.dy - 1), f(10), f(1)};
        p.drift = {f(1), f(1)};
        LathrimRng rng{.seed = 3};
        step_weather_particle(p, rng, field.context());
        EXPECT_EQ(rng.count, 0u);
        EXPECT_EQ(p.wrap_count, c.wraps);
        EXPECT_EQ(p.wrap_count_copy, c.wraps);
        EXPECT_EQ(p.drawn[0], plus(field.centre[0], c.shown_dx));
        EXPECT_EQ(p.drawn[1], plus(field.centre[1], c.shown_dy));
        EXPECT_EQ(p.position[0], p.drawn[0]);
        EXPECT_EQ(p.life, 99u);
    }
}

TEST(WeatherParticles, RisingParticlesTurnThenRespawnOnTheSameStep) {
    const WeatherField field;
    WeatherParticle p{};
    p.kind = 2;
    // Both counters run out in this one step, which fixes the order of the two events in the
    // stream.
    p.life = 1;
    p.turn = 1;
    p.position = field.centre;
    LathrimRng rng{.seed = 31337};
    const std::vector<std::uint32_t> x = upcoming(rng, 9);
    step_weather_particle(p, rng, field.context());
    EXPECT_EQ(rng.count, 9u);
    EXPECT_EQ(p.turn, static_cast<std::int32_t>(x[0] % 10 + 3));
    // The turn comes first and uses the draws before x[3], so the respawn's position begins there.
    EXPECT_EQ(p.position[0], plus(field.centre[0], static_cast<float>(x[3] % 2600) - 1300.0f)) << "respawned after the turn";
    // A respawned particle lives 20 to 79 steps, unlike a new one with 10 to 59.
    EXPECT_EQ(p.life, x[8] % 60 + 20);
    EXPECT_EQ(p.drawn, wrap_field_position(wrap_field_delta(p.position, field.centre), field.centre));
}

TEST(WeatherParticles, AFallThatEndsExactlyOnZeroWaitsOneStep) {
    const WeatherField field;
    // The fall reaches zero once as 2 - 2 and once as -0.0. Neither counts as having passed the
    // ground, so the particle is not respawned yet.
    for (const float start : {2.0f, -0.0f}) {
        SCOPED_TRACE(start);
        WeatherParticle p{};
        p.kind = 1;
        p.position = {field.centre[0], field.centre[1], f(start), f(1)};
        p.vertical_speed = start == 2.0f ? f(-2.0f) : f(-0.0f);
        LathrimRng rng{.seed = 5};
        step_weather_particle(p, rng, field.context());
        EXPECT_EQ(rng.count, 0u);
        // A zero exponent covers +0.0 and -0.0 alike, so one check serves both starts.
        EXPECT_EQ(native_exponent(p.position[2]), 0u);
        p.vertical_speed = f(-2.0f);
        // The height goes from zero to -2, and this step respawns the particle 800 above the
        // ground.
        step_weather_particle(p, rng, field.context());
        EXPECT_EQ(rng.count, 6u) << "respawned, with a new fall speed";
        EXPECT_EQ(p.position[2], native_plus(field.ground(p.position[0], p.position[1]), f(800)));
    }
}

TEST(WeatherDrops, DropsLandAtRandomPointsAndKeepTheirCycle) {
    const WeatherField field;
    // r(3000) = 1500 puts the drop exactly on the reference.
    LathrimRng rng{.seed = weather_seed_before(3000 * 4321 + 1500, 1)};
    // Starting at 5 puts the drop part-way through its 20-step cycle. It still gets a position in
    // its first step.
    WeatherDrop drop{.cycle = 5};
    const NativeFloat rx = f(5100), ry = f(8200);
    const std::vector<std::uint32_t> x = upcoming(rng, 2);
    step_weather_drop(drop, rng, field.context(), rx, ry);
    EXPECT_EQ(rng.count, 2u);
    EXPECT_EQ(drop.position[0], rx);
    EXPECT_EQ(drop.position[1], plus(ry, static_cast<float>(static_cast<std::int32_t>(x[1] % 3000) - 1500)));
    EXPECT_EQ(drop.position[2], field.ground(drop.position[0], drop.position[1]));

    // Seeded part-way, the drop stays hidden until its counter reaches 20, then shows frames 0..14 and hides
    // for five steps.
    std::vector<int> shown;
    // The first step above left the counter at 6, so 13 more bring it to 19. Two full cycles of 20
    // steps follow.
    for (int step = 0; step < 13 + 20 + 20; ++step) {
        step_weather_drop(drop, rng, field.context(), rx, ry);
        shown.push_back(drop.shown ? drop.frame : -1);
    }
    std::vector<int> expected(13, -1);
    for (int cycle = 0; cycle < 2; ++cycle) {
        for (int frame = 0; frame < 15; ++frame) expected.push_back(frame);
        for (int hidden = 0; hidden < 5; ++hidden) expected.push_back(-1);
    }
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(drop.previous_cycle, 18);
    // Two whole cycles return the counter to the value it had after the 13 hidden steps.
    EXPECT_EQ(drop.cycle, 19);
}

TEST(WeatherParticlesDeathTest, KindsAboveTwoAreInvariants) {
    const WeatherField field;
    LathrimRng rng{};
    // Creating a particle insists on kinds 0 to 2, although drawing offsets alone accepts others.
    // The check ends the process, so it needs a death test, which runs the call in a child
    // process.
    EXPECT_DEATH(weather_kind_params(3, rng, field.context()), "assertion failed: kind <= 2");
}

}  // namespace
}  // namespace ostwend::data
