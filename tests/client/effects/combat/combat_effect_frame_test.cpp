/*
 * Exercises the combat effects from single commands up to whole server frames. FrameTRules keeps
 * the bare state behind a rule context, so a test can run one command, follow-up or hit call and
 * inspect the impacts, slots, particles or tint it left. FrameTField keeps the state that
 * combat_effect_frame needs and advances it one frame per step. Some commands only queue impacts
 * and others spawn what is queued before doing their own work, so the order of commands shows in
 * the result. Both fixtures seed their random stream with a constant, which makes runs repeatable.
 */
#include "client/effects/combat/combat_effect_frame.hpp"

#include "client/effects/cinematic/cinematic_queue.hpp"
#include "client/effects/cinematic/homing_fx.hpp"
#include "client/effects/combat/field_effect_loading.hpp"
#include "client/effects/particles/cast_fx.hpp"
#include "client/effects/slot_pass/slot_families.hpp"
#include "world/effect/ground_queries.hpp"
#include "support/native_words.hpp"
#include "support/particle_fx_fixture.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ostwend::client {
namespace {

using data::NativeFloat;
using data::NativeVec4;
using support::f;
namespace command = data::command;

NativeVec4 frame_t_at(float x, float y, float z = 0) { return {f(x), f(y), f(z), f(1)}; }

// The context works on the members beside it, which is how a test sees its effects in `effects`,
// `homing` and `particles`. It has to be declared after them, because members are initialised in
// declaration order. Do not copy this struct: the copy's context would still work on the
// original's state.
struct FrameTRules {
    FieldEffectState effects;
    HomingCinematicFx homing;
    ParticleFx particles = support::every_sprite_particle_fx();
    data::CoordinateSpace space{};
    data::LcgStream random{12345};
    std::vector<FieldSoundCue> cues;
    std::vector<EffectFollowUp> scratch;
    CombatRuleContext context{effects, homing, particles, space, random, cues, scratch};

    void command(data::CombatEffectFields fields) { run_combat_command(context, data::CombatEffectCommand{std::move(fields)}); }
};

// A tint of hold 3 shows full for three frames, then fades over six with alpha 80, 66, 53, 40, 26, 13; a
// tint of 0 in the fade stops nothing.
TEST(CombatEffectFrame, TheTintCountsFramesThenFades) {
    FrameTRules t;
    const std::vector<EffectFollowUp> start{TintFollowUp{3}};
    run_follow_ups(t.context, start);
    // The follow-up sets a hold of 3 and a fade of 6 frames, with 0x50 = 80 as the full alpha in
    // the top byte.
    EXPECT_EQ(t.homing.tint, (HomingTint{3, 6, 0x50808080u}));
    const std::uint32_t grey = 0x808080u;
    // The fade alpha is 80 * n / 6, rounded down, for n from 6 to 1: 80, 66, 53, 40, 26, 13. Only
    // the top byte changes and the grey below it stays. With three hold frames in front, the tenth
    // step is the first without a quad.
    const std::vector<std::optional<std::uint32_t>> shown{0x50808080u, 0x50808080u, 0x50808080u,
                                                          80u << 24 | grey, 66u << 24 | grey, 53u << 24 | grey,
                                                          40u << 24 | grey, 26u << 24 | grey, 13u << 24 | grey,
                                                          std::nullopt};
    for (std::size_t k = 0; k < shown.size(); ++k) {
        SCOPED_TRACE(k);
        // Step 5 is the third frame of the fade. The zero tint arrives before that step, and the
        // alpha must still be 53 and run on to 13.
        if (k == 5) run_follow_ups(t.context, std::vector<EffectFollowUp>{TintFollowUp{0}});
        step_combat_tint(t.homing);
        ASSERT_EQ(t.homing.screen_quad.has_value(), shown[k].has_value());
        if (shown[k]) EXPECT_EQ(*t.homing.screen_quad, (HomingScreenQuad{5, 0x3F839581u, *shown[k]}));
    }
}

// The commands that queue impacts leave their requests for the next spawn; those that spawn first drain them.
TEST(CombatEffectFrame, CommandsQueueImpactsForTheNextSpawn) {
    const NativeVec4 a = frame_t_at(100, 200, 10);
    const NativeVec4 b = frame_t_at(300, 400, 20);
    // The lists are compared whole, so a surplus request fails as well, and the tint and sound
    // cases prove that nothing is queued. Impact13 carries no element and its request gets 8.
    // Burst2 gives its second point as three words, which the request widens with a w of 0, unlike
    // the other points with a w of 1.
    struct Case {
        const char* name;
        data::CombatEffectFields fields;
        std::vector<ImpactRequest> queued;
    } cases[] = {
        {"10 element impact", command::Impact10{16, a, b}, {{4, a, b, 16, 0x41A00000u, 0}}},
        {"12 element impact", command::Impact12{7, 3, 32, a, b}, {{3, a, b, 32, 7, 1}}},
        {"12 tint", command::Tint12{4}, {}},
        {"13 water impact", command::Impact13{9, 2, a, b}, {{2, a, b, 8, 9, 0}}},
        {"13 sound", command::Sound13{4, a, 0, 0}, {}},
        {"2 water burst", command::Burst2{0, 1, a, {b[0].bits, b[1].bits, b[2].bits}, 5, {}},
         {{0x100, a, {b[0], b[1], b[2], NativeFloat{0}}, 0, 5, 255}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameTRules t;
        t.command(c.fields);
        EXPECT_EQ(t.effects.impacts, c.queued);
    }
}

// A water burst queued by kind 2 is spawned by the next shake's impacts, before the shake starts.
TEST(CombatEffectFrame, AShakeSpawnsTheQueuedImpactsFirst) {
    FrameTRules t;
    t.command(command::Burst2{0, 1, frame_t_at(0, 0), {}, 0, {}});
    ASSERT_EQ(t.effects.impacts.size(), 1u);
    const data::CameraShake before = t.effects.camera_shake;
    t.command(command::Shake6{0x000A0201});
    EXPECT_TRUE(t.effects.impacts.empty());
    // An empty queue alone could also mean that the impact was dropped. A slot that is no longer
    // free shows that it was really spawned.
    EXPECT_NE(std::ranges::count_if(t.effects.slots, [](const FieldEffectSlot& s) { return !std::holds_alternative<FreeEffectSlot>(s); }), 0);
    EXPECT_NE(t.effects.camera_shake, before);
}

// Kind 0 without its ground flag: the corner particle of the element 300 units out at the corner's angle and 40
// higher, the sheet flag for element 16 only.
TEST(CombatEffectFrame, CornerParticlesStandOnTheCircle) {
    // Corners 0 to 2 lie 120 degrees apart. Corner 1 gives 300 * cos 120 = -150 in x and 300 * sin
    // 120, about 259.8, in y, written as raw bits because the comparison is exact. Corner 3 is the
    // centre itself, at (1000, 2000). The height is 10 + 40 = 50 in all three cases.
    struct Case {
        std::uint32_t element;
        std::uint8_t corner;
        NativeVec4 at;
        std::uint64_t definition;
    } cases[] = {
        {16, 1, {f(1000 - 150), NativeFloat{data::native_plus(f(2000), NativeFloat{0x4381E75Fu})}, f(50), f(1)},
         (std::uint64_t{1} << 40) | 8u << 16 | 196},
        {4, 0, frame_t_at(1300, 2000, 50), 114u << 16 | 196},
        {64, 3, frame_t_at(1000, 2000, 50), 11u << 16 | 196},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        FrameTRules t;
        t.command(command::Impact0{0, c.element, frame_t_at(1000, 2000, 10), 0, c.corner});
        ASSERT_EQ(t.particles.world.instances.size(), 1u);
        const data::ParticleInstance& p = t.particles.world.instances[0];
        EXPECT_EQ(p.definition.word, c.definition);
        EXPECT_EQ(p.attachment.target.tag, data::ANCHOR_POINT);
        EXPECT_EQ(p.attachment.target.point, (data::NativeVec3{c.at[0], c.at[1], c.at[2]}));
    }
    FrameTRules t;
    t.command(command::Impact0{0, 8, frame_t_at(0, 0), 0, 4});  // a corner past the circle is dropped
    t.command(command::Impact0{0, 128, frame_t_at(0, 0), 0, 1});  // and an element outside the corner set
    EXPECT_TRUE(t.particles.world.instances.empty());
}

// The hit calls by kind: which particles they start.
TEST(CombatEffectFrame, HitCallsStartTheirParticles) {
    const NativeVec4 at = frame_t_at(10, 20, 30);
    // The expected lists hold particle numbers in the order they were started, so the pair call
    // must start 65 before 66. An empty list means that the call starts nothing for that value, as
    // for sparks 16 and 64.
    struct Case {
        const char* name;
        HitEffectCall call;
        std::vector<std::uint16_t> particles;
    } cases[] = {
        {"spark 4", ElementSparkCall{at, 4}, {144}},
        {"spark 16", ElementSparkCall{at, 16}, {}},
        {"spark 64", ElementSparkCall{at, 64}, {}},
        {"spark 128", ElementSparkCall{at, 128}, {146}},
        {"burst 0", BurstParticleCall{at, 0}, {156}},
        {"burst 3", BurstParticleCall{at, 3}, {}},
        {"ground 32", GroundElementCall{at, 32}, {193}},
        {"ground 128", GroundElementCall{at, 128}, {}},
        {"support empty", SupportParticlesCall{{}, data::ActorKey::narrow(5)}, {}},
        {"mark", MarkSparkCall{data::ActorKey::narrow(5), f(3)}, {59}},
        {"pair", PairParticlesCall{data::ActorKey::narrow(5), 0}, {65, 66}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameTRules t;
        run_hit_call(t.context, c.call);
        std::vector<std::uint16_t> started;
        for (const data::ParticleInstance& p : t.particles.world.instances) started.push_back(p.definition.particle());
        EXPECT_EQ(started, c.particles);
    }
    FrameTRules t;
    run_hit_call(t.context, MarkSparkCall{data::ActorKey::narrow(5), f(3)});
    ASSERT_EQ(t.particles.world.instances.size(), 1u);
    // The mark is tied to the actor's key and not to a point. FrameTRules has no actor map, so the
    // call cannot depend on knowing where the actor stands; the position is found later through
    // the key.
    EXPECT_EQ(t.particles.world.instances[0].attachment.target.target, actor_target_key(data::ActorKey::narrow(5)));
}

TEST(CombatEffectFrame, ActorKeysRoundTripThroughTheAnchorTable) {
    data::ActorMap actors;
    actors[data::ActorKey::narrow(7)] = {{1.0f, 2.0f, 3.0f}, 4.0f};
    actors[data::ActorKey::wide(0x1234'5678'9ABCull)] = {{5.0f, 6.0f, 7.0f}, 8.0f};
    const ActorMapTargets targets(actors);
    const auto seven = targets.lookup_frame_target(actor_target_key(data::ActorKey::narrow(7)));
    ASSERT_TRUE(seven);
    EXPECT_EQ(seven->height, f(4));
    const auto wide = targets.lookup_frame_target(actor_target_key(data::ActorKey::wide(0x1234'5678'9ABCull)));
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->point, (data::NativeVec3{f(5), f(6), f(7)}));
    // The map holds a narrow 7 but no wide 7. Both carry the same number, so this lookup would
    // succeed if the target key lost the distinction between the two kinds.
    EXPECT_FALSE(targets.lookup_frame_target(actor_target_key(data::ActorKey::wide(7))));
}

// What a run of frames leaves: per frame the cues, the tint quad, the busy slots and the particles.
struct FrameTRun {
    std::vector<std::vector<FieldSoundCue>> cues;
    std::vector<std::optional<HomingScreenQuad>> quads;
    std::vector<std::size_t> slots;
    std::vector<std::size_t> particles;
    std::vector<data::CameraShake> shakes;
    // The defaulted comparison covers all the lists, including their lengths, so a list added to
    // this struct joins the repeat check without further work.
    friend bool operator==(const FrameTRun&, const FrameTRun&) = default;
};

// The combat effects of a field over the real driver, world, slot pass and spawners, one server frame a step.
struct FrameTField {
    // Keep `families` and `hits` above `services`, which is built from them: members are
    // initialised in declaration order.
    FieldEffectState effects;
    HomingCinematicFx homing;
    FieldParticleState particles{support::every_sprite_particle_fx(), {}};
    const data::ViewFrame view{{data::COORDINATE_PLAIN, {}}, frame_t_at(0, -1500, 600), frame_t_at(0, 0, 0)};
    data::ActorMap actors;
    data::LcgStream random{99};
    FieldSlotFamilies families;
    FieldHitSpawnServices hits;
    CombatEffectServices services{families, hits};
    CombatEffectScratch scratch;
    const world::GroundScene ground{};

    FrameTField() {
        // The homing state starts out default constructed here, not loaded from assets, so a
        // cinematic world is put in place before the first step.
        homing.world = data::new_cinematic_world(std::make_shared<const data::CinematicClip>(data::CinematicClip{4, false}));
    }
    // The cue list is new in each call, so the result holds this frame's sounds only. Effects,
    // particles and the random stream carry over to the next step.
    std::vector<FieldSoundCue> step(std::vector<data::ServerCinematicEvent> events = {}) {
        std::vector<FieldSoundCue> cues;
        combat_effect_frame(effects, homing, particles, events, {view, actors, random, cues, ground}, services, scratch);
        return cues;
    }
};

// A ground spell started by one server event, then frames without events: every frame runs the whole sequence,
// and the same run twice gives the same frames.
FrameTRun frame_t_spell_run(std::size_t frames) {
    FrameTField field;
    field.actors[data::ActorKey::narrow(1)] = {{0.0f, -200.0f, 0.0f}, 160.0f};
    FrameTRun run;
    for (std::size_t k = 0; k < frames; ++k) {
        std::vector<data::ServerCinematicEvent> events;
        // The single event comes in frame 0. Whatever appears later must come from state kept in
        // the field.
        if (k == 0) events.emplace_back(data::cinematic_event::Start{frame_t_at(0, 0), 5, 232});
        run.cues.push_back(field.step(std::move(events)));
        run.quads.push_back(field.homing.screen_quad);
        run.slots.push_back(static_cast<std::size_t>(std::ranges::count_if(
            field.effects.slots, [](const FieldEffectSlot& s) { return !std::holds_alternative<FreeEffectSlot>(s); })));
        run.particles.push_back(field.particles.fx.world.instances.size());
        run.shakes.push_back(field.effects.camera_shake);
        // A frame has to finish its own queues: neither impacts nor pending cinematic work may be
        // left for the next one. These are EXPECT checks because ASSERT needs a function that
        // returns void, and this one returns the run.
        EXPECT_TRUE(field.effects.impacts.empty());
        EXPECT_TRUE(field.homing.pending.empty());
    }
    return run;
}

TEST(CombatEffectFrame, AGroundSpellPlaysOverServerFrames) {
    const FrameTRun run = frame_t_spell_run(120);
    // Two runs in which nothing happened would also be equal. These checks first make sure that
    // sounds, tint and slots really appeared at some point in the 120 frames.
    EXPECT_TRUE(std::ranges::any_of(run.cues, [](const auto& c) { return !c.empty(); }));
    EXPECT_TRUE(std::ranges::any_of(run.quads, [](const auto& q) { return q.has_value(); }));
    EXPECT_TRUE(std::ranges::any_of(run.slots, [](std::size_t n) { return n != 0; }));
    // The second run builds a new field with the same seed and must match frame by frame.
    EXPECT_EQ(run, frame_t_spell_run(120));
}

// Counts the slots that currently hold the given alternative, so a result of 0 means no such
// effect is playing.
template <class Slot>
std::ptrdiff_t frame_t_slots(const FieldEffectState& effects) {
    return std::ranges::count_if(effects.slots, [](const FieldEffectSlot& s) { return std::holds_alternative<Slot>(s); });
}

// A cast's element-64 spell of the pair's second member, left in the hit events, plays over the frames: its
// spray sequence sprays the ground at its 31st frame with a storm of rays, whose strikes the slot pass then holds.
TEST(CombatEffectFrame, ACastsSprayFollowUpPlaysOverServerFrames) {
    FrameTField field;
    queue_shared_spell_followups(field.effects, 9, 262, frame_t_at(0, 0));
    int first_spray = 0, first_strike = 0;
    // Frames count from 1 so that 0 can stand for not seen yet. A spray that never comes then
    // fails the check against 31, and a strike that never comes stays at 0 and fails the last
    // check.
    for (int k = 1; k <= 60; ++k) {
        (void)field.step();
        if (first_spray == 0 && frame_t_slots<GroundSpraySlot>(field.effects) != 0) {
            first_spray = k;
            // Looked at only in the frame where the ground spray first shows, so the storm of rays
            // has to begin in that same frame and only once.
            EXPECT_EQ(frame_t_slots<LightningSpraySlot>(field.effects), 1);
        }
        const auto held = [](const LightningStrike& l) { return l.marker != STRIKE_FREE; };
        if (first_strike == 0 && std::ranges::any_of(field.effects.strikes, held)) first_strike = k;
    }
    EXPECT_EQ(first_spray, 31);
    // Strictly greater: the strikes are first held in a later frame than the one that starts the
    // spray.
    EXPECT_GT(first_strike, first_spray);
}

}  // namespace
}  // namespace ostwend::client
