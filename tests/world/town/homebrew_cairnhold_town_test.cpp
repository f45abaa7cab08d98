/*
 * Checks the Cairnhold town from the loaded map to the drawn frame. cairn_build packs a small
 * made-up map, its lighting and a gate scene into an archive, damaged where a CairnBuildCase asks
 * for it, and runs build_cairnhold_town on the result; the build tests read the base and town that
 * come out, or the error text. The present tests then run the town step by step and read the
 * commands left in desktop::Layers through helpers that flatten them, find one clump or collect
 * the halos. Step counter, fade opacity and gate state live in the town and carry over between
 * steps, while the layers are new for each present call, so the number and order of steps decide
 * the expected values.
 */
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
#include "support/cairnhold_map.hpp"
#include "support/native_words.hpp"
#include "desktop/layers.hpp"
#include "draw/draw_list.hpp"
#include "world/model/host_matrix.hpp"
#include "support/error_text.hpp"
#include "world/model/model_fixture.hpp"
#include "world/town/homebrew_cairnhold_collision.hpp"
#include "world/town/town_effects.hpp"

namespace ostwend::world {
namespace {

using support::CAIRN_GATE;
using support::CAIRN_GRASS;
using support::CAIRN_HEDGE;
using support::CAIRN_MOON;
using support::CAIRN_ROCK;
using support::CAIRN_SHORT;
using support::CAIRN_SKY;
using support::CAIRN_STONE;

// The defaults describe a map that builds, so a test names only the field it breaks. Renaming an
// object also takes away what the build derives from its name, such as the moon flag.
struct CairnBuildCase {
    std::string missing;  // an object name renamed "XXX"
    bool container = true;
    bool gate_scene = true;
    // With nullopt the release carries no lighting at all, which fails with a different message
    // from lighting text that does not decode.
    std::optional<std::string> lighting = std::string{support::CAIRNHOLD_MAP_LIGHTING};
    // Runs after the archive has decoded the map and before the build sees it, so it can edit
    // links and boxes that a renamed object would leave alone. When empty it is skipped.
    std::function<void(data::SceneResource&)> tweak;  // applied to the loaded map
};

// The map as the client loads it: the container gzipped into the release beside the lighting, served by an
// archive that holds the gate scene.
std::expected<LoadedTown, data::AssetError> cairn_build(const CairnBuildCase& c) {
    // Static, so the count runs on across calls and is appended to the test's name: a test that
    // builds in a loop gets a new directory for each build instead of reusing the last archive.
    static int cairn_build_runs = 0;
    support::TestRelease release;
    support::CairnholdMapDisc disc{.lighting = c.lighting, .gate_scene = c.gate_scene};
    disc.container = c.container ? std::optional{support::cairnhold_map(c.missing).build()} : std::nullopt;
    const std::string dir = fmt::format("cairn-town-{}-{}",
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name(),
                                        cairn_build_runs++);
    const auto archive = support::cairnhold_map_archive(dir, disc, release);
    if (!archive) return std::unexpected(data::AssetError::format("no archive"));
    const SceneSource inner = archive_scene_source(archive);
    // Holds its own copy of the tweak and applies it to the map alone; the gate scene passes
    // through unchanged. A failed load is returned as it came, because there is no scene to hand
    // to the tweak.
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
    // The base holds the collision through a more general pointer, so only the cast shows that the
    // Cairnhold collision was installed and not some other kind.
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
    // The line offset + slope x distance meets the upper clamp 255 at 12000, since (302.25 - 255)
    // / 0.0039375 = 12000, and falls to the lower clamp 165.75, which is 65 percent of 255, at
    // about 34667.
    EXPECT_EQ(rig.gs_fog, (GsFog{.slope = -0.0039375f, .offset = 302.25f, .min = 165.75f, .max = 255.0f,
                                 .colour = {12, 21, 31}}));

    // A cast to a reference throws std::bad_cast for another town type, so the checks below cannot
    // run on the wrong object.
    const auto& town = dynamic_cast<const CairnholdTown&>(*loaded->town);
    EXPECT_EQ(town.step_counter, 0u);
    // The first orb lies at y -3176, behind the eye at y -2000 that the present tests use, so only
    // the orb at (1, 2, 3) gives a halo there.
    EXPECT_EQ(town.orbs, (std::vector<CairnholdPoint3>{{-244.6196f, -3176.0192f, 1561.6428f}, {1, 2, 3}}));
    EXPECT_EQ(town.gate_position(), (data::NativeVec4{support::f(300), support::f(-400), support::f(10), support::ONE}));

    struct Expected {
        std::uint32_t id;
        bool occluder, sky, rock, moon;
    };
    // The order is part of the check. Later tests reach the hedge as objects[0] and the rock as
    // objects[1], so a change of sort order has to be carried through to them.
    const Expected expected[] = {{CAIRN_HEDGE, true, false, false, false},
                                 {CAIRN_ROCK, false, false, true, false},
                                 {CAIRN_MOON, false, false, false, true},
                                 {CAIRN_SKY, false, true, false, false},
                                 {CAIRN_SHORT, false, false, false, false}};
    // Must stop the test on a mismatch: the loop indexes town.objects by the length of the
    // expected table.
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
    // The box stays where the map put it, from 0 to 8 in height, although the halo centre is
    // already lowered to -1236. The lowering of the model itself comes from cairnhold_object_lift
    // when it is drawn.
    EXPECT_EQ(town.objects[2].bounds.min, (CairnholdPoint3{0, 0, 0}));
    EXPECT_EQ(town.objects[2].bounds.max, (CairnholdPoint3{100, 100, 8}));
}

// The moon is recognised by its object name, so the rename is enough to lose it. The build must
// still succeed, and the halo must stay all zero instead of holding a lowered sphere.
TEST(CairnholdTownBuild, WithoutAMoonThereIsNoHalo) {
    auto loaded = cairn_build({.missing = "MDL_moon"});
    ASSERT_TRUE(loaded.has_value()) << support::error_text(loaded);
    const auto& town = dynamic_cast<const CairnholdTown&>(*loaded->town);
    EXPECT_FALSE(town.moon_present);
    EXPECT_EQ(town.moon_halo, (std::array<float, 4>{}));
}

TEST(CairnholdTownBuild, EachBrokenConditionFailsTheBuild) {
    const std::string bad_lighting = R"({"ambient":[1,2]})";
    // The expected text is taken from the decoder's own error, so the test follows its wording.
    // This relies on the two-component ambient failing to decode; reading error() from a success
    // would be undefined.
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
        // Ends the whole test, not just this case, if a broken map builds, because error() may not
        // be read from a result that holds a value.
        ASSERT_FALSE(loaded.has_value());
        EXPECT_EQ(loaded.error().text(), c.text);
    }
}

TEST(CairnholdTownBuild, ObjectDecodingNamesAndIndices) {
    fixture::CountingSceneSource members;
    members.members.emplace("homebrew_cairnhold", support::cairnhold_map());
    auto scene = members.source()("homebrew_cairnhold");
    ASSERT_TRUE(scene.has_value()) << support::error_text(scene);
    auto models = data::traverse_scene_records(scene->index);
    ASSERT_TRUE(models.has_value());
    const data::ModelLink hedge = scene->model_links.at(CAIRN_HEDGE);

    // Texture keys beyond the name table and unbound parts do not make an occluder; a part that names the
    // grass does, whatever comes before it.
    data::ModelLink parts = hedge;
    // Two parts that must both be passed over: a bound one whose key 99 lies past the name table,
    // and one that names the grass but has binding 0.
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
    // Without materials the object is no occluder. That matters for id 500, since an occluder
    // needs a decoded model of its own and the build fails when there is none.
    boxless.materials.clear();
    boxless.bounds.clear();
    auto far = decode_cairnhold_object(*scene, *models, 500, boxless);
    ASSERT_TRUE(far.has_value());
    EXPECT_FALSE(far->sky || far->rock || far->moon);
    // Minimum at plus infinity and maximum at minus infinity is the empty box: the first point
    // merged into it by min and max would become both corners.
    EXPECT_EQ(far->bounds.min[0], std::numeric_limits<float>::infinity());
    EXPECT_EQ(far->bounds.max[2], -std::numeric_limits<float>::infinity());

    // A triangle index past its mesh's vertices fails instead of reading outside it.
    auto broken = *models;
    // Works on a copy of the models. The hedge's strip has four vertices, indices 0 to 3, so 4 is
    // the first index outside and tests the limit exactly.
    for (data::WbxModel& m : broken)
        if (m.object == CAIRN_HEDGE) m.meshes[0].triangles.push_back({0, 1, 4});
    const auto bad = decode_cairnhold_object(*scene, broken, CAIRN_HEDGE, hedge);
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().text(), "format: Cairnhold object 4: triangle index 4 outside its mesh");
}

TEST(CairnholdTownBuild, RocksBobOnTheirOwnPeriodAndTheMoonSinks) {
    // Rock 7: period 330, amplitude 21, phase offset 7 x 0.71.
    const CairnholdObject rock{.object_id = 7, .rock = true};
    // The offset is an angle in radians: sin(4.97) is about -0.967, so the rock starts about 20.3
    // below its resting height of -1240, near -1260.3.
    EXPECT_FLOAT_EQ(cairnhold_object_lift(rock, 0), 21.0f * std::sin(4.97f) - 1240.0f);
    EXPECT_EQ(cairnhold_object_lift(rock, 330), cairnhold_object_lift(rock, 0));
    // Compared exactly, not nearly. The step has to be reduced by the period before the sine is
    // taken; a sine of the full angle would drift by rounding as the counter grows.
    EXPECT_EQ(cairnhold_object_lift(rock, 330 * 1000 + 5), cairnhold_object_lift(rock, 5));
    EXPECT_NEAR(cairnhold_object_lift(rock, 165), -21.0f * std::sin(4.97f) - 1240.0f, 1e-3);  // half a period
    // Rock 0 starts at its resting height and peaks a quarter period (67.5 steps of 270) later.
    const CairnholdObject rock0{.object_id = 0, .rock = true};
    EXPECT_FLOAT_EQ(cairnhold_object_lift(rock0, 0), -1240.0f);
    EXPECT_NEAR(cairnhold_object_lift(rock0, 135), -1240.0f, 1e-3);
    // Step 67 is half a step short of the peak. The sine there is about 0.99993, so with rock 0's
    // amplitude of 12 the lift is about 11.999, just above the bound.
    EXPECT_GT(cairnhold_object_lift(rock0, 67), -1240.0f + 11.99f);

    // The moon keeps a constant lowering at any step, while sky and plain objects get exactly 0
    // and are drawn where the map has them.
    EXPECT_EQ(cairnhold_object_lift({.object_id = 7, .moon = true}, 123), -1240.0f);
    EXPECT_EQ(cairnhold_object_lift({.object_id = 7, .sky = true}, 123), 0.0f);
    EXPECT_EQ(cairnhold_object_lift({.object_id = 7}, 123), 0.0f);
}

// One command of a step as the layers hold it: groups in push order, then the sorted entries in push order.
struct CairnDraw {
    std::int16_t layer = 0;
    char kind = 'm';  // 'm' a clump of the map, 'g' the gate scene, 'h' a halo
    std::uint32_t clump = 0;
    bool sorted = false;
    bool depth_write = false;
    bool fog = false;
    friend bool operator==(const CairnDraw&, const CairnDraw&) = default;
};

// GoogleTest prints values through this operator, so a failed list comparison shows readable rows
// instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const CairnDraw& d) {
    return out << '{' << d.layer << ' ' << d.kind << ' ' << d.clump << (d.sorted ? " sorted" : "")
               << (d.depth_write ? " write" : "") << (d.fog ? " fog" : "") << '}';
}

// Walks the layers in the order for_each gives them. Commands that are neither model nor primitive
// are dropped without a row, so a new kind of command would not show up in the comparisons until
// it is added here.
std::vector<CairnDraw> cairn_draws(desktop::Layers& layers) {
    std::vector<CairnDraw> out;
    const auto row = [&](std::int16_t key, const draw::Cmd& cmd, bool sorted) {
        if (const auto* model = std::get_if<draw::Box<draw::ModelDraw>>(&cmd)) {
            const draw::ModelDraw& m = **model;
            // Map and gate number their clumps separately, so the source name has to tell them
            // apart.
            const char kind = m.source == "chgate" ? 'g' : 'm';
            out.push_back({key, kind, m.clump_id, sorted, m.state.depth.write, m.fog.present});
        } else if (const auto* prim = std::get_if<draw::Prim>(&cmd)) {
            out.push_back({key, 'h', 0, sorted, prim->state.depth.write, false});
        }
    };
    layers.layers.for_each([&](std::int16_t key, desktop::Layer& layer) {
        for (std::size_t g = 0; g < layer.groups.group_count(); ++g)
            for (const desktop::LayerEntry& e : layer.groups.group(g)) row(key, e.cmd, false);
        for (const desktop::SortedEntry& e : layer.sorted) row(key, e.entry.cmd, true);
    });
    return out;
}

// Returns the first map clump with this id on the layer, looking through the groups before the
// sorted entries, or null if the layer or the clump is absent. The pointer leads into the layers
// passed in and dies with them.
const draw::ModelDraw* cairn_model(desktop::Layers& layers, std::int16_t key, std::uint32_t clump) {
    desktop::Layer* layer = layers.layers.find(key);
    if (layer == nullptr) return nullptr;
    const auto match = [&](const draw::Cmd& cmd) -> const draw::ModelDraw* {
        const auto* model = std::get_if<draw::Box<draw::ModelDraw>>(&cmd);
        return model != nullptr && (*model)->clump_id == clump && (*model)->source == "homebrew_cairnhold" ? &**model
                                                                                                           : nullptr;
    };
    for (std::size_t g = 0; g < layer->groups.group_count(); ++g)
        for (const desktop::LayerEntry& e : layer->groups.group(g))
            if (const auto* m = match(e.cmd)) return m;
    for (const desktop::SortedEntry& e : layer->sorted)
        if (const auto* m = match(e.entry.cmd)) return m;
    return nullptr;
}

// Reads layer 12 only and keeps the order in which the halos were pushed, orbs before motes. The
// pointers are valid only while the layers live and are not changed.
std::vector<const draw::Prim*> cairn_halos(desktop::Layers& layers) {
    std::vector<const draw::Prim*> out;
    if (desktop::Layer* layer = layers.layers.find(12))
        for (const desktop::SortedEntry& e : layer->sorted)
            if (const auto* prim = std::get_if<draw::Prim>(&e.entry.cmd)) out.push_back(prim);
    return out;
}

TownView cairn_view(const CairnholdPoint3& eye, const CairnholdPoint3& player) {
    TownView view;
    view.camera.eye = {support::f(eye[0]), support::f(eye[1]), support::f(eye[2]), support::ONE};
    // The target is 1000 further along y at the same height, so the camera looks level and due
    // north. The eye must be the one the view matrix was made from, as step() does for both.
    view.camera.target = {support::f(eye[0]), support::f(eye[1] + 1000.0f), support::f(eye[2]), support::ONE};
    view.eye = view.camera.eye;
    view.player_position = {support::f(player[0]), support::f(player[1]), support::f(player[2]), support::ONE};
    return view;
}

// Builds a new town for each test, so opacity, gate state and edits to orbs or base never leak
// from one test into another. A failed assertion in SetUp keeps the test body from running without
// a town.
class CairnholdPresent : public ::testing::Test {
protected:
    void SetUp() override {
        auto built = cairn_build({});
        ASSERT_TRUE(built.has_value()) << support::error_text(built);
        loaded = std::make_unique<LoadedTown>(std::move(*built));
    }
    CairnholdTown& town() { return dynamic_cast<CairnholdTown&>(*loaded->town); }
    // Advances the town by one present and hands back only what that call drew. The wide setting
    // is put into the layers first, because present reads it from there when it culls.
    desktop::Layers step(const CairnholdPoint3& eye, const CairnholdPoint3& player, std::uint8_t widescreen = 0) {
        desktop::Layers layers;
        layers.widescreen = widescreen;
        EXPECT_TRUE(loaded->town->present(loaded->base, layers, support::cairnhold_map_view(eye),
                                          cairn_view(eye, player)).empty());
        return layers;
    }
    std::unique_ptr<LoadedTown> loaded;
};

// From the south, looking north at the map from 2000 away: every object in view, nothing hidden.
constexpr CairnholdPoint3 CAIRN_EYE{50, -2000, 300};
constexpr CairnholdPoint3 CAIRN_PLAYER{50, -1500, 0};

TEST_F(CairnholdPresent, OneStepDrawsSkyGroundGateAndHalos) {
    desktop::Layers layers = step(CAIRN_EYE, CAIRN_PLAYER);
    EXPECT_EQ(town().step_counter, 1u);
    // The sky sits on its own layer before the rest and carries no fog, and neither does the gate.
    // The hedge is on layer 0 with depth writes because nothing has faded it yet.
    std::vector<CairnDraw> expected{{-100, 'm', CAIRN_SKY, false, true, false},
                                    {0, 'm', CAIRN_HEDGE, false, true, true},
                                    {0, 'm', CAIRN_ROCK, false, true, true},
                                    {0, 'm', CAIRN_MOON, false, true, true},
                                    {0, 'm', CAIRN_SHORT, false, true, true},
                                    {10, 'g', 8, false, true, false}};
    // The orb at (1, 2, 3) and the 42 motes; the orb behind the eye is not drawn.
    expected.insert(expected.end(), 43, CairnDraw{12, 'h', 0, true, false, false});
    EXPECT_EQ(cairn_draws(layers), expected);

    const Matrix4 view = support::cairnhold_map_view(CAIRN_EYE);
    const draw::ModelDraw* hedge = cairn_model(layers, 0, CAIRN_HEDGE);
    ASSERT_NE(hedge, nullptr);
    // The packed colour holds red in the lowest byte, then green, then blue, from the same 12, 21,
    // 31 as the rig.
    EXPECT_EQ(hedge->fog, (draw::ModelFog{.present = true, .slope = -0.0039375f, .offset = 302.25f, .min = 165.75f,
                                          .max = 255.0f, .colour = 12u | 21u << 8 | 31u << 16}));
    EXPECT_TRUE(std::isinf(hedge->far));
    EXPECT_EQ(hedge->model_view, view);
    // The rock bobs below the ground, the moon sinks by 1240.
    const CairnholdObject& rock = town().objects[1];
    ASSERT_TRUE(rock.rock);
    // The lift is taken at step 1, not 0: the counter has already advanced when the objects are
    // placed. The translation is the left factor, so it acts on the model before the view does.
    EXPECT_EQ(cairn_model(layers, 0, CAIRN_ROCK)->model_view,
              host_mat4_mul(host_translation(0, 0, cairnhold_object_lift(rock, 1)), view));
    EXPECT_EQ(cairn_model(layers, 0, CAIRN_MOON)->model_view, host_mat4_mul(host_translation(0, 0, -1240), view));

    // The orb's halo: 432 vertices at the centre's depth, additive, tested and not written.
    const auto halos = cairn_halos(layers);
    ASSERT_EQ(halos.size(), 43u);
    const draw::Prim& orb = *halos[0];
    ASSERT_EQ(orb.vertices.size(), 432u);
    EXPECT_EQ(orb.kind, draw::PrimKind::Triangles);
    EXPECT_EQ(orb.state.blend, (draw::Blend{0, 2, 0, 1, 0}));
    EXPECT_EQ(orb.state.depth, (draw::Depth{.write = false, .test = 2}));
    EXPECT_EQ(orb.state.scissor, draw::FULL_FRAME_SCISSOR);
    EXPECT_FALSE(orb.state.texture.has_value());
    const float d = 2002.0f;  // the orb's distance ahead
    // The sort key is the bit pattern of 16777216 / 2002, about 8380.2. For positive floats the
    // bits order like the values, so nearer halos have larger keys.
    EXPECT_EQ(layers.layers.find(12)->sorted[0].key.bits, std::bit_cast<std::uint32_t>(16777216.0f / d));
    // The vertex depth is the same quotient times 16 with the fraction cut off: 8380.228 x 16 =
    // 134083.6 becomes 134083. All corners share it, so the halo is flat in depth.
    for (const draw::Vertex& v : orb.vertices) ASSERT_EQ(v.z, 134083u);
    // The right axis is +x, the up axis +z: the first segment runs from the centre to 0.3 x 144 along x and
    // to the same distance 15 degrees up.
    const float s = 0.3f * 144.0f;
    EXPECT_NEAR(orb.vertices[0].x, 256.0f + 256.0f * (1.0f - 50.0f) / d, 1e-3);
    EXPECT_NEAR(orb.vertices[0].y, 224.0f - 256.0f * (3.0f - 300.0f) / d, 1e-3);
    EXPECT_NEAR(orb.vertices[1].x, 256.0f + 256.0f * (1.0f + s - 50.0f) / d, 1e-3);
    EXPECT_NEAR(orb.vertices[2].x, 256.0f + 256.0f * (1.0f + s * std::cos(0.2617994f) - 50.0f) / d, 1e-3);
    EXPECT_NEAR(orb.vertices[2].y, 224.0f - 256.0f * (3.0f + s * std::sin(0.2617994f) - 300.0f) / d, 1e-3);
    // Each annulus's inner and outer alpha, and the colour.
    const struct {
        std::size_t first;
        std::uint8_t inner, outer;
    } annuli[] = {{0, 42, 35}, {144, 35, 12}, {288, 12, 0}};
    // An annulus has 24 segments of 15 degrees with six vertices apiece, hence the starts 0, 144
    // and 288. Within a segment vertex 0 and 5 are on the inner rim and vertex 1 on the outer one.
    for (const auto& a : annuli) {
        SCOPED_TRACE(a.first);
        EXPECT_EQ(orb.vertices[a.first].rgba, (std::array<std::uint8_t, 4>{100, 155, 190, a.inner}));
        EXPECT_EQ(orb.vertices[a.first + 1].rgba[3], a.outer);
        EXPECT_EQ(orb.vertices[a.first + 5].rgba[3], a.inner);
    }
    // Each mote's halo carries its centre alpha and its radius.
    for (std::uint32_t i = 0; i < CAIRNHOLD_MOTES; ++i) {
        SCOPED_TRACE(i);
        // The mote depends only on its index, the step and the moon's halo, so the test can
        // recompute it for step 1. It is found at 1 + i because the orb's halo comes first.
        const CairnholdMote mote = cairnhold_moon_mote(i, 1, town().moon_halo);
        const draw::Prim& halo = *halos[1 + i];
        EXPECT_EQ(halo.vertices[0].rgba, (std::array<std::uint8_t, 4>{190, 106, 49, mote.alpha}));
        const std::array<float, 4> edge = host_point_mul(
            {mote.position[0] + mote.halo_radius, mote.position[1], mote.position[2]}, view);
        // Vertex 289 is the first outer vertex of the last annulus, on the right axis at full
        // radius. Its expected x is that world point taken through the view and divided by w.
        EXPECT_NEAR(halo.vertices[289].x, edge[0] / edge[3], 1e-3);
    }
}

TEST_F(CairnholdPresent, HiddenOccluderFadesToLayerElevenAndBack) {
    // The eye looks down past the hedge at the player deep below it; then the player walks out behind the eye.
    constexpr CairnholdPoint3 eye{32, -300, 300};
    // The straight line from the eye to this point meets height 0 near y 15, inside the hedge's
    // first triangle. From the eye to the other position it runs away from the hedge.
    constexpr CairnholdPoint3 hidden{32, 1066, -1000};
    constexpr CairnholdPoint3 seen{32, -1000, 0};
    // A step moves the opacity a fifth of the way to its goal, 0.05 or 1: 0.8 x 1 + 0.2 x 0.05 =
    // 0.81, then 0.658. The gap is about 0.0056 after 23 steps and 0.0045 after 24, where the
    // value lands exactly on the goal. On the way back 0.8 x 0.05 + 0.2 gives 0.24.
    const struct {
        int step;
        float opacity;  // 0: between the listed values
        std::int16_t layer;
    } rows[] = {{1, 0.81f, 11},  {2, 0.658f, 11}, {23, 0.0f, 11}, {24, 0.05f, 11},
                {25, 0.24f, 11}, {26, 0.392f, 11}, {47, 0.0f, 11}, {48, 1.0f, 0}};
    std::size_t next = 0;
    for (int step = 1; step <= 48; ++step) {
        desktop::Layers layers = this->step(eye, step <= 24 ? hidden : seen);
        // Unlisted steps are still presented above, since the fade needs all of them; only the
        // checks are skipped.
        if (next == std::size(rows) || rows[next].step != step) continue;
        const auto& row = rows[next++];
        SCOPED_TRACE(step);
        const float opacity = town().objects[0].opacity;
        if (row.opacity != 0.0f) EXPECT_FLOAT_EQ(opacity, row.opacity);
        else EXPECT_TRUE(opacity != 0.05f && opacity != 1.0f) << opacity;
        const draw::ModelDraw* hedge = cairn_model(layers, row.layer, CAIRN_HEDGE);
        ASSERT_NE(hedge, nullptr);
        // Depth is written only at full opacity. At step 47 the opacity is about 0.9944, above
        // 127/128, so the part alpha no longer equals it, yet the hedge stays on layer 11 until it
        // is exactly 1.
        EXPECT_EQ(hedge->state.depth.write, row.layer == 0);
        // The clump draw counts parts from 127/128 as opaque.
        if (row.opacity != 0.0f) { EXPECT_FLOAT_EQ(hedge->parts.at(0).alpha, opacity); }
        // Only the occluder fades.
        EXPECT_NE(cairn_model(layers, 0, CAIRN_SHORT), nullptr);
    }
    EXPECT_EQ(town().objects[0].opacity, 1.0f);
}

TEST_F(CairnholdPresent, ObjectsOffScreenAreCulled) {
    const auto map_draws = [](desktop::Layers& layers) {
        std::vector<std::uint32_t> ids;
        for (const CairnDraw& d : cairn_draws(layers))
            if (d.kind == 'm') ids.push_back(d.clump);
        return ids;
    };
    const std::vector<std::uint32_t> all{CAIRN_SKY, CAIRN_HEDGE, CAIRN_ROCK, CAIRN_MOON, CAIRN_SHORT};
    // Halos are counted apart from the objects because the frame's sides do not cull them: all 43
    // remain with the map off to the left, and they go only when they are behind the eye.
    const struct {
        const char* what;
        CairnholdPoint3 eye;
        std::uint8_t widescreen;
        std::vector<std::uint32_t> drawn;
        std::size_t halos;
    } cases[] = {
        {"in view", CAIRN_EYE, 0, all, 43},
        // Every object 38 to 48 pixels left of the frame: drawn only with the wide frame's margin.
        {"left, 4:3", {2432, -2000, 300}, 0, {}, 43},
        {"left, 16:9", {2432, -2000, 300}, 1, all, 43},
        {"behind the eye", {50, 3000, 300}, 0, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        desktop::Layers layers = step(c.eye, CAIRN_PLAYER, c.widescreen);
        EXPECT_EQ(map_draws(layers), c.drawn);
        EXPECT_EQ(cairn_halos(layers).size(), c.halos);
    }
}

TEST_F(CairnholdPresent, HaloNearLimitAndDepthClamps) {
    // Leaves the orbs as the only source of halos, so the count below is simply 0 or 1.
    town().moon_present = false;
    const struct {
        const char* what;
        // With the eye at y -2000, -1992 puts the orb exactly 8 ahead, which is still not drawn,
        // and -1991.5 puts it 8.5 ahead, which is.
        float orb_y;  // 2000 + orb_y ahead of the eye
        // Chosen to drive the depth out of range at a distance of 2002: -1e6 gives a negative
        // value that clamps to 0, and 1e12 / 2002 x 16 is about 8e9, past the 32-bit maximum.
        float depth;  // the view's depth numerator
        std::optional<std::uint32_t> z;
    } cases[] = {
        {"w of 8", -1992.0f, 16777216.0f, std::nullopt},
        {"w just past 8", -1991.5f, 16777216.0f, 31580642u},
        {"negative depth", 2.0f, -1e6f, 0u},
        {"depth past the range", 2.0f, 1e12f, 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        town().orbs = {{1, c.orb_y, 3}};
        desktop::Layers layers;
        loaded->town->present(loaded->base, layers, support::cairnhold_map_view(CAIRN_EYE, c.depth),
                              cairn_view(CAIRN_EYE, CAIRN_PLAYER));
        const auto halos = cairn_halos(layers);
        ASSERT_EQ(halos.size(), c.z ? 1u : 0u);
        if (c.z) { EXPECT_EQ(halos[0]->vertices[0].z, *c.z); }
    }
}

TEST_F(CairnholdPresent, OpenGateDrawsItsStateOnLayerZero) {
    // Sent before the step, because the gate's state is drawn by the present that follows the
    // event.
    town().gate_event(GATE_EVENT_OPEN);
    desktop::Layers layers = step(CAIRN_EYE, CAIRN_PLAYER);
    EXPECT_NE(town().gate_ring.state, GATE_IDLE);
    std::vector<std::int16_t> gate_layers;
    for (const CairnDraw& d : cairn_draws(layers))
        if (d.kind == 'g') gate_layers.push_back(d.layer);
    // The open state is an extra draw on layer 0; the gate's usual draw on layer 10 remains.
    EXPECT_EQ(gate_layers, (std::vector<std::int16_t>{0, 10}));
}

TEST(CairnholdPresentMoon, WithoutAMoonThereAreNoMotes) {
    auto loaded = cairn_build({.missing = "MDL_moon"});
    ASSERT_TRUE(loaded.has_value()) << support::error_text(loaded);
    desktop::Layers layers;
    loaded->town->present(loaded->base, layers, support::cairnhold_map_view(CAIRN_EYE),
                          cairn_view(CAIRN_EYE, CAIRN_PLAYER));
    EXPECT_EQ(cairn_halos(layers).size(), 1u);  // the orb only
}

TEST_F(CairnholdPresent, ABaseChangedAfterTheBuildDoesNotStopTheStep) {
    // The rig without its fog: the ground is drawn unshaded.
    loaded->base.light_rig.gs_fog.reset();
    desktop::Layers unshaded = step(CAIRN_EYE, CAIRN_PLAYER);
    ASSERT_NE(cairn_model(unshaded, 0, CAIRN_HEDGE), nullptr);
    EXPECT_FALSE(cairn_model(unshaded, 0, CAIRN_HEDGE)->fog.present);

    // A scene that lost an object's clump: that object alone is left out.
    auto scene = std::make_shared<data::SceneResource>(*loaded->base.scene);
    scene->model_links.erase(CAIRN_ROCK);
    loaded->base.scene = scene;
    desktop::Layers layers = step(CAIRN_EYE, CAIRN_PLAYER);
    EXPECT_EQ(cairn_model(layers, 0, CAIRN_ROCK), nullptr);
    EXPECT_NE(cairn_model(layers, 0, CAIRN_MOON), nullptr);
    // The object list still holds the rock; only its draw is left out, so the indices of the other
    // objects do not shift.
    EXPECT_EQ(town().objects.size(), 5u);
}

}  // namespace
}  // namespace ostwend::world
