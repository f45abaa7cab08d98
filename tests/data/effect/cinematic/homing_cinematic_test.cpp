/*
 * Steps homing spells in a small world and compares what they ask for, show and draw with
 * hand-worked traces. Two paths lead there: homing_t_run drives whole frames, in which an ended
 * spell is also removed, while homing_t_strike and some tests put a record straight into
 * world.homing_owners and call step_homing_cinematic themselves. The frame traces go to
 * homing_t_expect, which checks them against a sparse table of frames. Coordinates are written as
 * float bit patterns, so positions are compared exactly. The last tests check the asset names by
 * kind and index.
 */
#include "data/effect/cinematic/homing_cinematic.hpp"

#include "data/effect/cinematic/cinematic_random.hpp"
#include "data/effect/cinematic/cinematic_world.hpp"

#include "support/cinematic_driver.hpp"
#include "support/cinematic_objects.hpp"

#include <gtest/gtest.h>

#include <map>

namespace ostwend::data {
namespace {

constexpr NativeFloat HOMING_T_ONE{0x3F800000u};

// Takes the bit patterns of floats, not numbers: 0x447A0000 is 1000, whereas a plain 1000 would be
// a tiny denormal. z is 0 and w is 1.
NativeVec4 homing_t_point(std::uint32_t x, std::uint32_t y) {
    return {NativeFloat{x}, NativeFloat{y}, NativeFloat{0}, HOMING_T_ONE};
}

// An eye on the x axis looking along +x.
ViewRecord homing_t_view(std::uint32_t eye_x, std::uint32_t look_x) {
    ViewRecord view;
    view.eye = homing_t_point(eye_x, 0);
    view.look_at = homing_t_point(look_x, 0);
    return view;
}

// One request as (tag, id) and whether the frame's draws and outputs match.
struct HomingTraceAction {
    std::uint16_t tag = 0;
    // Filled for tags 1 and 2 and left 0 for the others, so {3, 0} in an expected row says nothing
    // about the id bytes of that request.
    std::uint16_t id = 0;
    bool operator==(const HomingTraceAction&) const = default;
};

struct HomingTraceFrame {
    std::vector<HomingTraceAction> actions;
    std::vector<std::uint8_t> shown;  // projectile indices
    std::size_t draws = 0;
    bool operator==(const HomingTraceFrame&) const = default;
};

// Frames share one random source and one store, as state must carry over from frame to frame. A
// caller that also needs clocks or stores passes results, which gets the full result of each frame
// appended.
std::vector<HomingTraceFrame> homing_t_run(CinematicWorld& world, const ViewRecord& view, std::size_t frames,
                                           std::vector<support::CinematicFrameResult>* results = nullptr) {
    support::ScriptedCinematicRandom random;
    ReturnAddressStore store;
    std::vector<HomingTraceFrame> trace;
    for (std::size_t f = 0; f < frames; ++f) {
        // The source keeps its draws from earlier frames, so a frame's own count is the growth
        // since this point.
        const std::size_t before = random.draws.size();
        const auto result = support::drive_cinematic_frame(world, random, view, store);
        HomingTraceFrame frame;
        for (const CinematicEvent& e : result.events) {
            const CinematicRequest& r = e.request;
            EXPECT_EQ(request_type(r), 15);
            // The tag lies low byte first in bytes 8 and 9, and the id likewise in bytes 10 and
            // 11.
            const auto tag = static_cast<std::uint16_t>(r.bytes[8] | (r.bytes[9] << 8));
            const bool has_id = tag == 1 || tag == 2;
            frame.actions.push_back({tag, static_cast<std::uint16_t>(has_id ? r.bytes[10] | (r.bytes[11] << 8) : 0)});
        }
        // Strikes make ground fades, whose outputs follow the spell's.
        for (const CinematicOutput& o : result.outputs)
            if (const auto* shown = std::get_if<HomingOutput>(&o)) frame.shown.push_back(shown->index);
        frame.draws = random.draws.size() - before;
        trace.push_back(frame);
        if (results) results->push_back(result);
    }
    return trace;
}

// Frames count from 1 here, as in the row keys, while the trace counts from 0. A frame without a
// row must equal otherwise. A row whose key lies past the end of the trace is never looked at, so
// the trace must be long enough for its last row.
void homing_t_expect(const std::vector<HomingTraceFrame>& trace, const std::map<std::size_t, HomingTraceFrame>& rows,
                     const HomingTraceFrame& otherwise) {
    for (std::size_t f = 1; f <= trace.size(); ++f) {
        const auto it = rows.find(f);
        EXPECT_EQ(trace[f - 1], it == rows.end() ? otherwise : it->second) << "frame " << f;
    }
}

TEST(HomingCinematic, VariantThreeWaitsByDelayStrikesOnceEachAndEnds) {
    CinematicWorld world;
    HomingRecord record;
    record.variant = 3;
    record.element = 8;
    record.centre = homing_t_point(0x43FA0000u, 0);  // 500 along +x
    record.projectiles[1] = support::resting_projectile(record.centre, 0, 0, 0);
    // The delay of 2 costs one step: this projectile launches in frame 2 and strikes in frame 5,
    // one frame after the other. Its launch adds no second pair of sounds 63 and 64.
    record.projectiles[3] = support::resting_projectile(record.centre, 2, 0, 0);
    ASSERT_TRUE(support::register_homing_spell(world, 3, record));

    std::vector<support::CinematicFrameResult> results;
    const auto trace = homing_t_run(world, homing_t_view(0, 0x447A0000u), 7, &results);
    // Used slots 1 and 3 are projectiles 0 and 1; the second (delay 2) waits a step and is not shown then. The
    // element-8 end sounds come once, with the first strike.
    homing_t_expect(trace,
                    {{1, {{{1, 63}, {1, 64}}, {0}, 0}},
                     {2, {{}, {0, 1}, 0}},
                     {3, {{}, {0, 1}, 0}},
                     {4, {{{3, 0}, {1, 66}, {1, 35}, {1, 56}, {6, 0}}, {0, 1}, 1}},
                     {5, {{{3, 0}, {6, 0}}, {1}, 1}},
                     {6, {{}, {}, 0}},
                     {7, {{}, {}, 0}}},
                    {});
    // Index f is frame f + 1, so this covers frames 1 to 6. The store holds the centre, 500 along
    // x, even in frame 6, where nothing is shown any more.
    for (std::size_t f = 0; f < 6; ++f)
        EXPECT_EQ(results[f].store, (ReturnAddressStore{0, {0x43FA0000u, 0, 0, 0x3F800000u}})) << f;
    EXPECT_EQ(results[6].store, ReturnAddressStore{});  // the ended spell is removed
    EXPECT_TRUE(world.homing_owners.empty());
}

TEST(HomingCinematic, VariantFourStrikesThenPlaysItsFinaleThirtyOneStepsLater) {
    CinematicWorld world;
    HomingRecord record = support::centred_homing_spell(4, 128, {0, 5});
    // This is the state byte that makes projectile 0 repeat its clip; the clock checks at the end
    // depend on it.
    record.projectiles[0]->element_index = 1;
    const auto clip = std::make_shared<CinematicClip>(CinematicClip{3, false});
    record.clocks[0].clip = record.clocks[1].clip = clip;  // by projectile index: slot 5 is projectile 1
    ASSERT_TRUE(support::register_homing_spell(world, 4, record));

    std::vector<support::CinematicFrameResult> results;
    // The eye is 20000 away: the screen actions never pass.
    const auto trace = homing_t_run(world, homing_t_view(0x469C4000u, 0x46A41000u), 37, &results);
    // Each strike takes two draws, so the two in frame 4 make four, and the finale takes one. With
    // the eye this far off, the tag 6 that a near strike of this element also gives is absent.
    homing_t_expect(trace,
                    {{1, {{{1, 63}, {1, 187}}, {0, 1}, 0}},
                     {4, {{{2, 165}, {1, 170}, {2, 165}, {1, 170}}, {0, 1}, 4}},
                     {36, {{{4, 0}, {1, 56}, {1, 35}}, {0, 1}, 1}},
                     {37, {{}, {}, 0}}},
                    {{}, {0, 1}, 0});
    // Both play a three-frame clip; projectile 0 (state byte 1) starts it over each time it has shown its last
    // frame, projectile 1 (state byte 0) stays there.
    for (std::size_t f = 0; f < 36; ++f) {
        // The projectiles' outputs come first even when a strike adds ground fades, so indices 0
        // and 1 are the two projectiles. The loop must stop before frame 37, which shows neither.
        const auto& first = std::get<HomingOutput>(results[f].outputs[0]);
        const auto& second = std::get<HomingOutput>(results[f].outputs[1]);
        EXPECT_EQ(first.has_animation, 1u) << f;
        // A clock moves by 256 a frame and 512 is the clip's last frame. Projectile 0 thus reads
        // 256, 512, 256, 512, and projectile 1 reads 256, 512, 512, 512.
        const std::uint32_t cycled = f % 2 == 0 ? 256 : 512;
        EXPECT_EQ(first.clock, (AnimationClock{cycled, cycled})) << f;
        const std::uint32_t held = f == 0 ? 256 : 512;
        EXPECT_EQ(second.clock, (AnimationClock{held, held})) << f;
    }
    EXPECT_TRUE(world.homing_owners.empty());
}

// A spell with one projectile already flying (it never arrives), stepped until its strike.
struct HomingStrike {
    // Counts the striking step too.
    std::size_t steps = 0;
    std::vector<std::uint16_t> tags;
    // The id of the tag 2 request; stays 0 when the strike makes none.
    std::uint16_t effect = 0;
};

HomingStrike homing_t_strike(std::uint8_t variant, std::uint32_t element) {
    CinematicWorld world;
    HomingRecord& record = world.homing_owners[1];
    record = support::centred_homing_spell(variant, element, {0});
    HomingProjectile& p = *record.projectiles[0];
    p.phase = 2;
    // The strike comes two steps after the timer's count: 30 gives 32 steps and 15 gives 17, the
    // numbers in the table of cases.
    p.timer = variant == 3 ? 30 : 15;
    // The loop below stops at the first request, so a launch sound would be taken for the strike.
    record.launch_sound_played = true;
    support::ListedCinematicRandom random;
    ReturnAddressStore store;
    HomingStrike strike;
    // Requests are not cleared between steps, as the first ones end the loop. The limit of 100
    // turns a projectile that never strikes into a failed comparison instead of an endless loop.
    while (world.step_requests.empty() && strike.steps < 100) {
        step_homing_cinematic(world, 1, CinematicDraw{&random, 1, true}, homing_t_view(0, 0x447A0000u), store);
        ++strike.steps;
    }
    for (const CinematicRequest& r : world.step_requests) {
        strike.tags.push_back(static_cast<std::uint16_t>(r.bytes[8] | (r.bytes[9] << 8)));
        if (strike.tags.back() == 2) strike.effect = static_cast<std::uint16_t>(r.bytes[10] | (r.bytes[11] << 8));
    }
    // Holds for each element passed in, including those whose strike leaves out a request: a
    // missing draw would shift every later value of the stream.
    EXPECT_EQ(random.draws.size(), variant == 3 ? 1u : 2u);
    return strike;
}

TEST(HomingCinematic, FlightTimersAndStrikesByVariantAndElement) {
    const struct {
        std::uint8_t variant;
        std::uint32_t element;
        std::size_t steps;  // the timer's steps of flight, then the strike
        // In request order. Elements 8 and 128 give a tag 1 where 16, 32 and 64 give a tag 0.
        std::vector<std::uint16_t> tags;
        std::uint16_t effect;
    } cases[] = {
        {3, 32, 32, {3, 0, 6}, 0},
        {3, 128, 32, {3, 1, 6}, 0},
        {4, 8, 17, {2, 1, 6}, 161},
        {4, 16, 17, {2, 0, 6}, 162},
        {4, 32, 17, {2, 0, 6}, 164},
        {4, 64, 17, {2, 0, 6}, 161},
        {4, 128, 17, {2, 1, 6}, 165},
        // Element 4 has no strike mark: its two angles are still drawn, the rest follows.
        {4, 4, 17, {0, 6}, 0},
        {3, 4, 32, {3, 0, 6}, 0},
    };
    for (const auto& c : cases) {
        const HomingStrike strike = homing_t_strike(c.variant, c.element);
        EXPECT_EQ(strike.steps, c.steps) << int{c.variant} << " " << c.element;
        EXPECT_EQ(strike.tags, c.tags) << int{c.variant} << " " << c.element;
        EXPECT_EQ(strike.effect, c.effect) << int{c.variant} << " " << c.element;
    }
}

TEST(HomingCinematic, AVariantFourProjectileIsShownWhileItWaitsAndLaunchesWhereItIs) {
    CinematicWorld world;
    HomingRecord& record = world.homing_owners[1];
    record = support::centred_homing_spell(4, 32, {2});
    record.projectiles[2]->delay = 2;
    // Set apart from where the helper put it, so that the launch request's position can be told
    // from the default one.
    record.projectiles[2]->position = homing_t_point(0x42C80000u, 0);  // 100
    support::ListedCinematicRandom random;
    ReturnAddressStore store;
    // An old delay of 2 or more waits: one step here.
    for (int step = 1; step <= 2; ++step) {
        // Stepping directly leaves the clearing to the caller. Doing it before the step keeps the
        // second step's requests for the checks after the loop.
        world.outputs.clear();
        world.step_requests.clear();
        step_homing_cinematic(world, 1, CinematicDraw{&random, 1, true}, homing_t_view(0, 0x447A0000u), store);
        ASSERT_EQ(world.outputs.size(), 1u) << step;
        // Step 1 finds the delay at 2 and waits, shown but silent; step 2 launches with sounds 63
        // and 64.
        EXPECT_EQ(world.step_requests.size(), step == 2 ? 2u : 0u) << step;
    }
    EXPECT_EQ(request_quad(world.step_requests[0], 4), homing_t_point(0x42C80000u, 0));  // launch, 63
    EXPECT_EQ(world.step_requests[0].bytes[10], 63);
    EXPECT_EQ(world.step_requests[1].bytes[10], 64);
}

TEST(HomingCinematic, AnEndedSpellStillFollowsItsRingAndSetsTheStore) {
    CinematicWorld world;
    HomingRecord& record = world.homing_owners[1];
    record.finished = true;
    record.ring = {COORDINATE_FIELD_RING, homing_t_point(0x46BB8000u, 0)};  // origin 24000
    record.centre = homing_t_point(0x4708B800u, 0);                          // 35000
    record.projectiles[2] = HomingProjectile{};
    support::ScriptedCinematicRandom random;
    // Starts with index 2 so that a step which left the store alone would fail the last check.
    ReturnAddressStore store{2, {}};
    step_homing_cinematic(world, 1, CinematicDraw{&random, 1, true}, homing_t_view(0, 0x447A0000u), store);
    EXPECT_TRUE(world.outputs.empty());
    EXPECT_TRUE(world.step_requests.empty());
    // The reference is still valid because the step itself leaves an ended spell in the map. The
    // store then gets the centre relative to the ring's origin: 35000 - 24000 = 11000.
    EXPECT_EQ(record.projectiles[2]->space, (CoordinateSpace{COORDINATE_FIELD_RING, record.ring.origin}));
    EXPECT_EQ(store, (ReturnAddressStore{0, {0x462BE000u, 0, 0, 0x3F800000u}}));  // 11000 from the origin
}

TEST(HomingCinematicDeathTest, AVariantFourStrikeOfAnUnknownElementStops) {
    CinematicWorld world;
    HomingRecord& record = world.homing_owners[1];
    record.variant = 4;
    // Element 4 also lacks a strike mark but passes; 2 is not among the accepted elements and
    // stops the program.
    record.element = 2;
    HomingProjectile p = support::resting_projectile(record.centre, 0, 0, 0);
    p.phase = 2;
    // Moving while already on its target, it strikes in the first step, so the single call inside
    // EXPECT_DEATH is enough to reach the element's choice.
    p.moving = true;  // on the centre: it arrives at once
    record.projectiles[0] = p;
    support::ScriptedCinematicRandom random;
    ReturnAddressStore store;
    EXPECT_DEATH(step_homing_cinematic(world, 1, CinematicDraw{&random, 1, true}, homing_t_view(0, 0x447A0000u), store),
                 "internal error: entered unreachable code");
}

TEST(HomingAssetName, KindsZeroAndTwoReadTheIndexTheOthersHaveOneName) {
    const struct {
        std::uint8_t kind;
        std::uint8_t index;
        std::string_view name;
    } cases[] = {{0, 0, "CMP_x202a"}, {0, 3, "CMP_x202d"}, {1, 3, "ANM_x300"}, {2, 2, "CMP_x406c"},
                 {2, 3, "CMP_x406e"}, {3, 9, "ANM_x502"}, {4, 0, "ANM_x603"}};
    // Kind 3 with index 9 passes because that kind never reads its index.
    for (const auto& c : cases) EXPECT_EQ(homing_asset_name(c.kind, c.index), c.name) << int(c.kind) << int(c.index);
}

TEST(HomingAssetNameDeathTest, AnIndexPastFourOrAKindPastFourStops) {
    // 4 is the first index and 5 the first kind out of range. The index is tested with kind 0,
    // since a kind with one name would accept it.
    EXPECT_DEATH(homing_asset_name(0, 4), "homing asset index outside 0..3");
    EXPECT_DEATH(homing_asset_name(5, 0), "internal error: entered unreachable code");
}

}  // namespace
}  // namespace ostwend::data
