/*
 * Places bosses and ring emitters straight into effect slots, runs the slot pass or the event
 * functions, and checks what comes out. A boss moves through numbered phases kept in its slot, and
 * the tests start it in the phase they need instead of playing the ones before. Results come back
 * through the frame: changed slots, sounds, draws, and follow-ups whose order matters. Emitter
 * events and boss requests are run directly on a context that works on the same frame.
 */
#include "client/effects/slot_pass/boss_phase.hpp"

#include <gtest/gtest.h>

#include "support/effect_pool_fixture.hpp"
#include "support/log_capture.hpp"

namespace ostwend::client {
namespace {

using support::nf;
using support::npoint;
using support::PassFrame;

// Position and centre start at the same point, and both bindings start live so that a test can see
// them being cleared at the end.
BossPhaseSlot boss_at(std::uint32_t phase, const NativeVec4& at = support::out_of_view_point()) {
    BossPhaseSlot boss{.position = at, .radius = nf(300), .centre = at, .phase = phase, .active = true};
    boss.bindings[0].live = boss.bindings[1].live = true;
    return boss;
}

// Holds the sounds of the latest pass only, in the order they were issued, so it must be read
// before the next run.
std::vector<std::uint64_t> boss_sounds(const PassFrame& frame) {
    std::vector<std::uint64_t> codes;
    for (const FieldSoundCue& s : frame.sounds) codes.push_back(s.sound);
    return codes;
}

// The pass that leaves phase 5 sets the wait, and counting starts with the pass after it. The 23rd
// pass leaves phase 6 and is the one that plays sound 101. The limit of 100 keeps a boss that
// never jumps from hanging the test.
TEST(BossPhase, SeedSevenWaitsTwentyThreeFramesBeforeItsJump) {
    PassFrame frame;
    BossPhaseSlot boss = boss_at(5);
    boss.phase_frames = 5;
    boss.seed = 7;
    frame.state->slots[0] = boss;
    frame.run();
    const auto& waiting = std::get<BossPhaseSlot>(frame.state->slots[0]);
    EXPECT_EQ(waiting.phase, 6u);
    EXPECT_EQ(waiting.wait, 23u);
    int passes = 0;
    while (std::get<BossPhaseSlot>(frame.state->slots[0]).phase == 6 && passes < 100) {
        ++passes;
        frame.run();
    }
    EXPECT_EQ(passes, 23);
    EXPECT_EQ(boss_sounds(frame), (std::vector<std::uint64_t>{101}));
}

// The phase frame count starts at 0, so the pass index equals the phase frame. Quiet removes the
// sounds but not the drawing: one clump is still drawn in the last pass.
TEST(BossPhase, CirclingSoundsOnPhaseFramesOneAndTwentySix) {
    for (bool quiet : {false, true}) {
        SCOPED_TRACE(quiet);
        PassFrame frame;
        BossPhaseSlot boss = boss_at(4);
        boss.quiet = quiet;
        frame.state->slots[0] = boss;
        std::vector<int> at;
        for (int pass = 0; pass < 40; ++pass) {
            frame.run();
            if (!frame.sounds.empty()) at.push_back(pass);
        }
        EXPECT_EQ(at, quiet ? std::vector<int>{} : (std::vector<int>{1, 26}));
        EXPECT_EQ(frame.draws_of_kind(SPELL_DRAW_VIEWED_CLUMP), 1u);
    }
}

// Ending takes two passes. The first only sets the flag and leaves the boss in its slot; the next
// frees the slot and draws no clump.
TEST(BossPhase, EndsAtTotalFrameSixHundredOneAndIsFreedAfter) {
    PassFrame frame;
    BossPhaseSlot boss = boss_at(3);
    boss.total_frames = 601;
    frame.state->slots[0] = boss;
    frame.run();
    EXPECT_NE(std::get<BossPhaseSlot>(frame.state->slots[0]).flags & BOSS_ENDED, 0);
    frame.run();
    EXPECT_TRUE(std::holds_alternative<FreeEffectSlot>(frame.state->slots[0]));
    EXPECT_EQ(frame.draws_of_kind(SPELL_DRAW_VIEWED_CLUMP), 0u);
}

// Three pieces at two random draws each make 6, even when the boss holds the only slot and no
// piece can be placed. The sound, the particle request and the move to phase 1 do not depend on
// free slots either.
TEST(BossPhase, LeapDebrisDrawsTwiceAPieceWithoutSlots) {
    for (std::size_t free : {std::size_t{1}, support::ROOMY_POOL}) {
        SCOPED_TRACE(free);
        PassFrame frame{free};
        frame.state->slots[0] = boss_at(0);
        frame.run();
        EXPECT_EQ(frame.rng.draws(), 6u);
        EXPECT_EQ(support::slots_of<ImpactShardSlot>(*frame.state).size(), free == 1 ? 0u : 3u);
        EXPECT_EQ(boss_sounds(frame), (std::vector<std::uint64_t>{39}));
        ASSERT_FALSE(frame.out.empty());
        EXPECT_EQ(std::get<RecordParticleFollowUp>(frame.out.back()).particle, 241);
        EXPECT_EQ(std::get<BossPhaseSlot>(frame.state->slots[0]).phase, 1u);
    }
}

TEST(BossPhase, LandsWithItsQuake) {
    PassFrame frame;
    BossPhaseSlot boss = boss_at(7, support::in_view_point());
    // At height 0.5 and a rise of -1 the next move would end at -0.5, so the boss reaches the
    // ground in this very pass.
    boss.position[2] = nf(0.5f);
    boss.rise = nf(-1.0f);
    frame.state->slots[0] = boss;
    frame.run();
    EXPECT_EQ(std::get<BossPhaseSlot>(frame.state->slots[0]).phase, 8u);
    EXPECT_EQ(boss_sounds(frame), (std::vector<std::uint64_t>{35}));
    // Guards the indexed reads below. The tint must come first and the shake second, since
    // std::get throws when an entry holds another type.
    ASSERT_GE(frame.out.size(), 3u);
    EXPECT_EQ(std::get<TintFollowUp>(frame.out[0]).hold, 30);
    EXPECT_EQ(std::get<ShakeNoticeFollowUp>(frame.out[1]), (ShakeNoticeFollowUp{2, 0x0A01, 2}));
    EXPECT_EQ(support::slots_of<ImpactShardSlot>(*frame.state).size(), 3u);
    const auto rings = support::slots_of<RingChildSlot>(*frame.state);
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_EQ(rings[0]->child.kind, 3u);
    EXPECT_EQ(std::get<data::SprayGrowth>(rings[0]->child.state).marker, 1);
    std::vector<std::uint16_t> records;
    for (const EffectFollowUp& f : frame.out)
        if (const auto* r = std::get_if<RecordParticleFollowUp>(&f)) records.push_back(r->particle);
    EXPECT_EQ(records, (std::vector<std::uint16_t>{239, 240}));
    frame.run();  // phase 8: ended, both bindings cleared
    // The boss is still in its slot after phase 8, so its cleared bindings can be read here; the
    // following pass frees the slot and would leave this reference stale.
    const auto& ended = std::get<BossPhaseSlot>(frame.state->slots[0]);
    EXPECT_FALSE(ended.bindings[0].live || ended.bindings[1].live);
    frame.run();
    EXPECT_TRUE(std::holds_alternative<FreeEffectSlot>(frame.state->slots[0]));
}

// Cursor times count 256 to a frame, so a step of 256 moves one frame per pass and the last frame
// of three lies at 2 * 256 = 512.
TEST(BossPhase, BindingsAdvanceOverTheirClip) {
    PassFrame frame;
    frame.state->boss_clips = {{3, true}};
    BossPhaseSlot boss = boss_at(2);
    boss.bindings[0].cursor.step = 256;
    frame.state->slots[0] = boss;
    std::vector<std::uint32_t> times;
    for (int pass = 0; pass < 4; ++pass) {
        frame.run();
        times.push_back(std::get<BossPhaseSlot>(frame.state->slots[0]).bindings[0].cursor.frame);
    }
    // Frames 0..2: 256, then 512 reaches the last frame of a looping clip and starts over.
    EXPECT_EQ(times, (std::vector<std::uint32_t>{256, 0, 256, 0}));
}

// The first event makes a ring carrying piece 167 and the emitter remembers its slot; the second
// event finds the ring through that slot and raises its charge from 0 to 1. In the other order
// there would be no ring to charge.
TEST(RingEmitter, AChargeAfterItsRingCountsOnce) {
    PassFrame frame;
    frame.state->slots[0] = RingChildSlot{.child = {.kind = 0, .position = npoint(1, 2, 3)}};
    SlotPassContext context = frame.context();
    const std::vector<data::EmitterEvent> events{{0, 0, 167}, {3, 0, 0}};
    run_emitter_events(context, 0, npoint(1, 2, 3), events);
    const auto& emitter = std::get<RingChildSlot>(frame.state->slots[0]);
    ASSERT_TRUE(emitter.charge_present);
    const auto& ring = std::get<RingChildSlot>(frame.state->slots[emitter.charge_slot]);
    EXPECT_EQ(ring.child.kind, 1u);
    EXPECT_EQ(std::get<data::RingSpriteChild>(ring.child.state).charge, 1);
    EXPECT_EQ(std::get<data::RingSpriteChild>(ring.child.state).piece, 167);
}

// A charge with no ring asks for an abort of the emitter's slot, but the remaining events still
// run. Level 9 is skipped with a warning and level 8 makes a ring.
TEST(RingEmitter, AChargeWithoutItsRingAsksForAnAbort) {
    support::LogCapture log{"ostwend::client::boss_phase"};
    PassFrame frame;
    frame.state->slots[4] = RingChildSlot{.child = {.kind = 0}};
    SlotPassContext context = frame.context();
    const std::vector<data::EmitterEvent> events{{3, 0, 0}, {2, 9, 0}, {2, 8, 0}};
    run_emitter_events(context, 4, npoint(0, 0, 0), events);
    ASSERT_EQ(frame.out.size(), 1u);
    EXPECT_EQ(std::get<AbortFollowUp>(frame.out[0]).slot, 4u);
    const auto rings = support::slots_of<RingChildSlot>(*frame.state);
    // The emitter itself is one of the two, so only one new ring was made.
    ASSERT_EQ(rings.size(), 2u);
    EXPECT_EQ(std::get<data::RingClumpChild>(rings[0]->child.state).duration, 20);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"warning ring emitter in slot 4: charge without its ring",
                                                     "warning ring emitter in slot 4: lightning ring of level 9 skipped"}));
}

// Slot 0 holds no emitter here, so the single ring counted below was made by the event itself,
// along with 12 pieces.
TEST(RingEmitter, RecordRequestsSwapTintAndShakeKinds) {
    PassFrame frame;
    SlotPassContext context = frame.context();
    const std::vector<data::EmitterEvent> events{{4, 0, 0}};
    run_emitter_events(context, 0, support::out_of_view_point(), events);
    EXPECT_EQ(boss_sounds(frame), (std::vector<std::uint64_t>{35}));
    ASSERT_FALSE(frame.out.empty());
    EXPECT_EQ(std::get<TintFollowUp>(frame.out[0]).hold, 50);
    EXPECT_EQ(support::slots_of<ImpactShardSlot>(*frame.state).size(), 12u);
    EXPECT_EQ(support::slots_of<RingChildSlot>(*frame.state).size(), 1u);
    EXPECT_EQ(std::get<RecordParticleFollowUp>(frame.out.back()).particle, 243);

    // A separate frame keeps the emitter's follow-ups out of the list. Each request becomes one
    // follow-up in the order given, and its word is passed on as the shape of a shake or the hold
    // of a tint.
    PassFrame boss;
    SlotPassContext boss_context = boss.context();
    const std::vector<BossRequest> requests{{.kind = BOSS_SHAKE, .word = 0x0802, .mode = 0},
                                            {.kind = BOSS_TINT, .word = 9}};
    run_boss_requests(boss_context, requests);
    ASSERT_EQ(boss.out.size(), 2u);
    EXPECT_EQ(std::get<ShakeNoticeFollowUp>(boss.out[0]).shape, 0x0802);
    EXPECT_EQ(std::get<TintFollowUp>(boss.out[1]).hold, 9);
}

}  // namespace
}  // namespace ostwend::client
