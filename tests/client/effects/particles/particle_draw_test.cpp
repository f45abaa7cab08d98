/*
 * Checks how the draws recorded by a particle step become entries in the desktop layers. The first
 * tests cover which instances the viewer's word hides, when a sprite gets a display callback for
 * blending, and that draws of hidden instances are dropped. The later ones build the state from a
 * scene, so that model particles have their nodes and palettes, and check palette swaps, the fade
 * limit and the saved pose. The helpers put entries straight into fx.world.draws where no
 * simulation step is needed, and the results are read back from the layers.
 */
#include "client/effects/particles/particle_draw.hpp"

#include "client/effects/particles/particle_spawn.hpp"
#include "desktop/layers.hpp"
#include "support/effect_scene.hpp"
#include "support/native_words.hpp"
#include "support/particle_fx_fixture.hpp"
#include "world/model/model_types.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <map>

namespace ostwend::client {
namespace {

using support::f;

// The kind goes into byte 0 and the id into byte 4. The kind matters to the hiding rule, where a
// key of kind 0 is exempt.
data::FrameTargetKey draw_test_actor(std::uint32_t kind, std::uint8_t id) {
    data::FrameTargetKey key{};
    key[0] = static_cast<std::uint8_t>(kind);
    key[4] = id;
    return key;
}

// The instance has no definition or emitter data, because the hiding rule is tested through its
// generation and anchor target.
data::ParticleInstance draw_test_instance(std::uint64_t generation, std::uint8_t actor_class,
                                          const data::FrameTargetKey& key) {
    data::ParticleInstance i;
    i.generation = generation;
    i.attachment.target = data::actor_class_anchor(actor_class, key);
    return i;
}

TEST(ParticleDraw, TheViewersWordHidesClassedActorsParticles) {
    const std::optional<ParticleViewer> none;
    const auto viewer = [](std::uint16_t word) { return std::optional<ParticleViewer>{{.actor = 7, .word = word}}; };
    const data::FrameTargetKey own = draw_test_actor(1, 7);
    const data::FrameTargetKey other = draw_test_actor(1, 8);
    // Classes 5 and 18 read the high byte of the word, classes 20 and 34 the low byte, and 19 and
    // 35 neither. A byte of 3 hides another actor's particles, while 1 hides those of the viewer's
    // own actor. For example 0x0300 has high byte 3 and hides class 5, but 0xFF00 has low byte 0
    // and so leaves class 34 visible.
    const struct {
        const char* name;
        std::uint8_t actor_class;
        data::FrameTargetKey key;
        std::optional<ParticleViewer> viewer;
        bool hidden;
    } cases[] = {
        {"high byte 0 shows", 5, other, viewer(0x00FF), false},
        {"high byte 3 hides", 5, other, viewer(0x0300), true},
        {"high byte 1 hides the viewer's own", 18, own, viewer(0x0100), true},
        {"high byte 1 shows another's", 18, other, viewer(0x0100), false},
        {"low byte for class 20", 20, other, viewer(0x0003), true},
        {"low byte for class 34", 34, other, viewer(0xFF00), false},
        {"class 19 never hides", 19, other, viewer(0xFFFF), false},
        {"class 35 never hides", 35, other, viewer(0xFFFF), false},
        {"a key of kind 0 never hides", 5, draw_test_actor(0, 8), viewer(0x0300), false},
        {"no viewer: no word, nothing hides", 5, other, none, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<data::ParticleInstance> list{draw_test_instance(4, c.actor_class, c.key)};
        EXPECT_EQ(hidden_particle_generations(list, c.viewer), c.hidden ? std::vector<std::uint64_t>{4}
                                                                         : std::vector<std::uint64_t>{});
    }
    // An instance on an actor by tag 1 carries no class: never hidden.
    data::ParticleInstance plain = draw_test_instance(5, 5, other);
    // Only the tag changes. With the class tag, the same class, key and word would hide the
    // instance, as the second case above shows.
    plain.attachment.target.tag = data::ANCHOR_TARGET;
    EXPECT_TRUE(hidden_particle_generations(std::vector{plain}, viewer(0x0300)).empty());
}

// The eye stands 1000 units from the origin and looks at it, so the particle spawned there lies
// straight ahead.
const data::ViewFrame DRAW_TEST_VIEW{.eye = {f(0), f(-1000), f(0), f(1)}, .look_at = {f(0), f(0), f(0), f(1)}};

// The step needs a lookup for actor targets. The particle used here flies free, so a lookup that
// finds nobody is enough.
class DrawTestNoActors final : public data::FrameTargetLookup {
public:
    std::optional<data::FrameTarget> lookup_frame_target(const data::FrameTargetKey&) const override {
        return std::nullopt;
    }
};

// A state whose last step drew one free-flying dust particle at the origin.
ParticleFx draw_test_stepped() {
    ParticleFx fx = support::every_sprite_particle_fx();
    spawn_direct_particle(fx, {f(0), f(0), f(0), f(1)}, {f(0), f(0), f(0), f(0)}, false);
    // A fixed seed makes the step draw the same random numbers in each run.
    data::LcgStream stream{5};
    // The step is what fills world.draws; without it there would be no entry for
    // draw_particle_entries to turn into a sprite.
    data::render_online_particles(fx.world, {f(0), f(-1000), f(0)}, DRAW_TEST_VIEW, DrawTestNoActors{}, stream);
    return fx;
}

// The sorted entries of the sprite layer: how many, and how many carry a display callback.
std::pair<std::size_t, std::size_t> draw_test_sprites(desktop::Layers& layers) {
    const desktop::Layer* layer = layers.layers.find(20);
    // A layer that does not exist counts as zero sprites, so a test gets a failed comparison and
    // not a null access.
    if (layer == nullptr) return {0, 0};
    std::size_t blended = 0;
    for (const auto& e : layer->sorted) blended += e.entry.callback.has_value() ? 1 : 0;
    return {layer->sorted.size(), blended};
}

TEST(ParticleDraw, SpritesBlendOnlyWhileTheirRecordStillHoldsTheParticle) {
    // Blending needs three things at once: interpolation on, a camera view held, and a pool record
    // that still holds the drawn particle. Each case after the first breaks one of them. The
    // sprite must still be drawn in each case, so the first count stays 1 and only the callback
    // goes. The pool has 2000 records, so index 2000 is the first one past its end.
    const struct {
        const char* name;
        bool interpolate;
        bool camera;
        std::function<void(ParticleFx&)> change;
        std::size_t blended;
    } cases[] = {
        {"blended", true, true, [](ParticleFx&) {}, 1},
        {"interpolation off", false, true, [](ParticleFx&) {}, 0},
        {"no camera held", true, false, [](ParticleFx&) {}, 0},
        {"record freed", true, true, [](ParticleFx& fx) { fx.world.online[fx.world.draws[0].pool_index].state = 2; }, 0},
        {"record holds another particle",
         true, true, [](ParticleFx& fx) { fx.world.online[fx.world.draws[0].pool_index].particle.resource = 10; }, 0},
        {"entry past the pool", true, true, [](ParticleFx& fx) { fx.world.draws[0].pool_index = 2000; }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ParticleFx fx = draw_test_stepped();
        // The edits in the table read draws[0], so the test must stop here if the step drew
        // nothing.
        ASSERT_EQ(fx.world.draws.size(), 1u);
        // The step above got its view as an argument and left fx.camera unset, so this line alone
        // decides whether a camera is held.
        if (c.camera) fx.camera.view = DRAW_TEST_VIEW;
        c.change(fx);
        desktop::Layers layers;
        draw_particle_entries(fx, layers, support::effect_scene_camera(), support::effect_scene_view(),
                              world::LightRig{}, c.interpolate);
        EXPECT_EQ(draw_test_sprites(layers), (std::pair<std::size_t, std::size_t>{1, c.blended}));
    }
}

TEST(ParticleDraw, EntriesOfHiddenInstancesAreSkipped) {
    ParticleFx fx = support::every_sprite_particle_fx();
    // High byte 3 hides class 5, so generation 3 below is hidden, while generation 4 has class 19
    // and stays visible.
    fx.viewer = ParticleViewer{.actor = 1, .word = 0x0300};
    fx.world.instances.push_back(draw_test_instance(3, 5, draw_test_actor(1, 9)));
    fx.world.instances.push_back(draw_test_instance(4, 19, draw_test_actor(1, 9)));
    const data::OnlineParticleDraw pose{.kind = data::PARTICLE_DRAW_SPRITE,
                                        .alpha = f(1),
                                        .scale = {f(1), f(1), f(1)}};
    for (const std::uint64_t g : {3u, 4u, 3u})
        fx.world.draws.push_back({.slot_state = data::PARTICLE_SLOT_LIVE, .generation = g, .draw = pose, .resource = 155});
    fx.world.draws.push_back({.slot_state = 0, .generation = 3, .draw = pose, .resource = 155});  // free: not owned
    desktop::Layers layers;
    draw_particle_entries(fx, layers, support::effect_scene_camera(), support::effect_scene_view(), world::LightRig{},
                          false);
    // Of the four entries, the two live ones of generation 3 are dropped. The live one of
    // generation 4 and the free one remain, which makes 2. The free entry also names generation 3,
    // so a filter that looked at the generation alone would give 1.
    EXPECT_EQ(draw_test_sprites(layers).first, 2u);
}

}  // namespace
}  // namespace ostwend::client

#include "client/effects/particles/particle_fx.hpp"
#include "data/effect/particles/particle_definitions.hpp"
#include "support/particle_fx_scene.hpp"

namespace ostwend::client {
namespace {

// Collects the palettes and sheets named by the preload definitions, so that the build finds its
// assets. The animated resource is skipped because it comes from a clip, and model resources add a
// palette at most, since they have no sprite sheet.
ParticleFx draw_test_built() {
    support::ParticleFxScene scene;
    for (const data::ParticleDefinition d : particle_preload_definitions()) {
        const std::uint16_t r = d.resource();
        if (r == PARTICLE_ANIMATED_RESOURCE) continue;
        if (const auto palette = data::clt_sheet_name(r)) scene.palettes.emplace(*palette);
        if (!data::model_resource(r)) scene.sprites.emplace(data::eff_sheet_name(d));
    }
    auto fx = build_particle_fx(support::particle_fx_scene(scene));
    // A helper that returns a value cannot use the ASSERT macros, so a failed build is thrown and
    // the test framework reports it with the message.
    if (!fx) throw std::runtime_error(fx.error());
    return std::move(*fx);
}

// Models may sit in the layer's groups or in its sorted list, so both are read, groups first. The
// result therefore need not follow the order of the draws. The pointers refer into the layers,
// which must outlive them and stay unchanged meanwhile.
std::vector<const draw::ModelDraw*> draw_test_models(desktop::Layers& layers) {
    std::vector<const draw::ModelDraw*> out;
    desktop::Layer* layer = layers.layers.find(PARTICLE_MODEL_LAYER);
    if (layer == nullptr) return out;
    for (const desktop::LayerEntry& e : layer->groups.groups_from(0))
        if (const auto* m = std::get_if<draw::Box<draw::ModelDraw>>(&e.cmd)) out.push_back(&**m);
    for (const desktop::SortedEntry& e : layer->sorted)
        if (const auto* m = std::get_if<draw::Box<draw::ModelDraw>>(&e.entry.cmd)) out.push_back(&**m);
    return out;
}

// The entry has slot state 0, so it belongs to no live record or instance. The pose flag is set
// for the animated resource alone, because drawing that one requires a saved pose.
data::ParticleDraw draw_test_model_entry(std::uint16_t resource, data::NativeFloat alpha) {
    return {.slot_state = 0,
            .draw = {.kind = data::PARTICLE_DRAW_MODEL,
                     .alpha = alpha,
                     .scale = {f(1), f(1), f(1)}},
            .resource = resource,
            .saved_pose = resource == PARTICLE_ANIMATED_RESOURCE};
}

TEST(ParticleDraw, PaletteSwappedModelsDrawTheirBaseModelsNodes) {
    ParticleFx fx = draw_test_built();
    fx.world.draws = {draw_test_model_entry(196, f(1)), draw_test_model_entry(42, f(1))};
    desktop::Layers layers;
    draw_particle_entries(fx, layers, support::effect_scene_camera(), support::effect_scene_view(), world::LightRig{},
                          false);
    const std::vector<const draw::ModelDraw*> models = draw_test_models(layers);
    ASSERT_EQ(models.size(), 2u);
    // Resource 196 is a palette variant of model 42, so both draws must name the clump of 42's
    // first node.
    const data::SceneObjectModel node = data::scene_object_model(*fx.scene, fx.model_nodes.at(42).front());
    std::vector<draw::WordPair> swap;
    for (const ParticlePaletteSwap& s : fx.palette_swaps.at(196)) swap.push_back({s.model_palette, s.replacement});
    // Resource 42 has an empty swap list of its own. If 196's list were empty too, the plain draw
    // would match it and the comparison below would pass without any swap.
    ASSERT_FALSE(swap.empty());
    EXPECT_EQ(models[0]->clump_id, node.id);
    EXPECT_EQ(models[1]->clump_id, node.id);
    EXPECT_EQ(std::vector<draw::WordPair>(models[0]->extra_palette_bindings.begin(),
                                          models[0]->extra_palette_bindings.end()) == swap ||
                  std::vector<draw::WordPair>(models[1]->extra_palette_bindings.begin(),
                                              models[1]->extra_palette_bindings.end()) == swap,
              true)
        << "one of the two draws carries 196's swap";
}

TEST(ParticleDraw, AnimatedObjectsFadedToOneHundredTwentyEighthAreLeftOut) {
    // The bits 0x3C000000 are exactly 2 to the power of -7, or 1/128, and 0x3C000001 is the next
    // larger float. The pair shows that the limit itself is left out and the smallest step above
    // it is drawn.
    const struct {
        const char* name;
        data::NativeFloat alpha;
        bool drawn;
    } cases[] = {{"exactly 1/128", {0x3C000000u}, false}, {"just above", {0x3C000001u}, true}, {"zero", {0}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ParticleFx fx = draw_test_built();
        fx.world.draws = {draw_test_model_entry(PARTICLE_ANIMATED_RESOURCE, c.alpha)};
        desktop::Layers layers;
        draw_particle_entries(fx, layers, support::effect_scene_camera(), support::effect_scene_view(),
                              world::LightRig{}, false);
        EXPECT_EQ(draw_test_models(layers).empty(), !c.drawn);
    }
}

TEST(ParticleDrawDeathTest, AnAnimatedEntryWithoutItsPoseStops) {
    ParticleFx fx = draw_test_built();
    // Alpha 1 keeps the entry clear of the fade limit, so it is not dropped before the pose is
    // needed.
    data::ParticleDraw entry = draw_test_model_entry(PARTICLE_ANIMATED_RESOURCE, f(1));
    entry.saved_pose = false;
    fx.world.draws = {entry};
    desktop::Layers layers;
    // The death check runs the call in a child process and matches the text against what that
    // process wrote to stderr, so the message is part of what is tested.
    EXPECT_DEATH(draw_particle_entries(fx, layers, support::effect_scene_camera(), support::effect_scene_view(),
                                       world::LightRig{}, false),
                 "saved particle animation pose");
}

}  // namespace
}  // namespace ostwend::client
