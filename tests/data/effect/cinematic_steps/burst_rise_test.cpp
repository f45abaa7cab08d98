/*
 * Steps a single BurstRise piece and checks its course from the first climb to its end. A shared
 * builder gives the tests fresh pieces. Each step changes the piece in place and returns a frame
 * holding the values from before that step, so the frames run one step behind the piece. The later
 * tests cover the end by life, the ring coordinate space, the one event that carries the caller's
 * rotation, and the calls that must abort. Expected values are float bit patterns, so a change in
 * rounding shows up.
 */
#include "data/effect/cinematic_steps/burst_rise.hpp"

#include <gtest/gtest.h>

namespace ostwend::data {
namespace {

constexpr NativeFloat RISE_T_ONE{0x3F800000u};

// A wood piece as the wood burst spawns it: fading in from 0 by 1/8, life 80.
BurstRise rise_t_piece(const NativeVec4& base) {
    BurstRise piece;
    // The checked positions are the base plus the offset, so the base stays fixed while the offset
    // moves.
    piece.position = piece.base = base;
    piece.rotation = {NativeFloat{0}, NativeFloat{0}, NativeFloat{0x3FC90FDBu}, NativeFloat{0}};
    piece.scale = {NativeFloat{0x40400000u}, NativeFloat{0x40400000u}, NativeFloat{0x40400000u}, RISE_T_ONE};
    piece.offset = piece.speed = {NativeFloat{0}, NativeFloat{0}, NativeFloat{0}, RISE_T_ONE};
    piece.element = 32;
    piece.life = 80;
    piece.fade_from = NativeFloat{0};
    piece.fade_to = RISE_T_ONE;
    piece.fade_delta = NativeFloat{0x3E000000u};
    piece.fade_active = true;
    return piece;
}

TEST(BurstRise, ClimbsShuddersHoversThenSinksAndFades) {
    const NativeVec4 base{NativeFloat{0x447A0000u}, NativeFloat{0x44FA0000u}, NativeFloat{0}, RISE_T_ONE};
    const CoordinateSpace plain{COORDINATE_PLAIN, {}};
    BurstRise piece = rise_t_piece(base);
    std::vector<BurstRiseFrame> frames;
    while (!piece.finished && frames.size() < 100) frames.push_back(burst_rise_step(piece, plain));

    // 38 steps: the fade-out runs from old count 28 and passes 0 on its tenth step.
    ASSERT_EQ(frames.size(), 38u);
    EXPECT_EQ(piece.fade, NativeFloat{0});
    // Life drops by one per step and 42 is left here, so it is the fade that ends this piece.
    EXPECT_EQ(piece.life, 80 - 38);
    BurstRise replay = rise_t_piece(base);
    burst_rise_step(replay, plain);
    EXPECT_EQ(replay.offset[2], NativeFloat{0xC4924000u});  // −1170
    EXPECT_EQ(replay.speed[0], NativeFloat{0x42C80000u});   // 100
    burst_rise_step(replay, plain);
    EXPECT_EQ(replay.speed[0], NativeFloat{0x42C5CCCCu});   // 98.9, truncated
    // The speed is lowered before it is added: 100 − 1.1 = 98.9, then −1170 + 98.9 = −1071.1.
    // Adding first would give −1070.
    EXPECT_EQ(replay.offset[2], NativeFloat{0xC485E333u});  // −1071.1
    // The sum covers all four components, so the w of 1 in the base and the w of 1 in the offset
    // make 2.
    EXPECT_EQ(replay.position, (NativeVec4{base[0], base[1], NativeFloat{0xC485E333u}, NativeFloat{0x40000000u}}));

    // The frames carry the values of before each step; the fade-in reaches 1.0 on the eighth step.
    EXPECT_EQ(frames[1].position[2], NativeFloat{0xC4924000u});
    // Eight steps of 0.125 from 0 make 1.0, and frame 8 is the first to show what the eighth step
    // left.
    EXPECT_EQ(frames[8].fade, RISE_T_ONE);
    for (std::size_t c = 15; c <= 28; ++c) EXPECT_EQ(frames[c].fade, RISE_T_ONE) << c;
    // The step at count 28 takes off a tenth, which frame 29 shows as 0.9. Frame 37 is just under
    // 0.1, so one more tenth goes below 0 and the fade is held there.
    EXPECT_EQ(frames[29].fade, NativeFloat{0x3F666666u});
    EXPECT_EQ(frames[37].fade, NativeFloat{0x3DCCCCC4u});
    // Shudder: the speed flips at old counts 14 to 16; hovering it is −10 and the height stays.
    BurstRise hover = rise_t_piece(base);
    // Twenty steps use up counts 0 to 19, so the next step runs at count 20, after the shudder and
    // before the fade-out.
    for (int i = 0; i < 20; ++i) burst_rise_step(hover, plain);
    const NativeFloat height = hover.offset[2];
    burst_rise_step(hover, plain);
    EXPECT_EQ(hover.offset[2], height);
    EXPECT_EQ(hover.speed[0], NativeFloat{0xC1200000u});
}

TEST(BurstRise, TheLifeEndsThePieceWhateverItsFade) {
    BurstRise piece = rise_t_piece({});
    piece.life = 20;  // ends while the fade-out still runs
    int steps = 0;
    while (!piece.finished) {
        burst_rise_step(piece, CoordinateSpace{COORDINATE_PLAIN, {}});
        ++steps;
    }
    // Twenty steps bring a life of 20 down to 0, and the piece finishes on the step after that.
    EXPECT_EQ(steps, 21);
    EXPECT_TRUE(piece.fade_active);
}

TEST(BurstRise, OnTheRingThePositionIsBroughtNearTheOriginAndNotWrapped) {
    const CoordinateSpace ring{COORDINATE_FIELD_RING, {NativeFloat{0x47379800u}, NativeFloat{0x42C80000u}, {}, {}}};  // 47000, 100
    BurstRise piece = rise_t_piece({NativeFloat{0x42C80000u}, NativeFloat{0x43480000u}, NativeFloat{0}, RISE_T_ONE});  // 100, 200
    burst_rise_step(piece, ring);
    // The base x of 100 becomes 100 + 48000 = 48100, which is 1100 from the origin's 47000 instead
    // of 46900. Here w stays 1, unlike the 2 of plain space.
    EXPECT_EQ(piece.position, (NativeVec4{NativeFloat{0x473BE400u}, NativeFloat{0x43480000u}, NativeFloat{0xC4924000u},
                                          RISE_T_ONE}));  // x 48100
}

TEST(BurstRise, TheRisenPieceCarriesTheCallersRotationOnce) {
    BurstRise piece = rise_t_piece({});
    const NativeVec4 caller{NativeFloat{1}, NativeFloat{2}, NativeFloat{3}, NativeFloat{4}};
    std::optional<NativeVec4> rotation = caller;
    std::vector<std::size_t> with_event;
    for (std::size_t c = 0; c < 40; ++c) {
        const BurstRiseFrame frame = burst_rise_step_with_rotation(piece, CoordinateSpace{COORDINATE_PLAIN, {}}, rotation);
        if (!frame.event) continue;
        with_event.push_back(c);
        // Unlike the rest of the frame, the event holds the position the piece has after the step.
        EXPECT_EQ(*frame.event, (PieceEvent{1, {piece.position, caller, NativeVec4{}, NativeVec4{}}}));
    }
    EXPECT_EQ(with_event, std::vector<std::size_t>{14});
    // The step that takes the caller's rotation leaves a fixed one in its place, a quarter turn
    // back in x with w 1.
    EXPECT_EQ(rotation, (NativeVec4{NativeFloat{0xBFC90FDBu}, NativeFloat{0}, NativeFloat{0}, RISE_T_ONE}));
}

TEST(BurstRiseDeathTest, CallerFaultsStop) {
    BurstRise piece = rise_t_piece({});
    // Fourteen steps cover counts 0 to 13, so the next is the one at count 14 that needs a
    // rotation.
    for (int i = 0; i < 14; ++i) burst_rise_step(piece, CoordinateSpace{});
    std::optional<NativeVec4> none;
    EXPECT_DEATH(burst_rise_step_with_rotation(piece, CoordinateSpace{}, none), "native caller rotation");
    BurstRise earth = rise_t_piece({});
    earth.element = 4;
    EXPECT_DEATH(burst_rise_step(earth, CoordinateSpace{}), "burst rise of element 32");
}

}  // namespace
}  // namespace ostwend::data
