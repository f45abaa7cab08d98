/*
 * Runs the slot pass with the real slot families in place of the recording double and follows each
 * effect from its start until its slot is free. Tests start or place a record, run pass after
 * pass, and compare the passes taken, the draw entries, the sounds and the particles left in the
 * world. Effects commonly finish in two stages, a last step that marks them done and a later pass
 * that frees the slot, so lifetimes come out longer than the number of drawn ages. The block tests
 * go through spawn_hit_effects first, which claims the slot and the target's binding key that the
 * pass later gives back.
 */
#include "client/effects/slot_pass/slot_families.hpp"

#include <gtest/gtest.h>

#include "client/effects/combat/combat_effect_frame.hpp"
#include "client/effects/combat/slot_starters.hpp"
#include "client/effects/motion/lightning_segments.hpp"
#include "client/effects/spells/special_ring.hpp"
#include "data/effect/lightning_rays.hpp"
#include "support/effect_pool_fixture.hpp"
#include "support/effect_state_scenes.hpp"

#include "data/native/host_single.hpp"

#include <algorithm>
#include <functional>
#include <string>

namespace ostwend::client {
namespace {

using support::nf;
using support::npoint;

// A pass frame over the real families, with the actor 7 standing in view.
struct FamilyFrame : support::PassFrame {
    FieldSlotFamilies real;
    static constexpr std::uint32_t ACTOR = 7;

    FamilyFrame() {
        // The base frame steps through this pointer, which now refers to the object's own member.
        // A copied or moved frame would keep pointing at the old object, so each test builds its
        // frame in place.
        stepping = &real;
        actors[data::ActorKey::narrow(ACTOR)] = {{500.0f, 0.0f, 0.0f}, 100.0f};
    }
    /// Passes until slot 0 is free again (at most `limit`); the number of passes it took.
    int passes_until_free(int limit) {
        // At least one pass runs before the slot is looked at, so the smallest result is 1. The -1
        // after the limit cannot match an expected count.
        for (int pass = 1; pass <= limit; ++pass) {
            run();
            if (std::holds_alternative<FreeEffectSlot>(state->slots[0])) return pass;
        }
        return -1;
    }
    std::vector<std::uint16_t> pool_resources() const {
        std::vector<std::uint16_t> out;
        // Lists the resource of each occupied particle slot in pool order, with repeats, so its
        // size is also the number of live particles.
        for (const data::OnlineParticleSlot& s : fx.world.online)
            if (s.state != data::PARTICLE_SLOT_FREE) out.push_back(s.particle.resource);
        return out;
    }
};

TEST(SlotFamilies, LevelUpsAttachFirstThenShowSoundOnceAndEnd) {
    // Character 99 is never entered among the frame's actors, which makes it the absent case.
    for (const bool present : {true, false}) {
        SCOPED_TRACE(present);
        FamilyFrame frame;
        const std::uint32_t character = present ? FamilyFrame::ACTOR : 99;
        start_record_slot(*frame.state, SlotRecord{.kind = 1, .character = character, .point = support::in_view_point(),
                                                   .height = nf(160), .value = nf(10), .flag = 1});
        int drawn = 0, sounded_at = 0, first_draw = 0;
        int pass = 0;
        while (!std::holds_alternative<FreeEffectSlot>(frame.state->slots[0]) && pass < 200) {
            ++pass;
            // The cast lists are emptied before each pass, and the same record is then expected on
            // every drawing pass.
            frame.casts.lists = {};
            frame.run();
            for (const SpellDrawEntry& e : frame.state->spell_draws.entries) {
                ASSERT_EQ(e.kind, SPELL_DRAW_CAST);
                EXPECT_EQ(std::get<CastDraw>(e.record), (CastDraw{3, 0}));
                if (drawn++ == 0) first_draw = pass;
            }
            // Holds the pass of the first sound and turns to -1 on a repeat, so the check against
            // 51 also proves that the sound played once.
            for (const FieldSoundCue& cue : frame.sounds)
                if (cue.sound == LEVEL_UP_SOUND) sounded_at = sounded_at == 0 ? pass : -1;
        }
        if (present) {
            // Ages 0..81 step, 50..81 draw; the step after the last clears the active flag.
            EXPECT_EQ(pass, 83);
            // Pass n steps age n - 1, so age 50 is drawn on pass 51. Ages 50 to 81 make 32 draws,
            // and pass 83 finds the flag cleared and frees the slot.
            EXPECT_EQ(first_draw, 51);
            EXPECT_EQ(drawn, 32);
            EXPECT_EQ(sounded_at, 51);
        } else {
            // Without its actor the record lasts two passes and leaves neither a draw nor a sound.
            EXPECT_EQ(pass, 2);
            EXPECT_EQ(drawn, 0);
            EXPECT_EQ(sounded_at, 0);
        }
    }
}

TEST(SlotFamilies, RingPuffsDrawFadeAndBurstAsTheirTwinStartsThem) {
    FamilyFrame frame;
    const NativeVec4 at = support::in_view_point();
    // Both slots get the same point and velocity and differ only in the second argument. 0 gives
    // the puff that is drawn, 1 the twin that only throws sparks.
    start_twin_point_slot(*frame.state, 0, at, {nf(0.5f), nf(0), nf(0.25f), nf(0)});
    start_twin_point_slot(*frame.state, 1, at, {nf(0.5f), nf(0), nf(0.25f), nf(0)});
    std::vector<float> alphas;
    std::vector<std::size_t> pooled;
    for (int pass = 1; pass <= 18; ++pass) {
        frame.run();
        for (const SpellDrawEntry& e : frame.state->spell_draws.entries) {
            ASSERT_EQ(e.kind, SPELL_DRAW_RING_MODEL);
            const auto& d = std::get<RingModelDraw>(e.record);
            EXPECT_EQ(d.position, at);
            alphas.push_back(data::host_single(d.alpha));
        }
        // Sizes are taken after every pass because the sparks stay in the pool: 5, then 10, then
        // still 10 once the twin has stopped.
        pooled.push_back(frame.pool_resources().size());
        // The burst twin is finished on its third pass and freed on its fourth.
        EXPECT_EQ(std::holds_alternative<FreeEffectSlot>(frame.state->slots[1]), pass >= 4) << pass;
    }
    // The drawn puff: 1.0 for ages 0..7, then eighths down to 0 at 15 and 16; freed on its eighteenth pass.
    const std::vector<float> expected{1, 1, 1, 1, 1, 1, 1, 1, 0.875f, 0.75f, 0.625f, 0.5f, 0.375f, 0.25f, 0.125f, 0, 0};
    // Exact comparison of floats works here because eighths have exact binary forms.
    EXPECT_EQ(alphas, expected);
    EXPECT_TRUE(std::holds_alternative<FreeEffectSlot>(frame.state->slots[0]));
    // The twin throws five sparks of resource 102 on each of its first two passes, none after.
    EXPECT_EQ(pooled[0], 5u);
    EXPECT_EQ(pooled[1], 10u);
    EXPECT_EQ(pooled[2], 10u);
    for (const std::uint16_t r : frame.pool_resources()) EXPECT_EQ(r, 102);
}

TEST(SlotFamilies, AHiddenPuffAgesOnTheSameScheduleWithoutDrawing) {
    FamilyFrame frame;
    start_twin_point_slot(*frame.state, 0, support::out_of_view_point(), {});
    // Eighteen is also the pass on which the visible puff is freed, so being out of view changes
    // the drawing but not the lifetime.
    EXPECT_EQ(frame.passes_until_free(40), 18);
    EXPECT_EQ(frame.draws_of_kind(SPELL_DRAW_RING_MODEL), 0u);
}

TEST(SlotFamilies, GroundSprayPiecesDrawTillAge61) {
    FamilyFrame frame;
    start_ground_spray(*frame.state, 1, 16, support::in_view_point(), npoint(0, 0, 0));
    // Pass 62 steps age 61, the last drawn one. Each pass must draw the full set, so no piece may
    // drop out early.
    for (int pass = 1; pass <= 62; ++pass) {
        frame.run();
        ASSERT_EQ(frame.draws_of_kind(SPELL_DRAW_GROUND_CLUMP), GROUND_SPRAY_PIECES) << pass;
    }
    frame.run();
    EXPECT_EQ(frame.state->spell_draws.entries.size(), 0u);
    // Comparing with the full pool size shows that every piece gave back its slot on pass 63, not
    // just the first.
    EXPECT_EQ(support::slots_holding_free(*frame.state), frame.state->slots.size());
}

// How long a particle family's slot lives, and what it leaves in the particle pool.
TEST(SlotFamilies, SupportsAndTracksRunTheirCountsThenFreeTheirSlot) {
    const data::ActorKey present = data::ActorKey::narrow(FamilyFrame::ACTOR);
    const data::ActorKey absent = data::ActorKey::narrow(98);
    struct Case {
        const char* name;
        // The slot is built by a function, so each case gets a new record when its own frame is
        // ready.
        std::function<FieldEffectSlot()> slot;
        int passes;
        std::size_t pooled;  // of resource `resource`, when not 0
        std::uint16_t resource;
    };
    // Sparks fall on steps 0, 4, 8 and so on. Level 3 has its sparks by step 8, step 12 sets done
    // on pass 13 and pass 14 frees the slot. Level 6 ends the same way at step 24, giving 26
    // passes. Level 10 is cut off at step 31 after the sparks of steps 0 to 28, which makes 8
    // sparks and 33 passes.
    const std::vector<Case> cases{
        // Counted: a spark every fourth step up to the level; the step after the limit sets done.
        {"counted, level 3", [&] { return SupportSlot{present, {.kind = 0, .support = 152, .level = 3}}; }, 14, 3, 0},
        {"counted, level 6", [&] { return SupportSlot{present, {.kind = 0, .support = 155, .level = 6}}; }, 26, 6, 0},
        // Past age 30 a counted support ends whatever its level.
        {"counted, level 10", [&] { return SupportSlot{present, {.kind = 0, .level = 10}}; }, 33, 8, 0},
        {"listed 178", [&] { return SupportSlot{present, {.kind = 1, .support = 178}}; }, 123, 0, 0},
        {"actor gone", [&] { return SupportSlot{absent, {.kind = 0, .level = 3}}; }, 1, 0, 0},
        // The ending track stops after step 10; a track whose actor left stops at once.
        {"track 65516",
         [&] { return OnlineTrackSlot{.actor = actor_target_key(present), .particle = 65516, .type = 3}; }, 13, 0, 0},
        {"track, actor gone",
         [&] { return OnlineTrackSlot{.actor = actor_target_key(absent), .particle = 65516, .type = 3}; }, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FamilyFrame frame;
        ASSERT_TRUE(claim_free_slot(*frame.state));
        frame.state->slots[0] = c.slot();
        // The instance count is taken before the first pass, so only growth caused by the slot is
        // measured.
        const std::size_t instances = frame.fx.world.instances.size();
        EXPECT_EQ(frame.passes_until_free(200), c.passes);
        // Only cases whose name begins with "counted" have their spark number checked, so the name
        // is part of the test's logic and renaming a case can switch the check off.
        if (std::string{c.name}.starts_with("counted"))
            EXPECT_EQ(frame.fx.world.instances.size() - instances, c.pooled);
        EXPECT_TRUE(frame.state->spell_draws.entries.empty());
    }
}

TEST(SlotFamilies, SparksAndDelayedEmittersReachTheParticleState) {
    // The flag selects the spark's resource: 155 when it is 1, 10 when it is 0.
    for (const auto& [flag, resource] : {std::pair<std::uint8_t, std::uint16_t>{1, 155}, {0, 10}}) {
        SCOPED_TRACE(flag);
        FamilyFrame frame;
        frame.state->slots[0] = PointSlot{.point = npoint(1, 2, 3), .flag = flag};
        frame.state->slots[1] = DelayedSparkSlot{.point = npoint(4, 5, 6), .sub_id = 77};
        const std::size_t instances_before = frame.fx.world.instances.size();
        for (int pass = 1; pass <= 7; ++pass) {
            frame.run();
            // The delayed emitter adds its one instance on pass 6. The point sparks do not show up
            // in this count, as they go to the online pool instead.
            EXPECT_EQ(frame.fx.world.instances.size() - instances_before, pass >= 6 ? 1u : 0u) << pass;
        }
        // One spark for each of seven passes, all still in the pool at the end.
        EXPECT_EQ(frame.pool_resources(), std::vector<std::uint16_t>(7, resource));
        // The slot's sub_id 77 arrives as the resource of the emitter's definition.
        EXPECT_EQ(frame.fx.world.instances.back().definition.resource(), 77);
        EXPECT_EQ(frame.fx.world.instances.back().definition.particle(), 119);
    }
}

TEST(SlotFamilies, LightningBoltsDrawTwiceThenRetire) {
    FamilyFrame frame;
    // The rays are decoded from a separate generator, so building the strike leaves the frame's
    // particle stream where it was.
    data::Mt19937 decode = data::mt19937_seed(11);
    // A reference into the pool, so the later checks on ended and marker see what the passes
    // wrote.
    LightningStrike& strike = frame.state->strikes[3];
    strike = {.marker = STRIKE_HELD, .rays = data::decode_lightning_rays(npoint(0, 0, 0), 3, nf(250), decode)};
    std::size_t segments = 0;
    for (const data::LightningRay& ray : strike.rays->rays()) segments += ray.segments;
    // Each drawing pass takes a width, then a heading and a tilt per segment, from the particle stream.
    const data::Mt19937 before = frame.mt;
    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE(pass);
        // A stale notice is planted before each pass. Reading 0 afterwards shows that the pass
        // resets it even when no strike retires.
        frame.state->flash_notice = {7, {}};
        frame.run();
        EXPECT_EQ(frame.draws_of_kind(SPELL_DRAW_LIGHTNING_RAY), segments);
        EXPECT_EQ(frame.state->flash_notice.kind, 0u);
    }
    data::Mt19937 counted = before;
    // The strike has three rays, so a pass draws 3 widths plus 2 values per segment. With 10
    // segments in total, for example, two passes would take 2 * (3 + 20) = 46 numbers.
    for (std::size_t i = 0; i < 2 * (3 + 2 * segments); ++i) data::mt19937_next_u32(counted);
    // Equal next outputs show that both generators stand at the same place. The comparison itself
    // takes one more number from the frame's stream, so draws can no longer be counted from the
    // earlier copy.
    EXPECT_EQ(data::mt19937_next_u32(frame.mt), data::mt19937_next_u32(counted));
    EXPECT_TRUE(strike.ended);
    frame.run();
    EXPECT_EQ(frame.draws_of_kind(SPELL_DRAW_LIGHTNING_RAY), 0u);
    EXPECT_EQ(frame.state->flash_notice.kind, 1u);
    EXPECT_EQ(strike.marker, STRIKE_RETIRED);
    frame.run();
    EXPECT_EQ(strike.marker, STRIKE_FREE);
}

TEST(SlotFamilies, RecordsNoFamilyReadsEndAtOnce) {
    FamilyFrame frame;
    frame.state->slots[0] = BlockSlot{};
    frame.state->slots[1] = DelayedClumpSlot{};  // the state holds no delayed assets
    // One pass is enough for both: these records are freed directly, without a separate pass for
    // being done.
    frame.run();
    EXPECT_TRUE(std::holds_alternative<FreeEffectSlot>(frame.state->slots[0]));
    EXPECT_TRUE(std::holds_alternative<FreeEffectSlot>(frame.state->slots[1]));
}

// A block bound by the hit spawner over a five-frame "ANM_x071": drawn as entry 6 until its clip ends, its
// target's key given back at once, the slot freed on the pass after.
TEST(SlotFamilies, BlocksBindPlayGiveBackTheirKeyAndEnd) {
    FamilyFrame frame;
    auto block = load_x071_animation(
        support::spec_scene({.member = "particle", .clips = {{.name = "ANM_x071", .frames = 5, .objects = 2}}}));
    ASSERT_TRUE(block.has_value()) << block.error();
    frame.state->block_phase = std::move(*block);
    // Occupying slot 0 moves the block to slot 1, so a result that merely assumes the first slot
    // would fail.
    frame.state->slots[0] = IdleSlot{};
    const data::ActorKey target = data::ActorKey::narrow(FamilyFrame::ACTOR);
    const data::ActorKey source = data::ActorKey::narrow(3);
    frame.actors[source] = {{0.0f, 0.0f, 0.0f}, 100.0f};

    FieldHitSpawnServices services;
    std::vector<HitEffectCall> calls;
    std::vector<HitEvent> scratch;
    // Only the last pose row is in view, and the event carries yet another point, (9, 9, 9). The
    // position check below therefore tells exactly which source was used.
    const std::array<NativeVec4, 3> pose{NativeVec4{}, npoint(1, 1, 1), support::in_view_point()};
    for (int copy = 0; copy < 2; ++copy)
        frame.state->hit_events.push_back({1, BlockBindingEvent{source, target, pose, npoint(9, 9, 9)}});
    HitSpawnContext hits{*frame.state, frame.rng.stream, frame.sounds, frame.view, frame.actors, frame.ground, services, calls};
    spawn_hit_effects(hits, scratch);

    // The second block on the same target is dropped; the first took slot 1.
    ASSERT_TRUE(std::holds_alternative<BlockPhaseSlot>(frame.state->slots[1]));
    EXPECT_TRUE(std::holds_alternative<FreeEffectSlot>(frame.state->slots[2]));
    const PhaseEffect& e = std::get<BlockPhaseSlot>(frame.state->slots[1]).animation.effect;
    EXPECT_EQ(e, block_phase_effect({.pose_rows = pose, .bind = 2}));
    EXPECT_EQ(e.instance, 2u);
    EXPECT_EQ(e.flags, 0x13);
    EXPECT_EQ(e.position, support::in_view_point());
    ASSERT_EQ(frame.sounds.size(), 1u);
    EXPECT_EQ(frame.sounds[0].sound, 99u);
    // One key for two events: the dropped block must not register the target a second time.
    EXPECT_EQ(std::ranges::count(frame.state->binding_keys.entries, target), 1);

    int drawn = 0, pass = 0;
    bool key_back_while_held = false;
    while (!std::holds_alternative<FreeEffectSlot>(frame.state->slots[1]) && pass < 50) {
        ++pass;
        frame.run();
        drawn += static_cast<int>(frame.draws_of_kind(SPELL_DRAW_BLOCK_PHASE));
        // Looks for a pass after which the key is gone but the slot is still held. This separates
        // giving back the key from freeing the slot, which would otherwise look the same at the
        // end.
        if (std::ranges::count(frame.state->binding_keys.entries, target) == 0 &&
            std::holds_alternative<BlockPhaseSlot>(frame.state->slots[1]))
            key_back_while_held = true;
    }
    EXPECT_GT(drawn, 0);
    // Shows that the loop stopped because the slot was freed and not because it ran out of passes.
    EXPECT_LT(pass, 50);
    EXPECT_TRUE(key_back_while_held);
    EXPECT_EQ(std::ranges::count(frame.state->binding_keys.entries, target), 0);
}

TEST(SlotFamilies, ABlockWithoutItsAnimationStartsNothing) {
    FamilyFrame frame;
    const data::ActorKey target = data::ActorKey::narrow(FamilyFrame::ACTOR);
    FieldHitSpawnServices services;
    std::vector<HitEffectCall> calls;
    std::vector<HitEvent> scratch;
    // The frame's block_phase is left as constructed, with no animation loaded, so the event has
    // nothing to bind.
    frame.state->hit_events.push_back({1, BlockBindingEvent{target, target, {}, npoint(9, 9, 9)}});
    HitSpawnContext hits{*frame.state, frame.rng.stream, frame.sounds, frame.view, frame.actors, frame.ground, services, calls};
    spawn_hit_effects(hits, scratch);
    EXPECT_EQ(support::slots_holding_free(*frame.state), frame.state->slots.size());
    EXPECT_TRUE(frame.sounds.empty());
    // A key left behind here would have no slot whose end could give it back.
    EXPECT_EQ(std::ranges::count(frame.state->binding_keys.entries, target), 0);
}

}  // namespace
}  // namespace ostwend::client
