/*
 * Exercises the builders returned by field_actor_effects, which make breath, trails and prop
 * shards for field actors, and FieldEnemyEffects, which steps what was built. The enemy tests make
 * a small body in memory, hand it to a builder, move the result into a FieldEnemy and drive that
 * enemy by its state, slot and clip time, reading back the breath or trail state. A builder
 * answers on two levels: an error, or a value that is null when there is nothing to run. The
 * particle and shard tests look at pool slots and at how far the random source has advanced.
 */
#include "client/field/field_actor_effects.hpp"

#include "client/effects/breath/breath.hpp"
#include "client/field/enemy_presentation.hpp"
#include "client/field/field_frame_output.hpp"
#include "client/field/field_scene.hpp"

#include "client/effects/combat/field_effect_state.hpp"
#include "client/effects/particles/cast_fx.hpp"
#include "client/field/field_services.hpp"
#include "data/tables/offline_tables.hpp"
#include "desktop/layers.hpp"
#include "support/effect_pool_fixture.hpp"
#include "support/effect_scene.hpp"
#include "support/native_words.hpp"
#include "support/particle_fx_fixture.hpp"
#include "world/character/foe.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <numeric>

namespace ostwend::client {
namespace {

using support::f;

// An enemy body of the row: the breath sprites, then the named bones, and one clip that animates nothing, so
// every object stands at the placement.
std::shared_ptr<const FieldEnemyModel> breathing_model(std::uint32_t row, const std::vector<std::string>& bones) {
    support::EffScene sprites;
    sprites.sprites = {support::EffSceneSprite{.name = "EFF_ehk1fire"}, support::EffSceneSprite{.name = "EFF_plane01"}};
    auto scene = std::make_shared<data::SceneResource>();
    scene->index = support::effect_scene_index(sprites);
    // Bones go in behind the objects the sprite index already holds, so a bone's index is not its
    // place in the argument list; code that needs it has to search by name, as trail_model does.
    for (const std::string& bone : bones) scene->index.objects.push_back({.name = bone});
    scene->clips.resize(1);
    scene->clips[0].frame_count = 200;
    auto enemy = std::make_shared<world::EnemyModel>();
    // The row travels with the model: the tests pass an empty FieldEnemyRow to the builder, so
    // this number is what tells a breathing foe from a calm one.
    enemy->row_index = row;
    enemy->instance.body.scene = scene;
    enemy->instance.body.objects.resize(scene->index.objects.size());
    // Maps each body object to the scene object of the same index. The resize has to come first,
    // since iota only fills elements that already exist.
    std::iota(enemy->instance.body.objects.begin(), enemy->instance.body.objects.end(), 0u);
    auto model = std::make_shared<FieldEnemyModel>();
    // The scene is reachable from both the model and the body instance, and the two must stay the
    // same object; whoever swaps one has to swap the other.
    model->scene = scene;
    model->model = enemy;
    return model;
}

TEST(FieldActorEffects, BreathIsBuiltByTheEnemysRowOnItsBody) {
    const auto effects = field_actor_effects();
    const FieldEnemyRow row{};
    auto breath = effects->build_enemy_breath(row, *breathing_model(211, {"OBJ_t0 head"}));
    // The outer check covers a failed build, the next one a build that succeeded with nothing to
    // run. Both must hold before the pointer is moved into the enemy.
    ASSERT_TRUE(breath.has_value()) << breath.error();
    ASSERT_NE(*breath, nullptr);
    FieldEnemy enemy;
    enemy.breath = std::move(*breath);
    const BreathState* state = enemy_breath_state(enemy);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->kind, 211u);
    ASSERT_EQ(state->emitters.size(), 1u);
    EXPECT_EQ(state->emitters[0].definition.bone, "OBJ_t0 head");

    // A row without breath, a model without a body and foes' trails build nothing.
    const auto calm = effects->build_enemy_breath(row, *breathing_model(200, {"OBJ_t0 head"}));
    ASSERT_TRUE(calm.has_value());
    EXPECT_EQ(*calm, nullptr);
    const auto bare = effects->build_enemy_breath(row, FieldEnemyModel{});
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(*bare, nullptr);
    const auto trails = effects->build_enemy_trails("ehk1", FieldEnemyModel{});
    ASSERT_TRUE(trails.has_value());
    EXPECT_EQ(*trails, nullptr);

    // Row 201 does have breath, so a body without the bone it needs is an error that names the row
    // and the bone, unlike the null answers above.
    const auto headless = effects->build_enemy_breath(row, *breathing_model(201, {"OBJ_t0 tail"}));
    ASSERT_FALSE(headless.has_value());
    EXPECT_EQ(headless.error(), "Lathrim enemy 201: missing breath bone OBJ_t0 head");
}

TEST(FieldActorEffects, AnAttackingEnemyBreathesFromItsPosedBoneInsideTheWindow) {
    // Row 211 launches program 1 in its animation 4 on even frames 122..168.
    const struct {
        // Each case after the first changes a single input of the launching one, so a zero count
        // can be put down to that input alone.
        const char* name;
        std::uint8_t state;
        std::uint8_t slot;
        std::uint32_t frame;
        float fade;
        std::size_t launched;
    } cases[] = {
        {"attacking in the window", ENEMY_STATE_ATTACKING, 4, 122, 1.0f, 1},
        {"an odd frame", ENEMY_STATE_ATTACKING, 4, 123, 1.0f, 0},
        {"before the window", ENEMY_STATE_ATTACKING, 4, 120, 1.0f, 0},
        {"another animation", ENEMY_STATE_ATTACKING, 3, 122, 1.0f, 0},
        {"not attacking", ENEMY_STATE_PLAIN, 4, 122, 1.0f, 0},
        {"faded out", ENEMY_STATE_ATTACKING, 4, 122, 0.04f, 0},
        {"frozen", ENEMY_STATE_POSED, 4, 122, 1.0f, 0},
    };
    // The scene, enemy and breath state are built anew for each case, so particles launched by one
    // case cannot be counted in the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FieldScene scene;
        scene.area_kind = 1;
        FieldEnemy enemy;
        enemy.model = breathing_model(211, {"OBJ_t0 head"});
        auto breath = field_actor_effects()->build_enemy_breath({}, *enemy.model);
        ASSERT_TRUE(breath.has_value() && *breath != nullptr);
        enemy.breath = std::move(*breath);
        enemy.state = c.state;
        enemy.slot = c.slot;
        // Clip time counts in 1/256 of a frame: frame 122 becomes 122 * 256 = 31232.
        enemy.clip_time = c.frame << 8;
        enemy.fade_level = c.fade;
        data::NativeMat4 transform = data::native_identity_matrix();
        // The last row of the matrix holds the translation. As the clip moves nothing, the posed
        // bone sits exactly here, which is why the particle's position can be compared for
        // equality below.
        transform[3] = {f(1200), f(800), f(40), f(1)};
        FieldEnemyEffects effects(scene);
        effects.update_breath(enemy, transform);
        const BreathEmitter& emitter = enemy_breath_state(enemy)->emitters[0];
        std::size_t live = 0;
        // Scans the whole slot pool and counts the taken slots, so the test does not depend on
        // which slot a launch picks.
        for (const BreathSlot& slot : emitter.slots)
            if (slot.particle.hit != BREATH_FREE) {
                ++live;
                EXPECT_EQ(slot.program, 1u);
                EXPECT_EQ(slot.particle.position, (data::NativeVec3{f(1200), f(800), f(40)})) << "at the bone";
            }
        EXPECT_EQ(live, c.launched);
        if (c.launched == 0) continue;

        // The next step flies and snapshots it; the enemy pass draws it.
        enemy.clip_time = 121u << 8;
        // Frame 121 is odd and lies before the window, so this step launches nothing new and the
        // single snapshot must come from the particle launched at frame 122.
        effects.update_breath(enemy, transform);
        EXPECT_EQ(enemy_breath_state(enemy)->emitters[0].snapshots.size(), 1u);
        // The enemy is moved from here, so the checks on its breath state have to come before this
        // line. The draw finds it through the scene.
        scene.actors.enemies.push_back(std::move(enemy));
        desktop::Layers layers;
        FieldFrameView view;
        view.camera.world_to_screen = data::native_identity_matrix();
        view.camera.world_to_camera = data::native_identity_matrix();
        draw_field_enemy_trails(scene, layers, view);
    }
}

TEST(FieldActorEffects, ABreathPuffScattersItsHitParticle) {
    ParticleFx fx = support::every_sprite_particle_fx();
    data::LcgStream stream{3};
    const BreathPuff puff{.resource = 204, .position = {f(10), f(20), f(30)}, .half_move = {f(1), f(2), f(0)},
                          .size = f(2.5f)};
    // The half move must arrive unchanged as the particle's velocity, while the stream must no
    // longer equal a fresh one of seed 3, so at least one random draw went into something else.
    emit_breath_particle(fx, puff, stream);
    std::size_t placed = 0;
    for (const data::OnlineParticleSlot& s : fx.world.online) {
        if (s.state == data::PARTICLE_SLOT_FREE) continue;
        ++placed;
        EXPECT_EQ(s.particle.particle, 65535);
        EXPECT_EQ(s.particle.resource, 204);
        EXPECT_EQ(s.particle.velocity, puff.half_move);
    }
    EXPECT_EQ(placed, 1u);
    EXPECT_NE(stream, data::LcgStream{3});
}

// A foe of row 2 whose body carries the dummy "DMY_tip" at (0, 0, 50) and the bone "EXT_hand".
std::shared_ptr<const FieldEnemyModel> trail_model() {
    auto held = breathing_model(2, {"DMY_tip", "EXT_hand"});
    // The shared model, its scene and its enemy are const or shared with the original, so each is
    // copied before it is edited.
    auto model = std::make_shared<FieldEnemyModel>(*held);
    auto scene = std::make_shared<data::SceneResource>(*held->scene);
    const auto index_of = [&](std::string_view name) {
        for (std::uint32_t i = 0; i < scene->index.objects.size(); ++i)
            if (scene->index.objects[i].name == name) return i;
        // An unknown name falls back to object 0 without a sign of failure. Both names looked up
        // below were passed to breathing_model, so they are found.
        return 0u;
    };
    // Dummies and parents are keyed by object index, not by name. The hand bone gets object 0 as
    // its parent.
    scene->metadata.dummies[index_of("DMY_tip")] = {.position = {f(0), f(0), f(50)}};
    scene->metadata.parents[index_of("EXT_hand")] = 0;
    auto enemy = std::make_shared<world::EnemyModel>(*held->model);
    enemy->instance.body.scene = scene;
    // The body instance and the model both have to point at the edited scene; with the old one
    // left in either place, the dummy's position would be lost there.
    model->scene = scene;
    model->model = enemy;
    return model;
}

// A two-point blade trail drawn as quads, flashing on events, active in actions of kind 4.
data::TrailRecord trail_record(std::string dmy = "DMY_tip") {
    data::TrailRecord r{.text_a = std::move(dmy), .text_b = "EXT_hand", .point_count = 2, .address = 0x640AA0};
    // The record stores raw 32-bit words, so floats are put in by their bit pattern rather than
    // converted to integers.
    r.x[3] = r.x[7] = std::bit_cast<std::uint32_t>(1.0f);
    r.x[6] = std::bit_cast<std::uint32_t>(30.0f);
    // Each kind of action has its own enable bit, counted from TRAIL_ACTION_FIRST_BIT. Only the
    // bit for kind 4 is set, so an attack in slot 4 lays the trail and one in slot 3 does not.
    r.w = {data::TRAIL_RAMP_COLOURS | TRAIL_DRAW_QUADS | TRAIL_EVENT_FLASH | 1u << (TRAIL_ACTION_FIRST_BIT + 4),
           std::bit_cast<std::uint32_t>(1.0f), 0};
    // The second value comes out as the trail's life of 8 in the binding test, and the oversized
    // case there raises both values to 32767.
    r.v = {0, 8};
    return r;
}

TEST(FieldActorEffects, AFoesTrailRecordsBindToItsBody) {
    const struct {
        const char* name;
        std::vector<data::TrailRecord> records;
        bool tables;
        bool built;
    } cases[] = {
        {"the row's record", {trail_record()}, true, true},
        {"no record for the row", {}, true, false},
        {"no tables", {trail_record()}, false, false},
        {"a dummy the body lacks", {trail_record("DMY_none")}, true, false},
        {"a pool past any foe's", {[] { auto r = trail_record(); r.v = {32767, 32767}; return r; }()}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto tables = std::make_shared<data::OfflineTables>();
        // The table is indexed by enemy row. trail_model uses row 2, so three entries are the
        // fewest that reach it.
        tables->enemy_trails.resize(3);
        tables->enemy_trails[2] = c.records;
        const auto effects = field_actor_effects({.tables = c.tables ? tables : nullptr});
        auto trails = effects->build_enemy_trails("ehk1", *trail_model());
        // A record that cannot be bound is not an error, unlike a missing breath bone: the build
        // succeeds and hands back null.
        ASSERT_TRUE(trails.has_value()) << "a set that does not bind leaves the foe without trails";
        ASSERT_EQ(*trails != nullptr, c.built);
        if (!c.built) continue;
        FieldEnemy enemy;
        enemy.trails = std::move(*trails);
        const TrailSet* set = enemy_trail_set(enemy);
        ASSERT_NE(set, nullptr);
        ASSERT_EQ(set->trails.size(), 1u);
        EXPECT_EQ(set->trails[0].bone_bound, 1u);
        // The tip keeps the dummy's own (0, 0, 50), extended with w = 1 so that a matrix with a
        // translation moves it as a point.
        EXPECT_EQ(set->trails[0].tip.offset, (data::NativeVec4{f(0), f(0), f(50), f(1)}));
        EXPECT_EQ(set->trails[0].state.definition.life, 8u);
        EXPECT_EQ(set->trails[0].flash_parameter, f(1.0f));
    }
}

TEST(FieldActorEffects, AnAttackingFoeLaysItsTrailAndItsSwingFlashes) {
    auto tables = std::make_shared<data::OfflineTables>();
    tables->enemy_trails.resize(3);
    tables->enemy_trails[2] = {trail_record()};
    const struct {
        const char* name;
        std::uint8_t state;
        std::uint8_t slot;
        bool laid;
        bool flash;
    } cases[] = {
        {"attacking in an enabled action", ENEMY_STATE_ATTACKING, 4, true, true},
        {"an action the trail ignores", ENEMY_STATE_ATTACKING, 3, false, false},
        {"not attacking", ENEMY_STATE_PLAIN, 4, false, false},
        {"frozen", ENEMY_STATE_POSED, 4, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FieldScene scene;
        scene.area_kind = 1;
        scene.actors.enemy_rows.resize(1);
        // The flag is set on whichever slot the case uses, so the cases differ only by state and
        // slot and not by a missing hit flag.
        scene.actors.enemy_rows[0].hit_flags[c.slot] = 0x10;  // segment mode 4
        FieldEnemy enemy;
        enemy.model = trail_model();
        auto trails = field_actor_effects({.tables = tables})->build_enemy_trails("ehk1", *enemy.model);
        ASSERT_TRUE(trails.has_value() && *trails != nullptr);
        enemy.trails = std::move(*trails);
        enemy.state = c.state;
        enemy.slot = c.slot;
        FieldEnemyEffects effects(scene);
        // Six poses, each 100 units further along x (100 to 600), give the trail movement to lay
        // segments from; a single pose could not show that it grows.
        for (std::uint32_t step = 1; step <= 6; ++step) {
            enemy.clip_time = step << 8;
            data::NativeMat4 transform = data::native_identity_matrix();
            transform[3] = {f(100.0f * static_cast<float>(step)), f(800), f(40), f(1)};
            // The swing's event on the third step: value 0x8005, trail 1.
            const std::vector<EnemyClipEvent> events =
                step == 3 ? std::vector<EnemyClipEvent>{{1, TRAIL_SWING_EVENT}} : std::vector<EnemyClipEvent>{};
            effects.pose_trails(enemy, transform, enemy.state == ENEMY_STATE_ATTACKING, events);
        }
        const TrailEffect& trail = enemy_trail_set(enemy)->trails[0];
        EXPECT_EQ(trail.state.in_use > 1, c.laid);
        // A flash may be held in either of two optional forms, so having one of them is enough.
        // The event is sent in all four cases, yet only the enabled attack may react.
        EXPECT_EQ(trail.flash_id.has_value() || trail.flash_quads.has_value(), c.flash);
        // Only the posed state hides the set. An enemy that is merely not attacking keeps it
        // visible, although nothing is laid.
        EXPECT_EQ(enemy_trail_set(enemy)->visible, c.state != ENEMY_STATE_POSED);
    }
}

// Supplies the particle state through the interface the effects expect. It hands out a pointer to
// its own member, so the object has to outlive the effects built on it.
class PropBreakParticles final : public FieldParticleFx {
public:
    FieldParticleState* particle_state() override { return &state; }
    FieldParticleState state{.fx = support::every_sprite_particle_fx()};
};

TEST(FieldActorEffects, ABrokenPropThrowsItsFamilysShardsFromTheParticleTwister) {
    const struct {
        const char* name;
        std::uint8_t kind;
        std::size_t free;
        std::size_t shards;
    } cases[] = {{"a prop", 9, support::ROOMY_POOL, 15}, {"a nearly full pool", 14, 4, 4}, {"a chest", 0, 40, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PropBreakParticles particles;
        // Leaves only the given number of slots free. Shards are capped by that: with 4 free, a
        // prop that would throw 15 gets 4.
        const auto state = support::effect_pool(c.free);
        const auto effects = field_actor_effects({.particles = &particles, .effect_state = state.get()});
        const data::Mt19937 before = particles.state.fx.random;
        effects->start_prop_break(c.kind, support::npoint(100, 200, 60));
        EXPECT_EQ(support::slots_of<ImpactShardSlot>(*state).size(), c.shards);
        // Fifteen draws for a prop, whatever the pool holds.
        data::Mt19937 expected = before;
        // Kinds from 7 up are props here. The chest of kind 0 must leave the generator exactly as
        // it was.
        if (c.kind >= 7)
            for (int n = 0; n < 15; ++n) (void)data::mt19937_next_u32(expected);
        EXPECT_EQ(particles.state.fx.random, expected);
    }
    // Without an effect state nothing is thrown.
    PropBreakParticles particles;
    // The generator still equals a freshly seeded one, which shows that no draws are made when
    // there is no pool to throw into.
    field_actor_effects({.particles = &particles})->start_prop_break(9, support::npoint(0, 0, 0));
    EXPECT_EQ(particles.state.fx.random, data::mt19937_seed(PARTICLE_FX_SEED));
}

}  // namespace
}  // namespace ostwend::client
