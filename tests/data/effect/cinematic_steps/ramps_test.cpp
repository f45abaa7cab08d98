/*
 * Checks the small stepping records that effects share: plain ramps, limited moves, paired scale
 * and alpha, growth with a fade, and a delay timer that starts a fade in its owner's record. Each
 * step function changes the record it is given and answers either whether it is done or the values
 * from before the step. The end rules differ and must not be mixed up: ramp_step stops only after
 * passing its end, while ramp_reached also accepts equality. Moving vectors hold x, y and z at
 * their limits but let w run on.
 */
#include "data/effect/cinematic_steps/ramps.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace ostwend::data {
namespace {

constexpr NativeFloat RAMPS_T_ZERO{0};
constexpr NativeFloat RAMPS_T_ONE{0x3F800000u};

// Takes the ramp fields in the order value, start, end, step and active flag.
TEST(RampStep, StopsExactlyAtTheEndOncePassed) {
    // Falling 1.0 → 0.0 by −0.0666667: fifteen steps, the last one set to the end.
    Ramp falling{RAMPS_T_ONE, RAMPS_T_ONE, RAMPS_T_ZERO, NativeFloat{0xBD88888Du}, 1};
    int steps = 0;
    while (!ramp_step(falling)) ++steps;
    // The loop does not count the call that answers true, hence the added one. Fifteen steps are
    // enough because the step is slightly larger than a fifteenth.
    EXPECT_EQ(steps + 1, 15);
    EXPECT_EQ(falling.value, RAMPS_T_ZERO);
    EXPECT_EQ(falling.active, 0);

    // A flat ramp passes only when the value exceeds its end; reaching it is not enough.
    Ramp flat{NativeFloat{0x3F000000u}, RAMPS_T_ONE, RAMPS_T_ONE, NativeFloat{0x3E800000u}, 1};  // 0.5 by 0.25
    // The value goes 0.75, then 1.0, then 1.25, which is cut back to 1.0 on the third call.
    EXPECT_FALSE(ramp_step(flat));
    EXPECT_FALSE(ramp_step(flat));
    EXPECT_EQ(flat.value, RAMPS_T_ONE);
    EXPECT_TRUE(ramp_step(flat));
    EXPECT_EQ(flat.value, RAMPS_T_ONE);

    Ramp idle{NativeFloat{0x40000000u}, RAMPS_T_ZERO, RAMPS_T_ONE, RAMPS_T_ONE, 0};
    // An inactive ramp answers true at once and keeps its value, even one outside its range such
    // as 2.0 between 0 and 1.
    EXPECT_TRUE(ramp_step(idle));
    EXPECT_EQ(idle.value, NativeFloat{0x40000000u});
}

TEST(RampReached, TakesTheDirectionFromTheSpeedInclusively) {
    // Equality counts in both directions. With no speed the test is value at or below target, so
    // 1.0 has already reached 2.0.
    const struct {
        std::uint32_t value, speed, target;
        bool reached;
    } cases[] = {
        {0x40000000u, 0x3F800000u, 0x40000000u, true},   // rising, equal
        {0x3FFFFFFFu, 0x3F800000u, 0x40000000u, false},  // rising, just short
        {0x40000000u, 0xBF800000u, 0x40000000u, true},   // falling, equal
        {0x40000001u, 0xBF800000u, 0x40000000u, false},  // falling, just above
        {0x3F800000u, 0x00000000u, 0x40000000u, true},   // no speed reads as falling
        {0x00000001u, 0x00400000u, 0x80000000u, true},   // a denormal speed is no speed; denormals are zero
    };
    for (const auto& c : cases)
        EXPECT_EQ(ramp_reached(NativeFloat{c.value}, NativeFloat{c.speed}, NativeFloat{c.target}), c.reached)
            << std::hex << c.value << " " << c.speed << " " << c.target;
}

TEST(LimitMoveStep, HoldsEachAxisAtTheLimitAndStopsWhenAllAre) {
    const NativeFloat four_and_half{0x40900000u};
    const NativeFloat five{0x40A00000u};
    LimitMove grow{{four_and_half, four_and_half, NativeFloat{0x40000000u}, RAMPS_T_ONE},
                   {RAMPS_T_ONE, RAMPS_T_ONE, RAMPS_T_ONE, RAMPS_T_ZERO}, five, 1};
    const NativeVec4 before = grow.position;
    EXPECT_EQ(limit_move_step(grow), before);
    // x and y would become 5.5 and are held at 5, while z only gets from 2 to 3.
    EXPECT_EQ(grow.position, (NativeVec4{five, five, NativeFloat{0x40400000u}, RAMPS_T_ONE}));
    EXPECT_EQ(grow.moving, 1);  // z is still below the limit
    EXPECT_EQ(grow.velocity[3], RAMPS_T_ONE);
    // Two more steps take z to 4 and then exactly to 5. Touching the limit is enough, so the move
    // stops there.
    limit_move_step(grow);
    limit_move_step(grow);
    // w is not held and its step grows by one each step: 1 + 0 + 1 + 2.
    EXPECT_EQ(grow.position, (NativeVec4{five, five, five, NativeFloat{0x40800000u}}));
    EXPECT_EQ(grow.moving, 0);
    const LimitMove rested = grow;
    // A stopped move answers its position and changes nothing, so w and its step no longer grow
    // either.
    EXPECT_EQ(limit_move_step(grow), rested.position);
    EXPECT_EQ(grow, rested);
}

// The scale and the alpha run as separate ramps in one record, each with its own speed, target and
// count of arrivals.
TEST(ScaleAlphaStep, AnswersTheValuesOfBeforeTheStep) {
    ScaleAlpha marker;
    marker.position = {RAMPS_T_ONE, RAMPS_T_ONE, RAMPS_T_ONE, RAMPS_T_ONE};
    marker.scale = {NativeFloat{0x409CCCCDu}, NativeFloat{0x409CCCCDu}, NativeFloat{0x409CCCCDu}, RAMPS_T_ONE};  // 4.9
    marker.scale_speed = NativeFloat{0x3F000000u};
    marker.scale_target = NativeFloat{0x40A00000u};
    marker.alpha = RAMPS_T_ONE;
    marker.alpha_speed = NativeFloat{0xBF000000u};  // −0.5 toward 0
    marker.alpha_target = RAMPS_T_ZERO;

    const auto first = scale_alpha_step(marker);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->scale[0], NativeFloat{0x409CCCCDu});
    EXPECT_EQ(first->alpha, RAMPS_T_ONE);
    // 4.9 + 0.5 passes 5.0, so the scale is held at the target. Its speed is then cleared, which
    // is what keeps the next step from counting a second arrival.
    EXPECT_EQ(marker.scale, (NativeVec4{NativeFloat{0x40A00000u}, NativeFloat{0x40A00000u}, NativeFloat{0x40A00000u},
                                        RAMPS_T_ONE}));
    EXPECT_EQ(marker.scale_speed, RAMPS_T_ZERO);
    EXPECT_EQ(marker.scale_count, 1u);
    EXPECT_EQ(marker.alpha, NativeFloat{0x3F000000u});
    EXPECT_EQ(marker.alpha_count, 0u);

    const auto second = scale_alpha_step(marker);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->scale[0], NativeFloat{0x40A00000u});
    // 0.5 − 0.5 lands exactly on the target, and that counts as arrived.
    EXPECT_EQ(marker.alpha, RAMPS_T_ZERO);
    EXPECT_EQ(marker.alpha_count, 1u);
    EXPECT_EQ(marker.scale_count, 1u);  // a stopped ramp counts no more

    marker.ended = 1;
    const ScaleAlpha ended = marker;
    // An ended record gives no values at all and is left as it was.
    EXPECT_FALSE(scale_alpha_step(marker));
    EXPECT_EQ(marker, ended);
}


TEST(GrowFadeStep, GrowsOrShrinksAndAnswersRestOnlyWhenStill) {
    const NativeFloat four_half{0x40900000u};
    const NativeFloat five{0x40A00000u};
    // The length of the results list also sets how many steps a case runs.
    struct Case {
        const char* name;
        GrowFade record;
        std::vector<bool> results;  // per step
        NativeVec4 scale;           // after the steps
        NativeFloat fade;
    };
    // Growth and fade report differently. Growth that stops on one step is answered as rest on the
    // next, while a fade that completes with the scale already still is answered at once. In the
    // shrinking case y goes 1, 0.5, 0, so the scale moves for two steps and its w becomes 1 + 0 +
    // 1 = 2; the third step only finishes the fade.
    const std::vector<Case> cases{
        // Growing with rate 1.0 from 4.5 holds at 5.0 on the first step; rest follows on the next.
        {"grow to the limit",
         {{four_half, four_half, four_half, RAMPS_T_ONE}, {RAMPS_T_ONE, RAMPS_T_ONE, RAMPS_T_ONE, RAMPS_T_ZERO},
          RAMPS_T_ZERO, 1, 0, 0},
         {false, true},
         {five, five, five, RAMPS_T_ONE},
         RAMPS_T_ZERO},
        // Fading in by a fifteenth: 0.99999994 after fifteen steps, held at 1.0 and complete on the sixteenth.
        {"fade in", {{}, {}, RAMPS_T_ZERO, 0, 1, 0},
         {false, false, false, false, false, false, false, false, false, false, false, false, false, false, false, true,
          true},
         {},
         RAMPS_T_ONE},
        // Shrinking: x, y and z held at 0 from above, the fade down by a tenth to below 0.
        {"shrink",
         {{NATIVE_HALF, RAMPS_T_ONE, NATIVE_HALF, RAMPS_T_ONE},
          {NativeFloat{0xBF000000u}, NativeFloat{0xBF000000u}, NativeFloat{0xBF000000u}, RAMPS_T_ZERO},
          NativeFloat{0x3E4CCCCDu}, 1, 1, 1},
         {false, false, true},
         {RAMPS_T_ZERO, RAMPS_T_ZERO, RAMPS_T_ZERO, NativeFloat{0x40000000u}},  // w gains the rate's rising w
         RAMPS_T_ZERO},
    };
    for (const Case& c : cases) {
        GrowFade record = c.record;
        std::vector<bool> results;
        for (std::size_t i = 0; i < c.results.size(); ++i) results.push_back(grow_fade_step(record));
        EXPECT_EQ(results, c.results) << c.name;
        EXPECT_EQ(record.scale, c.scale) << c.name;
        EXPECT_EQ(record.fade, c.fade) << c.name;
        // Both flags must be down at the end of every case, including those that started with just
        // one of them set.
        EXPECT_EQ(record.growing, 0) << c.name;
        EXPECT_EQ(record.fading, 0) << c.name;
    }
}

// The caller's record of a delay, as a delayed owner keeps it.
struct RampsDelayRecord {
    NativeFloat value{0x3F800000u};
    NativeFloat rate{0x3D888888u};
    std::uint32_t word = 0x3F800000u;
    std::uint32_t state = DELAY_WAITING;
    std::uint8_t finished = 0;
    // The timer's steps write through this target into the record, as the changed state in the
    // tests shows, so the record must outlive it.
    DelayTimerTarget target() { return DelayTimerTarget{value, rate, word, state, finished}; }
};

TEST(DelayTimerStep, WaitsThirtyStepsStartsTheFadeAfterSixtyAndStopsWhenFinished) {
    // The first value is the count and the last is the running flag.
    DelayTimer timer{0, 0, 0, 1};
    RampsDelayRecord record;
    record.value = NativeFloat{0x3F400000u};  // 0.75
    std::vector<bool> answers;
    for (int step = 1; step <= 61; ++step) {
        answers.push_back(delay_timer_step(timer, record.target(), false));
        if (step <= 60) {
            EXPECT_EQ(record.state, DELAY_WAITING) << step;
        }
    }
    // The answer turns true once the count reaches 30, well before the fade starts, so a true
    // answer does not mean that the fade has begun.
    for (int step = 1; step <= 61; ++step) EXPECT_EQ(answers[step - 1], step >= 30) << step;
    EXPECT_EQ(record.state, DELAY_FADING);
    EXPECT_EQ(record.word, 0u);
    // The fade is spread over thirty steps from the current value: −(0.75 / 30) = −0.025 per step.
    EXPECT_EQ(record.rate, native_negate(native_div(NativeFloat{0x3F400000u}, NativeFloat{0x41F00000u})));
    EXPECT_EQ(timer.count, 61);

    // Fading steps leave the count alone; the finished state stops the timer once and counts it.
    EXPECT_TRUE(delay_timer_step(timer, record.target(), false));
    EXPECT_EQ(timer.count, 61);
    record.state = DELAY_FINISHED;
    // Seeing the finished state clears the running flag, and that flag is what limits the
    // completion count to one for the repeated call below.
    EXPECT_TRUE(delay_timer_step(timer, record.target(), false));
    EXPECT_EQ(record.finished, 1);
    EXPECT_EQ(timer.running, 0);
    EXPECT_EQ(timer.completions, 1u);
    EXPECT_TRUE(delay_timer_step(timer, record.target(), false));
    EXPECT_EQ(timer.completions, 1u);
    EXPECT_EQ(timer.expired, 0);
}

TEST(DelayTimerStep, CancellingHoldsTheAnswerAndExpiresOnlyAStoppedTimer) {
    // Cancelling makes every answer false, whatever the count. A timer expires only if it is
    // stopped and its count is at least 30. The finishing row starts out running but is stopped
    // within the same step, so it expires too.
    const struct {
        const char* name;
        std::int32_t count;
        std::uint8_t running;
        std::uint32_t state;
        bool answer;
        std::uint8_t expired;
    } cases[] = {
        {"waiting past the delay", 40, 1, DELAY_WAITING, false, 0},
        {"fading", 70, 1, DELAY_FADING, false, 0},
        {"finishing past the delay", 70, 1, DELAY_FINISHED, false, 1},
        {"stopped before the delay", 10, 0, DELAY_FINISHED, false, 0},
        {"stopped past the delay", 30, 0, DELAY_FINISHED, false, 1},
    };
    for (const auto& c : cases) {
        DelayTimer timer{c.count, 0, 0, c.running};
        RampsDelayRecord record;
        record.state = c.state;
        EXPECT_EQ(delay_timer_step(timer, record.target(), true), c.answer) << c.name;
        EXPECT_EQ(timer.expired, c.expired) << c.name;
    }
    // A fade-out from nothing has no rate.
    DelayTimer timer{60, 0, 0, 1};
    RampsDelayRecord record;
    record.value = RAMPS_T_ZERO;
    // From a count of 60 a single step starts the fade. The record's default rate is not zero, so
    // the zero checked below was written by this step.
    delay_timer_step(timer, record.target(), false);
    EXPECT_EQ(record.rate, RAMPS_T_ZERO);
}

TEST(DelayTimerEvent, ReportsKindTwoOnlyForALoudStoppedTimer) {
    // The kind depends on whether the timer was already stopped when the call began: the finishing
    // row still gives 0 and only the stopped row gives 2. The first data word is 1 for the
    // finished state, and quiet clears both the kind and the data.
    const struct {
        const char* name;
        std::uint8_t running;
        std::uint32_t state;
        bool quiet;
        DelayTimerReport report;
    } cases[] = {
        {"running", 1, DELAY_WAITING, false, {0, {0, 0, 0, 0}}},
        {"finishing", 1, DELAY_FINISHED, false, {0, {1, 0, 0, 0}}},
        {"stopped", 0, DELAY_FINISHED, false, {2, {1, 0, 0, 0}}},
        {"stopped, quiet", 0, DELAY_FINISHED, true, {0, {0, 0, 0, 0}}},
        {"finishing, quiet", 1, DELAY_FINISHED, true, {0, {0, 0, 0, 0}}},
    };
    for (const auto& c : cases) {
        // A count of 40 is past the delay of 30, so each call answers true and fills in the
        // report.
        DelayTimer timer{40, 0, 0, c.running};
        RampsDelayRecord record;
        record.state = c.state;
        // The report starts with values that no row expects, so a field left unwritten would fail
        // the comparison.
        DelayTimerReport out{7, {9, 9, 9, 9}};
        EXPECT_TRUE(delay_timer_event(timer, record.target(), false, c.quiet, out)) << c.name;
        EXPECT_EQ(out, c.report) << c.name;
    }
    DelayTimer early{5, 0, 0, 1};
    RampsDelayRecord record;
    DelayTimerReport untouched{7, {9, 9, 9, 9}};
    // At a count of 5 the delay is still running, so the call answers false and must leave the
    // caller's report alone.
    EXPECT_FALSE(delay_timer_event(early, record.target(), false, false, untouched));
    EXPECT_EQ(untouched, (DelayTimerReport{7, {9, 9, 9, 9}}));
}

// The grow step advances the scale and the fade together and answers true only when both are
// finished. The fade step answers for the fade alone.
TEST(ScaleFade, GrowsToItsLimitsThenAnswersTheFade) {
    constexpr NativeFloat two{0x40000000u};
    constexpr NativeFloat three{0x40400000u};
    ScaleFade record;
    record.scale = {RAMPS_T_ONE, RAMPS_T_ONE, RAMPS_T_ONE, RAMPS_T_ONE};
    // The limit's w of 0 is not applied: the scale's w starts at 1 and goes to 1 + 0 = 1, then 1 +
    // 1 = 2.
    record.limit = {two, three, two, RAMPS_T_ZERO};
    record.step = {RAMPS_T_ONE, RAMPS_T_ONE, RAMPS_T_ONE, RAMPS_T_ZERO};
    record.fade = RAMPS_T_ZERO;
    record.fade_start = RAMPS_T_ZERO;
    record.fade_target = RAMPS_T_ONE;
    record.fade_delta = NativeFloat{0x3F000000u};  // 0.5
    record.fading = 1;
    record.growing = 1;
    // Step 1: x and z held at 2, y at 2 still growing; step 2: y held at 3, growing ends; the fade has passed
    // 1.0 on step 3, when growth is over.
    EXPECT_FALSE(scale_fade_grow_step(record));
    EXPECT_EQ(record.scale, (NativeVec4{two, two, two, RAMPS_T_ONE}));
    EXPECT_EQ(record.step[3], RAMPS_T_ONE);
    EXPECT_FALSE(scale_fade_grow_step(record));
    EXPECT_EQ(record.scale, (NativeVec4{two, three, two, two}));
    EXPECT_EQ(record.growing, 0);
    EXPECT_TRUE(scale_fade_grow_step(record));
    // The fade went 0.5, 1.0 and then 1.5, which was set back to its target.
    EXPECT_EQ(record.fade, RAMPS_T_ONE);
    EXPECT_EQ(record.fading, 0);
    // With the fade already over, the fade step answers true without another pass.
    EXPECT_TRUE(scale_fade_fade_step(record));

    // A falling fade passes below its target.
    ScaleFade falling;
    falling.fade = RAMPS_T_ONE;
    falling.fade_start = RAMPS_T_ONE;
    falling.fade_target = RAMPS_T_ZERO;
    falling.fade_delta = NativeFloat{0xBF400000u};  // −0.75
    falling.fading = 1;
    // 1.0 − 0.75 leaves 0.25, still above the target. The next step would reach −0.5 and is set to
    // 0.
    EXPECT_FALSE(scale_fade_fade_step(falling));
    EXPECT_TRUE(scale_fade_fade_step(falling));
    EXPECT_EQ(falling.fade, RAMPS_T_ZERO);
}

}  // namespace
}  // namespace ostwend::data
