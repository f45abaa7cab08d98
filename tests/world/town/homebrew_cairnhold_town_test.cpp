#include "world/town/homebrew_cairnhold.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <functional>
#include <string>

#include "data/archive/homebrew_lighting.hpp"
#include "data/disc/release_data.hpp"
#include "data/scene/scene_resource.hpp"
#include "data/scene/wbx_records.hpp"
#include "data/tables/town_static_types.hpp"
#include "support/archive_builder.hpp"
#include "support/archive_fixture.hpp"
#include "support/error_text.hpp"
#include "support/town_scene.hpp"
#include "world/model/model_fixture.hpp"
#include "world/town/homebrew_cairnhold_collision.hpp"

namespace ostwend::world {
namespace {

// Objects of the synthetic map; the models are written in falling id order.
enum CairnFixtureObject : std::uint32_t {
    CAIRN_ROOT = 0,
    CAIRN_GATE = 1,   // "DMY_gate"
    CAIRN_GRASS = 2,  // "MAT_grass"
    CAIRN_STONE = 3,  // "MAT_stone"
    CAIRN_HEDGE = 4,  // "MDL_hedge": grass, the square of side 64 at scale 2
    CAIRN_ROCK = 5,   // "MDL_rock2"
    CAIRN_MOON = 6,   // "MDL_moon"
    CAIRN_SKY = 7,    // "MDL_sky"
    CAIRN_SHORT = 8,  // "MDL_roc": shorter than the rock prefix
};

constexpr std::uint32_t CAIRN_SCALE_TWO = 0x46000000u;  // 8192
constexpr std::uint32_t CAIRN_SCALE_ONE = 0x45800000u;  // 4096

support::WbxBuilder cairn_container(const std::string& missing = {}) {
    support::WbxBuilder b;
    b.name("homebrew_cairnhold");
    for (const char* n :
         {"ROOT", "DMY_gate", "MAT_grass", "MAT_stone", "MDL_hedge", "MDL_rock2", "MDL_moon", "MDL_sky", "MDL_roc"})
        b.object(missing == n ? "XXX" : n);
    const auto square = [](std::int16_t side) {
        return std::vector<support::RigidVertex>{{.x = 0, .y = 0, .nz = 64, .strip = 1},
                                                 {.x = side, .y = 0, .nz = 64, .strip = 1},
                                                 {.x = 0, .y = side, .nz = 64},
                                                 {.x = side, .y = side, .z = 8, .nz = 64}};
    };
    for (std::uint32_t id = CAIRN_SHORT; id >= CAIRN_HEDGE; --id) {
        support::LeWriter mesh;
        support::write_rigid_mesh(mesh, 0, 0, id == CAIRN_HEDGE ? CAIRN_GRASS : CAIRN_STONE,
                                  square(id == CAIRN_MOON ? 100 : 64));
        b.record_with_words(data::WBX_KIND_MODEL, 0,
                            support::model_payload(id, id == CAIRN_HEDGE ? CAIRN_SCALE_TWO : CAIRN_SCALE_ONE, 0, 1,
                                                   mesh.take()));
    }
    b.record(data::WBX_KIND_DUMMY, support::LeWriter{}
                                       .u32(CAIRN_GATE)
                                       .u32(support::f32_bits(300))
                                       .u32(support::f32_bits(-400))
                                       .u32(support::f32_bits(10))
                                       .take());
    support::HitGroup floor{.attribute = 1,
                            .vertices = {{support::f32_bits(0), support::f32_bits(0), support::f32_bits(0)},
                                         {support::f32_bits(100), support::f32_bits(0), support::f32_bits(0)},
                                         {support::f32_bits(0), support::f32_bits(100), support::f32_bits(0)}}};
    b.record(data::WBX_KIND_HIT_MESH, support::hit_mesh_payload(0, 0x100, {floor}));
    b.record(data::WBX_KIND_FRAME, {});
    return b;
}

const std::string CAIRN_LIGHTING =
    R"({"ambient":[0.23,0.27,0.34],"sun_direction":[0,3,-4],"sun_colour":[0.19,0.23,0.29],)"
    R"("points":[{"position":[-17.75,-7622.5,3653.25],"colour":[0.78,0.4,0.14],"radius":4640},)"
    R"({"position":[1,2,3],"colour":[1,1,1],"radius":1080}],"orbs":[[-244.6196,-3176.0192,1561.6428],[1,2,3]]})";

struct CairnBuildCase {
    std::string missing;                  // an object name renamed "XXX"
    bool container = true;
    bool gate_scene = true;
    std::optional<std::string> lighting = CAIRN_LIGHTING;
    std::function<void(data::SceneResource&)> tweak;  // applied to the loaded map
};

// The map as the client loads it: the container gzipped into the release beside the lighting, served by an
// archive that holds the gate scene.
std::expected<LoadedTown, data::AssetError> cairn_build(const CairnBuildCase& c) {
    static int cairn_build_runs = 0;
    support::TestRelease release;
    if (c.container) {
        const auto stream = support::gzip_member("homebrew_cairnhold.wbx", cairn_container(c.missing).build(), 1);
        release.add("homebrew_cairnhold.gz", std::string(stream.begin(), stream.end()));
    }
    if (c.lighting) release.add(std::string{data::LIGHTING_RELEASE_FILE}, *c.lighting);
    const auto image =
        support::ArchiveBuilder{}.add(c.gate_scene ? "chgate.wbx" : "other.wbx", support::gate_scene().build(), 1).bytes();
    const std::string dir = fmt::format("cairn-town-{}-{}",
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name(),
                                        cairn_build_runs++);
    auto archive = data::open_scanned_archive(support::source_over_bytes(dir, image), 0, image.size(), release.data());
    EXPECT_TRUE(archive.has_value());
    if (!archive) return std::unexpected(archive.error());
    const SceneSource inner = archive_scene_source(*archive);
    const SceneSource source = [inner, tweak = c.tweak](std::string_view name)
        -> std::expected<data::SceneResource, data::AssetError> {
        auto loaded = inner(name);
        if (loaded && tweak && name == "homebrew_cairnhold") tweak(*loaded);
        return loaded;
    };
    return build_cairnhold_town(source, release.data());
}

TEST(CairnholdTownBuild, BuildsLightsFogCollisionAndSortedObjects) {
    auto loaded = cairn_build({});
    ASSERT_TRUE(loaded.has_value()) << support::error_text(loaded);
    const TownBase& base = loaded->base;
    EXPECT_TRUE(base.model_slots.empty());
    EXPECT_TRUE(base.placements.empty());
    EXPECT_EQ(base.model_table->name, "HOMEBREW_CAIRNHOLD");
    EXPECT_EQ(base.model_table->containers, std::vector<std::string>{"homebrew_cairnhold"});
    ASSERT_NE(base.collision.homebrew_collision, nullptr);
    EXPECT_NE(dynamic_cast<const CairnholdCollision*>(base.collision.homebrew_collision.get()), nullptr);
    EXPECT_EQ(base.fog_colour, (std::array<std::uint8_t, 3>{12, 21, 31}));
    EXPECT_EQ(base.fog_word, 4u);

    const LightRig& rig = base.light_rig;
    ASSERT_EQ(rig.lights.size(), 3u);
    EXPECT_EQ(rig.lights[0], (LightEntry{.position = {-17.75f, -7622.5f, 3653.25f}, .colour = {0.78f, 0.4f, 0.14f},
                                         .intensity = 1.0f, .range = 4640.0f, .kind = 4, .priority = 0}));
    EXPECT_EQ(rig.lights[1].range, 1080.0f);
    EXPECT_EQ(rig.lights[2], (LightEntry{.direction = {0.0f, -0.6f, 0.8f}, .colour = {0.19f, 0.23f, 0.29f},
                                         .intensity = 1.0f, .kind = 1, .priority = -1}));
    EXPECT_EQ(rig.ambient, (std::array<float, 3>{0.23f, 0.27f, 0.34f}));
    EXPECT_EQ(rig.gs_fog, (GsFog{.slope = -0.0039375f, .offset = 302.25f, .min = 165.75f, .max = 255.0f,
                                 .colour = {12, 21, 31}}));

    const auto& town = dynamic_cast<const CairnholdTown&>(*loaded->town);
    EXPECT_EQ(town.step_counter, 0u);
    EXPECT_EQ(town.orbs, (std::vector<CairnholdPoint3>{{-244.6196f, -3176.0192f, 1561.6428f}, {1, 2, 3}}));
    EXPECT_EQ(town.gate_position(), (data::NativeVec4{support::f(300), support::f(-400), support::f(10), support::ONE}));

    struct Expected {
        std::uint32_t id;
        bool occluder, sky, rock, moon;
    };
    const Expected expected[] = {{CAIRN_HEDGE, true, false, false, false},
                                 {CAIRN_ROCK, false, false, true, false},
                                 {CAIRN_MOON, false, false, false, true},
                                 {CAIRN_SKY, false, true, false, false},
                                 {CAIRN_SHORT, false, false, false, false}};
    ASSERT_EQ(town.objects.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const CairnholdObject& o = town.objects[i];
        EXPECT_EQ(o.object_id, expected[i].id);
        EXPECT_EQ(o.occluder_triangles.has_value(), expected[i].occluder);
        EXPECT_EQ(o.sky, expected[i].sky);
        EXPECT_EQ(o.rock, expected[i].rock);
        EXPECT_EQ(o.moon, expected[i].moon);
        EXPECT_EQ(o.opacity, 1.0f);
    }
    // The hedge's strip at scale 2, and its box as stored.
    EXPECT_EQ(*town.objects[0].occluder_triangles,
              (std::vector<CairnholdTriangle>{{{{128, 0, 0}, {0, 0, 0}, {0, 128, 0}}},
                                              {{{128, 0, 0}, {0, 128, 0}, {128, 128, 16}}}}));
    // The moon's box (0, 0, 0)..(100, 100, 8): centre lowered by 1240, radius half the widest side.
    EXPECT_TRUE(town.moon_present);
    EXPECT_EQ(town.moon_halo, (std::array<float, 4>{50.0f, 50.0f, 4.0f - 1240.0f, 50.0f}));
    EXPECT_EQ(town.objects[2].bounds.min, (CairnholdPoint3{0, 0, 0}));
    EXPECT_EQ(town.objects[2].bounds.max, (CairnholdPoint3{100, 100, 8}));
}

TEST(CairnholdTownBuild, WithoutAMoonThereIsNoHalo) {
    auto loaded = cairn_build({.missing = "MDL_moon"});
    ASSERT_TRUE(loaded.has_value()) << support::error_text(loaded);
    const auto& town = dynamic_cast<const CairnholdTown&>(*loaded->town);
    EXPECT_FALSE(town.moon_present);
    EXPECT_EQ(town.moon_halo, (std::array<float, 4>{}));
}

TEST(CairnholdTownBuild, EachBrokenConditionFailsTheBuild) {
    const std::string bad_lighting = R"({"ambient":[1,2]})";
    const std::string bad_text = data::lighting_fatal_message(data::decode_homebrew_lighting(bad_lighting).error());
    const struct {
        const char* what;
        CairnBuildCase build;
        std::string text;
    } cases[] = {
        {"container", {.container = false}, "format: not found: homebrew_cairnhold"},
        {"gate dummy", {.missing = "DMY_gate"}, "not found: DMY_gate"},
        {"gate scene", {.gate_scene = false}, "not found: chgate"},
        {"no lighting", {.lighting = std::nullopt},
         "format: compiled Cairnhold lighting: the release carries no homebrew_lighting.json"},
        {"bad lighting", {.lighting = bad_lighting}, "format: " + bad_text},
        {"occluder without a model",
         {.tweak = [](data::SceneResource& s) { s.model_links[CAIRN_STONE] = s.model_links.at(CAIRN_HEDGE); }},
         "format: decoded Cairnhold model"},
        {"moon without a box", {.tweak = [](data::SceneResource& s) { s.model_links.at(CAIRN_MOON).bounds.clear(); }},
         "format: Cairnhold moon 6 has no box"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto loaded = cairn_build(c.build);
        ASSERT_FALSE(loaded.has_value());
        EXPECT_EQ(loaded.error().text(), c.text);
    }
}

TEST(CairnholdTownBuild, ObjectDecodingNamesAndIndices) {
    fixture::CountingSceneSource members;
    members.members.emplace("homebrew_cairnhold", cairn_container());
    auto scene = members.source()("homebrew_cairnhold");
    ASSERT_TRUE(scene.has_value()) << support::error_text(scene);
    auto models = data::traverse_scene_records(scene->index);
    ASSERT_TRUE(models.has_value());
    const data::ModelLink hedge = scene->model_links.at(CAIRN_HEDGE);

    // Texture keys beyond the name table and unbound parts do not make an occluder; a part that names the
    // grass does, whatever comes before it.
    data::ModelLink parts = hedge;
    parts.materials = {{.binding = 1, .material = 99}, {.binding = 0, .material = CAIRN_GRASS}};
    auto plain = decode_cairnhold_object(*scene, *models, CAIRN_HEDGE, parts);
    ASSERT_TRUE(plain.has_value());
    EXPECT_FALSE(plain->occluder_triangles.has_value());
    parts.materials.push_back({.binding = 1, .material = CAIRN_GRASS});
    auto grass = decode_cairnhold_object(*scene, *models, CAIRN_HEDGE, parts);
    ASSERT_TRUE(grass.has_value());
    EXPECT_EQ(grass->occluder_triangles->size(), 2u);

    // An id past the name table has no name flags; a clump without boxes keeps the inverted box.
    data::ModelLink boxless = hedge;
    boxless.materials.clear();
    boxless.bounds.clear();
    auto far = decode_cairnhold_object(*scene, *models, 500, boxless);
    ASSERT_TRUE(far.has_value());
    EXPECT_FALSE(far->sky || far->rock || far->moon);
    EXPECT_EQ(far->bounds.min[0], std::numeric_limits<float>::infinity());
    EXPECT_EQ(far->bounds.max[2], -std::numeric_limits<float>::infinity());

    // A triangle index past its mesh's vertices fails instead of reading outside it.
    auto broken = *models;
    for (data::WbxModel& m : broken)
        if (m.object == CAIRN_HEDGE) m.meshes[0].triangles.push_back({0, 1, 4});
    const auto bad = decode_cairnhold_object(*scene, broken, CAIRN_HEDGE, hedge);
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().text(), "format: Cairnhold object 4: triangle index 4 outside its mesh");
}

TEST(CairnholdTownBuild, RocksBobOnTheirOwnPeriodAndTheMoonSinks) {
    // Rock 7: period 330, amplitude 21, phase offset 7 x 0.71.
    const CairnholdObject rock{.object_id = 7, .rock = true};
    EXPECT_FLOAT_EQ(cairnhold_object_lift(rock, 0), 21.0f * std::sin(4.97f) - 1240.0f);
    EXPECT_EQ(cairnhold_object_lift(rock, 330), cairnhold_object_lift(rock, 0));
    EXPECT_EQ(cairnhold_object_lift(rock, 330 * 1000 + 5), cairnhold_object_lift(rock, 5));
    EXPECT_NEAR(cairnhold_object_lift(rock, 165), -21.0f * std::sin(4.97f) - 1240.0f, 1e-3);  // half a period
    // Rock 0 starts at its resting height and peaks a quarter period (67.5 steps of 270) later.
    const CairnholdObject rock0{.object_id = 0, .rock = true};
    EXPECT_FLOAT_EQ(cairnhold_object_lift(rock0, 0), -1240.0f);
    EXPECT_NEAR(cairnhold_object_lift(rock0, 135), -1240.0f, 1e-3);
    EXPECT_GT(cairnhold_object_lift(rock0, 67), -1240.0f + 11.99f);

    EXPECT_EQ(cairnhold_object_lift({.object_id = 7, .moon = true}, 123), -1240.0f);
    EXPECT_EQ(cairnhold_object_lift({.object_id = 7, .sky = true}, 123), 0.0f);
    EXPECT_EQ(cairnhold_object_lift({.object_id = 7}, 123), 0.0f);
}

}  // namespace
}  // namespace ostwend::world
