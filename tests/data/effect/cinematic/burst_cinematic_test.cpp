/*
 * Steps bursts and the pieces they spawn, first on their own and then inside a CinematicWorld
 * through the support driver. A burst works by its step counter: a step returns the items due
 * then, and a spawn step also draws a random value for its piece, which goes on to move, land,
 * rest and fade by itself. The random source, the view and the return address store are passed in,
 * so the tests can script and inspect them. A local draw comes from the seeded stream; any other
 * needs a value transported for that owner, and a missing one drops the burst.
 */
#include "data/effect/cinematic/burst_cinematic.hpp"

#include "data/effect/cinematic/cinematic_object.hpp"
#include "data/native/native_narrow.hpp"
#include "support/cinematic_driver.hpp"
#include "support/log_capture.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <map>

namespace ostwend::data {
namespace {

constexpr NativeFloat BURST_T_ONE{0x3F800000u};

NativeVec4 burst_t_point(std::int32_t x, std::int32_t y) {
    return {native_i32_to_f32(x), native_i32_to_f32(y), NATIVE_ZERO, BURST_T_ONE};
}

// The eye stands at the origin and looks along +x, so burst centres at x 100 or 300 lie straight
// ahead of it.
ViewRecord burst_t_view() {
    ViewRecord view;
    view.eye = burst_t_point(0, 0);
    view.look_at = burst_t_point(1000, 0);
    return view;
}

// Which steps make which items, by tag, for a burst stepped until it finishes.
std::map<std::uint32_t, std::vector<std::uint8_t>> burst_t_timetable(BurstObject burst, bool moved_every_step) {
    support::ScriptedCinematicRandom random;
    const CinematicDraw draw{&random, 1, true};
    std::map<std::uint32_t, std::vector<std::uint8_t>> rows;
    // Steps without items get no row, because rows[c] is created only inside the item loop. The
    // bound of 400 ends the loop for a burst that never finishes.
    for (std::uint32_t c = 0; !burst.finished && c < 400; ++c) {
        const auto items = step_burst_object_quiet(burst, burst_t_point(100, 0), moved_every_step, {}, draw, burst_t_view());
        for (const BurstItem& item : items) rows[c].push_back(item.tag);
    }
    // Indexing without an assignment adds an empty row, so the last step takes part in the
    // comparison even if it made nothing. The step counter has already moved past it, hence the 1
    // taken off.
    rows[burst.step - 1];  // the finishing step
    return rows;
}

TEST(BurstObject, DarkAndEarthTimetablesByRingCount) {
    BurstObject dark;
    dark.element = 128;
    dark.rings = 4;
    dark.origin = dark.centre = burst_t_point(100, 0);
    const auto rows = burst_t_timetable(dark, false);
    std::map<std::uint32_t, std::vector<std::uint8_t>> expected{{0, {BURST_ITEM_SOUND}}};
    // Ring t starts at 20 + 20t and spawns four pieces two steps apart: ring 0 at 20, 22, 24 and
    // 26, ring 3 at 80 to 86.
    for (std::uint32_t t = 0; t < 4; ++t)
        for (std::uint32_t k = 0; k < 4; ++k) expected[20 + 20 * t + 2 * k].push_back(BURST_ITEM_PIECE);
    // The sounds must be added after the pieces: step 80 has both the last ring's first piece and
    // the first sound, and the order of tags within a step is compared.
    for (std::uint32_t k = 0; k < 4; ++k) expected[80 + 20 * k].push_back(BURST_ITEM_SOUND);  // after step 80's piece
    expected[146];
    EXPECT_EQ(rows, expected);

    // Earth in reach of the view: marker (the owner moved), sound and shake after each ring; three rings end at 111.
    BurstObject earth;
    earth.element = 4;
    earth.rings = 3;
    const auto earth_rows = burst_t_timetable(earth, true);
    std::map<std::uint32_t, std::vector<std::uint8_t>> expected_earth;
    // Earth starts at 35. Ring 0 spawns at 35, 37, 39 and 41, and the items for its end come at
    // 49, 14 steps after its first piece.
    for (std::uint32_t t = 0; t < 3; ++t)
        for (std::uint32_t k = 0; k < 4; ++k) expected_earth[35 + 20 * t + 2 * k].push_back(BURST_ITEM_PIECE);
    for (std::uint32_t k = 0; k < 3; ++k)
        for (std::uint8_t tag : {BURST_ITEM_MARKER, BURST_ITEM_SOUND, BURST_ITEM_SHAKE}) expected_earth[49 + 20 * k].push_back(tag);
    expected_earth[111];
    EXPECT_EQ(earth_rows, expected_earth);
}

TEST(BurstObject, TheStoreVariantMakesTheSameItems) {
    BurstObject a;
    a.element = 4;
    a.rings = 4;
    BurstObject b = a;
    // Two sources with the same seed give both bursts the same values; with one shared source, b
    // would get the values that follow a's.
    support::ScriptedCinematicRandom ra(mt19937_seed(9));
    support::ScriptedCinematicRandom rb(mt19937_seed(9));
    ReturnAddressStore store{0, {}};
    // 140 steps go past the last spawn of a four-ring earth burst, at 35 + 60 + 6 = 101, so all 4
    // x 4 = 16 draws fall inside the loop.
    for (int c = 0; c < 140; ++c) {
        const auto with_store = step_burst_object(a, {}, false, {}, CinematicDraw{&ra, 1, true}, burst_t_view(), store);
        const auto quiet = step_burst_object_quiet(b, {}, false, {}, CinematicDraw{&rb, 1, true}, burst_t_view());
        ASSERT_EQ(with_store, quiet) << c;
    }
    EXPECT_EQ(ra.draws.size(), 16u);  // one per piece
    EXPECT_NE(store, (ReturnAddressStore{0, {}}));
}

TEST(BurstObject, AMissingTransportedValueDropsTheBurstAndTheFrameGoesOn) {
    CinematicWorld world;
    BurstOwner owner;
    owner.burst.element = 4;
    owner.burst.rings = 3;
    owner.burst.step = 35;  // spawns its first piece this frame
    // Counts the world objects that belong to this owner: the burst object alone for now, and 2
    // once a piece joins it further down.
    owner.live_objects = 1;
    world.burst_owners[7] = owner;
    insert_cinematic_object(world.globals, world.pool, OwnedCinematicObject<3>{7});
    insert_cinematic_object(world.globals, world.pool, GroundFadeObject{});

    support::ScriptedCinematicRandom random;
    ReturnAddressStore store{1, {1, 2, 3, 4}};
    const support::LogCapture log("ostwend_data::cinematic_world");
    const auto frame = support::drive_cinematic_frame(world, random, burst_t_view(), store, burst_t_view());
    // The request for a value is recorded even though nothing was transported. The false says that
    // it was not a draw from the local stream.
    EXPECT_EQ(random.draws, (std::vector<support::CinematicDrawRecord>{{7, false}}));
    EXPECT_TRUE(world.burst_owners.empty());
    EXPECT_EQ(world.pool[0], 0u);
    EXPECT_FALSE(world.globals[0].has_value());
    // The ground fade after it ran as usual; nothing of the burst's step is left.
    ASSERT_EQ(frame.outputs.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<GroundFadeOutput>(frame.outputs[0]));
    EXPECT_TRUE(frame.events.empty());
    EXPECT_EQ(store, (ReturnAddressStore{0, {0x545BD0, 0, 0, 0}}));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"warning cinematic owner 7: the frame carried no unspent spawn "
                                                    "value for it; its object is dropped"});

    // With its value the same burst spawns its piece, counted against it.
    world = CinematicWorld{};
    // The local owner is still at step 35, because the world stepped its own copy, so the same
    // spawn frame can be played again.
    world.burst_owners[7] = owner;
    insert_cinematic_object(world.globals, world.pool, OwnedCinematicObject<3>{7});
    random.transported = {{7, 0x12345677u}};
    random.draws.clear();
    const auto complete = support::drive_cinematic_frame(world, random, burst_t_view(), store);
    EXPECT_TRUE(complete.untaken.empty());
    ASSERT_EQ(complete.events.size(), 1u);
    EXPECT_EQ(request_type(complete.events[0].request), 6);
    EXPECT_EQ(world.burst_owners[7].live_objects, 2u);
    ASSERT_TRUE(world.globals[1].has_value());
    // The low two bits of the value choose the variant: 0x77 ends in binary 11, which gives 3. The
    // piece sits in slot 1 because the burst object holds slot 0.
    EXPECT_EQ(std::get<BurstPieceObject>(*world.globals[1]).piece.variant, 0x12345677u & 3);
}


TEST(BurstObject, EndOfRingSoundsWriteTheirRequestIntoTheStore) {
    // A dark burst's ring end at step 80: its address on entry, the sound's address, then the request's bits
    // 8..39 in the third word and 40..55 in the low half of the fourth, whose top byte stays.
    BurstObject dark;
    dark.element = 128;
    // With three rings the last piece spawns at 20 + 40 + 6 = 66, so step 80 makes the sound and
    // nothing else.
    dark.rings = 3;
    dark.step = 80;
    dark.origin = dark.centre = burst_t_point(300, 0);
    support::ScriptedCinematicRandom random;
    ReturnAddressStore store{0, {1, 2, 3, 0xAB123456u}};
    const auto items = step_burst_object(dark, {}, false, {}, CinematicDraw{&random, 1, true}, burst_t_view(), store);
    ASSERT_EQ(items.size(), 1u);
    const auto q = *burst_sound_request(BURST_SOUND_NARROW, 56, {dark.centre[0], dark.centre[1], dark.centre[2]},
                                        NativeVec3{NATIVE_ZERO, NATIVE_ZERO, NATIVE_ZERO});
    const std::uint32_t word = q[0] | (q[1] << 8) | (q[2] << 16) | (std::uint32_t{q[3]} << 24);
    // Of the old fourth word 0xAB123456 only 0xAB survives: q[4] and q[5] replace the low half,
    // and the 0x12 above them becomes 0.
    EXPECT_EQ(store, (ReturnAddressStore{0, {0x53C568u, 0, word, 0xAB000000u | q[4] | (q[5] << 8)}}));

    // In state −1 the request leaves the payload alone; in state 1 the sound cannot be made.
    dark.step = 80;
    // The address and the 0 after it are written in this state too; only the last two words keep
    // their 3 and 4.
    ReturnAddressStore closed{-1, {1, 2, 3, 4}};
    step_burst_object(dark, {}, false, {}, CinematicDraw{&random, 1, true}, burst_t_view(), closed);
    EXPECT_EQ(closed, (ReturnAddressStore{-1, {0x53C568u, 0, 3, 4}}));
    BurstObject earth;
    earth.element = 4;
    earth.rings = 3;
    earth.step = 49;
    earth.centre = burst_t_point(300, 0);
    ReturnAddressStore busy{-1, {}};
    store_state(busy, 1);
    // Recording the address turns state 1 into 0 first, so the earth sound goes through.
    step_burst_object(earth, {}, false, {}, CinematicDraw{&random, 1, true}, burst_t_view(), busy);
    EXPECT_EQ(busy.state, 0);
}

// A piece as the burst spawns it, at (1000, 500) in plain coordinates.
CinematicBurstPiece burst_t_piece(std::uint32_t element) {
    BurstObject burst;
    burst.element = element;
    burst.rings = 3;
    burst.origin = burst.centre = burst_t_point(1000, 500);
    support::ScriptedCinematicRandom random;
    // The spawn draws from a source of its own, so the source a test uses for stepping still
    // starts at the first word of its stream.
    return spawn_burst_piece(burst, 1, {}, CinematicDraw{&random, 1, true});
}

// Reads the stored bits as a host float, for comparisons that need a tolerance.
double burst_t_host(NativeFloat v) { return std::bit_cast<float>(v.bits); }

// One run of a piece: frames holds what each step returned, after holds the piece as that step
// left it, and draws holds how many random values a step took, with entries only for steps that
// took some.
struct BurstPieceTrace {
    std::vector<BurstRiseFrame> frames;
    std::vector<CinematicBurstPiece> after;
    std::map<std::uint32_t, std::size_t> draws;
};

BurstPieceTrace burst_t_run(CinematicBurstPiece piece, const RingReference& ring) {
    support::ScriptedCinematicRandom random;
    const CinematicDraw draw{&random, 1, true};
    ReturnAddressStore store;
    BurstPieceTrace trace;
    // Index c counts steps from the spawn, so c = 0 is the piece's first step. The bound of 200
    // stops a piece that never finishes.
    for (std::uint32_t c = 0; !piece.finished && c < 200; ++c) {
        const std::size_t before = random.draws.size();
        trace.frames.push_back(step_burst_piece(piece, ring, draw, store));
        trace.after.push_back(piece);
        if (random.draws.size() != before) trace.draws[c] = random.draws.size() - before;
    }
    return trace;
}

TEST(BurstPiece, EarthAndDarkPiecesFallBounceRestAndFade) {
    struct Row {
        std::uint32_t element;
        std::size_t steps;
        std::uint32_t event_step;
        std::uint32_t event_kind;
        std::map<std::uint32_t, std::size_t> draws;
        std::size_t full_fade_step;                        // the first frame showing 1.0
        std::vector<std::pair<std::uint32_t, double>> heights;  // after the step
        std::vector<std::pair<std::uint32_t, double>> speeds;
    };
    // Up to step 13 each step takes 1.1 off the speed and adds the result to the height: earth
    // slows from 100 to 100 - 13 x 1.1 = 85.7. Steps 14 to 16 each halve and reverse the speed
    // (-42.85, 21.425, -10.7125), which moves the height from 29.9 to -12.95, 8.475 and -2.2375.
    // Step 17 sets the speed to -10, but the height holds still until step 27 for earth and 60 for
    // dark, when that speed begins to act.
    const std::vector<Row> rows{
        {4, 38, 14, 0, {{14, 1}}, 8,
         {{0, -1170.0}, {1, -1071.1}, {13, 29.9}, {14, -12.95}, {15, 8.475}, {16, -2.2375}, {26, -2.2375}, {27, -12.2375}},
         {{0, 100.0}, {13, 85.7}, {14, -42.85}, {15, 21.425}, {16, -10.7125}, {17, -10.0}}},
        {128, 71, 17, 2, {}, 7,
         {{0, -500.0}, {13, -15.1}, {14, -30.45}, {15, -22.775}, {16, -26.6125}, {59, -26.6125}, {60, -36.6125}},
         {{0, 45.0}, {13, 30.7}, {14, -15.35}, {15, 7.675}, {16, -3.8375}, {17, -10.0}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.element);
        const BurstPieceTrace trace = burst_t_run(burst_t_piece(row.element), {});
        ASSERT_EQ(trace.frames.size(), row.steps);
        EXPECT_EQ(trace.draws, row.draws);
        for (std::size_t c = 0; c < row.steps; ++c) {
            const bool has_event = c == row.event_step;
            ASSERT_EQ(trace.frames[c].event.has_value(), has_event) << c;
            if (has_event) {
                EXPECT_EQ(trace.frames[c].event->kind, row.event_kind);
            }
            // A piece counts as settled from its first bounce at step 14, for both elements,
            // although the dark event comes only at step 17.
            EXPECT_EQ(trace.after[c].settled, c >= 14) << c;
        }
        for (const auto& [c, height] : row.heights) EXPECT_NEAR(burst_t_host(trace.after[c].offset[2]), height, 1e-3) << c;
        for (const auto& [c, speed] : row.speeds) {
            const CinematicBurstPiece& p = trace.after[c];
            EXPECT_NEAR(burst_t_host(p.speed[0]), speed, 1e-3) << c;
            // Dark pieces keep the two companions with the speed; earth leaves them at 0.
            const NativeFloat companion = row.element == 128 ? p.speed[0] : NATIVE_ZERO;
            EXPECT_EQ(p.speed[1], companion) << c;
            EXPECT_EQ(p.speed[2], companion) << c;
        }
        // Fade-in to 1.0 (reached or clamped), 1.0 from landing, then down by 0.1 a step once the rest ends.
        EXPECT_NE(trace.frames[row.full_fade_step - 1].fade, NATIVE_ONE);
        EXPECT_EQ(trace.frames[row.full_fade_step].fade, NATIVE_ONE);
        // The step at which the height first moves again after the rest. The fade starts one step
        // later and needs ten cuts of 0.1: steps 28 to 37 for earth, which makes 38 steps in all,
        // and 61 to 70 for dark, which makes 71.
        const std::uint32_t end = row.element == 4 ? 27 : 60;
        EXPECT_EQ(trace.frames[end + 1].fade, NATIVE_ONE);
        // A frame carries the fade from before its step, so the first cut, made in step end + 1,
        // becomes visible one frame later.
        EXPECT_EQ(trace.frames[end + 2].fade, NativeFloat{0x3F666666u});
        EXPECT_EQ(trace.after.back().fade, NATIVE_ZERO);
        EXPECT_FALSE(trace.after.back().fade_active);
        // Every frame shows the piece as it was before the step.
        for (std::size_t c = 1; c < row.steps; ++c) EXPECT_EQ(trace.frames[c].position, trace.after[c - 1].position);
    }
}

TEST(BurstPiece, LandingMarkAndDarkPointCarryTheirPositions) {
    const BurstPieceTrace earth = burst_t_run(burst_t_piece(4), {});
    const PieceEvent& mark = *earth.frames[14].event;
    // The drawn value is the first word of the MT stream seeded with 1 after nothing else.
    support::ScriptedCinematicRandom random;
    const auto v = static_cast<std::int32_t>(random.next_cinematic_random(1, true));
    // Scales the signed 32-bit draw to an angle between -pi and pi; a draw of 2^30 gives pi / 2.
    // The product is formed in double and narrowed once, toward zero, because the quad is compared
    // exactly.
    const NativeFloat angle = native_narrow_toward_zero(static_cast<double>(v) * 3.1415927410125732 * 0x1p-31);
    EXPECT_EQ(mark.quads[0], earth.after[14].position);
    EXPECT_EQ(mark.quads[1], (NativeVec4{NativeFloat{0xBFC90FDBu}, NATIVE_ZERO, angle, NATIVE_ONE}));
    EXPECT_EQ(mark.quads[2], earth.after[14].base);
    EXPECT_EQ(mark.quads[3], earth.after[14].rotation);

    const BurstPieceTrace dark = burst_t_run(burst_t_piece(128), {});
    // The dark event carries the position from before its own step, the one step 16 left. The
    // earth mark above differs: it has the position that its own step produced.
    EXPECT_EQ(dark.frames[17].event->quads[0], dark.after[16].position);
}

TEST(BurstPiece, PositionsByElementAndRingMode) {
    struct Row {
        std::uint32_t element;
        RingReference ring;
        NativeVec4 base;
        bool dark_wrap;
    };
    const NativeVec4 near_seam = burst_t_point(-100, 500);
    // Mode 0 makes the step work relative to this ring origin; the rows with a default reference
    // use plain coordinates.
    const RingReference ring{0, burst_t_point(47000, 0)};
    const std::vector<Row> rows{
        {4, {}, near_seam, false},
        {128, {}, near_seam, true},
        {4, ring, burst_t_point(1000, 500), false},
        {128, ring, burst_t_point(1000, 500), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.element << " mode " << row.ring.mode);
        CinematicBurstPiece piece = burst_t_piece(row.element);
        piece.position = piece.base = row.base;
        support::ScriptedCinematicRandom random;
        ReturnAddressStore store;
        step_burst_piece(piece, row.ring, CinematicDraw{&random, 1, true}, store);
        NativeVec4 sum = row.ring.mode == COORDINATE_PLAIN ? row.base : field_ring_delta(row.ring.origin, row.base);
        // All four lanes are added, so w becomes 1 + 1 = 2. Earth keeps that, while
        // field_ring_offset, which dark goes through in both modes, brings w back to 1.
        for (std::size_t i = 0; i < 4; ++i) sum[i] = native_plus(sum[i], piece.offset[i]);
        const NativeVec4 expected = row.dark_wrap ? field_ring_offset(row.ring.origin, sum) : sum;
        EXPECT_EQ(piece.position, expected);
        EXPECT_EQ(piece.position[3], row.dark_wrap ? NATIVE_ONE : NATIVE_TWO);  // earth adds w too
    }
    // Earth in ring mode stays relative to the ring origin: 1000 − 47000 wraps to 2000.
    CinematicBurstPiece earth = burst_t_piece(4);
    earth.position = earth.base = burst_t_point(1000, 500);
    support::ScriptedCinematicRandom random;
    ReturnAddressStore store;
    step_burst_piece(earth, ring, CinematicDraw{&random, 1, true}, store);
    // The ring is 48000 units round, so -46000 + 48000 = 2000.
    EXPECT_EQ(earth.position[0], native_i32_to_f32(2000));
}

TEST(BurstPiece, StoreEffectsLifeAndElements) {
    struct Row {
        std::uint32_t element;
        ReturnAddressStore before;
        ReturnAddressStore after;
    };
    // Every step writes the address into the first word and 0 into the second. For earth, state 2
    // drops to 0 and the last two words are cleared, while states 0 and -1 stay and keep 7 and 8.
    // Dark ends in state 1 from either start and also keeps them.
    const std::vector<Row> rows{
        {4, {2, {9, 9, 9, 9}}, {0, {0x539EBC, 0, 0, 0}}},
        {4, {0, {9, 9, 7, 8}}, {0, {0x539EBC, 0, 7, 8}}},
        {4, {-1, {9, 9, 7, 8}}, {-1, {0x539EBC, 0, 7, 8}}},
        {128, {0, {9, 9, 7, 8}}, {1, {0x539EBC, 0, 7, 8}}},
        {128, {-1, {9, 9, 7, 8}}, {1, {0x539EBC, 0, 7, 8}}},
    };
    for (const Row& row : rows) {
        CinematicBurstPiece piece = burst_t_piece(row.element);
        support::ScriptedCinematicRandom random;
        ReturnAddressStore store = row.before;
        step_burst_piece(piece, {}, CinematicDraw{&random, 1, true}, store);
        EXPECT_EQ(store, row.after) << row.element << " from state " << row.before.state;
    }

    // The life countdown ends a piece on the step after it reaches 0, whatever its fade does.
    CinematicBurstPiece short_lived = burst_t_piece(4);
    // Life goes from 2 to 1, 0 and -1 over three steps, and the step that reaches -1 ends the
    // piece.
    short_lived.life = 2;
    const BurstPieceTrace trace = burst_t_run(short_lived, {});
    EXPECT_EQ(trace.frames.size(), 3u);
    EXPECT_EQ(trace.after.back().life, -1);

    CinematicBurstPiece wood = burst_t_piece(4);
    // The element is changed after a valid spawn, so the assertion that fires is the one in the
    // step.
    wood.element = 32;
    support::ScriptedCinematicRandom random;
    ReturnAddressStore store;
    EXPECT_DEATH(step_burst_piece(wood, {}, CinematicDraw{&random, 1, true}, store),
                 R"(assertion failed: matches!\(self\.element, 4 \| 128\))");
}

TEST(BurstPiece, KindFiveShowsEarthModelsAndTheDarkAnimation) {
    for (const std::uint32_t element : {4u, 128u}) {
        SCOPED_TRACE(element);
        CinematicWorld world;
        BurstOwner owner;
        owner.burst.element = element;
        owner.animation = CinematicClip{3, false};
        // The piece is the owner's only object here, since no burst object is inserted.
        owner.live_objects = 1;
        world.burst_owners[7] = owner;
        CinematicBurstPiece piece = burst_t_piece(element);
        piece.variant = 2;
        insert_cinematic_object(world.globals, world.pool, BurstPieceObject{7, {}, piece});
        support::ScriptedCinematicRandom random;
        ReturnAddressStore store;
        std::vector<PieceOutput> shown;
        std::size_t landing_marks = 0;
        std::size_t ground_fades = 0;
        // Twenty frames cover the landing at step 14 and the dark event at step 17. Frames 14 to
        // 19 leave room for six outputs of the ground fade.
        for (int frame = 0; frame < 20; ++frame) {
            const auto result = support::drive_cinematic_frame(world, random, burst_t_view(), store);
            for (const CinematicOutput& output : result.outputs) {
                if (const auto* p = std::get_if<PieceOutput>(&output)) shown.push_back(*p);
                ground_fades += std::holds_alternative<GroundFadeOutput>(output);
            }
            ASSERT_EQ(shown.size(), static_cast<std::size_t>(frame + 1));
            for (const CinematicEvent& e : result.events) {
                EXPECT_EQ(request_type(e.request), 9);
                EXPECT_EQ(e.owner, 7u);
                // Word 1 of the request tells these events apart, and 0 is the earth landing mark.
                // A dark piece has to leave this count at 0.
                landing_marks += request_word(e.request, 1) == 0;
            }
        }
        if (element == 4) {
            EXPECT_EQ(shown[0].asset, "CMP_x101c");
            EXPECT_EQ(shown[0].has_animation, 0u);
            EXPECT_EQ(landing_marks, 1u);
            EXPECT_EQ(ground_fades, 6u);  // the mark's ground fade, in a later slot: it runs from the landing frame on
            EXPECT_EQ(random.draws, (std::vector<support::CinematicDrawRecord>{{7, true}}));  // from the MT stream
        } else {
            EXPECT_EQ(shown[0].asset, "ANM_x605");
            EXPECT_EQ(shown[0].has_animation, 1u);
            // The burst's three-frame clip, advanced before the output: frames 1 and 2, then held.
            EXPECT_EQ(shown[0].clock, (AnimationClock{256, 256}));
            // The clock moves 256 a frame. A three-frame clip has frames 0 to 2, so it stops at 2
            // x 256 = 512 and does not start over.
            EXPECT_EQ(shown[1].clock, (AnimationClock{512, 512}));
            EXPECT_EQ(shown[5].clock, (AnimationClock{512, 512}));
            EXPECT_EQ(landing_marks, 0u);
            EXPECT_EQ(ground_fades, 0u);
            EXPECT_TRUE(random.draws.empty());
        }
    }
}

}  // namespace
}  // namespace ostwend::data
