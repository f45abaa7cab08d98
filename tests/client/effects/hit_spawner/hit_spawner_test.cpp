/*
 * Checks how the hit spawner turns queued hit events into pool slots, particle calls, sounds and
 * bindings. A test places the actors it needs, queues events under order keys, runs the HitFrame
 * and then reads the calls, sounds, slots and counters. The number of free slots can be set per
 * frame, which shows what an event still does when the pool is short. Several tests also count
 * random draws or look at the serial counter, so a change that keeps the visible result can still
 * fail them.
 */
#include "client/effects/hit_spawner/hit_spawner.hpp"

#include <gtest/gtest.h>

#include "support/effect_pool_fixture.hpp"
#include "support/log_capture.hpp"

namespace ostwend::client {
namespace {

using support::HitFrame;
using support::nf;
using support::npoint;

// One narrow and one wide key, so both forms of key are looked up among the actors.
const BindingKey HERO = BindingKey::narrow(7);
const BindingKey FOE = BindingKey::wide(0x99);

// An actor that a test does not place here cannot be found by the events that name it. The x value
// tells the actors apart when a result should sit at an actor's own position.
void place(HitFrame& frame, const BindingKey& key, float x, float height = 12.0f) {
    frame.actors[key] = data::ActorAnchor{{x, 0.0f, 0.0f}, height};
}

// The pointers lead into frame.calls, so use them before the frame runs again.
template <class Call>
std::vector<const Call*> calls_of(const HitFrame& frame) {
    std::vector<const Call*> found;
    for (const HitEffectCall& call : frame.calls)
        if (const auto* c = std::get_if<Call>(&call)) found.push_back(c);
    return found;
}

std::vector<std::uint64_t> sound_codes(const HitFrame& frame) {
    std::vector<std::uint64_t> codes;
    for (const FieldSoundCue& cue : frame.sounds) codes.push_back(cue.sound);
    return codes;
}

TEST(HitSpawner, HandlesEventsByKeyKeepingTheOrderOfEqualKeys) {
    HitFrame frame;
    frame.queue(5, SoundCueEvent{.code = 1});
    frame.queue(3, SoundCueEvent{.code = 2});
    // The cues come out as 2, 1, 3: key 3 goes first, and the two events of key 5 keep the order
    // in which they were queued. This event also asks for a parameter, which ends up as the option
    // value of its cue.
    frame.queue(5, SoundCueEvent{.code = 3, .has_parameter = 3, .parameter = 0x21});
    frame.run();
    EXPECT_EQ(sound_codes(frame), (std::vector<std::uint64_t>{2, 1, 3}));
    EXPECT_EQ(frame.sounds[2].option_tag, CUE_WITH_OPTION);
    EXPECT_EQ(frame.sounds[2].option_value, 0x21);
    EXPECT_TRUE(frame.state->hit_events.empty());
}

TEST(HitSpawner, ActorHitsNeedTheirActor) {
    HitFrame missing;
    missing.queue(0, ActorHitEvent{.actor = HERO, .point = npoint(1, 2, 3), .hit_flags = 4});
    missing.run();
    EXPECT_TRUE(missing.calls.empty());
    EXPECT_TRUE(missing.sounds.empty());
    // An actor that cannot be found costs nothing: no call, no sound and no slot taken.
    EXPECT_EQ(support::slots_holding_free(*missing.state), support::ROOMY_POOL);

    HitFrame found;
    // The height of 16 differs from the default of 12, so the spark's height must come from the
    // actor's anchor.
    place(found, HERO, 10.0f, 16.0f);
    place(found, FOE, 20.0f);
    found.queue(0, ActorHitEvent{.actor = HERO, .point = npoint(1, 2, 3), .hit_flags = 4});
    found.queue(1, ActorHitEvent{.actor = FOE, .point = npoint(1, 2, 3), .hit_flags = 4, .single = 1});
    found.run();
    ASSERT_EQ(calls_of<HitSparkCall>(found).size(), 2u);
    EXPECT_EQ(calls_of<HitSparkCall>(found)[0]->height, nf(16.0f));
    // The plain hit sounds 104 and the single one 159, in key order.
    EXPECT_EQ(sound_codes(found), (std::vector<std::uint64_t>{104, 159}));
    // Four slots for the hit with its extras, two for the single one.
    EXPECT_EQ(support::slots_holding_free(*found.state), support::ROOMY_POOL - 6);
}

TEST(HitSpawner, BlocksBindOncePerTarget) {
    HitFrame frame;
    place(frame, HERO, 10.0f);
    place(frame, FOE, 20.0f);
    const BlockBindingEvent block{.source = HERO, .target = FOE, .sound_point = npoint(4, 5, 6)};
    frame.queue(0, block);
    // The second event names the same target, which already holds a binding, so it adds neither a
    // binding nor a sound.
    frame.queue(1, block);
    frame.run();
    ASSERT_EQ(frame.services.bindings.size(), 1u);
    EXPECT_EQ(frame.services.bindings[0].bind, 1u);
    // The binding sits at the target's own place, x = 20, not at the event's sound point.
    EXPECT_EQ(frame.services.bindings[0].point, npoint(20, 0, 0));
    EXPECT_EQ(frame.state->binding_keys.entries[0], FOE);
    EXPECT_EQ(sound_codes(frame), (std::vector<std::uint64_t>{99}));

    HitFrame refused;
    place(refused, HERO, 10.0f);
    place(refused, FOE, 20.0f);
    // When the service refuses the bind, the event must leave no trace: no sound, no serial used
    // and no key stored. A stored key would mark the target as bound although nothing is bound to
    // it.
    refused.services.refuse = true;
    refused.queue(0, block);
    refused.run();
    EXPECT_TRUE(refused.sounds.empty());
    EXPECT_EQ(refused.state->serial_counter, 0u);
    EXPECT_TRUE(refused.state->binding_keys.entries[0].empty());
}

TEST(HitSpawner, SupportsTakeTheirCastAndSupportSlots) {
    const struct {
        const char* name;
        HitEventBody event;
        std::size_t free;
        std::size_t casts, supports, calls, sounds;
        std::uint16_t kind;
        std::uint32_t level;
    } cases[] = {
        {"plain, empty pool", PlainSupportEvent{HERO, npoint(0, 0, 0)}, 0, 0, 0, 0, 0, 0, 0},
        {"plain, one slot: the cast, no support", PlainSupportEvent{HERO, npoint(0, 0, 0)}, 1, 1, 0, 0, 0, 0, 0},
        {"plain, roomy", PlainSupportEvent{HERO, npoint(0, 0, 0)}, 9, 1, 1, 1, 1, 0, 1},
        {"healing skill 152", SkillSupportEvent{HERO, npoint(0, 0, 0), 152}, 9, 1, 1, 1, 1, 0, 3},
        {"skill 295", SkillSupportEvent{HERO, npoint(0, 0, 0), 295}, 9, 1, 1, 1, 1, 0, 2},
        {"listed skill 178: no cast, no sound", SkillSupportEvent{HERO, npoint(0, 0, 0), 178}, 9, 0, 1, 1, 0, 1, 0},
        {"skill 200 does nothing", SkillSupportEvent{HERO, npoint(0, 0, 0), 200}, 9, 0, 0, 0, 0, 0, 0},
    };
    // The cast takes its slot before the support does. With one free slot the cast is there, but
    // the support, its particles and its sound are all missing, so those last two depend on the
    // support slot. Skill 178 skips the cast and the sound, and its record has kind 1 and level 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HitFrame frame{c.free};
        place(frame, HERO, 10.0f);
        frame.queue(0, c.event);
        frame.run();
        EXPECT_EQ(support::slots_of<HitPartSlot>(*frame.state).size(), c.casts);
        const auto supports = support::slots_of<SupportSlot>(*frame.state);
        ASSERT_EQ(supports.size(), c.supports);
        // The record is compared only where a support exists; the other rows hold zeros as
        // fillers.
        if (!supports.empty()) {
            EXPECT_EQ(supports[0]->record.kind, c.kind);
            EXPECT_EQ(supports[0]->record.level, c.level);
        }
        EXPECT_EQ(calls_of<SupportParticlesCall>(frame).size(), c.calls);
        EXPECT_EQ(frame.sounds.size(), c.sounds);
    }
}

TEST(HitSpawner, ElementMarksAppendTheirParticlesInOrder) {
    HitFrame frame;
    place(frame, HERO, 10.0f);
    frame.queue(0, ElementMarkEvent{.actor = HERO, .point = npoint(1, 1, 1), .elements = 16, .skill = 226});
    frame.queue(1, ElementMarkEvent{.actor = HERO, .point = npoint(1, 1, 1), .elements = 16, .skill = 205});
    // FOE is not placed in this frame, so this event names an actor without an anchor.
    frame.queue(2, ElementMarkEvent{.actor = FOE, .point = npoint(1, 1, 1), .elements = 16, .skill = 205});
    frame.run();
    ASSERT_EQ(frame.calls.size(), 3u);
    // These numbers are positions in the HitEffectCall variant. Adding or moving an alternative
    // ahead of them changes the expected values.
    EXPECT_EQ(frame.calls[0].index(), 4u);
    EXPECT_EQ(frame.calls[1].index(), 5u);
    EXPECT_EQ(frame.calls[2].index(), 4u);
    EXPECT_EQ(sound_codes(frame), (std::vector<std::uint64_t>{62}));
}

TEST(HitSpawner, ElementHitDrawCountsOverEveryPool) {
    const struct {
        const char* name;
        std::uint32_t element;
        std::size_t free;
        std::uint64_t draws;
    } cases[] = {
        {"element 32, empty pool", 32, 0, 16 + 1 + 8},
        {"element 32, one slot: one turn draw", 32, 1, 16 + 1 + 1 + 8},
        {"element 32, roomy", 32, support::ROOMY_POOL, 16 + 16 + 1 + 8},
        {"element 4, empty", 4, 0, 8 + 1 + 8},
        {"element 4, roomy", 4, support::ROOMY_POOL, 8 + 1 + 8},
        {"element 64, roomy", 64, support::ROOMY_POOL, 16 + 1 + 8},
        {"element 8, one slot", 8, 1, 8 + 1 + 8},
        {"no single element: no shards", 12, support::ROOMY_POOL, 0},
    };
    // The draw count matters because each extra or missing draw shifts the random values that
    // follow. Element 32 makes one turn draw per slot it gets: 16 + 0 + 1 + 8 = 25 with an empty
    // pool, 26 with one slot and 41 with a roomy one. Elements 4 and 8 draw 17 whatever the pool
    // holds. Element 12 has two bits set, matches no single element and draws nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HitFrame frame{c.free};
        frame.queue(0, ElementHitEvent{support::out_of_view_point(), c.element});
        frame.run();
        EXPECT_EQ(frame.rng.draws(), c.draws);
        // The sound plays in each row, also without free slots, without shards and out of view.
        EXPECT_EQ(sound_codes(frame), (std::vector<std::uint64_t>{35}));
    }
}

TEST(HitSpawner, ElementHitOfElementFourAttachesItsShards) {
    // The pool has exactly the 21 slots this hit needs: 16 impact shards and 5 wave pieces.
    HitFrame frame{8 + 8 + 5};
    frame.state->serial_counter = 100;
    frame.queue(0, ElementHitEvent{support::in_view_point(), 4});
    frame.run();
    const auto follow = calls_of<FollowUpCall>(frame);
    ASSERT_EQ(follow.size(), 9u);
    // The eight attached particles come first and carry the serials 100 to 107 in order; the ninth
    // follow-up is the shake notice.
    for (std::uint32_t k = 0; k < 8; ++k) {
        const auto& attached = std::get<AttachedParticleFollowUp>(follow[k]->follow_up);
        EXPECT_EQ(attached.sub_kind, ATTACHED_SINGLE);
        EXPECT_EQ(attached.serial, 100 + k);
    }
    EXPECT_EQ(std::get<ShakeNoticeFollowUp>(follow[8]->follow_up), (ShakeNoticeFollowUp{0, 0x0A02, 0}));
    EXPECT_EQ(support::slots_of<ImpactShardSlot>(*frame.state).size(), 16u);
    EXPECT_EQ(support::slots_of<WavePieceSlot>(*frame.state).size(), 5u);
}

TEST(HitSpawner, ElementHitOfElementSixtyFourCarriesTheClip) {
    HitFrame frame;
    // The clip number is set on the template, so finding 3 in all 16 shards shows that each cursor
    // starts from it.
    frame.state->homing_clip_template.clip = 3;
    frame.queue(0, ElementHitEvent{support::out_of_view_point(), 64});
    frame.run();
    const auto clips = support::slots_of<ClipShardSlot>(*frame.state);
    ASSERT_EQ(clips.size(), 16u);
    for (const ClipShardSlot* clip : clips) {
        EXPECT_TRUE(clip->clip_present);
        EXPECT_EQ(clip->cursor.clip, 3u);
    }
    // Out of view, the hit makes no follow-up call, though its shards are still created.
    EXPECT_TRUE(calls_of<FollowUpCall>(frame).empty());
}

TEST(HitSpawner, WeaknessBurstsByTheirSkill) {
    const struct {
        const char* name;
        std::uint16_t skill;
        NativeVec4 view_point;
        std::size_t impacts, clips;
        std::uint64_t draws;
        std::vector<std::uint64_t> sounds;
    } cases[] = {
        {"odd skill 233", 233, support::out_of_view_point(), 6, 6, 1 + 6 + 6, {35}},
        {"even skill 234", 234, support::out_of_view_point(), 8, 8, 1 + 8 + 8, {35}},
        {"element 32 turns its clip pieces", 245, support::out_of_view_point(), 6, 6, 1 + 6 + 12, {67}},
        {"element 8 out of view still sounds at Q", 213, support::out_of_view_point(), 6, 6, 1 + 6 + 6, {66}},
        {"outside the table: the draw alone", 100, support::in_view_point(), 0, 0, 1, {}},
    };
    // Odd skills make 6 pieces of each sort and even ones 8. The draws are one at the start, one
    // per impact and one per clip piece, so skill 234 takes 1 + 8 + 8 = 17. Element 32 draws twice
    // per clip piece, giving 1 + 6 + 12 = 19 for skill 245. Skill 100 shows that the first draw
    // happens even if no burst follows.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HitFrame frame;
        frame.queue(0, VolleyEvent{.sub_kind = 2, .skill = c.skill, .point = npoint(5, 5, 5), .view_point = c.view_point});
        frame.run();
        EXPECT_EQ(support::slots_of<ImpactShardSlot>(*frame.state).size(), c.impacts);
        EXPECT_EQ(support::slots_of<ClipShardSlot>(*frame.state).size(), c.clips);
        EXPECT_EQ(frame.rng.draws(), c.draws);
        EXPECT_EQ(sound_codes(frame), c.sounds);
    }
    HitFrame eight;
    eight.queue(0, VolleyEvent{.sub_kind = 2, .skill = 213, .point = npoint(5, 5, 5),
                               .view_point = support::out_of_view_point()});
    eight.run();
    // The sound is placed at view_point, not at point, which is (5, 5, 5) here.
    EXPECT_EQ(eight.sounds[0].position, support::out_of_view_point());
    EXPECT_EQ(eight.sounds[0].option_tag, CUE_WITH_OPTION);
    EXPECT_EQ(eight.sounds[0].option_value, 0x34);

    HitFrame seen;
    seen.queue(0, VolleyEvent{.sub_kind = 2, .skill = 233, .view_point = support::in_view_point()});
    seen.run();
    const auto follow = calls_of<FollowUpCall>(seen);
    // Other follow-ups may come before these two, so they are counted from the end. The tint comes
    // before the shake notice, the reverse of the order for spray impacts.
    ASSERT_GE(follow.size(), 2u);
    EXPECT_EQ(std::get<TintFollowUp>(follow[follow.size() - 2]->follow_up).hold, 10);
    EXPECT_TRUE(std::holds_alternative<ShakeNoticeFollowUp>(follow.back()->follow_up));
}

TEST(HitSpawner, VolleysStartAndRelease) {
    // With no free slot the start sound still plays, but no serial is used up.
    HitFrame full{0};
    full.queue(0, VolleyEvent{.sub_kind = 0, .skill = 245, .owner = 9, .point = npoint(1, 2, 3)});
    full.run();
    EXPECT_EQ(sound_codes(full), (std::vector<std::uint64_t>{63}));
    EXPECT_EQ(full.state->serial_counter, 0u);

    HitFrame frame;
    frame.queue(0, VolleyEvent{.sub_kind = 0, .skill = 245, .owner = 9, .point = npoint(1, 2, 3)});
    frame.queue(1, VolleyEvent{.sub_kind = 0, .skill = 246, .owner = 9, .point = npoint(1, 2, 3)});
    frame.queue(2, VolleyEvent{.sub_kind = 0, .skill = 246, .owner = 8, .point = npoint(1, 2, 3)});
    frame.run();
    const auto volleys = support::slots_of<HomingVolleySlot>(*frame.state);
    ASSERT_EQ(volleys.size(), 3u);
    // The odd skill 245 has a limit of 8 and the even skill 246 one of 16. The centre is raised by
    // 80 over the event's point: 3 + 80 = 83.
    EXPECT_EQ(volleys[0]->limit, 8u);
    EXPECT_EQ(volleys[1]->limit, 16u);
    EXPECT_EQ(volleys[0]->element, 32u);
    EXPECT_EQ(volleys[0]->centre[2], nf(83.0f));
    // Sub kind 1 carries only an owner and adds a hit to each volley of that owner. Both volleys
    // of owner 9 go to 1, while the one of owner 8 stays at 0. The pointers taken after the first
    // run still lead to the same slots.
    frame.queue(0, VolleyEvent{.sub_kind = 1, .owner = 9});
    frame.run();
    EXPECT_EQ(*volleys[0]->hits, 1u);
    EXPECT_EQ(*volleys[1]->hits, 1u);
    EXPECT_EQ(*volleys[2]->hits, 0u);

    support::LogCapture log{"ostwend::client::hit_spawner"};
    HitFrame stray;
    // Skill 300 starts no volley, yet its sound plays before the event is dropped with a warning.
    stray.queue(0, VolleyEvent{.sub_kind = 0, .skill = 300, .owner = 9, .point = npoint(1, 2, 3)});
    stray.run();
    EXPECT_TRUE(support::slots_of<HomingVolleySlot>(*stray.state).empty());
    EXPECT_EQ(sound_codes(stray), (std::vector<std::uint64_t>{63}));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "warning hit event dropped: volley of skill 300");
}

TEST(HitSpawner, MarksShowTheirSprites) {
    HitFrame frame;
    place(frame, HERO, 10.0f);
    frame.queue(0, PointMarkEvent{.actor = HERO, .point = support::in_view_point(), .size = nf(3.0f), .tier = 0});
    frame.queue(1, PointMarkEvent{.actor = HERO, .point = support::in_view_point(), .size = nf(3.0f), .tier = 2});
    frame.queue(2, ActorMarkEvent{.actor = HERO, .point = support::out_of_view_point(), .size = nf(3.0f), .mark = 5});
    frame.queue(3, ActorMarkEvent{.actor = HERO, .point = support::out_of_view_point(), .size = nf(3.0f), .mark = 9});
    // Tier 6 has no marker: five events go in, four markers and four calls come out.
    frame.queue(4, PointMarkEvent{.actor = HERO, .point = support::in_view_point(), .size = nf(3.0f), .tier = 6});
    frame.run();
    const auto markers = support::slots_of<WeaknessMarkerSlot>(*frame.state);
    ASSERT_EQ(markers.size(), 4u);
    EXPECT_EQ(markers[0]->marker.sprite_id, 151);
    EXPECT_EQ(markers[1]->marker.sprite_id, 152);
    EXPECT_EQ(markers[2]->marker.sprite_id, 240);
    EXPECT_EQ(markers[3]->marker.sprite_id, 237);
    // The sprite's height is half the event's size of 3.
    EXPECT_EQ(markers[0]->marker.sprite.height, nf(1.5f));
    EXPECT_FALSE(markers[0]->marker.follow);
    EXPECT_TRUE(markers[2]->marker.follow);
    // The actor mark follows its actor, so its point is HERO's place at x = 10 and not the point
    // given in the event.
    EXPECT_EQ(*markers[2]->marker.shared_point, npoint(10, 0, 0));
    // The spark and shake of tier 0, then the two actor marks' particles sharing their markers' points.
    ASSERT_EQ(frame.calls.size(), 4u);
    EXPECT_EQ(frame.calls[0].index(), 0u);
    EXPECT_EQ(std::get<ShakeNoticeFollowUp>(std::get<FollowUpCall>(frame.calls[1]).follow_up).shape, 0x0202);
    // Compares the shared pointer itself: the particles must use the marker's own point to move
    // along with it.
    EXPECT_EQ(std::get<MarkParticleCall>(frame.calls[2]).point, markers[2]->marker.shared_point);
}

TEST(HitSpawnerHalving, LowersTheExponentOrGivesASignedZero) {
    // Taking one from the exponent halves the number exactly: 3.0 is 0x40400000 and becomes
    // 0x3FC00000, which is 1.5.
    EXPECT_EQ(halve_size(nf(3.0f)), nf(1.5f));
    EXPECT_EQ(halve_size(nf(-8.0f)), nf(-4.0f));
    // The exponent field is 1 here, the smallest of a normal number. Lowering it would leave a
    // denormal, so the result is zero with the sign kept, as the negative value on the next line
    // shows.
    EXPECT_EQ(halve_size(NativeFloat{0x00FFFFFFu}), NativeFloat{0});
    EXPECT_EQ(halve_size(NativeFloat{0x80800001u}), NativeFloat{0x80000000u});
}

}  // namespace
}  // namespace ostwend::client
