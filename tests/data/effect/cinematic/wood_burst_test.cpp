#include "data/effect/cinematic/wood_burst.hpp"

#include "data/effect/cinematic_steps/tracks.hpp"
#include "support/cinematic_driver.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <map>

namespace ostwend::data {
namespace {

NativeVec4 wood_t_point(std::int32_t x, std::int32_t y) {
    return {native_i32_to_f32(x), native_i32_to_f32(y), NATIVE_ZERO, NATIVE_ONE};
}

ViewRecord wood_t_view() {
    ViewRecord view;
    view.eye = wood_t_point(0, 0);
    view.look_at = wood_t_point(1000, 0);
    return view;
}

// A burst as the registration makes it: its model at full size fading in, not growing.
WoodBurst wood_t_burst(std::uint8_t rings, const NativeVec4& origin) {
    WoodBurst burst;
    burst.rings = rings;
    burst.origin = burst.centre = origin;
    const NativeFloat five{0x40A00000u};
    burst.core.growth.scale = {five, five, five, NATIVE_ONE};
    burst.core.growth.fading = 1;
    burst.core_offset = {NATIVE_ZERO, NATIVE_ZERO, NATIVE_ZERO, NATIVE_ZERO};
    return burst;
}

struct WoodTrace {
    std::map<std::uint32_t, std::vector<std::uint8_t>> tags;  // by call, counting from 0
    std::map<std::uint32_t, std::size_t> draws;
    std::vector<WoodItem> items;
    std::uint32_t calls = 0;
};

WoodTrace wood_t_run(WoodBurst burst, bool moved) {
    support::ScriptedCinematicRandom random;
    const CinematicDraw draw{&random, 1, true};
    WoodTrace trace;
    for (; !burst.finished && trace.calls < 400; ++trace.calls) {
        const std::size_t before = random.draws.size();
        for (const WoodItem& item :
             step_wood_burst_quiet(burst, burst.centre, moved, {}, draw, wood_t_view())) {
            trace.tags[trace.calls].push_back(item.tag);
            trace.items.push_back(item);
        }
        if (random.draws.size() != before) trace.draws[trace.calls] = random.draws.size() - before;
    }
    return trace;
}

TEST(WoodBurst, ThreeAndFourRingTimetables) {
    struct Row {
        std::uint8_t rings;
        std::uint32_t ring_start;  // the call at which the ring phase counts 0
        std::uint32_t calls;
    };
    // Four rings: the rise takes calls 0..20, the ring phase 132 more, the shrink 11.
    for (const Row row : {Row{3, 0, 112}, Row{4, 21, 21 + 132 + 11}}) {
        SCOPED_TRACE(int{row.rings});
        const WoodTrace trace = wood_t_run(wood_t_burst(row.rings, wood_t_point(500, 0)), true);
        std::map<std::uint32_t, std::vector<std::uint8_t>> tags;
        std::map<std::uint32_t, std::size_t> draws;
        if (row.rings == 4) {
            tags[0] = {WOOD_ITEM_SOUND, WOOD_ITEM_SOUND};
            tags[20] = {WOOD_ITEM_RISEN};
        }
        for (std::uint32_t t = 0; t < row.rings; ++t) {
            for (std::uint32_t k = 0; k < 4; ++k) {
                tags[row.ring_start + 35 + 20 * t + 2 * k].push_back(WOOD_ITEM_PIECE);
                draws[row.ring_start + 35 + 20 * t + 2 * k] = 1;
            }
            for (std::uint8_t tag : {WOOD_ITEM_MARKER, WOOD_ITEM_SOUND, WOOD_ITEM_SHAKE})
                tags[row.ring_start + 49 + 20 * t].push_back(tag);
        }
        EXPECT_EQ(trace.calls, row.calls);
        EXPECT_EQ(trace.tags, tags);
        EXPECT_EQ(trace.draws, draws);
        for (const WoodItem& item : trace.items) {
            if (item.tag != WOOD_ITEM_SOUND) continue;
            // The rise's two sounds carry no byte; each ring's end is sound 56 with byte 67.
            if (item.sound_byte) {
                EXPECT_EQ(item.sound_id, 56);
                EXPECT_EQ(*item.sound_byte, 67);
            } else {
                EXPECT_TRUE(item.sound_id == 56 || item.sound_id == 67);
            }
        }
    }
    // Out of the view's reach there is no shake, and without moving no marker.
    WoodBurst far = wood_t_burst(3, wood_t_point(5000, 0));
    const WoodTrace far_trace = wood_t_run(far, false);
    EXPECT_EQ(far_trace.tags.at(49), std::vector<std::uint8_t>{WOOD_ITEM_SOUND});
}

TEST(WoodBurst, TheRiseWaitsForTheModelAndTheShrinkEndsTheBurst) {
    WoodBurst burst = wood_t_burst(4, wood_t_point(500, 0));
    support::ScriptedCinematicRandom random;
    const CinematicDraw draw{&random, 1, true};
    std::vector<NativeFloat> heights;
    for (int c = 0; c <= 20; ++c) {
        step_wood_burst_quiet(burst, {}, false, {}, draw, wood_t_view());
        heights.push_back(burst.core_offset[2]);
    }
    EXPECT_EQ(heights[0], NativeFloat{0xC3FA0000u});   // −500
    EXPECT_EQ(heights[1], NativeFloat{0xC3ED8000u});   // −475
    EXPECT_EQ(heights[20], NATIVE_ZERO);
    EXPECT_EQ(burst.core.position, (NativeVec4{native_i32_to_f32(500), NATIVE_ZERO, NATIVE_ZERO, NATIVE_ONE}));
    EXPECT_EQ(burst.phase, WOOD_PHASE_LATE_RINGS);
    EXPECT_EQ(burst.step, 0u);
    EXPECT_EQ(burst.core.growth.fade, NATIVE_ONE);

    // A model still growing holds the rise at height 0 until it rests: 40 steps of 0.125 from 0 to 5.
    WoodBurst slow = wood_t_burst(4, wood_t_point(500, 0));
    slow.core.growth.scale = {NATIVE_ZERO, NATIVE_ZERO, NATIVE_ZERO, NATIVE_ONE};
    slow.core.growth.rate = {NativeFloat{0x3E000000u}, NativeFloat{0x3E000000u}, NativeFloat{0x3E000000u}, NATIVE_ZERO};
    slow.core.growth.growing = 1;
    std::uint32_t risen_at = 0;
    for (std::uint32_t c = 0; c < 60 && risen_at == 0; ++c)
        for (const WoodItem& item : step_wood_burst_quiet(slow, {}, false, {}, draw, wood_t_view()))
            if (item.tag == WOOD_ITEM_RISEN) risen_at = c;
    EXPECT_EQ(risen_at, 40u);

    // The shrink: scale 5 down by 0.5, fade 1 down by 0.1; the scale reaches 0 on the tenth step, the fade passes
    // 0 on the eleventh, which ends the burst.
    burst.step = 131;
    step_wood_burst_quiet(burst, {}, false, {}, draw, wood_t_view());
    ASSERT_EQ(burst.phase, WOOD_PHASE_SHRINK);
    for (int k = 1; k <= 11; ++k) {
        ASSERT_FALSE(burst.finished) << k;
        EXPECT_TRUE(step_wood_burst_quiet(burst, {}, false, {}, draw, wood_t_view()).empty());
        if (k == 10) {
            for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(burst.core.growth.scale[i], NATIVE_ZERO) << i;
        }
    }
    EXPECT_TRUE(burst.finished);
    EXPECT_EQ(burst.core.growth.fade, NATIVE_ZERO);
    EXPECT_EQ(burst.step, 132u);  // the shrink counts no steps
    EXPECT_TRUE(random.draws.empty());
}

TEST(WoodBurst, SpawnsPiecesByRingWithOneDrawEach) {
    struct Row {
        std::uint8_t rings;
        std::uint32_t index;
        double x;
        double y;
        std::uint32_t scale;
    };
    const std::vector<Row> rows{
        {3, 1, 1450.0, 500.0, 0x40400000u},          // ring 0, 450 at angle 0
        {3, 5, 646.447, 853.553, 0x40400000u},       // ring 1, 500 at 135 degrees
        {4, 12, 1000.0, 500.0 + 0.0, 0x40000000u},   // ring 2, 600 at 180 degrees: x 400
        {4, 16, 1494.975, 5.025, 0x40000000u},       // ring 3, 700 at 315 degrees
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.index);
        support::ScriptedCinematicRandom random;
        random.transported = {{3, 0x80000006u}};
        const WoodBurst burst = wood_t_burst(row.rings, wood_t_point(1000, 500));
        const CinematicBurstPiece piece = spawn_wood_piece(burst, row.index, {}, CinematicDraw{&random, 3, false});
        EXPECT_EQ(random.draws, (std::vector<support::CinematicDrawRecord>{{3, false}}));
        const double expected_x = row.index == 12 ? 400.0 : row.x;
        EXPECT_NEAR(std::bit_cast<float>(piece.position[0].bits), expected_x, 1e-2);
        EXPECT_NEAR(std::bit_cast<float>(piece.position[1].bits), row.y, 1e-2);
        EXPECT_EQ(piece.base, piece.position);
        EXPECT_EQ(piece.scale, (NativeVec4{NativeFloat{row.scale}, NativeFloat{row.scale}, NativeFloat{row.scale}, NATIVE_ONE}));
        EXPECT_EQ(piece.variant, 2);
        EXPECT_EQ(piece.element, 32u);
        EXPECT_EQ(piece.fade_delta, NativeFloat{0x3E000000u});
        EXPECT_EQ(piece.life, 80);
        EXPECT_TRUE(piece.fade_active);
    }
    // On the field ring the point is taken relative to the ring origin and back: 47900 + 450 wraps.
    support::ScriptedCinematicRandom random;
    const WoodBurst seam = wood_t_burst(3, wood_t_point(47900, 0));
    const RingReference ring{0, wood_t_point(0, 0)};
    const CinematicBurstPiece plain = spawn_wood_piece(seam, 1, {}, CinematicDraw{&random, 3, true});
    const CinematicBurstPiece wrapped = spawn_wood_piece(seam, 1, ring, CinematicDraw{&random, 3, true});
    EXPECT_EQ(plain.position[0], native_i32_to_f32(48350));
    EXPECT_EQ(wrapped.position, field_ring_offset(ring.origin, wood_t_point(350, 0)));
}

TEST(WoodBurst, StoreEffectsByRingsModeAndMove) {
    // Three rings: the end-of-ring sound's return address by mode and move, its request in the payload, the
    // shake's address; the centre 500 ahead of the eye is in arc and reach.
    struct Row {
        std::uint32_t mode;
        bool moved;
        std::uint32_t sound_address;
        std::uint32_t shake_address;
    };
    for (const Row& row : {Row{1, false, 0x7DEA28u, 0x7DEAA8u}, Row{1, true, 0x7DEA28u, 0x7DEAA8u},
                           Row{2, false, 0x53DA68u, 0x53DACCu}, Row{2, true, 0x53DA9Cu, 0x53DACCu}}) {
        SCOPED_TRACE(::testing::Message() << row.mode << " " << row.moved);
        const NativeVec4 centre = wood_t_point(500, 0);
        const std::vector<WoodItem> items{
            [&] {
                WoodItem piece;
                piece.piece.position = wood_t_point(7, 8);
                return piece;
            }(),
            WoodItem{WOOD_ITEM_MARKER, {}, {}, 0, std::nullopt},
            WoodItem{WOOD_ITEM_SOUND, {}, centre, 56, 67},
        };
        ReturnAddressStore store{2, {1, 2, 3, 4}};
        wood_items_into_store(items, row.moved, wood_t_view(), store, row.mode);
        // The sound's request went into the payload before the arc test replaced it with centre − eye.
        EXPECT_EQ(store, (ReturnAddressStore{0, {native_i32_to_f32(500).bits, 0, 0, 0}}));

        // Out of the arc the request stays: bits 8..39 and 40..55 of the request word.
        const NativeVec4 behind = wood_t_point(-500, 0);
        ReturnAddressStore kept{0, {0, 0, 0, 0xAB123456u}};
        wood_items_into_store(std::vector<WoodItem>{WoodItem{WOOD_ITEM_SOUND, {}, behind, 56, 67}}, row.moved,
                              wood_t_view(), kept, row.mode);
        const auto q = *burst_sound_request(0x00C07F603C00002Cull, 67, {behind[0], behind[1], behind[2]},
                                            NativeVec3{NATIVE_ZERO, NATIVE_ZERO, NATIVE_ZERO});
        const std::uint32_t word = q[0] | (q[1] << 8) | (q[2] << 16) | (std::uint32_t{q[3]} << 24);
        EXPECT_EQ(kept, (ReturnAddressStore{0, {row.sound_address, 0, word, 0xAB000000u | q[4] | (q[5] << 8)}}));

        ReturnAddressStore shaken{1, {9, 9, 9, 9}};
        wood_items_into_store(std::vector<WoodItem>{WoodItem{WOOD_ITEM_SHAKE, {}, {}, 0, std::nullopt}}, row.moved,
                              wood_t_view(), shaken, row.mode);
        EXPECT_EQ(shaken, (ReturnAddressStore{0, {row.shake_address, 0, 0, 0}}));
    }

    // A sound the three-ring walk cannot hold stops the program, as does the rise's item.
    ReturnAddressStore store;
    EXPECT_DEATH(wood_items_into_store(std::vector<WoodItem>{WoodItem{WOOD_ITEM_SOUND, {}, {}, 56, std::nullopt}}, false,
                                       wood_t_view(), store, 1),
                 "internal error: entered unreachable code: recovered tier-three wood services");
    EXPECT_DEATH(wood_items_into_store(std::vector<WoodItem>{WoodItem{WOOD_ITEM_RISEN, {}, {}, 0, std::nullopt}}, false,
                                       wood_t_view(), store, 2),
                 "internal error: entered unreachable code: recovered tier-three wood services");

    // Four rings: the store is (0, 0, 0, 1) after every step it runs, and a finished burst leaves it alone.
    WoodBurst four = wood_t_burst(4, wood_t_point(500, 0));
    support::ScriptedCinematicRandom random;
    random.transported = {};
    for (std::uint32_t call = 0; !four.finished && call < 200; ++call) {
        random.transported = {{1, call}};
        ReturnAddressStore s{2, {5, 6, 7, 8}};
        step_wood_burst(four, {}, false, {}, CinematicDraw{&random, 1, false}, wood_t_view(), s, 2);
        ASSERT_EQ(s, (ReturnAddressStore{0, {0, 0, 0, NATIVE_ONE.bits}})) << call;
    }
    ReturnAddressStore untouched{2, {5, 6, 7, 8}};
    EXPECT_TRUE(step_wood_burst(four, {}, false, {}, CinematicDraw{&random, 1, false}, wood_t_view(), untouched, 1).empty());
    EXPECT_EQ(untouched, (ReturnAddressStore{2, {5, 6, 7, 8}}));

    WoodBurst broken = wood_t_burst(5, wood_t_point(500, 0));
    EXPECT_DEATH(step_wood_burst_quiet(broken, {}, false, {}, CinematicDraw{&random, 1, false}, wood_t_view()),
                 "internal error: entered unreachable code: wood burst ring count");
}

}  // namespace
}  // namespace ostwend::data
