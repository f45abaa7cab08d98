/*
 * Runs foe anchors through plain and ring coordinate spaces, then dirties a particle state and
 * checks what a reset clears. The anchor helper writes into a map that already holds entries, so
 * replacement, omission and coexistence of keys are checked together. The reset test gives each
 * field it later reads a value that differs from the expected one, or an entry that must survive,
 * so a reset that skips a field shows up.
 */
#include "client/effects/particles/field_effect_helpers.hpp"

#include "client/effects/particles/cast_fx.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

namespace ostwend::client {
namespace {

using support::f;

TEST(FoeAnchors, GoneFoesAreLeftOutAndRingFoesMoveNextToTheReference) {
    // Foe 3 sets a state that is not the gone one and must still get an anchor, so the filter
    // cannot simply drop foes with a state.
    const std::vector<FoeAnchorSource> foes{
        {.reference = 1, .position = {100.0f, 50.0f, 7.0f}, .height = 120.0f},
        {.reference = 2, .position = {300.0f, 0.0f, 0.0f}, .height = 80.0f, .state = FOE_STATE_GONE},
        {.reference = 3, .position = {47950.0f, 10.0f, -4.0f}, .height = 60.0f, .state = 1},
    };
    // The ring is 48000 long. From a reference at 47900, a foe at 100 is 47800 away directly but
    // 200 away across the seam, so it is written as 48100. From a reference at 100, the foe at
    // 47950 becomes -50. The other two coordinates stay as they are.
    const struct {
        const char* name;
        data::CoordinateSpace ring;
        std::array<float, 3> first, third;
    } cases[] = {
        {"plain", {.kind = data::COORDINATE_PLAIN, .origin = {f(47900), f(0), f(0), f(1)}},
         {100.0f, 50.0f, 7.0f}, {47950.0f, 10.0f, -4.0f}},
        {"across the ring seam", {.kind = data::COORDINATE_FIELD_RING, .origin = {f(47900), f(0), f(0), f(1)}},
         {48100.0f, 50.0f, 7.0f}, {47950.0f, 10.0f, -4.0f}},
        {"near the seam's other side", {.kind = data::COORDINATE_FIELD_RING, .origin = {f(100), f(0), f(0), f(1)}},
         {100.0f, 50.0f, 7.0f}, {-50.0f, 10.0f, -4.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Wide and narrow keys with the same number are separate entries. The 9s would remain
        // visible if the wide one were not overwritten.
        data::ActorMap anchors{{data::ActorKey::wide(1), {.position = {9, 9, 9}, .height = 9}},
                               {data::ActorKey::narrow(1), {.position = {5, 5, 5}, .height = 5}}};
        record_foe_anchors(foes, c.ring, anchors);
        EXPECT_EQ(anchors.size(), 3u);  // the player's narrow key stays beside the foes
        EXPECT_EQ(anchors.at(data::ActorKey::wide(1)), (data::ActorAnchor{c.first, 120.0f}));  // replaced
        EXPECT_FALSE(anchors.contains(data::ActorKey::wide(2)));
        EXPECT_EQ(anchors.at(data::ActorKey::wide(3)), (data::ActorAnchor{c.third, 60.0f}));
    }
}

TEST(ParticleReset, RenewsThePoolAndListsButKeepsTheAnimations) {
    FieldParticleState state;
    ParticleFx& fx = state.fx;
    fx.world = data::new_particle_world();
    fx.world.animations.insert_or_assign(PARTICLE_ANIMATED_RESOURCE, data::ParticleAnimation{12, true});
    fx.world.instances.push_back({.generation = 4});
    fx.world.online[7].state = 1;
    fx.world.free_records = 3;
    fx.marker = {.active = true, .position = {}, .generation = 4};
    fx.viewer = ParticleViewer{.actor = 5, .word = 2};
    fx.camera.view = data::ViewFrame{};
    fx.online_effects[data::FrameTargetKey{1}] = {};
    fx.keyed_generations[data::FrameTargetKey{2}] = {4};
    fx.generation = 9;
    // A null sprite is enough here, since the check after the reset counts map entries and never
    // draws.
    fx.sprites[3] = nullptr;
    state.casts.casts.resize(2);
    state.casts.records.cast_flash.resize(1);
    state.casts.records.weakness.resize(1);
    state.casts.records.level_up.resize(1);

    reset_particle_fx(state);
    EXPECT_FALSE(fx.marker.active);
    EXPECT_FALSE(fx.viewer.has_value());
    EXPECT_FALSE(fx.camera.view.has_value());
    EXPECT_TRUE(fx.world.instances.empty());
    EXPECT_EQ(fx.world.free_records, data::PARTICLE_POOL_SIZE);
    for (const data::OnlineParticleSlot& slot : fx.world.online) EXPECT_EQ(slot.state, data::PARTICLE_SLOT_FREE);
    EXPECT_EQ(fx.world.animations.size(), 1u);
    EXPECT_TRUE(fx.online_effects.empty() && fx.keyed_generations.empty());
    EXPECT_EQ(fx.generation, 9u);  // the counter goes on naming instances
    EXPECT_EQ(fx.sprites.size(), 1u);
    EXPECT_TRUE(state.casts.casts.empty());
    EXPECT_TRUE(state.casts.records.cast_flash.empty() && state.casts.records.weakness.empty() &&
                state.casts.records.level_up.empty());
}

}  // namespace
}  // namespace ostwend::client
