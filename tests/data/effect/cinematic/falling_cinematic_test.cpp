/*
 * Runs falling pieces from their start delay through the fall to the landing and the rest that
 * follows, and checks motion, events and random draws. The first test goes through the whole frame
 * driver and a world; the others call step_falling_pieces directly. That call advances the pieces
 * inside the FallingCinematic and fills a FallingStep with snapshots, events and their counts, so
 * the lasting state is read from the one and the step's report from the other. Expected values are
 * built with the native arithmetic where rounding matters, since the comparisons are exact.
 */
#include "data/effect/cinematic/falling_cinematic.hpp"

#include "data/effect/cinematic/cinematic_random.hpp"
#include "data/effect/cinematic/cinematic_world.hpp"
#include "data/effect/coordinate_space.hpp"

#include "support/cinematic_driver.hpp"
#include "support/cinematic_objects.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace ostwend::data {
namespace {

constexpr NativeFloat FALLING_T_ONE{0x3F800000u};

// Pieces beyond the given ones have landed already, so they take no part.
FallingCinematic falling_t_record(std::uint32_t element, std::initializer_list<FallingPiece> pieces) {
    // The landed marks go on first and the given pieces then overwrite the leading slots. Callers
    // must not pass more pieces than the array holds.
    FallingCinematic falling;
    falling.element = element;
    for (FallingPiece& p : falling.pieces) p.landed = true;
    std::size_t i = 0;
    for (const FallingPiece& p : pieces) falling.pieces[i++] = p;
    return falling;
}

// What one frame did, with a default equality so that a whole frame is compared with its table row
// at once.
struct FallingTraceFrame {
    std::vector<std::uint8_t> shown;
    std::vector<std::uint32_t> events;  // kinds
    std::size_t draws = 0;
    // Raw bits of the third word in the return address store, which is the z of the last place
    // written there.
    std::uint32_t store_z = 0;
    bool operator==(const FallingTraceFrame&) const = default;
};

TEST(FallingCinematic, PiecesStartByDelayLandOneDrawEachAndRestEightSteps) {
    CinematicWorld world;
    FallingOwner record = support::two_piece_falling_object();
    // 3.0 lies just below π, so a single step of the tumble is enough to make it wrap.
    record.falling.pieces[0].rotation = {NativeFloat{0}, support::native_word(3.0f), NativeFloat{0}, FALLING_T_ONE};
    ASSERT_TRUE(support::register_falling_object(world, 2, record));

    support::ListedCinematicRandom random;
    random.values = {{0, 0x40000000u}};
    ViewRecord view;
    ReturnAddressStore store;
    std::vector<FallingTraceFrame> trace;
    std::vector<support::CinematicFrameResult> results;
    // The fall takes seven frames, one more finds nothing moving and eight rest, which makes
    // sixteen. The table covers those, and by the end of the seventeenth the owner must be gone.
    for (int f = 0; f < 17; ++f) {
        const std::size_t before = random.draws.size();
        const auto result = support::drive_cinematic_frame(world, random, view, store);
        FallingTraceFrame frame{{}, {}, random.draws.size() - before, result.store.payload[2]};
        // Landings make animated objects, whose outputs follow the pieces'.
        for (const CinematicOutput& o : result.outputs)
            if (const auto* shown = std::get_if<FallingOutput>(&o)) frame.shown.push_back(shown->index);
        // Word 2 of a falling request holds the event's kind.
        for (const CinematicEvent& e : result.events) frame.events.push_back(request_word(e.request, 2));
        trace.push_back(frame);
        results.push_back(result);
    }
    // Piece 1 waits two steps; both land as their z reaches 0 (piece 1 passes it: the store shows the ground);
    // the cue comes at count 5 since the owner moved; eight resting steps, then the object is removed.
    const std::map<std::size_t, FallingTraceFrame> rows{
        {1, {{0}, {FALLING_STARTED}, 0, 0x42700000u}},                               // 60
        {2, {{0}, {}, 0, 0x42480000u}},                                              // 50
        {3, {{0, 1}, {FALLING_STARTED, FALLING_LANDED}, 1, 0}},                      // piece 1 at −10
        {4, {{0}, {}, 0, 0x41F00000u}},                                              // 30
        {5, {{0}, {}, 0, 0x41A00000u}},                                              // 20
        {6, {{0}, {FALLING_CUE}, 0, 0x41200000u}},                                   // 10
        {7, {{0}, {FALLING_LANDED}, 1, 0}},
    };
    // Rows are keyed from 1 and the trace from 0. A frame with no row must be empty: no piece
    // shown, no event, no draw and a zero in the store.
    for (std::size_t f = 1; f <= 16; ++f) {
        const auto it = rows.find(f);
        FallingTraceFrame otherwise{{}, {}, 0, 0};
        EXPECT_EQ(trace[f - 1], it == rows.end() ? otherwise : it->second) << "frame " << f;
    }
    EXPECT_TRUE(world.falling_owners.empty());

    // Frame 3, in which piece 1 both starts and lands: event 0 is its start, event 1 its landing.
    const auto landed = results[2].events[1].request;
    EXPECT_EQ(request_word(landed, 1), 128u);
    // The event gives the landing point itself, although the piece had passed it and stood at −10.
    EXPECT_EQ(request_quad(landed, 3), record.falling.pieces[1].landing);
    // The third angle comes from the landing's draw: 0x40000000 is half of 2^31, and half of π is
    // 0x3FC90FDB.
    EXPECT_EQ(request_quad(landed, 7), (NativeVec4{NativeFloat{0xBFC90FDBu}, NativeFloat{0}, NativeFloat{0x3FC90FDBu},
                                                   FALLING_T_ONE}));
    EXPECT_EQ(request_quad(results[0].events[0].request, 3), record.falling.pieces[0].position);
    // The tumble is shown before its step: 3.0 on the first frame, then past π and wrapped.
    EXPECT_EQ(std::get<FallingOutput>(results[0].outputs[0]).piece.rotation[1], support::native_word(3.0f));
    // 3.0 plus about 0.2094 is 3.2094, which is above π, so 2π is taken off and about −3.0738 is
    // left.
    EXPECT_EQ(std::get<FallingOutput>(results[1].outputs[0]).piece.rotation[1],
              native_minus(native_plus(support::native_word(3.0f), NativeFloat{0x3E567750u}), NATIVE_TWO_PI));
}

TEST(FallingCinematic, VelocityIsCappedOnlyAboveTwoHundred) {
    // The length of velocity plus acceleration decides. (120, 160) has length 200 exactly and
    // passes unchanged, as does −190 − 10 = −200. −200 − 50 = −250 is scaled back: it is
    // multiplied by the reciprocal of 250 first and by 200 after, in that order, because the
    // rounding depends on it. Scaling also sets w to 1, where the uncapped cases keep their 0.
    const struct {
        const char* name;
        NativeVec4 velocity;
        NativeVec4 acceleration;
        NativeVec4 after;
    } cases[] = {
        {"exactly the cap", {support::native_word(120), support::native_word(160), NativeFloat{0}, NativeFloat{0}}, {},
         {support::native_word(120), support::native_word(160), NativeFloat{0}, NativeFloat{0}}},
        {"reaches the cap", {NativeFloat{0}, NativeFloat{0}, support::native_word(-190), NativeFloat{0}},
         {NativeFloat{0}, NativeFloat{0}, support::native_word(-10), NativeFloat{0}},
         {NativeFloat{0}, NativeFloat{0}, support::native_word(-200), NativeFloat{0}}},
        {"above it", {NativeFloat{0}, NativeFloat{0}, support::native_word(-200), NativeFloat{0}},
         {NativeFloat{0}, NativeFloat{0}, support::native_word(-50), NativeFloat{0}},
         {NativeFloat{0}, NativeFloat{0},
          native_mul(native_mul(support::native_word(-250), native_div(FALLING_T_ONE, support::native_word(250))), support::native_word(200)),
          FALLING_T_ONE}},
    };
    for (const auto& c : cases) {
        // At a height of 1000 a single step of at most 200 cannot bring the piece down, so the
        // velocity is all that is tested.
        FallingPiece piece = support::falling_piece(1000, 0, 0);
        piece.velocity = c.velocity;
        piece.acceleration = c.acceleration;
        FallingCinematic falling = falling_t_record(4, {piece});
        support::ListedCinematicRandom random;
        FallingStep out;
        step_falling_pieces(falling, RingReference{}, false, CinematicDraw{&random, 1, true}, out);
        ASSERT_EQ(out.snapshot_count, 1u) << c.name;
        // The snapshot has the velocity after this step's acceleration and cap, unlike rotation
        // and spin, which it shows as they were before the step.
        EXPECT_EQ(out.snapshots[0].piece.velocity, c.after) << c.name;
    }
}

// A built piece waits (part index / 2) × 5 steps, then drops straight down onto its part point at 200 a step and
// lands there on its tenth move, its model byte kept for the draw; on the ring beside the seam it stays on its
// own side. The first pair's piece beside it keeps the falling phase going while it waits.
TEST(FallingCinematic, ABuiltPieceDropsOntoItsPartPoint) {
    // The landing step is the wait plus ten. Part 1 waits 1 / 2 = 0 pairs and lands on step 10,
    // part 5 waits 2 × 5 steps and lands on 20, part 2 waits 5 and lands on 15. The division is an
    // integer one, so both parts of a pair fall together.
    const struct {
        const char* name;
        std::uint8_t part_index;
        NativeVec4 point;
        std::optional<NativeVec4> ring;
        std::size_t lands_on;
    } cases[] = {
        {"first pair", 1, {support::native_word(300), support::native_word(400), support::native_word(50), FALLING_T_ONE},
         std::nullopt, 10},
        {"sixth part", 5, {support::native_word(300), support::native_word(400), support::native_word(-20), FALLING_T_ONE},
         std::nullopt, 20},
        {"beside the seam", 2,
         {support::native_word(47990), support::native_word(400), support::native_word(0), FALLING_T_ONE},
         NativeVec4{support::native_word(10), support::native_word(400), NativeFloat{0}, FALLING_T_ONE}, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const NativeVec4 anchor{support::native_word(100), support::native_word(400), NativeFloat{0}, FALLING_T_ONE};
        const FallingPiece piece = build_falling_piece(1, 3, c.part_index, anchor, c.ring, c.point);
        EXPECT_EQ(piece.drawn, 3);
        // The landing keeps the exact field point, even beside the seam.
        EXPECT_EQ(piece.landing, c.point);
        // Part 0 has no wait, so it is already moving in step 1. If both pieces were waiting, the
        // fall would end at once, as the last case of the element test shows.
        const FallingPiece first = build_falling_piece(1, 0, 0, anchor, c.ring, anchor);
        FallingCinematic falling = falling_t_record(16, {first, piece});
        const RingReference ring = c.ring ? RingReference{COORDINATE_FIELD_RING, *c.ring} : RingReference{};
        support::ListedCinematicRandom random;
        random.values = {{0, 0}};
        std::size_t landed_on = 0;
        // On the ring the same place, seen from the origin.
        const auto near = [&](const NativeVec4& p) { return c.ring ? field_ring_delta(*c.ring, p) : p; };
        // Stops at the landing. If the piece has not landed after 30 steps, landed_on stays 0 and
        // matches no case.
        for (std::size_t step = 1; step <= 30 && landed_on == 0; ++step) {
            FallingStep out;
            step_falling_pieces(falling, ring, false, CinematicDraw{&random, 1, true}, out);
            if (falling.pieces[1].landed) landed_on = step;
            for (std::size_t k = 0; k < out.snapshot_count; ++k) {
                if (out.snapshots[k].index != 1) continue;
                // Positions on the ring are compared by their offset from the origin, because −10
                // and 47990 name the same place on a ring 48000 long.
                const NativeVec4 at = near(out.snapshots[k].piece.position);
                // x and y equal the landing point's in each snapshot, so the piece drops straight
                // down and does not drift in from the anchor.
                EXPECT_EQ(at[0], near(c.point)[0]);
                EXPECT_EQ(at[1], near(c.point)[1]);
                EXPECT_EQ(at[3], FALLING_T_ONE);
            }
        }
        EXPECT_EQ(landed_on, c.lands_on);
    }
}

// The index is not the same number as the element passed to falling_t_record: a piece built with
// index 1 is run above under element 16. Index 5 must end the process with a message that names
// the index.
TEST(FallingCinematicDeathTest, AnElementIndexAboveFourStops) {
    EXPECT_DEATH(build_falling_piece(5, 0, 0, {}, std::nullopt, {}), "element index");
}

TEST(FallingCinematic, EventsAndSpinByElement) {
    // The third piece has a delay of 3 but does not get to use it: the first step finds nothing
    // moving and ends the fall, and eight resting steps make nine.
    const struct {
        const char* name;
        std::uint32_t element;
        std::int32_t delay;
        std::vector<std::uint32_t> kinds;
        std::size_t steps_to_finish;
    } cases[] = {
        // Seven falling steps (landing on the seventh), one that finds nothing moving, eight resting.
        {"earth", 4, 0, {FALLING_STARTED, FALLING_CUE, FALLING_LANDED}, 16},
        {"water makes no starts or cues", 8, 0, {FALLING_LANDED}, 16},
        {"everything still waiting ends the fall", 16, 3, {}, 9},
    };
    for (const auto& c : cases) {
        FallingCinematic falling = falling_t_record(c.element, {support::falling_piece(70, 10, c.delay)});
        support::ListedCinematicRandom random;
        std::vector<std::uint32_t> kinds;
        std::size_t steps = 0;
        // Reused for all steps, so each call has to reset the counts; stale events would show up
        // twice in the kinds.
        FallingStep out;
        while (!falling.finished && steps < 100) {
            // The owner counts as moved here, which is what lets the cue appear for element 4.
            step_falling_pieces(falling, RingReference{}, true, CinematicDraw{&random, 1, true}, out);
            ++steps;
            for (std::size_t k = 0; k < out.event_count; ++k) kinds.push_back(out.events[k].kind);
        }
        EXPECT_EQ(kinds, c.kinds) << c.name;
        EXPECT_EQ(steps, c.steps_to_finish) << c.name;
    }

    FallingPiece spinning = support::falling_piece(70, 10, 0);
    // Like the tumble, this wraps after one step: 3.1 plus about 0.1047 is 3.2047, less 2π about
    // −3.0785.
    spinning.spin = support::native_word(3.1f);
    FallingCinematic falling = falling_t_record(16, {spinning});
    support::ListedCinematicRandom random;
    FallingStep out;
    step_falling_pieces(falling, RingReference{}, false, CinematicDraw{&random, 1, true}, out);
    // The snapshot shows the spin before the step; the piece itself already has the wrapped value.
    EXPECT_EQ(out.snapshots[0].piece.spin, support::native_word(3.1f));
    EXPECT_EQ(falling.pieces[0].spin, native_minus(native_plus(support::native_word(3.1f), NativeFloat{0x3DD67750u}), NATIVE_TWO_PI));
}

TEST(FallingCinematic, OnTheFieldRingAPieceMovesAcrossTheSeam) {
    FallingPiece piece = support::falling_piece(100, 0, 0);
    // Ten short of the seam at 48000, and a velocity of 20 takes it ten past.
    piece.position[0] = support::native_word(47990);
    piece.velocity[0] = support::native_word(20);
    FallingCinematic falling = falling_t_record(4, {piece});
    support::ListedCinematicRandom random;
    FallingStep out;
    const RingReference ring{COORDINATE_FIELD_RING, {support::native_word(1000), NativeFloat{0}, NativeFloat{0}, FALLING_T_ONE}};
    step_falling_pieces(falling, ring, false, CinematicDraw{&random, 1, true}, out);
    // Taken round the origin (−1010), moved to −990 and put back next to the origin: 10, where plain
    // coordinates would give 48010.
    EXPECT_EQ(falling.pieces[0].position[0], support::native_word(10));
}

}  // namespace
}  // namespace ostwend::data
