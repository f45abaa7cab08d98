/*
 * Checks the statue's event step, which takes a state and a packed control word, updates the state
 * and returns a list of commands with the flags left over. The state is carried from call to call,
 * so a start or stop shows its effect partly in the step that reads it and partly in the next.
 * Small helpers build words and states and reduce a step to its command kinds. The remaining cases
 * cover the ring geometry, heading and level arithmetic, and id remapping.
 */
#include "data/effect/statue_events.hpp"

#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

namespace ostwend::data {
namespace {

using support::f;

// Packs the event code into the low 16 bits and the flags into bits 16 to 23, with the stop bit
// set apart from both.
std::uint32_t statue_test_word(std::uint8_t flags, bool stop = false, std::uint16_t code = STATUE_START_CODE) {
    return code | (std::uint32_t{flags} << 16) | (stop ? STATUE_STOP_BIT : 0u);
}

std::vector<std::uint8_t> statue_test_kinds(const StatueStep& step) {
    std::vector<std::uint8_t> kinds;
    for (const StatueCommand& c : step.list()) kinds.push_back(c.kind);
    return kinds;
}

StatueState statue_test_state(std::uint8_t kind = 38) {
    StatueState s;
    s.position = {f(1000), f(2000), f(300), f(1)};
    // Differs from the position, so that the copy made on a start can be seen.
    s.previous_position = {f(1), f(2), f(3), f(1)};
    s.kind = kind;
    s.centre_flag = 1;
    return s;
}

float statue_test_host(NativeFloat x) { return std::bit_cast<float>(x.bits); }

// Suppression wins over everything else in the word: the stop is not recorded, the centre is not
// announced, and the flags come back whole, with the suppress and announce bits still set.
TEST(StatueEvents, SuppressedStepChangesNothing) {
    StatueState s = statue_test_state();
    const StatueState before = s;
    const StatueStep step = step_statue_events(s, statue_test_word(STATUE_SUPPRESS | STATUE_ANNOUNCE_CENTRE | 0x80, true));
    EXPECT_EQ(step.count, 0u);
    EXPECT_EQ(step.flags, STATUE_SUPPRESS | STATUE_ANNOUNCE_CENTRE | 0x80);
    EXPECT_EQ(s, before);
}

// A start takes two steps: the first switches to active mode and resets the count, the second, at
// count 0, emits the opening commands. The two kinds differ in the sound code, in command 3
// against 4, and in whether started is set.
TEST(StatueEvents, StartSequenceByStatueKind) {
    struct Case {
        std::uint8_t kind;
        std::vector<std::uint8_t> commands;
        std::uint16_t sound;
        std::uint8_t started;
    };
    for (const Case& c : {Case{38, {0, 2, 3, 5, 6, 7, 9, 10}, 73, 1}, Case{STATUE_EVENT_KIND, {0, 2, 4, 5, 6, 7, 9, 10}, 164, 0}}) {
        SCOPED_TRACE(c.kind);
        StatueState s = statue_test_state(c.kind);
        // Nonzero count and mark make their resets visible.
        s.count = 12;
        s.mark = 5;
        const StatueStep start = step_statue_events(s, statue_test_word(STATUE_START_REQUEST | 0x40));
        EXPECT_EQ(statue_test_kinds(start), (std::vector<std::uint8_t>{0, 9, 10}));
        EXPECT_EQ(start.flags, 0x40) << "the start request is taken, other bits pass";
        EXPECT_EQ(s.mode, STATUE_ACTIVE);
        EXPECT_EQ(s.count, 0u);
        EXPECT_EQ(s.previous_position, s.position);

        s.stop_request = 1;  // taken from the word of the step before; the start clears it
        const StatueStep first = step_statue_events(s, statue_test_word(0));
        EXPECT_EQ(statue_test_kinds(first), c.commands);
        EXPECT_EQ(first.commands[1].code, c.sound);
        EXPECT_EQ(first.commands[1].point, s.position);
        EXPECT_EQ(first.commands[2].point, s.position);
        EXPECT_EQ(first.commands[5].argument, 1);
        EXPECT_EQ(s.started, c.started);
        EXPECT_EQ(s.mark, 0u);
        EXPECT_EQ(s.count, 1u);
        EXPECT_EQ(s.mode, STATUE_ACTIVE) << "the stop request was cleared by the start";
    }
    // A start request with another event code is taken but starts nothing.
    StatueState other = statue_test_state();
    (void)step_statue_events(other, statue_test_word(STATUE_START_REQUEST, false, 12));
    EXPECT_EQ(other.mode, STATUE_IDLE);
    // An idle step that starts nothing still counts up, from 0 to 1.
    EXPECT_EQ(other.count, 1u);
}

TEST(StatueEvents, ActiveRingsSettleAndStop) {
    StatueState s = statue_test_state();
    s.mode = STATUE_ACTIVE;
    s.count = 99;
    std::vector<std::vector<std::uint8_t>> seen;
    // Each step acts on the count it finds and then raises it, so five steps from 99 leave 104.
    for (int i = 0; i < 5; ++i) seen.push_back(statue_test_kinds(step_statue_events(s, statue_test_word(0))));
    // Old counts 99..103: the settling sound at 99, rings at the odd counts from 101.
    EXPECT_EQ(seen, (std::vector<std::vector<std::uint8_t>>{
                        {0, 2, 9, 10}, {0, 9, 10}, {0, 8, 9, 10}, {0, 9, 10}, {0, 8, 9, 10}}));
    EXPECT_EQ(s.centre_flag, 0);

    (void)step_statue_events(s, statue_test_word(0, true));
    EXPECT_EQ(s.stop_request, 1);
    EXPECT_EQ(s.mode, STATUE_ACTIVE) << "the stop acts at the next step";
    (void)step_statue_events(s, statue_test_word(0));
    // The step after the stop word only changes the mode and resets the count; the closing command
    // 7, with argument 2 instead of the opening's 1, follows at count 0 of the ending mode and is
    // not repeated.
    EXPECT_EQ(s.mode, STATUE_ENDING);
    EXPECT_EQ(s.count, 0u);
    const StatueStep ending = step_statue_events(s, statue_test_word(0));
    EXPECT_EQ(statue_test_kinds(ending), (std::vector<std::uint8_t>{0, 7, 9, 10}));
    EXPECT_EQ(ending.commands[1].argument, 2);
    EXPECT_EQ(statue_test_kinds(step_statue_events(s, statue_test_word(0))), (std::vector<std::uint8_t>{0, 9, 10}));

    StatueState inert = statue_test_state();
    // A mode outside the handled ones ignores a start request and does not count either.
    inert.mode = 7;
    (void)step_statue_events(inert, statue_test_word(STATUE_START_REQUEST));
    EXPECT_EQ(inert.mode, 7u);
    EXPECT_EQ(inert.count, 0u);
}

TEST(StatueEvents, CentreAnnouncedWhileTheFlagHolds) {
    StatueState s = statue_test_state();
    const StatueStep step = step_statue_events(s, statue_test_word(STATUE_ANNOUNCE_CENTRE | 0x01));
    ASSERT_EQ(statue_test_kinds(step), (std::vector<std::uint8_t>{0, 1, 9, 10}));
    // The centre is the position plus (0, 800, -530, 1): 2000 + 800 = 2800 and 300 - 530 = -230.
    EXPECT_EQ(step.commands[1].point, (NativeVec4{f(1000), f(2800), f(-230), f(2)})) << "w summed as well";
    EXPECT_EQ(step.flags, 0x01);
    s.centre_flag = 0;
    const StatueStep quiet = step_statue_events(s, statue_test_word(STATUE_ANNOUNCE_CENTRE));
    EXPECT_EQ(statue_test_kinds(quiet), (std::vector<std::uint8_t>{0, 9, 10}));
    // The announce bit is taken from the flags even when the cleared centre flag keeps the command
    // back.
    EXPECT_EQ(quiet.flags, 0);
}

TEST(StatueEvents, RingPoints) {
    StatueState s = statue_test_state();
    // The random word is read as a signed fraction of π: 2^29 / 2^31 gives π/4. This is the angle
    // of the first point, and each later point lies π/4 further on.
    const auto ring = statue_ring_points(s, 1u << 29);
    EXPECT_NEAR(statue_test_host(ring[0].point[0]), 1070.711, 1e-3);
    EXPECT_NEAR(statue_test_host(ring[0].point[1]), 2870.71, 1e-2);
    EXPECT_EQ(ring[0].point[2], f(-230));
    // Unlike the announced centre, whose w is 2, a ring point has w 1.
    EXPECT_EQ(ring[0].point[3], f(1));
    for (std::size_t i = 0; i < ring.size(); ++i) {
        SCOPED_TRACE(i);
        const double theta = M_PI / 4 * static_cast<double>(i + 1);
        // The points lie 100 from the centre at (1000, 2800), and the drift runs outward along the
        // same angle with length 4 in the plane.
        EXPECT_NEAR(statue_test_host(ring[i].point[0]), 1000 + 100 * std::cos(theta), 2e-3);
        EXPECT_NEAR(statue_test_host(ring[i].point[1]), 2800 + 100 * std::sin(theta), 2e-3);
        EXPECT_NEAR(statue_test_host(ring[i].drift[0]), 4 * std::cos(theta), 1e-5);
        EXPECT_NEAR(statue_test_host(ring[i].drift[1]), 4 * std::sin(theta), 1e-5);
        EXPECT_EQ(ring[i].drift[2], f(1));
        EXPECT_EQ(ring[i].drift[3], f(1));
    }
    // A negative random turns the other way; the statue's turn about z carries the centre.
    const auto back = statue_ring_points(s, 0xC0000000u);  // −π/2
    EXPECT_NEAR(statue_test_host(back[0].point[1]), 2700, 1e-3);
    // Half a turn carries the centre from y 2800 to 2000 - 800 = 1200. The ring's own angle is not
    // turned: with random 0 the first point is at x 1000 + 100, not 1000 - 100.
    s.angles = {f(0), f(0), NATIVE_PI};
    const auto turned = statue_ring_points(s, 0);
    EXPECT_NEAR(statue_test_host(turned[0].point[0]), 1100, 1e-3);
    EXPECT_NEAR(statue_test_host(turned[0].point[1]), 1200, 1e-3);
}

TEST(StatueHelpers, HeadingAndPondLevels) {
    // A heading counts 65536 units to the full turn, so 16384 is a quarter turn.
    const NativeSinCos quarter = record_heading_sin_cos(16384);
    EXPECT_NEAR(statue_test_host(quarter.sin), 1, 1e-6);
    EXPECT_NEAR(statue_test_host(quarter.cos), 0, 1e-6);
    const NativeSinCos back = record_heading_sin_cos(-16384);
    EXPECT_NEAR(statue_test_host(back.sin), -1, 1e-6);

    struct Case {
        float a;
        std::int32_t b, k;
        PondLevels expected;
    };
    // The expected fields are k, k / b and a / k. A zero divisor gives the pattern 0x7FFFFFFF, or
    // 0xFFFFFFFF when the dividend is negative, as with -0.2 / 0.
    const Case cases[] = {
        {0.5f, 90, 7, {f(7), native_div(f(7), f(90)), native_div(f(0.5f), f(7))}},
        {0.2f, 60, 0, {f(0), f(0), NativeFloat{0x7FFFFFFFu}}},
        {-0.2f, 60, 0, {f(0), f(0), NativeFloat{0xFFFFFFFFu}}},
        {0.9f, 0, 3, {f(3), NativeFloat{0x7FFFFFFFu}, native_div(f(0.9f), f(3))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.k);
        // Starting from 9 in each field shows that all three are overwritten.
        PondLevels r{f(9), f(9), f(9)};
        set_level_and_rates(r, f(c.a), c.b, c.k);
        EXPECT_EQ(r, c.expected);
    }
}

// An id without an entry passes through, as 4 does, and a repeated id is replaced at each place,
// so the result keeps the length and order of the input.
TEST(RemapIds, ReplacesTheIdsTheTableHoldsInOrder) {
    const std::unordered_map<std::uint32_t, std::uint32_t> table{{3, 30}, {5, 50}};
    const std::vector<std::uint32_t> ids{5, 4, 3, 5};
    EXPECT_EQ(remap_ids(ids, table), (std::vector<std::uint32_t>{50, 4, 30, 50}));
    EXPECT_EQ(remap_ids(ids, {}), ids);
    EXPECT_TRUE(remap_ids({}, table).empty());
}

}  // namespace
}  // namespace ostwend::data
