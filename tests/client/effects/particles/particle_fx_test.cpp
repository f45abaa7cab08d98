#include "client/effects/particles/particle_fx.hpp"

#include "data/effect/particles/particle_definitions.hpp"
#include "support/particle_fx_scene.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace ostwend::client {
namespace {

// Every sheet and palette the preload reads, so that a scene built from them holds all assets.
support::ParticleFxScene particle_fx_full_scene() {
    support::ParticleFxScene scene;
    for (const data::ParticleDefinition d : particle_preload_definitions()) {
        const std::uint16_t r = d.resource();
        if (r == PARTICLE_ANIMATED_RESOURCE) continue;
        if (const auto palette = data::clt_sheet_name(r)) scene.palettes.emplace(*palette);
        if (!data::model_resource(r)) scene.sprites.emplace(data::eff_sheet_name(d));
    }
    return scene;
}

std::uint32_t particle_fx_object_of(const data::SceneResource& scene, std::string_view name) {
    for (std::size_t i = 0; i < scene.index.objects.size(); ++i)
        if (scene.index.objects[i].name == name) return static_cast<std::uint32_t>(i);
    ADD_FAILURE() << name << " is not in the scene";
    return 0;
}

TEST(ParticleFxBuild, PreparesEveryAssetAndStartsFresh) {
    const auto scene = support::particle_fx_scene(particle_fx_full_scene());
    auto fx = build_particle_fx(scene);
    ASSERT_TRUE(fx.has_value()) << fx.error();

    EXPECT_EQ(fx->generation, 0u);
    EXPECT_FALSE(fx->marker.active);
    EXPECT_FALSE(fx->viewer.has_value());
    EXPECT_FALSE(fx->camera.view.has_value());
    EXPECT_TRUE(fx->world.instances.empty());
    ASSERT_EQ(fx->world.online.size(), 2000u);
    for (const data::OnlineParticleSlot& slot : fx->world.online) EXPECT_EQ(slot.state, data::PARTICLE_SLOT_FREE);
    EXPECT_FALSE(fx->world.search_from_front);
    EXPECT_EQ(fx->scene, scene);

    // The animated particle: its clip's frames under 86, a cursor at frame 0 stepping one frame.
    ASSERT_EQ(fx->world.animations.size(), 1u);
    EXPECT_EQ(fx->world.animations.at(86), (data::ParticleAnimation{12, true}));
    const world::ClipCursor cursor = fx->clip_cursors.at(86);
    EXPECT_EQ(cursor.frame, 0u);
    EXPECT_EQ(cursor.step, 256u);
    EXPECT_EQ(scene->index.objects.at(scene->clips.at(cursor.clip).object).name, "ANM_x305");

    // Static models keep their node lists; model resources never load a sprite.
    EXPECT_EQ(fx->model_nodes.size(), 10u);
    EXPECT_EQ(fx->model_nodes.at(68), std::vector{particle_fx_object_of(*scene, "OBJ_x101a")});
    for (std::uint16_t r = 190; r <= 203; ++r) EXPECT_FALSE(fx->sprites.contains(r)) << r;
    EXPECT_FALSE(fx->sprites.contains(42));
    EXPECT_FALSE(fx->sprites.contains(86));

    // Palette swaps: 190..196 over model 42's palette, 197..203 over model 43's, none for the plain models.
    const std::uint32_t x037 = particle_fx_object_of(*scene, "CLT_x037");
    const std::uint32_t x003 = particle_fx_object_of(*scene, "CLT_x003");
    EXPECT_EQ(fx->palette_swaps.at(191),
              (std::vector{ParticlePaletteSwap{x037, particle_fx_object_of(*scene, "CLT_x037c1")}}));
    EXPECT_EQ(fx->palette_swaps.at(196),
              (std::vector{ParticlePaletteSwap{x037, particle_fx_object_of(*scene, "CLT_x037c6")}}));
    EXPECT_EQ(fx->palette_swaps.at(198),
              (std::vector{ParticlePaletteSwap{x003, particle_fx_object_of(*scene, "CLT_x003c1")}}));
    EXPECT_TRUE(fx->palette_swaps.at(82).empty());
    EXPECT_TRUE(fx->palette_swaps.at(42).empty());

    // Sprites come from the resource's sheet with its palette.
    const SharedEffSprite& spark = fx->sprites.at(204);
    ASSERT_TRUE(spark);
    EXPECT_EQ(spark->texture.palette, particle_fx_object_of(*scene, "CLT_x039"));
    EXPECT_EQ(particle_sprite_patterns(*fx, 204), 3u);
    EXPECT_EQ(fx->sprites.at(91)->source, "particle");

    // The stream is the two-halves seeding of 4352, regenerated at the first draw.
    EXPECT_EQ(fx->random.index, 624u);
    EXPECT_EQ(fx->random, data::mt19937_seed(4352));
}

// The draw reads a swap list for every model resource it meets, and a spawn adds a variant to its resource: each
// of the fourteen palette variants of the two element models has a list, whatever definitions the preload
// lists; a variant whose palette the disc lacks keeps the model's own palette.
TEST(ParticleFxBuild, EveryModelResourceHasItsPaletteSwaps) {
    support::ParticleFxScene full = particle_fx_full_scene();
    const bool had_c5 = full.palettes.contains("CLT_x037c5");
    for (std::uint16_t r = 190; r <= 203; ++r)
        if (r != 190 && r != 197) full.palettes.emplace(*data::clt_sheet_name(r));  // not the models' own
    const auto scene = support::particle_fx_scene(full);
    auto fx = build_particle_fx(scene);
    ASSERT_TRUE(fx.has_value()) << fx.error();
    std::vector<std::uint16_t> missing;
    for (std::uint16_t r = 0; r < 1024; ++r) {
        if (!data::model_resource(r)) continue;
        if (!fx->palette_swaps.contains(r)) missing.push_back(r);
        else EXPECT_EQ(fx->palette_swaps.at(r).empty(), r < 190) << r;
    }
    EXPECT_EQ(missing, std::vector<std::uint16_t>{});
    const std::uint32_t x037 = particle_fx_object_of(*scene, "CLT_x037");
    const std::uint32_t x003 = particle_fx_object_of(*scene, "CLT_x003");
    EXPECT_EQ(fx->palette_swaps.at(195),
              (std::vector{ParticlePaletteSwap{x037, particle_fx_object_of(*scene, "CLT_x037c5")}}));
    EXPECT_EQ(fx->palette_swaps.at(200),
              (std::vector{ParticlePaletteSwap{x003, particle_fx_object_of(*scene, "CLT_x003c3")}}));

    // The preload alone reads no CLT_x037c5: a disc without it still builds, and 195 keeps the model's palette.
    ASSERT_FALSE(had_c5);
    auto plain = build_particle_fx(support::particle_fx_scene(particle_fx_full_scene()));
    ASSERT_TRUE(plain.has_value()) << plain.error();
    ASSERT_TRUE(plain->palette_swaps.contains(195));
    EXPECT_TRUE(plain->palette_swaps.at(195).empty());
}

TEST(ParticleFxBuild, AssetFaultsNameWhatIsMissing) {
    const struct {
        const char* name;
        void (*edit)(support::ParticleFxScene&);
        std::string message;
    } cases[] = {
        {"no animated clip", [](auto& s) { s.left_out = "ANM_x305"; }, "missing Lathrim ANM_x305"},
        {"clip of three", [](auto& s) { s.clip_objects = 3; }, "unresolved Lathrim ANM_x305 model layout"},
        {"clip of five", [](auto& s) { s.clip_objects = 5; }, "unresolved Lathrim ANM_x305 model layout"},
        {"no model", [](auto& s) { s.left_out = "CMP_x202c"; }, "missing Lathrim particle CMP_x202c"},
        {"model without clump", [](auto& s) { s.unclumped_model = "CMP_x101a"; },
         "missing Lathrim particle model clump"},
        {"clump without nodes", [](auto& s) { s.empty_model = "CMP_x101a"; },
         "unresolved Lathrim static particle model nodes: 68 [] []"},
        // Node OBJ_x038 shows model 0x9001 as a shadow.
        {"node drawing no model", [](auto& s) { s.shadow_node_model = "CMP_x038"; },
         "unresolved Lathrim static particle model nodes: 43 [95] [36865]"},
        {"no model palette", [](auto& s) { s.left_out = "CLT_x037"; }, "missing Lathrim particle CLT_x037"},
        {"no swap palette", [](auto& s) { s.left_out = "CLT_x037c3"; }, "missing Lathrim particle CLT_x037c3"},
        {"no sheet", [](auto& s) { s.left_out = "EFF_x402"; }, "missing Lathrim EFF_x402"},
        {"no sprite palette", [](auto& s) { s.left_out = "CLT_x039"; }, "missing Lathrim CLT_x039"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        support::ParticleFxScene scene = particle_fx_full_scene();
        c.edit(scene);
        const auto fx = build_particle_fx(support::particle_fx_scene(scene));
        ASSERT_FALSE(fx.has_value());
        EXPECT_EQ(fx.error(), c.message);
    }
}

TEST(ParticleFxBuild, PreloadDefinitionsCoverEverySource) {
    const std::vector<data::ParticleDefinition> all = particle_preload_definitions();
    const auto has = [&](std::uint16_t particle, std::uint16_t resource) {
        return std::ranges::any_of(all, [&](data::ParticleDefinition d) {
            return d.particle() == particle && d.resource() == resource;
        });
    };
    EXPECT_TRUE(has(118, 103));    // the table id with its resource replaced
    EXPECT_TRUE(has(65530, 123));  // an inline direct definition
    EXPECT_TRUE(has(59, 207));     // a marker resource
    EXPECT_TRUE(has(65515, 133));  // direct dust
    EXPECT_TRUE(has(196, 8));      // the element table
    for (const data::ParticleDefinition d : all) EXPECT_FALSE(d.none());
}

}  // namespace
}  // namespace ostwend::client
