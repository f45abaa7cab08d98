/*
 * Feeds ground-related hit events to the spawner and checks what each leaves behind: effect calls,
 * sound cues, clumps and pool slots. A test queues an event under an order key in a HitFrame, runs
 * it and reads the frame's outputs and state. Sequence events put themselves back in the queue
 * between runs, so those tests run the frame until the queue is empty and note on which run each
 * effect appears.
 */
#include "client/effects/hit_spawner/hit_spawner.hpp"

#include "client/effects/combat/field_effect_loading.hpp"

#include <gtest/gtest.h>

#include "data/native/native_operators.hpp"
#include "support/effect_pool_fixture.hpp"
#include "support/log_capture.hpp"

namespace ostwend::client {
namespace {

using support::HitFrame;
using support::nf;
using support::npoint;

// Calls hold the output of the latest run only, so in a loop this counts one frame's calls, not a
// running total.
template <class Call>
std::size_t count_calls(const HitFrame& frame) {
    return static_cast<std::size_t>(std::ranges::count_if(
        frame.calls, [](const HitEffectCall& c) { return std::holds_alternative<Call>(c); }));
}

std::vector<std::uint64_t> ground_sound_codes(const HitFrame& frame) {
    std::vector<std::uint64_t> codes;
    for (const FieldSoundCue& cue : frame.sounds) codes.push_back(cue.sound);
    return codes;
}

TEST(GroundEvents, SprayImpactsByGroupAndTier) {
    const struct {
        const char* name;
        std::uint32_t skill;
        std::vector<std::uint64_t> sounds;
        std::size_t follow_ups;  // shake notice then tint
    } cases[] = {
        {"skill 290 does nothing", 290, {}, 0},
        {"skill 291: group 6, tier 1", 291, {35}, 2},
        {"group 0, tier 2", 206, {35, 56}, 2},
        {"group 1, tier 3: no shake", 223, {35, 66}, 0},
        {"group 5, tier 4", 288, {35, 69}, 0},
        {"no group", 300, {}, 0},
        {"low 16 bits are the skill", 0x10000 + 291, {35}, 2},
    };
    // The group and tier come from the skill number, and the tier-dependent sound follows the
    // common 35. Only the low 16 bits count: 0x10000 + 291 masks back to 291 and gives the same
    // result as that skill.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HitFrame frame;
        frame.queue(0, SprayImpactEvent{support::in_view_point(), c.skill});
        frame.run();
        EXPECT_EQ(ground_sound_codes(frame), c.sounds);
        EXPECT_EQ(count_calls<FollowUpCall>(frame), c.follow_ups);
    }
    HitFrame second;
    second.queue(0, SprayImpactEvent{support::in_view_point(), 206});
    second.run();
    // The shake notice comes before the tint, so the two are checked by position.
    ASSERT_EQ(second.calls.size(), 2u);
    EXPECT_EQ(std::get<ShakeNoticeFollowUp>(std::get<FollowUpCall>(second.calls[0]).follow_up),
              (ShakeNoticeFollowUp{2, 0x1E02, 2}));
    EXPECT_EQ(std::get<TintFollowUp>(std::get<FollowUpCall>(second.calls[1]).follow_up).hold, 20);
    EXPECT_EQ(second.sounds[1].sound, 56u);

    HitFrame group_one;
    // A point out of view still gets both sounds, the second with its option value, but no
    // follow-up call.
    group_one.queue(0, SprayImpactEvent{support::out_of_view_point(), 221});
    group_one.run();
    EXPECT_EQ(group_one.sounds[1].option_value, 0x30);
    EXPECT_TRUE(group_one.calls.empty());
}

TEST(GroundEvents, GroundBurstsStartTheirBurstAndClump) {
    HitFrame none;
    // Skill 100 only plays its sound, and at sound_point rather than at point. The two points
    // differ here so that mixing them up would show.
    none.queue(0, GroundBurstEvent{.point = npoint(1, 1, 1), .sound_point = npoint(2, 2, 2), .skill = 100});
    none.run();
    EXPECT_EQ(ground_sound_codes(none), (std::vector<std::uint64_t>{62}));
    EXPECT_EQ(none.sounds[0].position, npoint(2, 2, 2));
    EXPECT_TRUE(none.services.clumps.empty());

    // The constructor argument is the number of free slots. With none the clump still starts, and
    // its last two words are the event's clump_a and clump_b.
    HitFrame frame{0};
    frame.queue(0, GroundBurstEvent{.point = npoint(1, 1, 1), .clump_a = 5, .clump_b = 6, .skill = 290});
    frame.run();
    ASSERT_EQ(frame.services.clumps.size(), 1u);
    EXPECT_EQ(frame.services.clumps[0], (std::array<std::uint64_t, 4>{6, 2, 5, 6}));
    EXPECT_TRUE(frame.calls.empty());

    HitFrame started;
    // Skill 239 makes a particle call for element 16, and the second word of its clump is 0 where
    // skill 290 has 2.
    started.queue(0, GroundBurstEvent{.point = npoint(1, 1, 1), .skill = 239});
    started.run();
    ASSERT_EQ(started.calls.size(), 1u);
    EXPECT_EQ(std::get<BurstParticleCall>(started.calls[0]).element, 16u);
    EXPECT_EQ(started.services.clumps[0][1], 0u);
}

TEST(GroundEvents, BossRingsPlaceFiveModelsRoundTheCentre) {
    using namespace data::native_operators;
    // One free slot leaves room for a single model, so the values of the first one placed can be
    // checked alone.
    HitFrame one{1};
    // The serial counter becomes the model's seed, and the seed sets its wait.
    one.state->serial_counter = 7;
    // The second binding must take its clip from this template, hence a number that differs from
    // the default.
    one.state->boss_clip_templates[1].clip = 2;
    const NativeVec4 centre = npoint(1000, 0, 50);
    one.queue(0, BossRingEvent{npoint(0, 0, 0), centre, 4});
    one.run();
    const auto bosses = support::slots_of<BossPhaseSlot>(*one.state);
    ASSERT_EQ(bosses.size(), 1u);
    const BossPhaseSlot& boss = *bosses[0];
    EXPECT_FALSE(boss.quiet);
    EXPECT_EQ(boss.radius, nf(400.0f));
    EXPECT_EQ(boss.seed, 7u);
    EXPECT_EQ(boss.wait, 11u);  // (7 mod 5) × 5 + 1
    EXPECT_EQ(boss.flags, 3);
    EXPECT_TRUE(boss.bindings[0].live && boss.bindings[1].live);
    EXPECT_EQ(boss.bindings[1].cursor.clip, 2u);
    // Over empty ground: ((C.z + 300) − 300) − 96.5.
    EXPECT_EQ(boss.position[2], ((centre[2] + nf(300)) - nf(300)) + nf(-96.5f));
    // From the origin the centre lies at heading 0: the first model stands opposite, at x = C.x − R.
    EXPECT_NEAR(std::bit_cast<float>(boss.position[0].bits), 600.0f, 0.01f);

    HitFrame all;
    // With a roomy pool the ring is complete: five models, of which four are quiet. The last field
    // of the event also affects the radius, 300 for 0 here against 400 for 4 above.
    all.queue(0, BossRingEvent{npoint(0, 0, 0), centre, 0});
    all.run();
    const auto five = support::slots_of<BossPhaseSlot>(*all.state);
    ASSERT_EQ(five.size(), 5u);
    EXPECT_EQ(std::ranges::count_if(five, [](const BossPhaseSlot* b) { return b->quiet; }), 4);
    EXPECT_EQ(five[0]->radius, nf(300.0f));
}

TEST(GroundEvents, StrikesShareTheirPiece) {
    // Slots are taken in a fixed order, the element strike first and the falling strike second.
    // With one free slot the strike and its particles still appear without the falling part; with
    // none, nothing does, not even the particles.
    for (std::size_t free : {std::size_t{0}, std::size_t{1}, std::size_t{2}}) {
        SCOPED_TRACE(free);
        HitFrame frame{free};
        frame.queue(0, StrikeStartEvent{.anchor = BindingKey::narrow(3), .piece = {.kind = 16}});
        frame.run();
        const auto strikes = support::slots_of<ElementStrikeSlot>(*frame.state);
        const auto falling = support::slots_of<FallingStrikeSlot>(*frame.state);
        EXPECT_EQ(strikes.size(), std::min<std::size_t>(free, 1));
        EXPECT_EQ(falling.size(), free == 2 ? 1u : 0u);
        EXPECT_EQ(count_calls<StrikeParticlesCall>(frame), free == 0 ? 0u : 1u);
        // The two slots must hold equal pieces, which can only be compared when both were granted.
        if (free == 2) EXPECT_EQ(strikes[0]->piece, falling[0]->piece);
    }
}

TEST(GroundEvents, SpraySequenceRunsSeventySevenFrames) {
    HitFrame frame;
    frame.queue(4, SpraySequenceEvent{.point = support::in_view_point(), .element = 16, .counter = 0, .tier = 2});
    std::vector<int> flash_frames, spray_frames, tint_frames;
    int frames = 0;
    // The cap of 200 ends the loop if an event never leaves the queue, so a fault shows as a wrong
    // frame count rather than a hang.
    while (!frame.state->hit_events.empty() && frames < 200) {
        ++frames;
        frame.run();
        if (count_calls<HitFlashCall>(frame) != 0) flash_frames.push_back(frames);
        if (count_calls<GroundElementCall>(frame) != 0) spray_frames.push_back(frames);
        for (const HitEffectCall& call : frame.calls)
            if (const auto* f = std::get_if<FollowUpCall>(&call); f && std::holds_alternative<TintFollowUp>(f->follow_up))
                tint_frames.push_back(frames);
        // The event keeps its order key of 4 each time it is put back, so its place among other
        // events does not change during the sequence.
        for (const HitEvent& e : frame.state->hit_events) EXPECT_EQ(e.order, 4u);
    }
    EXPECT_EQ(frames, 77);
    // The counter starts at 0 on run 1, so run n handles counter n − 1: the flash falls at counter
    // 20, the spray at 30 and the tint at 40.
    EXPECT_EQ(flash_frames, std::vector<int>{21});
    EXPECT_EQ(spray_frames, std::vector<int>{31});
    EXPECT_EQ(tint_frames, std::vector<int>{41});
    EXPECT_EQ(support::slots_of<GroundSpraySlot>(*frame.state).size(), 7u);
    EXPECT_EQ(support::slots_of<TieredSpraySlot>(*frame.state).size(), 1u);
}

// What a cast's spell leaves in the hit events plays out as its sequence: the pair's second spell sprays the
// next tier, element 64's storm of rays; the burst spells run their pieces.
TEST(GroundEvents, ASpellsFollowUpPlaysItsSequence) {
    const struct {
        std::uint16_t spell;
        int frames;
        std::size_t sprays, tiered, storms;
    } cases[] = {{229, 77, 7, 0, 0}, {230, 77, 7, 1, 0}, {262, 77, 7, 0, 1}, {202, 92, 0, 0, 0}};
    // Spells 229 and 230 run the same 77 frames, but only the second adds a tiered spray. Spell
    // 202 takes 92 frames, as the burst sequence of skill 202 does in its own test.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spell);
        HitFrame frame;
        // The follow-ups go straight into the state's hit events, so the frame needs no queue call
        // of its own.
        queue_shared_spell_followups(*frame.state, 9, c.spell, support::in_view_point());
        int frames = 0;
        while (!frame.state->hit_events.empty() && frames < 200) {
            ++frames;
            frame.run();
        }
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(support::slots_of<GroundSpraySlot>(*frame.state).size(), c.sprays);
        EXPECT_EQ(support::slots_of<TieredSpraySlot>(*frame.state).size(), c.tiered);
        EXPECT_EQ(support::slots_of<LightningSpraySlot>(*frame.state).size(), c.storms);
    }
}

TEST(GroundEvents, SpraySequenceOfABadTierIsDroppedAtItsSpray) {
    support::LogCapture log{"ostwend::client::hit_spawner"};
    HitFrame frame;
    // Counter 30 is the step that sprays, so a single run reaches the point where the tier is
    // used. Tier 9 then ends the sequence: the event leaves the queue, no tiered slot is taken and
    // one warning is logged.
    frame.queue(0, SpraySequenceEvent{.point = support::in_view_point(), .element = 16, .counter = 30, .tier = 9});
    frame.run();
    EXPECT_TRUE(frame.state->hit_events.empty());
    EXPECT_TRUE(support::slots_of<TieredSpraySlot>(*frame.state).empty());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "warning hit event dropped: spray sequence of tier 9");
}

TEST(GroundEvents, BurstSequencesByTheirSkillsParity) {
    const struct {
        std::uint16_t skill;
        int frames;
        std::vector<int> sound_frames;
    } cases[] = {{201, 72, {50}}, {202, 92, {50, 70}}};
    // The odd skill 201 sounds once, on run 50, and ends after 72 runs. The even skill 202 sounds
    // again 20 runs later, on run 70, and ends 20 runs later, after 92. Both give a single spark
    // over the whole sequence.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.skill);
        HitFrame frame;
        frame.queue(0, BurstSequenceEvent{.point = support::out_of_view_point(), .skill = c.skill, .counter = 0});
        std::vector<int> sound_frames;
        int frames = 0, sparks = 0;
        while (!frame.state->hit_events.empty() && frames < 200) {
            ++frames;
            frame.run();
            for (const FieldSoundCue& cue : frame.sounds) {
                EXPECT_EQ(cue.option_value, 0x43);
                sound_frames.push_back(frames);
            }
            // Added up over the runs, since each run replaces the calls of the one before.
            sparks += static_cast<int>(count_calls<ElementSparkCall>(frame));
        }
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(sound_frames, c.sound_frames);
        EXPECT_EQ(sparks, 1);
    }
    support::LogCapture log{"ostwend::client::hit_spawner"};
    HitFrame stray;
    // Starting at counter 20 brings skill 203 to a step that drops it in one run: no calls, an
    // empty queue and one logged line.
    stray.queue(0, BurstSequenceEvent{.point = npoint(0, 0, 0), .skill = 203, .counter = 20});
    stray.run();
    EXPECT_TRUE(stray.calls.empty());
    EXPECT_TRUE(stray.state->hit_events.empty());
    EXPECT_EQ(log.lines().size(), 1u);
}

}  // namespace
}  // namespace ostwend::client
