/*
 * Runs water bursts frame by frame or one step at a time and compares what leaves the world with a
 * timetable. water_t_run drives the frames and boils each request down to a (type, tag, value)
 * record; water_t_expect then checks those records and the random draws against a map of the
 * frames that should have events. Two tests take a tier-3 and a tier-4 burst through to removal
 * this way. The others set up an owner or piece by hand, so that a few calls reach the splash, the
 * store handling, the ends of growing and moving, or the fatal stops.
 */
#include "data/effect/cinematic/water_burst.hpp"

#include "data/effect/cinematic/cinematic_random.hpp"
#include "data/effect/cinematic/cinematic_world.hpp"

#include "support/cinematic_driver.hpp"
#include "support/cinematic_objects.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace ostwend::data {
namespace {

constexpr NativeFloat WATER_T_ONE{0x3F800000u};

// The arguments are float bit patterns, not numbers: 0x42C80000 is 100.0, while a plain 100 would
// give a tiny denormal. The fourth component is fixed at 1.0.
NativeVec4 water_t_point(std::uint32_t x, std::uint32_t y, std::uint32_t z = 0) {
    return {NativeFloat{x}, NativeFloat{y}, NativeFloat{z}, WATER_T_ONE};
}

// What left the world in one frame, as (type, tag, sound id or code) per event.
struct WaterTraceEvent {
    std::uint8_t type = 0;
    std::uint16_t tag = 0;
    std::uint32_t value = 0;
    bool operator==(const WaterTraceEvent&) const = default;
};

WaterTraceEvent water_t_event(const CinematicEvent& e) {
    const CinematicRequest& r = e.request;
    // Low byte first, so bytes 1, 0 make tag 1. The sound id of a tag-1 request is joined the same
    // way from bytes 6 and 7; type-1 tags other than 1 and 5 leave the value at 0.
    const auto tag = static_cast<std::uint16_t>(r.bytes[4] | (r.bytes[5] << 8));
    // Type 2 takes its tag from byte 4 alone. Byte 5 differs between the pieces of one splash (1
    // on the first, 0 on the ninth in the draw test), so folding it in would stop the 32 piece
    // events from comparing equal. The code sits in word 6 for tag 0 and in word 2 otherwise.
    if (request_type(r) == 2) return {2, r.bytes[4], request_word(r, r.bytes[4] == 0 ? 6 : 2)};
    std::uint32_t value = 0;
    if (tag == 1) value = static_cast<std::uint32_t>(r.bytes[6] | (r.bytes[7] << 8));
    if (tag == 5) value = request_word(r, 2);
    return {1, tag, value};
}

struct WaterTraceFrame {
    std::size_t outputs = 0;  // water pieces shown
    std::vector<WaterTraceEvent> events;
    std::size_t draws = 0;
    std::int32_t store_state = 0;
};

std::vector<WaterTraceFrame> water_t_run(CinematicWorld& world, std::size_t frames) {
    support::ScriptedCinematicRandom random;
    ViewRecord view;
    std::vector<WaterTraceFrame> trace;
    for (std::size_t f = 0; f < frames; ++f) {
        // Each frame gets a fresh store with non-zero contents, so a state of 0 afterwards shows
        // that this very frame cleared it and is not left over from the one before.
        ReturnAddressStore store{2, {9, 9, 9, 9}};
        // The random source keeps its draws for the whole run, so one frame's share is how much
        // the list has grown.
        const std::size_t draws_before = random.draws.size();
        const auto result = support::drive_cinematic_frame(world, random, view, store);
        // The splash's sprays become ground fades, whose outputs are not the burst's.
        const auto pieces = std::count_if(result.outputs.begin(), result.outputs.end(), [](const CinematicOutput& o) {
            return std::holds_alternative<WaterPieceOutput>(o);
        });
        WaterTraceFrame frame{static_cast<std::size_t>(pieces), {}, random.draws.size() - draws_before,
                              result.store.state};
        for (const CinematicEvent& e : result.events) frame.events.push_back(water_t_event(e));
        trace.push_back(frame);
    }
    return trace;
}

// The common tail of a splash: one tag-5 request, 32 pieces and 5 sprays, all with the same code.
// The order counts, because event lists are compared element by element.
std::vector<WaterTraceEvent> water_t_splash(std::uint32_t code) {
    std::vector<WaterTraceEvent> events{{1, 5, code}};
    for (int i = 0; i < 32; ++i) events.push_back({2, 0, code});
    for (int i = 0; i < 5; ++i) events.push_back({2, 1, code});
    return events;
}

// Frames (1-based) with events; all others have none.
void water_t_expect(const std::vector<WaterTraceFrame>& trace,
                    const std::map<std::size_t, std::vector<WaterTraceEvent>>& expected) {
    // The loop walks the trace and not the map, so an expected frame must lie within the run to be
    // compared.
    for (std::size_t f = 1; f <= trace.size(); ++f) {
        const auto it = expected.find(f);
        EXPECT_EQ(trace[f - 1].events, it == expected.end() ? std::vector<WaterTraceEvent>{} : it->second)
            << "frame " << f;
        // A list that ends in a type-2 event marks a splash, which takes 2 draws for each of 32
        // pieces and 1 for each of 5 sprays: 64 + 5 = 69. Every listed frame needs at least one
        // event, since back() on an empty vector is undefined.
        EXPECT_EQ(trace[f - 1].draws, it != expected.end() && it->second.back().type == 2 ? 69u : 0u) << "frame " << f;
    }
}

TEST(WaterBurst, TierThreeRingsThenWaitsForRestBeforeItsSplash) {
    CinematicWorld world;
    WaterOwner record;
    record.tier = 3;
    record.pieces.assign(25, support::rising_water_piece());
    record.moved = true;
    record.moved_position = water_t_point(0x42C80000u, 0);
    ASSERT_TRUE(support::register_water_burst(world, 4, record));
    // Owner 4 is already taken, so the second registration is refused and the timetable below
    // belongs to a single burst.
    ASSERT_FALSE(support::register_water_burst(world, 4, record));

    const auto trace = water_t_run(world, 75);
    const WaterTraceEvent ring_sound{1, 1, 56}, shake{1, 4, 0}, mark{1, 0, 0};
    std::vector<WaterTraceEvent> splash{{1, 1, 66}, {1, 1, 35}, mark};
    for (const auto& e : water_t_splash(0x53CF04)) splash.push_back(e);
    // Rings at phase-1 counts 8, 16 and 24 (the last runs out after three pieces); the three move on frames 42
    // and 43, so the wait of phase 2 counts from frame 43 and splashes at its count 30.
    water_t_expect(trace, {{25, {ring_sound, shake}},
                           {29, {mark}},
                           {33, {ring_sound, shake}},
                           {41, {ring_sound, shake, mark}},
                           {73, splash}});
    // Index 24 is frame 25, on which the first ring goes off; its pieces show one frame later. The
    // rings add 11, 11 and 3 pieces, which makes the 25 still shown on the splash frame.
    EXPECT_EQ(trace[24].outputs, 0u);
    EXPECT_EQ(trace[25].outputs, 11u);
    EXPECT_EQ(trace[72].outputs, 25u);
    for (std::size_t f = 0; f < 73; ++f) EXPECT_EQ(trace[f].store_state, 0) << f;
    // The released burst is removed on the next frame, which clears the store.
    EXPECT_TRUE(world.water_owners.empty());
    EXPECT_EQ(trace[73].outputs, 0u);
}

TEST(WaterBurst, TierFourGrowsMovesRingsAndSplashesWithTheAlternateCode) {
    CinematicWorld world;
    const WaterOwner record = support::tier4_water_burst();
    ASSERT_TRUE(support::register_water_burst(world, 5, record));
    // Set on the world's own entry, since that is what the frames step; the local record is const
    // and only served to register the burst.
    world.water_owners.at(5).alternate_codes = true;

    const auto trace = water_t_run(world, 62);
    const WaterTraceEvent ring_sound{1, 1, 56};
    std::vector<WaterTraceEvent> splash{{1, 1, 35}, {1, 1, 66}};
    for (const auto& e : water_t_splash(0x7DE218)) splash.push_back(e);
    // Phase 2 starts on frame 20 after three moves; rings at its counts 7, 15 and 23, where the list runs out.
    water_t_expect(trace, {{1, {{1, 1, 227}}},
                           {16, {{1, 2, 0}, {1, 3, 0}}},
                           {35, {ring_sound}},
                           {43, {ring_sound}},
                           {59, splash}});
    // The first ring falls on frame 27 (20 + 7) and raises no event. Its 43 pieces join the one
    // already shown on frame 28, giving 44, and the ring of frame 35 adds 43 more on frame 36,
    // giving 87.
    EXPECT_EQ(trace[26].outputs, 1u);
    EXPECT_EQ(trace[27].outputs, 44u);
    EXPECT_EQ(trace[35].outputs, 87u);
    EXPECT_TRUE(world.water_owners.empty());
}

TEST(WaterBurst, SplashDrawsHeadingThenScaleForEachPieceThenTheSprayHeadings) {
    CinematicWorld world;
    // The owner goes straight into the map at count 30 of phase 2, so a single step makes it
    // splash without the frames before it.
    WaterOwner& record = world.water_owners[6];
    record.tier = 3;
    record.phase = 2;
    record.counter = 30;
    record.splash_position = water_t_point(0x41200000u, 0x41A00000u);
    support::ListedCinematicRandom random;
    // Pairs of draw index and value. Piece n takes draw 2n for its heading and 2n + 1 for its
    // scale, so 0 and 1 belong to the first piece, 3 is the second piece's scale, and 64 is the
    // first spray's heading.
    random.values = {{0, 0x40000000u}, {1, 0x80000000u}, {3, 0x40000000u}, {64, 0x80000000u}};
    ReturnAddressStore store;
    step_water_burst(world, 6, CinematicDraw{&random, 6, true}, store);

    ASSERT_EQ(random.draws.size(), 69u);
    for (const auto& d : random.draws) EXPECT_EQ(d, (support::CinematicDrawRecord{6, true}));
    ASSERT_EQ(world.step_requests.size(), 3u + 37u);
    // Three requests come ahead of the pieces, so the 32 pieces are at 3 to 34 and the 5 sprays at
    // 35 to 39.
    const CinematicRequest& first = world.step_requests[3];
    EXPECT_EQ(first.bytes[5], 1);
    EXPECT_EQ(request_quad(first, 2), record.splash_position);
    EXPECT_EQ(request_word(first, 6), 0x53CED0u);
    EXPECT_EQ(request_word(first, 7), 0x3F490FDBu);  // π/4
    EXPECT_EQ(request_word(first, 8), 0x3FC90FDBu);  // half the single π, exactly
    // The scales fit a draw read as signed, divided by 2^30, plus 1: 0x80000000 gives −2 + 1 = −1
    // here, and 0x40000000 gives 1 + 1 = 2 for the second piece.
    EXPECT_EQ(request_quad(first, 9), (NativeVec4{NativeFloat{0xBF800000u}, NativeFloat{0xBF800000u},
                                                  NativeFloat{0xBF800000u}, WATER_T_ONE}));
    const CinematicRequest& second = world.step_requests[4];
    EXPECT_EQ(request_word(second, 8), 0u);
    EXPECT_EQ(request_word(second, 9), 0x40000000u);  // 1 + 1
    EXPECT_EQ(request_word(world.step_requests[5], 9), 0x3F800000u);  // a zero draw gives exactly 1
    const CinematicRequest& low = world.step_requests[11];
    EXPECT_EQ(low.bytes[5], 0);
    EXPECT_EQ(request_word(low, 7), 0xBFC90FDBu);  // −π/2
    const CinematicRequest& spray = world.step_requests[35];
    EXPECT_EQ(spray.bytes[4], 1);
    EXPECT_EQ(request_word(spray, 2), 0x53CED0u);
    // The headings fit a signed draw times π / 2^31: 0x40000000 gave π/2 for the first piece, and
    // 0x80000000 gives −π here, not +π.
    EXPECT_EQ(request_word(spray, 4), 0xC0490FDBu);  // −π of the single π, exactly
    EXPECT_EQ(request_word(spray, 5), 161u);
    EXPECT_EQ(request_quad(spray, 6), record.splash_position);
    EXPECT_TRUE(record.finished);
}

TEST(WaterBurst, AReleasedBurstLeavesTheStoreAloneAndOthersClearIt) {
    for (const bool released : {false, true}) {
        CinematicWorld world;
        WaterOwner& record = world.water_owners[1];
        // A finished owner must touch neither the store nor the outputs; an unfinished one resets
        // the store to its default and shows its one active piece.
        record.finished = released;
        record.pieces.assign(1, WaterPiece{});
        record.pieces[0].active = true;
        support::ScriptedCinematicRandom random;
        ReturnAddressStore store{2, {1, 2, 3, 4}};
        step_water_burst(world, 1, CinematicDraw{&random, 1, true}, store);
        EXPECT_EQ(store, released ? (ReturnAddressStore{2, {1, 2, 3, 4}}) : ReturnAddressStore{}) << released;
        EXPECT_EQ(world.outputs.size(), released ? 0u : 1u) << released;
    }
}

TEST(WaterPieceSteps, GrowAndMoveHoldAtTheirEnds) {
    WaterPiece piece;
    piece.growing = 1;
    piece.value = NativeFloat{0x3F400000u};       // 0.75
    piece.value_step = NativeFloat{0x3E800000u};  // 0.25
    EXPECT_FALSE(grow_water_piece(piece));  // exactly 1.0 is not past it
    EXPECT_EQ(piece.value, WATER_T_ONE);
    // Another 0.25 would make 1.25, which is past the end, so the value is held at 1.0 and growing
    // is cleared. Later calls go on reporting that it is done.
    EXPECT_TRUE(grow_water_piece(piece));
    EXPECT_EQ(piece.value, WATER_T_ONE);
    EXPECT_EQ(piece.growing, 0);
    EXPECT_TRUE(grow_water_piece(piece));

    const struct {
        const char* name;
        NativeFloat velocity;
        NativeFloat target;
        std::vector<std::uint32_t> z;
    } cases[] = {
        {"rising", NativeFloat{0x3FC00000u}, NativeFloat{0x40400000u}, {0x3FC00000u, 0x40400000u}},  // 1.5, 3
        {"sinking", NativeFloat{0xBFC00000u}, NativeFloat{0xC0000000u}, {0xBFC00000u, 0xC0000000u}},  // to −2
    };
    // Unlike growing, a move is done as soon as it lands on its target: 1.5 + 1.5 = 3 returns true
    // at once. The sinking piece would overshoot to −3 and is held at −2. A third call changes
    // nothing in either case.
    for (const auto& c : cases) {
        WaterPiece p;
        p.moving = true;
        p.velocity = {NativeFloat{0}, NativeFloat{0}, c.velocity, NativeFloat{0}};
        p.target = {NativeFloat{0}, NativeFloat{0}, c.target, WATER_T_ONE};
        EXPECT_FALSE(move_water_piece(p)) << c.name;
        EXPECT_EQ(p.position[2].bits, c.z[0]) << c.name;
        EXPECT_TRUE(move_water_piece(p)) << c.name;
        EXPECT_EQ(p.position[2].bits, c.z[1]) << c.name;
        EXPECT_TRUE(move_water_piece(p)) << c.name;
        EXPECT_EQ(p.position[2].bits, c.z[1]) << c.name;
    }
}

TEST(WaterBurstDeathTest, StopsOnAMissingMainPieceOrAnUnknownTierWithAlternateCodes) {
    CinematicWorld world;
    WaterOwner& four = world.water_owners[1];
    four.tier = 4;
    WaterOwner& odd = world.water_owners[2];
    // Count 30 of phase 2 takes this owner to its splash, where tier 5 with alternate codes has no
    // case of its own and ends the program.
    odd.tier = 5;
    odd.phase = 2;
    odd.counter = 30;
    odd.alternate_codes = true;
    support::ScriptedCinematicRandom random;
    ReturnAddressStore store;
    // EXPECT_DEATH runs its statement in a child process, so the world here stays as set up for
    // the second check.
    EXPECT_DEATH(step_water_burst(world, 1, CinematicDraw{&random, 1, true}, store),
                 "tier-4 water burst without its main piece");
    EXPECT_DEATH(step_water_burst(world, 2, CinematicDraw{&random, 2, true}, store),
                 "internal error: entered unreachable code: native water cinematic tier");
}

}  // namespace
}  // namespace ostwend::data
