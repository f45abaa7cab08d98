/*
 * Steps hand-built enemies through their per-frame pass and checks movement, clip events, dust,
 * sounds and tints. Tests build a FieldActors with one enemy, call step_field_enemies with a
 * recorder in place of real effects, and read back the enemy, the posed list, the cue list and the
 * recorded calls. Tint and dust rules are also checked directly on their own functions. The last
 * test swaps the recorder for FieldEnemyEffects on a real scene, to see that hits reach its
 * particles and effect slots.
 */
#include "client/field/enemy_presentation.hpp"

#include "client/effects/combat/field_effect_state.hpp"
#include "client/effects/particles/cast_fx.hpp"
#include "client/effects/particles/particle_spawn.hpp"
#include "client/field/field_actors.hpp"
#include "client/field/field_assets.hpp"
#include "client/field/field_particles.hpp"
#include "client/field/field_scene.hpp"
#include "data/native/host_single.hpp"
#include "data/scene/scene_resource.hpp"
#include "world/effect/ground_queries.hpp"

#include "support/particle_fx_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <variant>

#include <fmt/format.h>

#include <memory>
#include <string>
#include <vector>

namespace ostwend::client {
namespace {

// Turns every call into a line of text, so one comparison covers which effects ran, in what order
// and with what arguments. The number after the name is the enemy's id.
class RecordingEnemyEffects final : public EnemyPresentationEffects {
public:
    std::vector<std::string> calls;
    void reset_trails_and_breath(FieldEnemy& e) override { calls.push_back(fmt::format("reset {}", e.update.id)); }
    void pose_trails(FieldEnemy& e, const data::NativeMat4&, bool hit, std::span<const EnemyClipEvent> events) override {
        calls.push_back(fmt::format("trails {} {}", e.update.id, hit));
        trail_events += events.size();
    }
    std::size_t trail_events = 0;
    void update_breath(FieldEnemy& e, const data::NativeMat4&) override {
        calls.push_back(fmt::format("breath {}", e.update.id));
    }
    void emit_dust(const FieldEnemy& e, const EnemyClipEvent& ev, std::uint32_t particle,
                   const data::NativeMat4&) override {
        calls.push_back(fmt::format("dust {} {} {}", e.update.id, ev.first, particle));
    }
    void spawn_hit_particle(const FieldEnemy& e, std::uint32_t flags, float extent) override {
        calls.push_back(fmt::format("spark {} {:#x} {}", e.update.id, flags, extent));
    }
    void start_hit_effects(const FieldEnemy& e, std::uint32_t flags, float extent) override {
        calls.push_back(fmt::format("hit {} {:#x} {}", e.update.id, flags, extent));
    }
};

// One enemy of row 0 on a clip of `frames` frames with the given events (frame, kind, value).
FieldActors enemypass_actors(std::uint32_t frames, bool loops,
                             const std::vector<std::array<std::uint32_t, 3>>& events = {}) {
    // The enemy starts at the origin while its update says x = 100, so a test that sets moved gets
    // a glide of 100 units.
    auto scene = std::make_shared<data::SceneResource>();
    data::AnimationClip clip;
    clip.frame_count = frames;
    clip.ends_with_minus_two = loops;
    for (const auto& [frame, kind, value] : events) clip.events.push_back({.frame = frame, .first = kind, .second = value});
    scene->clips.push_back(clip);
    auto model = std::make_shared<FieldEnemyModel>();
    model->scene = scene;
    model->extents = {30.0f, 45.0f};
    FieldActors actors;
    FieldEnemyRow row;
    row.presented = true;
    row.dust_profile = 4;
    // The values differ by position so that a test can tell which slot was read: slot 3 gives
    // 0x30.
    row.hit_flags = {0, 0, 0x20, 0x30, 0x40, 0x50};
    actors.enemy_rows.push_back(row);
    FieldEnemy enemy;
    enemy.model = model;
    enemy.update.id = 7;
    enemy.update.position = {100.0f, 0.0f, 0.0f, 1.0f};
    enemy.clip_param_b = 256;
    enemy.dust_request = 0;  // no ground queries unless a test asks for them
    actors.enemies.push_back(std::move(enemy));
    return actors;
}

TEST(EnemyPresentation, GlideCoversTheRemainingWayByOneOverTheStepsLeft) {
    FieldActors actors = enemypass_actors(4, true);
    actors.enemies[0].moved = 5;
    RecordingEnemyEffects effects;
    std::vector<PosedEnemy> posed;
    std::vector<float> xs;
    for (int i = 0; i < 6; ++i) {
        step_field_enemies(actors, {}, effects, posed);
        xs.push_back(actors.enemies[0].position[0]);
    }
    // Each step covers the remaining way divided by the steps left: 100 / 5 = 20, then 80 / 4 =
    // 20, and so on. The division by what is left makes the fifth step land on the target, and the
    // sixth finds no way to go.
    const std::vector<float> expected{20.0f, 40.0f, 60.0f, 80.0f, 100.0f, 100.0f};
    for (std::size_t i = 0; i < xs.size(); ++i) EXPECT_NEAR(xs[i], expected[i], 1e-3) << i;
    EXPECT_EQ(actors.enemies[0].moved, 0);
}

TEST(EnemyPresentation, GlideCrossesTheRingSeamAndTurnsTheShorterWay) {
    FieldActors actors = enemypass_actors(4, true);
    FieldEnemy& enemy = actors.enemies[0];
    // The ring is 48000 long, so from 10 to 47990 is 20 units back across the seam instead of
    // 47980 forward. Four steps of -5 give 5, 0, then -5, which wraps to 47995.
    enemy.update.position = {47990.0f, 0.0f, 0.0f, 1.0f};
    enemy.update.heading = {0.0f, 0.0f, 3.5f, 0.0f};
    enemy.position = {10.0f, 0.0f, 0.0f};
    enemy.moved = 4;
    RecordingEnemyEffects effects;
    std::vector<PosedEnemy> posed;
    const EnemyPassView view{.ring = true, .origin = {data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ONE}};
    std::vector<float> xs;
    for (int i = 0; i < 4; ++i) {
        step_field_enemies(actors, view, effects, posed);
        xs.push_back(actors.enemies[0].position[0]);
    }
    EXPECT_NEAR(xs[0], 5.0f, 1e-3);
    EXPECT_NEAR(xs[1], 0.0f, 1e-3);
    EXPECT_NEAR(xs[2], 47995.0f, 1e-3);
    EXPECT_NEAR(xs[3], 47990.0f, 1e-3);
    // 3.5 radians one way is 2.78 the other: after the four steps the facing is 3.5 - 2 pi.
    EXPECT_NEAR(actors.enemies[0].facing, 3.5f - 2.0f * 3.14159265f, 1e-4);
    // The posed transform stands next to the player across the seam.
    ASSERT_EQ(posed.size(), 1u);
    // Positions are kept inside the ring, but the transform is taken relative to the view's origin
    // by the shorter way: 47990 - 48000 = -10. The single entry after four steps shows that the
    // posed list is refilled each step, not added to.
    EXPECT_NEAR(data::host_single(posed[0].transform[3][0]), -10.0f, 1e-3);
}

TEST(EnemyPresentation, FirstTurnStepOfAHalfTurnAndMoreGoesTheOtherWay) {
    FieldActors actors = enemypass_actors(4, true);
    actors.enemies[0].update.heading = {0.0f, 0.0f, 3.5f, 0.0f};
    // With one step left the whole turn happens at once, so the result is the wrapped angle
    // itself: 3.5 is more than pi, and 3.5 - 2 pi = -2.783.
    actors.enemies[0].moved = 1;
    RecordingEnemyEffects effects;
    std::vector<PosedEnemy> posed;
    step_field_enemies(actors, {}, effects, posed);
    EXPECT_NEAR(actors.enemies[0].facing, -2.7831853f, 1e-5);
}

TEST(EnemyPresentation, HitSoundsAndDustFollowTheClipEvents) {
    // Frame 1: two hit values (one hit), frame 2: a ground contact with a sound and dust.
    FieldActors actors = enemypass_actors(8, false, {{1, 3, ENEMY_HIT_VALUE}, {1, 4, ENEMY_HIT_VALUE}, {2, 1, 1}});
    actors.enemy_rows[0].sound_table = 0;
    // The contact on frame 2 plays entry 1 of this table: its code becomes the cue's code, and its
    // kind and flag become the cue's flags {1, 5}.
    actors.enemy_sound_tables = {{{.code = 0, .kind = 2}, {.code = 301, .kind = 1, .flag = 5}}};
    FieldEnemy& enemy = actors.enemies[0];
    enemy.state = ENEMY_STATE_ATTACKING;
    // The slot picks the hit flags from the row, here 0x30, which the recorder then shows for both
    // the spark and the hit.
    enemy.slot = 3;
    // The dust particle is already known, so the contact can raise dust although the view has no
    // ground to query.
    enemy.dust_known = 1;
    enemy.dust_particle = ENEMY_DUST_PALE;
    RecordingEnemyEffects effects;
    std::vector<PosedEnemy> posed;
    step_field_enemies(actors, {}, effects, posed);
    step_field_enemies(actors, {}, effects, posed);
    step_field_enemies(actors, {}, effects, posed);  // frame 3: nothing new
    // Two hit values on one frame give a single spark and a single hit, while the reset comes
    // first in every step. The 45 is from the model's extents.
    EXPECT_EQ(effects.calls, (std::vector<std::string>{"reset 7", "spark 7 0x30 45", "hit 7 0x30 45", "reset 7",
                                                       "dust 7 1 116", "reset 7"}));
    // Cues pile up in the list over the three steps, so both sounds are still there at the end, in
    // the order they were raised.
    EXPECT_EQ(actors.cue_list, (std::vector<FieldCue>{{.code = ENEMY_HIT_CUE, .position = {100.0f, 0.0f, 0.0f, 1.0f}, .flags = {0, 0}},
                                                      {.code = 301, .position = {100.0f, 0.0f, 0.0f, 1.0f}, .flags = {1, 5}}}));
}

TEST(EnemyPresentation, FrozenEnemiesArePosedInPlaceAndNotDrawn) {
    FieldActors actors = enemypass_actors(4, true);
    actors.enemies[0].state = ENEMY_STATE_POSED;
    actors.enemies[0].moved = 5;
    RecordingEnemyEffects effects;
    std::vector<PosedEnemy> posed;
    step_field_enemies(actors, {}, effects, posed);
    EXPECT_TRUE(posed.empty());
    // A frozen enemy does not use up its glide: all five steps remain for when it moves again. Its
    // trails are still posed, with no hit.
    EXPECT_EQ(actors.enemies[0].moved, 5);
    EXPECT_EQ(effects.calls, (std::vector<std::string>{"reset 7", "trails 7 false"}));
}

TEST(EnemyPresentation, GroundWithoutDustColourIsReportedOncePerEnemy) {
    FieldActors actors = enemypass_actors(4, true);
    actors.enemies[0].dust_request = 1;
    actors.enemies[0].update.row = 0;
    const world::GroundScene empty;
    RecordingEnemyEffects effects;
    std::vector<PosedEnemy> posed;
    // The capture spans both steps, so a second report would show up in the comparison.
    testing::internal::CaptureStderr();
    step_field_enemies(actors, {.ground = &empty}, effects, posed);
    step_field_enemies(actors, {.ground = &empty}, effects, posed);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Lathrim enemy row 0: ground hits have no defined dust colour\n");
    // The query uses up the request even though it found no colour, which is what keeps the second
    // step silent. dust_known stays 0, so no particle counts as found.
    EXPECT_EQ(actors.enemies[0].dust_request, 0);
    EXPECT_EQ(actors.enemies[0].dust_known, 0);
}

TEST(EnemyPresentation, DustParticleByColourClass) {
    // The second case is the first with the low digit of every byte filled and a top byte added,
    // and it gives the same particle. The fourth and fifth show that both a slightly different
    // colour and black fall to 117.
    const struct {
        std::uint32_t attribute;
        std::uint32_t particle;
    } cases[] = {{0x304050, 116}, {0x0F3F4F5F, 116}, {0xE0E0E0, 116}, {0x505060, 117}, {0x000000, 117}};
    for (const auto& c : cases) EXPECT_EQ(enemy_dust_particle(c.attribute), c.particle) << std::hex << c.attribute;
}

TEST(EnemyPresentation, TintCounterGivesTheAlphaAndEndsBelowOne) {
    // Counter in the first component, colour word in the middle two, step in the last.
    const auto tint_of = [](std::int16_t counter, std::uint32_t colour, std::int16_t step) {
        // The counter takes bits 0 to 15, the colour 16 to 47 and the step 48 to 63. Going through
        // uint16_t keeps a negative step or counter inside its own field: -10 becomes 0xFFF6
        // instead of spreading ones over the bits above.
        return (std::uint64_t{static_cast<std::uint16_t>(step)} << 48) | (std::uint64_t{colour} << 16) |
               static_cast<std::uint16_t>(counter);
    };
    // The blend word has the alpha in its low byte and the colour above it. For a counter of 40
    // the alpha is (100 - 40) x 1.275 = 76.5, cut to 76. The step is added before the counter is
    // judged: 5 - 5 = 0 ends the tint in this very call.
    const struct {
        std::int16_t counter;
        std::int16_t step;
        std::uint8_t on;
        std::uint32_t blend;
    } cases[] = {
        {40, 0, 1, 76 | (0x123456u << 8)},   // 60 x 1.275, truncated
        {110, -10, 1, 0 | (0x123456u << 8)},  // 100 or more: alpha 0, the blend stays on
        {300, 0, 1, 0 | (0x123456u << 8)},
        {5, -5, 0, 0},                         // reaches 0: the tint ends
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.counter);
        TintPair tint{.active = 1, .tint = tint_of(c.counter, 0x123456, c.step)};
        step_tint(tint);
        EXPECT_EQ(tint.blend_on, c.on);
        EXPECT_EQ(tint.blend, c.blend);
        EXPECT_EQ(tint.active, c.on);
    }
}

TEST(EnemyPresentation, TintsAdvanceOnlyForLivingEnemiesAndOptionallyTheLocalCharacter) {
    FieldActors actors = enemypass_actors(4, true);
    actors.enemies.push_back(FieldEnemy{});
    actors.enemies[0].tint = {.active = 1, .tint = 0xFFF60046000000FFull};  // warm: 255, step -10
    actors.enemies[1].update.mode = 2;
    // blend_on starts at 1 so that the test can see it being cleared. An enemy in mode 2 keeps its
    // counter at 255 but loses its blend.
    actors.enemies[1].tint = {.active = 1, .tint = 0xFFF60046000000FFull, .blend_on = 1};
    std::unordered_map<std::uint32_t, TintPair> characters{{1, {.active = 1, .tint = 0xFFF60046000000FFull}},
                                                           {2, {.active = 1, .tint = 0xFFF60046000000FFull}}};
    // Key 1 is the local character, and the last argument decides whether its tint advances. The
    // masks below read only the counter: 255 - 10 = 245.
    step_field_tints(actors.enemies, characters, 1, false);
    EXPECT_EQ(actors.enemies[0].tint.tint & 0xFFFF, 245u);
    EXPECT_EQ(actors.enemies[0].tint.blend_on, 1);
    EXPECT_EQ(actors.enemies[1].tint.tint & 0xFFFF, 255u);
    EXPECT_EQ(actors.enemies[1].tint.blend_on, 0);
    EXPECT_EQ(characters[1].tint & 0xFFFF, 255u);
    EXPECT_EQ(characters[2].tint & 0xFFFF, 245u);
    step_field_tints(actors.enemies, characters, 1, true);
    EXPECT_EQ(characters[1].tint & 0xFFFF, 245u);
}

TEST(EnemyPresentation, DeadEnemiesDrawBlackOverTheirTint) {
    FieldEnemy enemy;
    enemy.tint = {.active = 1, .blend_on = 1, .blend = 0x11223344};
    // While the enemy lives, the stored blend is handed on unchanged.
    EXPECT_EQ(enemy_draw_blend(enemy), 0x11223344u);
    enemy.update.mode = 2;
    // The native product of 40 and 1.275 falls just short of 51.
    EXPECT_EQ(enemy_draw_blend(enemy), 50u);
    enemy.update.mode = 0;
    // The blend word is still set at this point; with blend_on at 0 it is ignored and the enemy is
    // drawn without a blend.
    enemy.tint.blend_on = 0;
    EXPECT_EQ(enemy_draw_blend(enemy), std::nullopt);
}

}  // namespace
}  // namespace ostwend::client

namespace ostwend::client {
namespace {

TEST(EnemyPresentation, TheScenesEffectsPutHitsOnTheEnemyByItsKey) {
    FieldScene scene;
    FieldEffects effects;
    effects.assets.particles =
        std::make_unique<FieldParticles>(FieldParticleState{.fx = support::every_sprite_particle_fx()});
    // The effects must be in the scene before the hits, because a scene without them drops every
    // hit, as the end of this test shows.
    install_field_effects(scene, std::move(effects));
    FieldEnemy enemy;
    enemy.update.id = 0x0102'0304'0506ull;
    // The id needs more than 32 bits, so a key that kept only the low half would fail the
    // comparisons below.
    FieldEnemyEffects hits(scene);
    hits.spawn_hit_particle(enemy, 0x30, 45.0f);
    hits.start_hit_effects(enemy, 0x30, 45.0f);

    const auto& instances = field_particle_state(scene)->fx.world.instances;
    // The two calls end up in different places: the spark becomes a particle instance attached to
    // the enemy, the hit becomes a slot in the effect state.
    ASSERT_EQ(instances.size(), 1u);
    EXPECT_EQ(instances[0].attachment.target.target, particle_actor_key({.kind = ACTOR_ENEMY, .id = enemy.update.id}));
    EXPECT_EQ(instances[0].definition.particle(), hit_particle_id(0x30, false));
    const auto& slots = scene.effects->effect_state.slots;
    const auto hit =
        std::ranges::find_if(slots, [](const FieldEffectSlot& s) { return std::holds_alternative<HitSlot>(s); });
    // This has to stop the test when no slot holds a hit, since the lines after it dereference the
    // iterator.
    ASSERT_NE(hit, slots.end());
    EXPECT_EQ(std::get<HitSlot>(*hit).target, data::ActorKey::wide(enemy.update.id));
    EXPECT_EQ(std::get<HitSlot>(*hit).hit_flags, 0x30u);
    // The slot keeps the extent as the bits of a native float, so it is compared as a word and not
    // as a number.
    EXPECT_EQ(std::get<HitSlot>(*hit).value, data::native_word(45.0f).bits);

    // A place without effects takes no hits and stays as it is.
    FieldScene bare;
    FieldEnemyEffects none(bare);
    none.spawn_hit_particle(enemy, 0x30, 45.0f);
    none.start_hit_effects(enemy, 0x30, 45.0f);
    EXPECT_FALSE(bare.effects.has_value());
}

}  // namespace
}  // namespace ostwend::client
