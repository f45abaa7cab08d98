/*
 * Drives the support effects and checks what they leave in a ParticleFx. A SupportTestRun supplies
 * that state, an actor lookup and the context joining them. Effect steps take the context and
 * their own effect record, and answer true while the effect goes on, so tests count calls until
 * the first false. Flash particles and pending sparks skip the instance list and write a record of
 * the online pool.
 */
#include "client/effects/particles/support_particles.hpp"

#include "data/effect/particles/particle_definitions.hpp"
#include "support/native_words.hpp"
#include "support/particle_fx_fixture.hpp"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace ostwend::client {
namespace {

using support::f;

// A key in the set is found with a default target; a key left out of it plays an actor that is
// gone.
class SupportTestActors final : public data::FrameTargetLookup {
public:
    std::set<data::FrameTargetKey> present;
    std::optional<data::FrameTarget> lookup_frame_target(const data::FrameTargetKey& key) const override {
        if (!present.contains(key)) return std::nullopt;
        return data::FrameTarget{};
    }
};

data::FrameTargetKey support_test_actor(std::uint8_t id) {
    data::FrameTargetKey key{};
    key[0] = 1;
    key[4] = id;
    return key;
}

// The context works on this run's own fx and actors, so both must be declared before it: members
// are initialised in declaration order. A copied run would keep a context tied to the original.
// Actor 1 is present from the start, other ids are not.
struct SupportTestRun {
    ParticleFx fx = support::every_sprite_particle_fx();
    SupportTestActors actors;
    SupportContext context{fx, actors};
    SupportTestRun() { actors.present.insert(support_test_actor(1)); }
};

// Calls the step until it answers false (at most `cap` times); the instance count after each true call.
template <typename Step>
std::vector<std::size_t> support_run(SupportTestRun& run, Step step, int cap) {
    std::vector<std::size_t> counts;
    // The call that answers false is not recorded, so the size is the number of true answers. A
    // size equal to cap means that the step had not ended by then.
    for (int i = 0; i < cap && step(); ++i) counts.push_back(run.fx.world.instances.size());
    return counts;
}

// Counted effects spawn on every fourth step until the limit or the age stops them. With a limit
// of 1000 the age wins after 32 true calls, and spawns at steps 0, 4 and so on up to 28 make 8
// instances.
TEST(SupportParticles, SupportEffectsRunForTheirAgesAndLimits) {
    {
        SCOPED_TRACE("counted, limit 3");
        SupportTestRun run;
        SupportEffect e{.actor = support_test_actor(1), .limit = 3};
        const std::vector<std::size_t> counts = support_run(run, [&] { return start_support_effect(run.context, e); }, 100);
        ASSERT_EQ(counts.size(), 13u) << "done at step 12, false on the next call";
        const std::vector<std::size_t> want{1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3};
        EXPECT_EQ(counts, want) << "spawns at steps 0, 4 and 8";
        EXPECT_EQ(run.fx.world.instances[0].definition, data::particle_resource_for(211));
        EXPECT_EQ(run.fx.world.instances[0].attachment.target.tag, data::ANCHOR_TARGET);
    }
    {
        SCOPED_TRACE("counted, no limit reached: the age ends it");
        SupportTestRun run;
        SupportEffect e{.actor = support_test_actor(1), .limit = 1000};
        EXPECT_EQ(support_run(run, [&] { return start_support_effect(run.context, e); }, 100).size(), 32u);
        EXPECT_EQ(run.fx.world.instances.size(), 8u);
    }
    {
        SCOPED_TRACE("listed");
        SupportTestRun run;
        SupportEffect e{.actor = support_test_actor(1), .form = SUPPORT_LISTED, .listed = 179, .value = f(1)};
        EXPECT_EQ(support_run(run, [&] { return start_support_effect(run.context, e); }, 200).size(), 122u);
    }
    {
        SCOPED_TRACE("the actor left");
        SupportTestRun run;
        SupportEffect e{.actor = support_test_actor(2), .limit = 3};
        EXPECT_FALSE(start_support_effect(run.context, e));
        EXPECT_TRUE(run.fx.world.instances.empty());
        // The failed lookup ends the call before the step advances.
        EXPECT_EQ(e.step, 0u);
    }
}

// Track -20 answers true for steps 0 to 11, which makes twelve calls. Track -21 fills the cap of
// 200, which shows that it outlasts the other, not that it runs for ever.
TEST(SupportParticles, TracksOfTheEndingIdStopAfterStepEleven) {
    const struct {
        std::int16_t track;
        std::size_t calls;
    } cases[] = {{-20, 12}, {-21, 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.track);
        SupportTestRun run;
        TrackEffect e{.actor = support_test_actor(1), .track = c.track, .kind = 22};
        EXPECT_EQ(support_run(run, [&] { return step_track_effect(run.context, e); }, 200).size(), c.calls);
        for (const data::ParticleInstance& i : run.fx.world.instances) {
            EXPECT_EQ(i.attachment.target.tag, data::ANCHOR_TARGET_ALT);
            EXPECT_EQ(i.attachment.target.actor_class, 22);
        }
    }
    SupportTestRun run;
    TrackEffect gone{.actor = support_test_actor(9), .track = -20};
    EXPECT_FALSE(step_track_effect(run.context, gone));
}

// The flag chooses between resources 155 and 10 and changes none of the other checked fields. When
// all records are live the flash is dropped without touching the pool.
TEST(SupportParticles, FlashParticlesTakeAFreeRecord) {
    for (const bool flag : {true, false}) {
        SCOPED_TRACE(flag);
        SupportTestRun run;
        spawn_flash_particle(run.context, {f(1), f(2), f(3), f(1)}, flag);
        const data::OnlineParticleSlot& s = run.fx.world.online[0];
        EXPECT_EQ(s.state, 0u) << "free-flying";
        EXPECT_EQ(s.particle.particle, 65514);
        EXPECT_EQ(s.particle.resource, flag ? 155 : 10);
        EXPECT_EQ(s.particle.position, (data::NativeVec3{f(1), f(2), f(3)}));
        EXPECT_EQ(s.particle.origin, s.particle.position);
        EXPECT_EQ(s.particle.scale[0].bits, 0x3FE66666u);
        EXPECT_EQ(s.particle.alive, 1);
    }
    SupportTestRun full;
    for (data::OnlineParticleSlot& s : full.fx.world.online) s.state = data::PARTICLE_SLOT_LIVE;
    // The states above were written directly, so the world's count of free records has to be
    // brought back into line with them.
    data::recount_free_records(full.fx.world);
    const std::vector<data::OnlineParticleSlot> before = full.fx.world.online;
    spawn_flash_particle(full.context, {}, true);
    EXPECT_EQ(full.fx.world.online, before);
}

// Particle 119 and its flags come from the usual definition; just the resource is replaced, by
// 123.
TEST(SupportParticles, ReplacedEmittersKeepTheirIdAndTakeTheResource) {
    SupportTestRun run;
    EXPECT_EQ(register_replaced_emitter(run.context, {f(5), f(6), f(7), f(1)}, 123), 1u);
    ASSERT_EQ(run.fx.world.instances.size(), 1u);
    const data::ParticleDefinition d = run.fx.world.instances[0].definition;
    EXPECT_EQ(d.particle(), 119);
    EXPECT_EQ(d.resource(), 123);
    EXPECT_EQ(d.flags(), data::particle_resource_for(119).flags());
}

TEST(SupportParticles, APendingSparkFillsItsReservedRecord) {
    SupportTestRun run;
    // Different numbers for each source show where a field comes from: the position is the pending
    // point and not the spark's first vector, the velocity is the second vector, and parameters 3
    // and 4 become the two states.
    PendingSpark pending{.pending = 1, .slot = 40, .point = {f(1), f(1), f(1)}, .fx = &run.fx, .parameters = {3, 4}};
    const SparkRecord spark{.first = {f(2), f(2), f(2)}, .second = {f(3), f(3), f(3)}, .word = f(9)};
    fill_pending_spark(pending, 40, spark);
    EXPECT_EQ(pending.pending, 0u);
    const data::OnlineParticleSlot& s = run.fx.world.online[40];
    EXPECT_EQ(s.state, 0u);
    EXPECT_EQ(s.particle.particle, 65520);
    EXPECT_EQ(s.particle.resource, 102);
    EXPECT_EQ(s.particle.position, pending.point);
    EXPECT_EQ(s.particle.velocity, spark.second);
    EXPECT_EQ(s.particle.state, 3);
    EXPECT_EQ(s.particle.second_state, 4);
    EXPECT_EQ(s.particle.life, 12);
}

// Each call breaks one condition and keeps the rest valid: nothing pending, slot 41 while 40 is
// reserved, then records with altered check values. A default SparkRecord passes those checks,
// which the filling test above relies on. A mismatch ends the process instead of writing to the
// pool.
TEST(SupportParticlesDeathTest, OnlyTheCastStepsOwnSparksFillTheirRecord) {
    const auto fill = [](std::uint64_t flag, std::uint64_t slot, SparkRecord spark) {
        SupportTestRun run;
        PendingSpark pending{.pending = flag, .slot = 40, .fx = &run.fx};
        fill_pending_spark(pending, slot, spark);
    };
    EXPECT_DEATH(fill(0, 40, {}), "pending");
    EXPECT_DEATH(fill(1, 41, {}), "spark slot");
    EXPECT_DEATH(fill(1, 40, {.check = 5422897}), "spark record");
    EXPECT_DEATH(fill(1, 40, {.checks = {1024, 114}}), "spark record");
}

}  // namespace
}  // namespace ostwend::client
