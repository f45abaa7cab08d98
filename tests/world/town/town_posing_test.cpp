/*
 * Tests how a town scene is posed by an animation clip and how texture offsets are computed from a
 * phase value. The posing tests build a fresh scene, present a clip into a Layers object, then
 * read back the finished draws in push order to check clumps, lights, offsets and attachments.
 * Their assertions index draws by position, so the order of objects and of present calls matters.
 * The last test calls the offset functions directly and compares whole maps.
 */
#include "world/town/town_posing.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "desktop/layers.hpp"
#include "support/layer_draws.hpp"
#include "support/native_words.hpp"
#include "support/town_scene.hpp"
#include "world/model/model_fixture.hpp"
#include "world/model/pose.hpp"
#include "world/town/town_lights.hpp"

namespace ostwend::world {
namespace {

using support::f;

// Returns a new scene by value, so a test can edit models, clips or bases without affecting
// another test.
data::SceneResource town_posing_scene() { return fixture::load_model_scene(support::town_scene(), "town07"); }

ClipCursor town_posing_cursor(const data::SceneResource& scene, const char* clip) {
    return find_animation_index(scene, clip).value();
}

// The opaque draws in the order they were pushed: a finished list takes a layer's groups last-added first.
std::vector<draw::ModelDraw> town_posing_pushed(desktop::Layers& layers) {
    std::vector<draw::ModelDraw> draws = support::finished_model_draws(layers);
    std::reverse(draws.begin(), draws.end());
    return draws;
}

// Keeps push order and duplicates, so one clump shown by two objects appears twice in the result.
std::vector<std::uint32_t> town_posing_clumps(const std::vector<draw::ModelDraw>& draws) {
    std::vector<std::uint32_t> out;
    for (const draw::ModelDraw& d : draws) out.push_back(d.clump_id);
    return out;
}

TEST(TownSceneClip, DrawsPosedClumpsInObjectOrderWithSwitchesAndLights) {
    data::SceneResource scene = town_posing_scene();
    // OBJ_hidden now shows the mill's clump too; DMY_wall has no clump.
    scene.metadata.models[support::TOWN_HIDDEN] = support::TOWN_MILL_MODEL;
    data::AnimationClip& clip = scene.clips.at(town_posing_cursor(scene, "ANM_mill").clip);
    // One key at frame 0 gives target 77 a weight of 0.5, which the draws below must carry as a
    // word pair.
    clip.morphs.push_back({.keys = {{.frame = 0, .weights = {{.target = 77, .weight = f(0.5f)}}}},
                           .object = support::TOWN_MILL});
    const ObjectPairMap pairs{{support::TOWN_MILL, support::TOWN_MILL_MODEL}};
    int asked = 0;
    // Captures the counter by reference, so the test sees how often posing asks for lights as well
    // as what it does with them.
    const TownLightProvider lights = [&](const Matrix4&) {
        ++asked;
        return LightSet{.ambient = {0.25f, 0.5f, 0.75f}};
    };
    // OBJ_hidden is listed before the back object yet must draw after it, so this list does not
    // set the order. The wall dummy adds no draw, leaving three.
    const std::uint32_t extra[] = {support::TOWN_HIDDEN, support::TOWN_BACK, support::TOWN_WALL_DUMMY};
    desktop::Layers layers;
    present_scene_clip(layers, 0, IDENTITY_MATRIX, scene, pairs, town_posing_cursor(scene, "ANM_mill"),
                       IDENTITY_MATRIX, {.extra_objects = extra, .lights = &lights});
    const auto draws = town_posing_pushed(layers);
    EXPECT_EQ(town_posing_clumps(draws), (std::vector<std::uint32_t>{support::TOWN_MILL_MODEL,
                                                                     support::TOWN_BACK_MODEL,
                                                                     support::TOWN_MILL_MODEL}));
    ASSERT_EQ(draws.size(), 3u);
    // The weight is compared by its bits rather than as a rounded number.
    EXPECT_EQ(draws[0].extra_bound_clumps, (std::vector<draw::WordPair>{{77, f(0.5f).bits}}));
    EXPECT_EQ(draws[2].extra_bound_clumps, draws[0].extra_bound_clumps);  // switches follow the clump
    EXPECT_TRUE(draws[1].extra_bound_clumps.empty());
    EXPECT_EQ(asked, 1);  // only MDL_back is lit
    ASSERT_TRUE(draws[1].lights.has_value());
    EXPECT_EQ(draws[1].lights->ambient, (std::array<float, 3>{0.25f, 0.5f, 0.75f}));
    EXPECT_FALSE(draws[0].lights.has_value());
    EXPECT_EQ(draws[0].model_view[14], 5.0f);  // the clip holds OBJ_mill 5 up
    EXPECT_EQ(draws[2].model_view[14], 0.0f);  // OBJ_hidden is not animated
}

TEST(TownSceneClip, OverrideOffsetsReachEveryClump) {
    const data::SceneResource scene = town_posing_scene();
    // The 16-bit offset is split across two bytes in the draw: 0x1234 gives low 0x34 and high
    // 0x12.
    const UvOffsetMap offsets{{support::TOWN_MATERIAL, 0x1234}};
    const std::uint32_t extra[] = {support::TOWN_BACK};
    desktop::Layers layers;
    present_scene_clip(layers, 0, IDENTITY_MATRIX, scene, {}, town_posing_cursor(scene, "ANM_mill"), IDENTITY_MATRIX,
                       {.extra_objects = extra, .texture_offsets = &offsets});
    const auto draws = town_posing_pushed(layers);
    ASSERT_EQ(draws.size(), 2u);
    for (const draw::ModelDraw& d : draws) {
        ASSERT_FALSE(d.parts.empty());
        EXPECT_EQ(d.parts[0].override_low, 0x34);
        EXPECT_EQ(d.parts[0].override_high, 0x12);
    }
}

TEST(TownSceneClip, ProjectedModelCarriesItsScreenPoints) {
    const data::SceneResource scene = town_posing_scene();
    ProjectedModel model = find_scene_model(scene, "MDL_mill", 9000.0f).value();
    // The uncached pass has to run first, because the cached pass sets the projection on the
    // shared model.
    for (const bool cached : {false, true}) {
        SCOPED_TRACE(cached);
        if (cached) model.projection = std::vector<std::uint32_t>{0x00100020u, 0x00300040u};
        const std::uint32_t extra[] = {support::TOWN_BACK};
        desktop::Layers layers;
        // Presented before the plain clip so that its draw lands at index 0; the plain call then
        // supplies indexes 1 and 2.
        present_scene_clip_projected(layers, 0, IDENTITY_MATRIX, scene, {}, town_posing_cursor(scene, "ANM_mill"),
                                     IDENTITY_MATRIX, model);
        present_scene_clip(layers, 0, IDENTITY_MATRIX, scene, {}, town_posing_cursor(scene, "ANM_mill"),
                           IDENTITY_MATRIX, {.extra_objects = extra});
        const auto draws = town_posing_pushed(layers);
        ASSERT_EQ(draws.size(), 3u);
        ASSERT_NE(draws[0].attachment, nullptr);
        const draw::VertexOverrides& record = *draws[0].attachment;
        EXPECT_TRUE(record.frame_capture);
        EXPECT_EQ(record.texture, (std::optional<draw::TextureRef>{draw::FrameRegionTexture{0, 0, 512, 448}}));
        // The second field is the word's position in the cached projection, so the two words are
        // numbered 0 and 1.
        const std::vector<draw::PackedUvOverride> numbered{{0, 0, 0x00100020u}, {0, 1, 0x00300040u}};
        EXPECT_EQ(record.packed_uvs, cached ? numbered : std::vector<draw::PackedUvOverride>{});
        EXPECT_TRUE(record.float_uvs.empty());
        EXPECT_EQ(draws[1].attachment, nullptr);  // the plain posing attaches nothing
        EXPECT_EQ(draws[2].attachment, nullptr);
    }
}

TEST(TownUvOffsets, PhaseAndNamedOffsetsWrapInSixteenBits) {
    data::SceneResource scene = town_posing_scene();
    scene.uv_bases = {{support::TOWN_MATERIAL, {.u = 16, .v = 3}}, {support::TOWN_WALL, {.u = 0x100, .v = 0x20}}};
    // Axis 1 fills the low byte with (phase - u) >> 4, wrapped to eight bits: (0 - 16) >> 4 is -1,
    // giving 0xFF, and (0 - 0x100) >> 4 is -16, giving 0xF0.
    EXPECT_EQ(phase_uv_offsets(scene, 1, 0), (UvOffsetMap{{support::TOWN_MATERIAL, 0xFF}, {support::TOWN_WALL, 0xF0}}));
    // Axis 2 uses v and fills the high byte: (0x40 - 3) >> 4 is 3, giving 0x300, and (0x40 - 0x20)
    // >> 4 is 2, giving 0x200.
    EXPECT_EQ(phase_uv_offsets(scene, 2, 0x40),
              (UvOffsetMap{{support::TOWN_MATERIAL, 0x3D0 & 0xFF00}, {support::TOWN_WALL, 0x200}}));
    // The first name moves along u only: (0x140 - 16) >> 4 is 0x13. The second moves on both axes:
    // u gives 0x40 >> 4 = 4 in the low byte and v gives 0x120 >> 4 = 0x12 in the high byte.
    EXPECT_EQ(named_uv_offsets(scene, "MAT_town", "MDL_wall", 0x140),
              (UvOffsetMap{{support::TOWN_MATERIAL, 0x13}, {support::TOWN_WALL, 0x1204}}));
    EXPECT_EQ(named_uv_offsets(scene, "MAT_none", "DMY_wall", 0x140), UvOffsetMap{});  // unknown, no base
}

}  // namespace
}  // namespace ostwend::world
