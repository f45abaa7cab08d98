/*
 * Drives single passes over a pool of effect slots through PassFrame and checks what each pass
 * leaves behind: slots kept or freed, random draws taken, entries queued for drawing, sounds and
 * follow-ups. The EffectSlotPass tests place records in the pool, call run() once per pass and
 * compare the state in between, so most expectations are pass counts. The ChainedStarts tests skip
 * the pass and call the start functions on a SlotPassContext, mainly to pin down how claims and
 * random draws interact when slots are scarce. The order of draws matters throughout because
 * effects share one stream: one draw too many shifts each later effect.
 */
#include "client/effects/slot_pass/effect_slot_pass.hpp"

#include <gtest/gtest.h>

#include "client/effects/slot_pass/chained_starts.hpp"
#include "support/effect_pool_fixture.hpp"

namespace ostwend::client {
namespace {

using support::nf;
using support::npoint;
using support::PassFrame;

TEST(EffectSlotPass, AKillByteFreesTheSlotUnstepped) {
    PassFrame frame;
    frame.state->slots[3] = PointSlot{.point = npoint(1, 2, 3)};
    frame.state->stop_flags[3] = 1;
    frame.run();
    EXPECT_TRUE(std::holds_alternative<FreeEffectSlot>(frame.state->slots[3]));
    // No draw and no scatter entry together show that the stop flag is handled before the slot's
    // own step gets a chance to run.
    EXPECT_EQ(frame.rng.draws(), 0u);
    EXPECT_TRUE(frame.families.scatter.empty());
}

TEST(EffectSlotPass, ScatterSparksDrawOncePerPassForSevenPasses) {
    PassFrame frame;
    frame.state->slots[0] = PointSlot{.point = npoint(1, 2, 3), .flag = 1};
    // The slot must still be live before each of the seven passes, so freeing it early fails here.
    // The draw count is expected to be 1 on each pass, not 1, 2, 3, so it covers the latest run
    // only.
    for (int pass = 1; pass <= 7; ++pass) {
        SCOPED_TRACE(pass);
        ASSERT_TRUE(std::holds_alternative<PointSlot>(frame.state->slots[0]));
        frame.run();
        EXPECT_EQ(frame.rng.draws(), 1u);
    }
    EXPECT_TRUE(std::holds_alternative<FreeEffectSlot>(frame.state->slots[0]));
    ASSERT_EQ(frame.families.scatter.size(), 7u);
    EXPECT_EQ(frame.families.scatter[0].second, 155);
    // An eighth pass over the freed slot must leave the stream untouched.
    frame.run();
    EXPECT_EQ(frame.rng.draws(), 0u);
}

TEST(EffectSlotPass, DelayedSparksRegisterOnTheirSixthPass) {
    PassFrame frame;
    frame.state->slots[0] = DelayedSparkSlot{.point = npoint(1, 2, 3), .sub_id = 9};
    // The seventh pass is there to show that the registration happens once: the list has one entry
    // after pass 6 and still one after pass 7, by which time the slot is free.
    for (int pass = 1; pass <= 7; ++pass) {
        frame.run();
        EXPECT_EQ(frame.families.delayed.size(), pass >= 6 ? 1u : 0u) << pass;
    }
    EXPECT_TRUE(std::holds_alternative<FreeEffectSlot>(frame.state->slots[0]));
}

TEST(EffectSlotPass, VolleysLaunchUpToTheirLimitAndEnd) {
    PassFrame frame;
    auto hits = std::make_shared<std::uint32_t>(0);
    const data::NativeVec3 centre{nf(100), nf(0), nf(80)};
    frame.state->slots[0] = HomingVolleySlot{.hits = hits, .owner = 5, .element = 16, .centre = centre, .limit = 3};
    // Each pass gets one launch for the volley's owner 5 and one for owner 6. Both must be gone
    // afterwards, including on the passes after the third shot, when the volley no longer
    // launches. Six matching launches against a limit of 3 give three shots.
    for (std::uint16_t age = 0; age < 6; ++age) {
        frame.state->launches.push_back({.owner = 5, .element = 16, .centre = centre, .target = centre, .frame = age});
        frame.state->launches.push_back({.owner = 6, .element = 16, .centre = centre, .target = centre, .frame = age});
        frame.run();
        EXPECT_TRUE(frame.state->launches.empty());
    }
    EXPECT_EQ(frame.state->serial_counter, 3u);  // one shot a launching pass, waiting for their release
    EXPECT_EQ(support::slots_of<HomingShotSlot>(*frame.state).size(), 3u);
    // Reaching the launch limit does not end the volley. It keeps its slot until the shared hit
    // count moves, which the test does by hand because it holds the same counter.
    ASSERT_TRUE(std::holds_alternative<HomingVolleySlot>(frame.state->slots[0]));
    *hits = 4;
    frame.run();  // done: hit count 4 >= limit + 1
    frame.run();  // freed
    EXPECT_TRUE(std::holds_alternative<FreeEffectSlot>(frame.state->slots[0]));

    PassFrame old;
    auto held = std::make_shared<std::uint32_t>(0);
    // With no launch queued and a limit of 0, this one pass at age 198 takes the shared counter
    // from 0 to 99.
    old.state->slots[0] = HomingVolleySlot{.hits = held, .owner = 5, .element = 16, .limit = 0, .age = 198};
    old.run();
    EXPECT_EQ(*held, 99u);
    // The counter is handed on, so this slot starts with 99 hits already recorded against a limit
    // of 9.
    old.state->slots[0] = HomingVolleySlot{.hits = held, .owner = 5, .element = 16, .limit = 9, .launched = 0, .age = 201};
    old.run();
    EXPECT_TRUE(std::get<HomingVolleySlot>(old.state->slots[0]).done);
}

TEST(EffectSlotPass, AnInactiveWavePieceIsFreedWithoutADraw) {
    PassFrame frame;
    // The position is in view, so a missing draw can only come from the inactive flag and not from
    // culling.
    frame.state->slots[2] = WavePieceSlot{{.position = support::in_view_point(), .active = false}};
    frame.run();
    EXPECT_TRUE(std::holds_alternative<FreeEffectSlot>(frame.state->slots[2]));
    EXPECT_EQ(frame.draws_of_kind(SPELL_DRAW_WAVE), 0u);
}

TEST(EffectSlotPass, StartsIntoLowerSlotsWaitForTheNextPass) {
    // A burst at age 14 sheds twelve debris pieces: into free slots below it they are not stepped in this
    // pass; above it they are, and draw.
    const auto burst = [] {
        // A fresh burst is built for each pool, so both cases start from the same age, velocity
        // and alpha and differ only in where the free slots lie.
        PlainGroundSlot b{.position = support::in_view_point(), .extra = 29};
        b.motion.age = 14;
        b.motion.velocity = nf(-5.0f);
        b.motion.alpha = data::NATIVE_ONE;
        return b;
    };
    PassFrame low;
    // Idle records block claims. After these loops only slots 0 to 11 are free, exactly enough for
    // the twelve pieces, and all of them lie below the burst in slot 12.
    for (std::size_t i = 0; i < 20; ++i) low.state->slots[i] = IdleSlot{};
    for (std::size_t i = 0; i < 12; ++i) low.state->slots[i] = FreeEffectSlot{};
    low.state->slots[12] = burst();
    for (std::size_t i = 13; i < low.state->slots.size(); ++i) low.state->slots[i] = IdleSlot{};
    low.run();
    EXPECT_EQ(support::slots_of<ImpactShardSlot>(*low.state).size(), 12u);
    // The pass walks the slots upwards, so by the time slot 12 sheds its pieces, slots 0 to 11 are
    // already behind it.
    EXPECT_EQ(low.draws_of_kind(SPELL_DRAW_SPRAY_PIECE), 0u);

    PassFrame high;
    // With the burst in slot 0, the pieces can only land above it, where the same walk still
    // reaches them.
    high.state->slots[0] = burst();
    high.run();
    EXPECT_EQ(support::slots_of<ImpactShardSlot>(*high.state).size(), 12u);
    EXPECT_GT(high.draws_of_kind(SPELL_DRAW_SPRAY_PIECE), 0u);
}

TEST(EffectSlotPass, FamiliesOutsideThePassAreHandedOver) {
    PassFrame frame;
    frame.state->slots[4] = TwinPointSlot{};
    frame.state->slots[7] = GroundSpraySlot{};
    frame.run();
    // The recorded indices also fix the order of the hand-over, lowest slot first.
    EXPECT_EQ(frame.families.family_steps, (std::vector<std::size_t>{4, 7}));
}

TEST(EffectSlotPass, StrikesAdvanceRetireAndFree) {
    PassFrame frame;
    store_lightning_strike(*frame.state, data::LightningRays{});
    // The families double ends the strike on its second advance. The expected timeline is: pass 1
    // advances and draws, pass 2 advances and ends, pass 3 raises the flash notice and retires,
    // pass 4 frees the entry.
    frame.families.advances_left = 2;
    frame.run();
    EXPECT_EQ(frame.draws_of_kind(SPELL_DRAW_LIGHTNING_RAY), 1u);
    frame.run();  // the second advance ends it
    EXPECT_EQ(frame.state->strikes[0].marker, STRIKE_HELD);
    frame.run();
    EXPECT_EQ(frame.state->flash_notice.kind, 1u);
    EXPECT_EQ(frame.state->strikes[0].marker, STRIKE_RETIRED);
    frame.run();
    EXPECT_EQ(frame.state->strikes[0].marker, STRIKE_FREE);
    // The count stays at 2 over four passes, so an ended strike is not advanced again while it
    // waits to be freed.
    EXPECT_EQ(frame.families.advances, 2);
}

TEST(EffectSlotPass, DrainsTheImpactsQueuedBeforeIt) {
    PassFrame frame;
    // The request's count of 2 becomes two follow-ups within the same run, and the queue is left
    // empty.
    frame.state->impacts.push_back({.count = 2, .a = npoint(0, 0, 0), .value = nf(45).bits, .kind = 2});
    frame.run();
    EXPECT_EQ(frame.out.size(), 2u);
    EXPECT_TRUE(frame.state->impacts.empty());
}

// Chained starts made straight from their entry points.

TEST(ChainedStarts, AnElementOneTwentyEightLandingRingsAndGrows) {
    // Ten free slots are exactly what this landing needs: nine shards in slots 0 to 8 and the
    // growth in slot 9.
    PassFrame frame{10};
    SlotPassContext c = frame.context();
    land_element_strike(c, 128, support::in_view_point(), nf(0));
    const auto shards = support::slots_of<ImpactShardSlot>(*frame.state);
    ASSERT_EQ(shards.size(), 9u);
    for (const ImpactShardSlot* s : shards) {
        EXPECT_EQ(s->shard.particle, 65521);
        EXPECT_EQ(s->shard.lifetime, 60);
        EXPECT_EQ(s->shard.mode, 3);
    }
    std::size_t sets = 0;
    for (const EffectFollowUp& f : frame.out)
        if (const auto* a = std::get_if<AttachedParticleFollowUp>(&f); a && a->sub_kind == ATTACHED_GROUP && a->selector == 1)
            ++sets;
    EXPECT_EQ(sets, 9u);
    const auto* growth = std::get_if<SprayGrowthSlot>(&frame.state->slots[9]);
    ASSERT_NE(growth, nullptr);
    EXPECT_EQ(growth->point[3], data::NATIVE_ONE);
    EXPECT_EQ(growth->variant, 4u);
}

TEST(ChainedStarts, AnElementSixtyFourLandingCallsTheLightning) {
    PassFrame frame;
    SlotPassContext c = frame.context();
    land_element_strike(c, 64, support::in_view_point(), nf(0));
    EXPECT_TRUE(support::slots_of<ImpactShardSlot>(*frame.state).empty());
    std::vector<std::uint64_t> codes;
    for (const FieldSoundCue& s : frame.sounds) codes.push_back(s.sound);
    // Comparing whole vectors checks the order of the cues as well as their codes.
    EXPECT_EQ(codes, (std::vector<std::uint64_t>{41, 68}));
    EXPECT_EQ(frame.state->strikes[0].marker, STRIKE_HELD);
    const auto growth = support::slots_of<SprayGrowthSlot>(*frame.state);
    ASSERT_EQ(growth.size(), 1u);
    EXPECT_EQ(growth[0]->point[3], nf(2.0f));
    std::vector<std::uint16_t> records;
    for (const EffectFollowUp& f : frame.out)
        if (const auto* r = std::get_if<RecordParticleFollowUp>(&f)) records.push_back(r->particle);
    EXPECT_EQ(records, (std::vector<std::uint16_t>{190, 191}));
}

TEST(ChainedStarts, ALandingWithoutSlotsStillSoundsShakesAndRecords) {
    // With no free slot, nothing can be started in the pool, so whatever is still observed does
    // not depend on a claim.
    PassFrame frame{0};
    SlotPassContext c = frame.context();
    land_element_strike(c, 16, support::in_view_point(), nf(0));
    EXPECT_EQ(frame.sounds.size(), 1u);
    EXPECT_EQ(frame.rng.draws(), 9u);  // the ring's draws
    // The three follow-ups are read by position, so the shake notice must come before both
    // particle records.
    ASSERT_EQ(frame.out.size(), 3u);
    EXPECT_EQ(std::get<ShakeNoticeFollowUp>(frame.out[0]), (ShakeNoticeFollowUp{0, 0x0A01, 0}));
    EXPECT_EQ(std::get<RecordParticleFollowUp>(frame.out[1]).particle, 91);
    EXPECT_EQ(std::get<RecordParticleFollowUp>(frame.out[2]).particle, 93);
}

TEST(ChainedStarts, MaterialDebrisDrawCounts) {
    // Draws are written as first pass plus second pass, with six pieces tried in each. In the
    // second pass a piece costs one draw without a slot and two with one, giving 6 or 12. The
    // first pass costs one, three or two draws a piece in these rows, giving 6, 18 or 12.
    const struct {
        const char* name;
        std::uint32_t clump;
        std::size_t free;
        std::uint64_t draws;
        std::size_t pieces;
    } cases[] = {
        {"m 3, empty pool: one draw a first-pass piece", 41, 0, 6 + 6, 0},
        {"m 3, roomy", 41, support::ROOMY_POOL, 6 + 12, 12},
        {"m 2, roomy: three draws a first-pass piece", 37, support::ROOMY_POOL, 18 + 12, 12},
        {"m 0, one slot: the second pass finds none", 29, 1, 12 + 6, 1},
        {"clump outside 29..44 sheds none", 50, support::ROOMY_POOL, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PassFrame frame{c.free};
        SlotPassContext context = frame.context();
        start_material_debris(context, c.clump, npoint(0, 0, 0));
        EXPECT_EQ(frame.rng.draws(), c.draws);
        EXPECT_EQ(support::slots_of<ImpactShardSlot>(*frame.state).size(), c.pieces);
    }
}

TEST(ChainedStarts, TieredSprayPiecesDrawBeforeTheirClaim) {
    // In a roomy pool, element 16 takes 6 draws for 3 pieces, two each. With a single slot it
    // still takes 4, more than the one placed piece accounts for, so pieces that find no slot draw
    // too. Element 64 neither draws nor starts anything.
    const struct {
        std::uint32_t element;
        std::size_t free;
        std::uint64_t draws;
        std::size_t pieces;
    } cases[] = {{8, 1, 3, 1}, {16, 1, 4, 1}, {16, support::ROOMY_POOL, 6, 3}, {64, support::ROOMY_POOL, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        PassFrame frame{c.free};
        SlotPassContext context = frame.context();
        start_tiered_spray_pieces(context, {.position = npoint(1, 1, 1), .element = c.element,
                                            .tier_word = std::uint64_t{2} << 48}, 3);
        EXPECT_EQ(frame.rng.draws(), c.draws);
        EXPECT_EQ(support::slots_of<SprayPieceSlot>(*frame.state).size(), c.pieces);
    }
}

TEST(ChainedStarts, ElementBurstsSplitIntoPhasesOnlyFromTheFirst) {
    PassFrame frame;
    SlotPassContext context = frame.context();
    // zero_a is left at 0 here, which marks the first start. It yields four bursts numbered 1 to 4
    // in slot order.
    start_element_burst_chain(context, {.position = npoint(1, 1, 1), .element_index = 2, .special = 3, .state = 12});
    const auto bursts = support::slots_of<ElementBurstSlot>(*frame.state);
    ASSERT_EQ(bursts.size(), 4u);
    for (std::uint64_t k = 0; k < 4; ++k) EXPECT_EQ(bursts[k]->zero_a, k + 1);
    // A start that already carries a phase number must not split again, so the count stays at
    // four.
    start_element_burst_chain(context, {.position = npoint(1, 1, 1), .element_index = 2, .zero_a = 1, .state = 12});
    EXPECT_EQ(support::slots_of<ElementBurstSlot>(*frame.state).size(), 4u);
    start_element_burst_chain(context, {.position = npoint(1, 1, 1), .element_index = 3, .special = 1, .state = 22});
    // No shards existed before this call, so all eight come from the start with state 22.
    EXPECT_EQ(support::slots_of<ImpactShardSlot>(*frame.state).size(), 8u);
}

TEST(ChainedStarts, RayStormsDrawTheirRayCountWithoutAFreeStrike) {
    PassFrame frame;
    // Marking each strike as held leaves none to claim.
    for (LightningStrike& s : frame.state->strikes) s.marker = STRIKE_HELD;
    // The generator is copied before the call because the start advances the frame's own one.
    data::Mt19937 expected = frame.mt;
    SlotPassContext context = frame.context();
    start_ray_strike(context, {.position = npoint(0, 0, 0)});
    data::mt19937_next_u32(expected);
    EXPECT_NE(frame.mt, expected);  // the count and the bolt were drawn, the bolt dropped
}

}  // namespace
}  // namespace ostwend::client
