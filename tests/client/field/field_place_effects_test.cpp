/*
 * Checks what a place adds to the field's effects: the water figure of a spring, the emitters at
 * the entrances, and the particle reset on entering. place_field_effects works on a FieldEffects
 * record, while attach_entrance_effects and apply_spring_positions work on a whole scene. The pond
 * and the particle state keep what earlier calls left in them, so the order of calls within a test
 * matters. The archive built here holds a single water figure, which is what lets a test ask for
 * one that is lacking.
 */
#include "client/field/field_place_effects.hpp"

#include "client/effects/cinematic/homing_fx.hpp"
#include "client/field/field_assets.hpp"
#include "client/field/field_particles.hpp"
#include "client/field/field_scene.hpp"
#include "client/field/field_snapshots.hpp"
#include "client/field/field_statues_pond.hpp"
#include "client/effects/particles/particle_spawn.hpp"
#include "client/field/normal_field.hpp"

#include "support/animation_builder.hpp"
#include "support/archive_fixture.hpp"
#include "support/native_words.hpp"
#include "support/particle_fx_fixture.hpp"

#include <gtest/gtest.h>

namespace ostwend::client {
namespace {

using support::f;

std::shared_ptr<const data::Archive> place_water_archive() {
    support::BodyScene water{.name = "xgwater0", .model_name = "CMP_trall1"};
    water.clip_name = "ANM_xgwater1a";
    water.loops = true;
    // A static local is initialized once, so the archive is scanned on the first call and shared
    // by later ones.
    static const auto archive =
        support::scanned_archive("field-place-effects", {{"xgwater0", support::body_scene(water).build()}});
    return archive;
}

FieldEffects place_effects_record(bool particles) {
    FieldEffects effects;
    // Each record gets its own cache over the shared archive. Without particles the pointer stays
    // null, as in a place that has none.
    effects.assets.scene_resources =
        std::make_shared<world::SceneResourceCache>(world::archive_scene_source(place_water_archive()));
    if (particles)
        effects.assets.particles =
            std::make_unique<FieldParticles>(FieldParticleState{.fx = support::every_sprite_particle_fx()});
    return effects;
}

// Gives the spawn points in instance order, so comparing the result with a list also checks the
// order of registration. A word with no instance gives an empty list.
std::vector<data::NativeVec3> emitter_points(const FieldParticleState& particles, std::uint64_t word) {
    std::vector<data::NativeVec3> points;
    for (const data::ParticleInstance& i : particles.fx.world.instances)
        if (i.definition.word == word) points.push_back(i.input.spawn);
    return points;
}

TEST(FieldPlaceEffects, TheGenerationPlacesTheSpringAndTheEntranceEmitters) {
    FieldEffects effects = place_effects_record(true);
    // place writes into effects itself, as the pond checks show, so effects must stay alive while
    // place is in use.
    const auto place = place_field_effects(effects);
    const data::NativeVec4 spring{f(300), f(400), f(0), f(1)};
    ASSERT_TRUE(place->load_field_water(spring, 16).has_value());
    ASSERT_TRUE(effects.pond.has_value());
    EXPECT_EQ(effects.pond->position, spring);
    ASSERT_NE(effects.pond->figure, nullptr);
    // The spring stays where it stands.
    EXPECT_TRUE(place->load_field_water(spring, 16).has_value());
    // The pond already stands at (300, 400, 0), so another position is an error even at the same
    // level.
    EXPECT_EQ(place->load_field_water({f(1), f(2), f(0), f(1)}, 16).error(), SPRING_POSITION_CHANGED);

    place->register_emitter(FIELD_ENTRANCE_PARTICLE, {f(10), f(20), f(5), f(1)});
    place->register_emitter(FIELD_ENTRANCE_PARTICLE, {f(30), f(40), f(6), f(1)});
    const auto* particles = effects.assets.particles->particle_state();
    // The fourth component is dropped: (10, 20, 5, 1) comes back as (10, 20, 5).
    EXPECT_EQ(emitter_points(*particles, FIELD_ENTRANCE_PARTICLE),
              (std::vector<data::NativeVec3>{{f(10), f(20), f(5)}, {f(30), f(40), f(6)}}));

    // A large spring takes the second figure, which this disc lacks: no water, and the field goes on. A place
    // without particles registers no emitter.
    FieldEffects bare = place_effects_record(false);
    const auto bare_place = place_field_effects(bare);
    EXPECT_TRUE(bare_place->load_field_water(spring, 17).has_value());
    EXPECT_FALSE(bare.pond.has_value());
    bare_place->register_emitter(FIELD_ENTRANCE_PARTICLE, spring);
}

TEST(FieldPlaceEffects, AnEntranceResetsTheParticlesThenLightsTheEntrances) {
    auto scene = std::make_unique<FieldScene>();
    install_field_effects(*scene, place_effects_record(true));
    scene->area_kind = AREA_SURFACE;
    auto field = std::make_unique<DiscFieldEnvironment>();
    field->entrances.points = {data::NativeVec4{f(100), f(200), f(3), f(1)}, data::NativeVec4{f(900), f(800), f(4), f(1)}};
    scene->surface_area = std::move(field);
    FieldParticleState* particles = field_particle_state(*scene);
    ASSERT_NE(particles, nullptr);
    register_particle_emitter(particles->fx, data::ParticleDefinition{0x900001}, {f(1), f(1), f(1), f(1)});
    FieldStatue statue;
    // The statue holds emitter 12 from before the reset. A handle to an ended emitter must not
    // survive, so the state returns to 0, the handle is emptied and fresh becomes 1.
    statue.emitter_state = 1;
    statue.idol.emplace();
    statue.idol->emitter = 12;
    statue.idol->fresh = 0;
    scene->statues.push_back(std::move(statue));
    const struct {
        std::uint8_t alive, state;
        std::uint32_t word;
    } enemies[] = {{1, ENEMY_STATE_PLAIN, 1536}, {0, ENEMY_STATE_PLAIN, 7}, {1, ENEMY_STATE_POSED, 7}};
    for (const auto& e : enemies) {
        FieldEnemy enemy;
        enemy.update.alive = e.alive;
        enemy.state = e.state;
        // All three start with 7, so a 7 afterwards means the enemy was passed over, as the dead
        // and the posed ones are. The live plain one gets 1536.
        enemy.word = 7;
        scene->actors.enemies.push_back(std::move(enemy));
    }

    attach_entrance_effects(*scene);
    for (std::size_t i = 0; i < std::size(enemies); ++i)
        EXPECT_EQ(scene->actors.enemies[i].word, enemies[i].word) << "only the live, shown enemies take the word";
    EXPECT_TRUE(emitter_points(*particles, 0x900001).empty()) << "the reset ends the old emitters";
    EXPECT_EQ(emitter_points(*particles, FIELD_ENTRANCE_PARTICLE),
              (std::vector<data::NativeVec3>{{f(100), f(200), f(3)}, {f(900), f(800), f(4)}}));
    EXPECT_EQ(scene->statues[0].emitter_state, 0u);
    EXPECT_FALSE(scene->statues[0].idol->emitter.has_value());
    EXPECT_EQ(scene->statues[0].idol->fresh, 1);

    // A room lights no entrances.
    scene->area_kind = 1;
    // The two entrance emitters of the first call are still present here, so an empty list shows
    // that the reset ran again and registered nothing after it.
    attach_entrance_effects(*scene);
    EXPECT_TRUE(emitter_points(*particles, FIELD_ENTRANCE_PARTICLE).empty());
}

TEST(FieldPlaceEffects, TheRoomsSpringOfTheObjectMapFillsThePondSlot) {
    FieldScene scene;
    install_field_effects(scene, place_effects_record(false));
    scene.location = {protocol::Dungeon{1, 2, 3}, 5};
    scene.field_descriptor.attrs.area_level = 16;  // the small figure, which the disc has
    const auto entry = [](std::uint64_t id, std::uint8_t room, std::uint8_t kind, float x) {
        return protocol::DungeonObjectEntry{.x = x, .y = 400.0f, .z = 0.0f, .w = 1.0f, .id = id, .index = 1,
                                            .floor = 2, .room = room, .kind = kind, .flag = false};
    };
    // Another room's spring and the room's chest do not count; the room's first spring does.
    const std::vector<protocol::DungeonObjectEntry> page{entry(1, 4, 20, 100.0f), entry(2, 3, 3, 200.0f),
                                                         entry(3, 3, 20, 300.0f), entry(4, 3, 20, 500.0f)};
    // Entry 1 is in room 4 and entry 2 is of kind 3, so entry 3 at x = 300 is the first match,
    // ahead of entry 4 at x = 500. The object map still keeps all four.
    ASSERT_TRUE(apply_spring_positions(scene, true, true, page));
    EXPECT_EQ(scene.object_map.entries.size(), 4u);
    ASSERT_TRUE(scene.pond.has_value());
    EXPECT_EQ(scene.pond->position, (data::NativeVec4{f(300), f(400), f(0), f(1)}));

    // Id 3 is in the map from the first page, yet its refusal is for standing at 320 instead of
    // 300, not for a repeated id; the repeat case has id 7 twice within one page. The last entry
    // has index 0 where the accepted page has 1.
    const struct {
        const char* what;
        std::vector<protocol::DungeonObjectEntry> page;
        std::string text;
    } refusals[] = {
        {"a spring moved", {entry(3, 3, 20, 320.0f)}, std::string(SPRING_POSITION_CHANGED)},
        {"an id repeated", {entry(7, 3, 3, 1.0f), entry(7, 3, 3, 2.0f)}, "invalid dungeon object map page"},
        {"another dungeon's entry", {protocol::DungeonObjectEntry{.w = 1.0f, .id = 8, .index = 0, .kind = 3}},
         "invalid dungeon object map page"},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(apply_spring_positions(scene, false, false, c.page), std::unexpected(c.text));
    }
    // A refused page leaves the pond alone: after three refusals it is still where the first page
    // put it.
    EXPECT_EQ(scene.pond->position, (data::NativeVec4{f(300), f(400), f(0), f(1)}));
}

}  // namespace
}  // namespace ostwend::client
