// A scripted field fight over hundreds of frames through the slot pass and the hit spawner.

#include <gtest/gtest.h>

#include "support/effect_pool_fixture.hpp"

namespace ostwend::client {
namespace {

using support::npoint;

void effect_scenario_script(support::EffectScenario& s) {
    const data::NativeVec3 centre{support::nf(500), support::nf(0), support::nf(80)};
    s.events.push_back({0, {1, VolleyEvent{.sub_kind = 0, .skill = 234, .owner = 1, .point = npoint(500, 0, 0)}}});
    for (std::uint16_t age = 0; age < 20; ++age)
        s.launches.push_back({1 + age, {.owner = 1, .element = 16, .centre = centre, .target = {support::nf(700),
                                        support::nf(0), support::nf(0)}, .r1 = age * 7, .r2 = age * 13u, .frame = age}});
    s.events.push_back({30, {2, VolleyEvent{.sub_kind = 1, .owner = 1}}});
    s.events.push_back({5, {3, ElementHitEvent{npoint(450, 50, 0), 16}}});
    s.events.push_back({6, {3, ElementHitEvent{npoint(450, -50, 0), 32}}});
    s.events.push_back({12, {4, BossRingEvent{npoint(0, 0, 0), npoint(800, 0, 0), 1}}});
    s.events.push_back({15, {5, SpraySequenceEvent{npoint(600, 0, 0), 64, 0, 3}}});
    s.events.push_back({16, {6, BurstSequenceEvent{npoint(600, 100, 0), 202, 0}}});
    s.events.push_back({17, {7, GroundBurstEvent{.point = npoint(650, 0, 0), .skill = 239}}});
    s.events.push_back({20, {8, VolleyEvent{.sub_kind = 2, .skill = 266, .point = npoint(500, 0, 0),
                                            .view_point = npoint(500, 0, 0)}}});
}

TEST(EffectScenario, AFightOverHundredsOfFramesRunsTheSameTwice) {
    support::EffectScenario first, second;
    effect_scenario_script(first);
    effect_scenario_script(second);
    first.pass.state->boss_clips = second.pass.state->boss_clips = {{30, true}, {20, false}};
    first.run(700);
    second.run(700);
    EXPECT_EQ(first.pass.state->slots.size(), FIELD_EFFECT_SLOT_COUNT);
    EXPECT_EQ(first.pass.rng.stream, second.pass.rng.stream);
    EXPECT_EQ(first.pass.mt, second.pass.mt);
    EXPECT_EQ(first.pass.state->serial_counter, second.pass.state->serial_counter);
    EXPECT_EQ(first.total_draws, second.total_draws);
    EXPECT_EQ(first.total_calls, second.total_calls);
    EXPECT_EQ(first.total_sounds, second.total_sounds);
    EXPECT_EQ(first.total_follow_ups, second.total_follow_ups);
    // Sixteen shots launched, five bosses leapt and landed, the lightning spray called its rays down.
    EXPECT_GT(first.pass.state->serial_counter, 16u + 5u);
    EXPECT_GT(first.pass.families.advances, 0);
    EXPECT_GT(first.total_draws, 1000u);
    // The two timers were the only events left over between frames, and by the end every effect has run out.
    EXPECT_LE(first.most_events, 2u);
    EXPECT_TRUE(first.pass.state->hit_events.empty());
    std::size_t bosses = support::slots_of<BossPhaseSlot>(*first.pass.state).size();
    EXPECT_EQ(bosses, 0u);
}

}  // namespace
}  // namespace ostwend::client
