/*
 * Steps a collectible's motion record and checks its heading, bounce, sway, fade and collection,
 * along with the events returned and the random numbers used. Distance decides the path: near and
 * far steps draw differently, and beyond 10000 only the fade moves. Most tests script the stream
 * so that each draw has a known value, and compare the stream afterwards where the count matters.
 * Angles pass through 16-bit units, so expected values are built with the same conversions.
 */
#include "data/field/field_collectibles.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "data/effect/random_streams.hpp"
#include "data/native/native_angle.hpp"
#include "data/native/native_trig.hpp"
#include "support/native_words.hpp"

namespace ostwend::data {
namespace {

using support::F;
constexpr NativeFloat NEAR_DISTANCE{0x43FA0000};  // 500
// Past the near range but still within the 10000 limit, so bounces and sways can start.
constexpr NativeFloat FAR_DISTANCE{0x44FA0000};   // 2000
constexpr std::uint8_t KIND = 30;                 // events carry 30 - 22

// Undoes the output scrambling of the Mersenne Twister, last step first, so that a chosen output
// can be planted as a state word.
std::uint32_t untemper(std::uint32_t y) {
    // Shifting by 18 moves more than half the word, so applying the same step again cancels it.
    y ^= y >> 18;
    // The masked bits start at bit 17, and another shift by 15 would push them out of the word, so
    // one pass is enough here too.
    y ^= (y << 15) & 0xEFC60000u;
    std::uint32_t x = y;
    // The low 7 bits are right from the start and each pass fixes 7 more; four passes reach 35,
    // which covers all 32.
    for (int i = 0; i < 4; ++i) x = y ^ ((x << 7) & 0x9D2C5680u);
    y = x;
    x = y;
    // The same from the top: 11 bits are right at first, and two passes bring that to 33.
    for (int i = 0; i < 2; ++i) x = y ^ (x >> 11);
    return x;
}

// A stream whose next draws are exactly `draws`, followed by distinct filler words.
Mt19937 scripted_stream(std::vector<std::uint32_t> draws) {
    Mt19937 stream;
    for (std::size_t i = 0; i < stream.words.size(); ++i)
        stream.words[i] = untemper(i < draws.size() ? draws[i] : 0x01010101u * static_cast<std::uint32_t>(i));
    stream.index = 0;
    // The script is tried on a copy, so the returned stream still stands at its first draw.
    Mt19937 check = stream;
    for (const std::uint32_t draw : draws)
        if (mt19937_next_u32(check) != draw) ADD_FAILURE() << "the script does not draw " << draw;
    return stream;
}

// Takes the stream by value, so the caller's stays where it was and can be compared with the
// result.
Mt19937 advanced(Mt19937 stream, int draws) {
    for (int i = 0; i < draws; ++i) mt19937_next_u32(stream);
    return stream;
}

// A radian value that reads back as exactly these 16-bit units: the conversion to radians truncates, so its
// result can read back one unit short; half a unit further out reads back right.
NativeFloat at_units(std::int32_t units) {
    // Units from 0x8000 up count as negative: 0x9000 is -0x7000, so the half unit is added on the
    // negative side, away from zero.
    const auto signed_units = static_cast<std::int16_t>(units);
    if (signed_units == 0) return NativeFloat{};
    const NativeFloat half = native_mul(angle16_to_radians(signed_units < 0 ? -1 : 1), NativeFloat{0x3F000000});
    return native_plus(angle16_to_radians(units), half);
}

std::vector<CollectibleEvent> events_of(const CollectibleEvents& events) {
    return {events.view().begin(), events.view().end()};
}

// A motion with bounce and sway both under way, so a near step draws nothing until one of them
// ends.
CollectibleMotion settled_near() {
    CollectibleMotion m;
    m.near = true;
    m.bounce_phase = F(0x40000000);  // a bounce running
    m.bounce_step = F(0x3DCCCCCC);
    m.bounce_amplitude = F(0x3DCCCCCD);
    m.sway_active = true;  // a sway running
    m.sway_b_velocity = F(0x3F000000);
    m.sway_return_divisor = 48;
    m.sway_decay_divisor = 76;
    return m;
}

TEST(FieldCollectibles, DrawsTheStreamInTheGamesOrder) {
    const CollectibleEvent arrived{COLLECTIBLE_PLAYER_ARRIVED, 8}, bounce{COLLECTIBLE_NEAR_BOUNCE, 0};
    CollectibleMotion far_idle;
    far_idle.near = true;  // leaving the near range restarts nothing
    CollectibleMotion vanishing;
    vanishing.mode = COLLECTIBLE_VANISHING;
    vanishing.step_counter = 5;
    CollectibleMotion negative_zero = settled_near();
    // Minus zero has a bit set, so it does not count as an idle bounce, and the step advances it
    // instead of drawing.
    negative_zero.bounce_phase = F(0x80000000);
    CollectibleMotion gone;
    gone.mode = COLLECTIBLE_GONE;
    const struct {
        const char* name;
        CollectibleMotion motion;
        NativeFloat distance;
        std::vector<std::uint32_t> draws;
        int consumed;
        std::vector<CollectibleEvent> events;
    } cases[] = {
        {"a player arriving starts a bounce and a sway", {}, NEAR_DISTANCE, {3, 0x40000000, 0xC0000000}, 3,
         {arrived, bounce}},
        {"an exponent-zero distance is near", {}, F(0x00000001), {3, 1, 2}, 3, {arrived, bounce}},
        {"near with a bounce and a sway running", settled_near(), NEAR_DISTANCE, {}, 0, {}},
        {"far, bounce and sway start", far_idle, FAR_DISTANCE, {4, 6, 0, 1, 2}, 5, {}},
        {"far, a bounce starts but no sway", far_idle, FAR_DISTANCE, {0, 1, 1}, 3, {}},
        {"far, a sway starts but no bounce", far_idle, FAR_DISTANCE, {1, 0, 1, 2}, 4, {}},
        {"far, neither starts", far_idle, FAR_DISTANCE, {1, 2}, 2, {}},
        {"exactly 10000 is still far", far_idle, COLLECTIBLE_NO_PLAYER_DISTANCE, {1, 2}, 2, {}},
        {"beyond 10000 nothing is drawn", far_idle, F(0x461C4400), {}, 0, {}},
        {"vanishing keeps the draws but not event 1", vanishing, NEAR_DISTANCE, {3, 1, 2}, 3, {arrived}},
        {"a phase of -0.0 takes the advance path", negative_zero, NEAR_DISTANCE, {}, 0, {}},
        {"gone", gone, NEAR_DISTANCE, {}, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CollectibleMotion m = c.motion;
        // On arrival the first draw sets the bounce and the next two the sway targets. When far,
        // each start takes a deciding draw first: in {1, 0, 1, 2} the 1 starts no bounce, the 0
        // starts a sway, and 1 and 2 serve the sway.
        const Mt19937 before = scripted_stream(c.draws);
        Mt19937 stream = before;
        const auto events = update_field_collectibles(m, KIND, c.distance, NativeFloat{}, stream);
        EXPECT_EQ(events_of(events), c.events);
        // Comparing the whole stream catches a draw too many as well as one too few, even when the
        // motion looks right.
        EXPECT_EQ(stream, advanced(before, c.consumed));
    }
}

TEST(FieldCollectibles, ArrivalStartsTheNearBounceAndSway) {
    CollectibleMotion m;
    m.scale = F(0x3F800000);
    Mt19937 stream = scripted_stream({3, 0x40000000, 0xC0000000});
    const NativeFloat quarter_turn = at_units(0x4000);
    update_field_collectibles(m, KIND, NEAR_DISTANCE, quarter_turn, stream);

    EXPECT_TRUE(m.near);
    EXPECT_EQ(m.heading, angle16_to_radians(0x0800));  // an eighth of the quarter turn
    EXPECT_EQ(m.bounce_phase, F(0x40400000));          // 3
    EXPECT_EQ(m.bounce_amplitude, F(0x3DCCCCCD));      // 0.3 / 3
    // The quotient is cut towards zero, which leaves it one word below the nearest single to 0.1.
    EXPECT_EQ(m.bounce_step, F(0x3DCCCCCC));           // 3 / 30
    EXPECT_EQ(m.scale, F(0x3F800000));                 // not touched on the starting step
    EXPECT_TRUE(m.sway_active);
    EXPECT_EQ(m.sway_return_divisor, 48);
    EXPECT_EQ(m.sway_decay_divisor, 76);
    // Targets of +pi/8 and -pi/8, 4,096 units away: 65,536 / 76 = 862 units a step.
    EXPECT_EQ(m.sway_a_velocity, angle16_to_radians(862));
    EXPECT_EQ(m.sway_b_velocity, angle16_to_radians(-862));
    // The starting step only sets the velocities; the sway positions begin to move on the next
    // one.
    EXPECT_EQ(m.sway_a, NativeFloat{});
    EXPECT_EQ(m.sway_b, NativeFloat{});
    EXPECT_EQ(m.step_counter, 1);
}

TEST(FieldCollectibles, ABounceOfZeroDrawsAgainNextStep) {
    CollectibleMotion m;
    // The 8 gives a bounce of zero, 1 and 2 go to the sway, and 5 is left for the second step.
    Mt19937 stream = scripted_stream({8, 1, 2, 5});
    update_field_collectibles(m, KIND, NEAR_DISTANCE, NativeFloat{}, stream);
    EXPECT_EQ(m.bounce_phase, NativeFloat{});
    // Dividing by zero gives the largest word, not an infinity.
    EXPECT_EQ(m.bounce_amplitude, F(0x7FFFFFFF));  // 0.3 / 0
    EXPECT_EQ(m.bounce_step, NativeFloat{});
    const Mt19937 before = stream;
    const auto events = update_field_collectibles(m, KIND, NEAR_DISTANCE, NativeFloat{}, stream);
    EXPECT_EQ(events_of(events), (std::vector<CollectibleEvent>{{COLLECTIBLE_NEAR_BOUNCE, 0}}));
    // Only one draw, because the sway from the first step is still running.
    EXPECT_EQ(stream, advanced(before, 1));
    EXPECT_EQ(m.bounce_phase, F(0x40A00000));  // 5
}

TEST(FieldCollectibles, ANegativeZeroPhaseIsClearedBeforeANewBounce) {
    CollectibleMotion m = settled_near();
    m.bounce_phase = F(0x80000000);
    m.scale = F(0x3F800000);
    Mt19937 stream = scripted_stream({2});
    update_field_collectibles(m, KIND, NEAR_DISTANCE, NativeFloat{}, stream);
    // Compared by bits, since the point is that the sign is gone. The scripted 2 is still unspent
    // and starts the bounce of the next step.
    EXPECT_EQ(m.bounce_phase.bits, 0u);
    EXPECT_EQ(m.scale, F(0x3F800000));
    const auto events = update_field_collectibles(m, KIND, NEAR_DISTANCE, NativeFloat{}, stream);
    EXPECT_EQ(events_of(events), (std::vector<CollectibleEvent>{{COLLECTIBLE_NEAR_BOUNCE, 0}}));
    EXPECT_EQ(m.bounce_phase, F(0x40000000));
}

TEST(FieldCollectibles, TurnStepsAreTheDifferenceOverTheDivisorWithinLimits) {
    // The step is the shorter difference times 16 over the divisor, at least 1 and at most 0x6000
    // in size. From 0 to 0x4000 over 128 that is 16384 * 16 / 128 = 2048; from 100 to 103 it comes
    // to 0 and is raised to 1. Exactly half a turn counts as forward.
    const struct {
        std::int32_t from, to, divisor, step;
    } cases[] = {
        {0, 0x4000, 128, 2048},   {0x1000, 0x9000, 128, 4096}, {100, 103, 128, 1},   {103, 100, 128, -1},
        {0, 0x4000, 48, 5461},    {0, 0x7000, 48, 9557},       {0x7000, 0, 48, -9557},   {500, 500, 128, 0},
        {0xF000, 0x1000, 256, 512}, {0x1000, 0xF000, 256, -512}, {0, 0x8000, 16, 0x6000}, {0x8000, 1, 16, -0x6000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to << " over " << c.divisor);
        const NativeFloat from = at_units(c.from), to = at_units(c.to);
        // Makes sure the inputs read back as the units in the table. Both sides are cut to 16 bits
        // because the upper half can read as negative.
        ASSERT_EQ(static_cast<std::uint16_t>(radians_to_angle16(from)), static_cast<std::uint16_t>(c.from));
        ASSERT_EQ(static_cast<std::uint16_t>(radians_to_angle16(to)), static_cast<std::uint16_t>(c.to));
        EXPECT_EQ(collectible_turn_step(from, to, c.divisor), c.step);
    }
}

TEST(FieldCollectibles, TurnAngleTowardWrapsAndHoldsItsStep) {
    const struct {
        std::int32_t from, to, divisor, result;
    } cases[] = {
        {0, 0x8000, 128, 0x1000},      // exactly half a turn goes forward
        {0xF000, 0x1000, 16, 0x1000},  // across zero, the sum wraps as a 16-bit angle
        {0x1000, 0xF000, 16, 0xF000},
        {0, 0x7FFF, 1, 0x6000},        // held to 0x6000
        {40, 41, 1000, 41},            // at least one unit
        {0x1234, 0x1234, 1, 0x1234},   // equal angles stay
        {0, 0x4000, 0, 0x6000},        // a zero divisor takes the largest step, even past the target
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to << " over " << c.divisor);
        const NativeFloat turned = turn_angle_toward(at_units(c.from), at_units(c.to), c.divisor);
        // From 0xF000 to 0x1000 over 16 the step is the full 0x2000, and the sum 0x11000 wraps to
        // 0x1000.
        EXPECT_EQ(turned, angle16_to_radians(c.result));
    }
}

TEST(FieldCollectibles, FarCollectiblesArePulledTwice) {
    CollectibleMotion m;
    m.rest_heading = at_units(0x2000);
    m.bounce_phase = F(0x40000000);
    m.bounce_step = F(0x3DCCCCCC);
    m.sway_active = true;
    m.sway_b_velocity = F(0x3F000000);
    m.sway_decay_divisor = 256;
    Mt19937 stream = scripted_stream({});
    // Toward the rest heading: 0x2000 / 8 = 1024 units; then away from a player at bearing 0, toward 0x8000,
    // an eighth of what remains from the first result read back in units.
    update_field_collectibles(m, KIND, FAR_DISTANCE, NativeFloat{}, stream);
    // Converted to radians and back, because the second pull starts from the stored heading, which
    // may read one unit short of 1024.
    const std::int32_t first = radians_to_angle16(angle16_to_radians(1024));
    const std::int32_t away = static_cast<std::uint16_t>(radians_to_angle16(angle16_to_radians(0x8000)));
    // The expected value below assumes the forward way round, which holds only while the gap is at
    // most half a turn.
    ASSERT_LE(away - first, 0x8000);
    EXPECT_EQ(m.heading, angle16_to_radians(first + (away - first) * 16 / 128));
    EXPECT_FALSE(m.near);
}

TEST(FieldCollectibles, RunningBouncesAndSwaysAdvance) {
    CollectibleMotion m = settled_near();
    m.bounce_phase = F(0x40400000);
    m.sway_b = F(0x40400000);           // 3.0
    m.sway_b_velocity = F(0x3F000000);  // 0.5
    Mt19937 stream = scripted_stream({});
    update_field_collectibles(m, KIND, NEAR_DISTANCE, NativeFloat{}, stream);

    // The bounce runs down from 3 by one step, and the scale is 1 + t * sin(2 pi t) * amplitude
    // with the phase already lowered.
    const NativeFloat t = native_minus(F(0x40400000), F(0x3DCCCCCC));
    EXPECT_EQ(m.bounce_phase, t);
    const NativeFloat swing = native_sin_cos(native_mul(t, F(0x40C90FDB))).sin;
    EXPECT_EQ(m.scale, native_plus(F(0x3F800000), native_mul(native_mul(t, swing), F(0x3DCCCCCD))));
    EXPECT_EQ(m.sway_b, F(0xC0321FB6));  // 3.5 wrapped below pi: 3.5 - 2 pi
    const std::int32_t v = radians_to_angle16(F(0x3F000000));
    // The velocity loses 16/76 of itself: 0.5 radians is about 5215 units, less 1097, leaving
    // about 4118.
    EXPECT_EQ(m.sway_b_velocity, angle16_to_radians(v - (v * 16) / 76));
    EXPECT_EQ(m.sway_a, NativeFloat{});
}

TEST(FieldCollectibles, SlowSwaysReturnAndStop) {
    const struct {
        const char* name;
        std::uint32_t sway_b;
        bool active;
        // A sway at 1 radian is about 10430 units, and 16/48 of that gives a return velocity of
        // about -3476.
        std::int32_t velocity_units;
    } cases[] = {
        {"far from zero it is pulled back", 0x3F800000, true, -(radians_to_angle16(F(0x3F800000)) * 16 / 48)},
        {"at zero it stops", 0x00000000, false, 0},
        {"a unit from zero it stops", 0x38D1B717, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CollectibleMotion m = settled_near();
        // The a side still has speed, yet the slow b side decides: while the sway goes on, neither
        // position moves on this step, and when it stops both sides are cleared.
        m.sway_a = F(0x3F000000);
        m.sway_a_velocity = F(0x3F000000);
        m.sway_b = F(c.sway_b);
        m.sway_b_velocity = F(0x3A83126F);  // 0.001
        Mt19937 stream = scripted_stream({});
        update_field_collectibles(m, KIND, NEAR_DISTANCE, NativeFloat{}, stream);
        EXPECT_EQ(m.sway_active, c.active);
        if (c.active) {
            EXPECT_EQ(m.sway_b_velocity, angle16_to_radians(c.velocity_units));
            EXPECT_EQ(m.sway_b, F(c.sway_b));
            EXPECT_EQ(m.sway_a, F(0x3F000000));
        } else {
            EXPECT_EQ(m.sway_a, NativeFloat{});
            EXPECT_EQ(m.sway_b, NativeFloat{});
            EXPECT_EQ(m.sway_a_velocity, NativeFloat{});
            EXPECT_EQ(m.sway_b_velocity, NativeFloat{});
        }
    }
}

TEST(FieldCollectibles, BeyondRangeOnlyTheFadeMoves) {
    CollectibleMotion m = settled_near();
    m.fade_mode = 1;
    m.step_counter = 7;
    CollectibleMotion expected = m;
    expected.fade_level = native_div(F(0x3F800000), F(0x41F00000));  // 1/30
    Mt19937 stream = scripted_stream({});
    // This distance is the next single above 10000, the smallest that counts as out of range.
    const auto events = update_field_collectibles(m, KIND, F(0x461C4001), NativeFloat{}, stream);
    EXPECT_EQ(events.count, 0);
    // Compares the whole record, so the step counter, bounce and sway must all have stayed as they
    // were.
    EXPECT_EQ(m, expected);
}

// The request is consumed on one step, event 2 comes on the next, event 3 twenty-one steps later, and the
// thirty-first vanishing step ends it.
TEST(FieldCollectibles, CollectingWaitsThenVanishes) {
    CollectibleMotion m = settled_near();
    m.fade_level = F(0x3F800000);
    m.collect_requested = true;
    Mt19937 stream = mt19937_seed(4352);
    const auto step = [&] { return events_of(update_field_collectibles(m, KIND, NEAR_DISTANCE, NativeFloat{}, stream)); };
    // The old bounce lasts about 20 steps, so a new one can start during the wait. Its event
    // depends on the seeded stream and is left out of the comparison.
    const auto without_bounces = [](std::vector<CollectibleEvent> events) {
        std::erase(events, CollectibleEvent{COLLECTIBLE_NEAR_BOUNCE, 0});
        return events;
    };
    EXPECT_EQ(without_bounces(step()), std::vector<CollectibleEvent>{});
    EXPECT_EQ(m.mode, COLLECTIBLE_COLLECTED);
    EXPECT_FALSE(m.collect_requested);
    EXPECT_EQ(without_bounces(step()), (std::vector<CollectibleEvent>{{COLLECTIBLE_WAITING, 0}}));
    for (int i = 1; i < 20; ++i) EXPECT_EQ(without_bounces(step()), std::vector<CollectibleEvent>{});
    EXPECT_EQ(m.mode, COLLECTIBLE_COLLECTED);
    step();
    EXPECT_EQ(m.mode, COLLECTIBLE_VANISHING);

    EXPECT_EQ(step(), (std::vector<CollectibleEvent>{{COLLECTIBLE_VANISH_STARTED, 0}}));
    EXPECT_EQ(m.fade_mode, 2);
    EXPECT_EQ(m.spin_phase, 0x2345);
    // The scale is 0.5 + 0.02 c plus a swing of 0.01 c times the sine of the spin, so both the
    // size and the swing grow with the step count c.
    const auto vanish_scale = [](std::int32_t c, std::int32_t spin) {
        const NativeFloat cf = native_i32_to_f32(c);
        return native_plus(native_plus(F(0x3F000000), native_mul(cf, F(0x3CA3D70A))),
                           native_mul(angle16_sin_cos(spin).sin, native_mul(cf, F(0x3C23D70A))));
    };
    EXPECT_EQ(m.scale, vanish_scale(1, 0x2345));
    EXPECT_EQ(m.bounce_phase, NativeFloat{});
    EXPECT_FALSE(m.sway_active);
    for (int i = 2; i <= 30; ++i) EXPECT_EQ(step(), std::vector<CollectibleEvent>{});
    // The spin is a 16-bit angle: 30 * 0x2345 is 270870, which wraps to 8726.
    const NativeFloat last_scale = vanish_scale(30, static_cast<std::int16_t>(30 * 0x2345));
    EXPECT_EQ(m.scale, last_scale);
    step();
    EXPECT_EQ(m.mode, COLLECTIBLE_GONE);
    // The step that ends the vanishing leaves the scale at its value from step 30.
    EXPECT_EQ(m.scale, last_scale);
    const CollectibleMotion gone = m;
    const Mt19937 before = stream;
    step();
    EXPECT_EQ(m, gone);
    EXPECT_EQ(stream, before);
}

}  // namespace
}  // namespace ostwend::data
