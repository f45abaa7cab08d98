/*
 * Checks how lights are read from a clip of the town scene and how models and groups are looked up
 * by name, and projects a model's vertices to packed screen points. The tests share one loaded
 * scene and differ mainly in how failure is reported: a rig or a model lookup returns an error
 * with a text, an out-of-range projection returns nothing, and an unknown group gives an empty
 * list.
 */
#include "world/town/town_lights.hpp"

#include <gtest/gtest.h>

#include "data/native/native_matrix.hpp"
#include "data/scene/scene_lighting.hpp"
#include "data/tables/town_static_types.hpp"
#include "support/error_text.hpp"
#include "support/native_words.hpp"
#include "support/town_scene.hpp"
#include "world/model/model_fixture.hpp"
#include "world/town/town_types.hpp"

namespace ostwend::world {
namespace {

using support::f;

// Loaded on the first call and kept for the whole run. It is handed out as const because a change
// would leak from one test into the next.
const data::SceneResource& town_lights_scene() {
    static const data::SceneResource scene = fixture::load_model_scene(support::town_scene(), "town07");
    return scene;
}

std::uint64_t town_lights_clip(const char* name) { return town_lights_scene().clip_by_name.at(name); }

// The rig follows the order of the names, leaving out lights without a channel in the clip.
TEST(TownLightRig, TakesTheNamedLightsOfTheClipAtFrameOne) {
    const std::vector<data::StaticLight> names{{"LGT_lamp", 7}, {"LGT_idle", 0}, {"LGT_sun", 0}};
    const auto rig = build_light_rig(town_lights_scene(), town_lights_clip("ANM_town1"), names);
    ASSERT_TRUE(rig.has_value()) << support::error_text(rig);
    ASSERT_EQ(rig->lights.size(), 2u);  // LGT_idle has no channel and is skipped
    const LightEntry& lamp = rig->lights[0];
    EXPECT_EQ(lamp.kind, 4);
    EXPECT_EQ(lamp.priority, 0);
    EXPECT_EQ(lamp.position, (std::array<float, 3>{10, 20, 30}));
    EXPECT_EQ(lamp.colour, (std::array<float, 3>{1, 0, 0}));
    EXPECT_EQ(lamp.intensity, 2.0f);
    EXPECT_EQ(lamp.range_start, 50.0f);
    EXPECT_EQ(lamp.range, 150.0f);
    const LightEntry& sun = rig->lights[1];
    EXPECT_EQ(sun.kind, 1);
    EXPECT_EQ(sun.priority, -1);  // directional lights only take the slots the others leave
    EXPECT_EQ(sun.direction, (std::array<float, 3>{0, 0, -1}));  // the opposite of the light's axis
    // The expected colour goes through the same conversion function and is compared bit for bit,
    // so no tolerance is needed.
    const data::NativeVec3 ambient = data::rgb_word_to_colour(0x00804020u);
    EXPECT_EQ(rig->ambient, (std::array<float, 3>{std::bit_cast<float>(ambient[0].bits),
                                                  std::bit_cast<float>(ambient[1].bits),
                                                  std::bit_cast<float>(ambient[2].bits)}));
    EXPECT_FALSE(rig->gs_fog.has_value());

    // A clip without lights or ambient colour gives an empty rig with a black ambient.
    const auto plain = build_light_rig(town_lights_scene(), town_lights_clip("ANM_mill"), names);
    ASSERT_TRUE(plain.has_value());
    EXPECT_TRUE(plain->lights.empty());
    EXPECT_EQ(plain->ambient, (std::array<float, 3>{0, 0, 0}));
}

// One unknown name refuses the whole rig, even after a good one. That differs from LGT_idle above,
// which the scene knows but the clip does not move.
TEST(TownLightRig, RefusesUnknownNamesAndClips) {
    const struct {
        const char* name;
        std::uint64_t clip;
        std::vector<data::StaticLight> names;
        const char* text;
    } cases[] = {
        {"unknown light", 0, {{"LGT_lamp", 0}, {"LGT_nope", 0}}, "not found: LGT_nope"},
        {"empty name", 0, {{"", 0}}, "not found: "},
        {"clip outside", 2, {}, "format: light animation index outside scene"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The clip column is a switch, not an index: 0 stands for the clip with the lights, other
        // values for one past the last clip.
        const std::uint64_t clip = c.clip == 0 ? town_lights_clip("ANM_town1") : town_lights_scene().clips.size();
        const auto rig = build_light_rig(town_lights_scene(), clip, c.names);
        ASSERT_FALSE(rig.has_value());
        EXPECT_EQ(rig.error().text(), c.text);
    }
}

// Screen x = world x + 2048, y = world y + 2048: the GS window starts at (1792, 1824).
TownView town_lights_view() {
    TownView view;
    view.projection = data::native_identity_matrix();
    view.projection[3] = {f(2048), f(2048), f(0), f(1)};
    return view;
}

// Here the limit is inclusive, 9000 being still in range, whereas a model slot is no longer drawn
// at exactly its draw distance.
TEST(TownScreenPoints, ProjectsEveryVertexWhileInRange) {
    const auto model = find_scene_model(town_lights_scene(), "MDL_wall", 9000.0f);
    ASSERT_TRUE(model.has_value()) << support::error_text(model);
    const data::NativeMat4 identity = data::native_identity_matrix();
    const data::NativeVec4 origin{f(0), f(0), f(0), f(1)};
    const auto points = project_points_in_range(255, *model, identity, origin, {f(9000), f(0), f(0), f(1)}, f(9000),
                                                town_lights_view());
    ASSERT_TRUE(points.has_value());  // exactly at the draw distance
    // Each word holds x in the low half and y in the high half. World (0, 0) is 256 and 224 pixels
    // into the window; 256 / 2 = 128 and 224 x 256 / 448 = 128. A corner 64 units further on gives
    // 320 / 2 = 160 and 288 x 256 / 448 = 164.57, cut to 164.
    EXPECT_EQ(*points, (std::vector<std::uint32_t>{128 | 128 << 16, 160 | 128 << 16, 128 | 164 << 16,
                                                   160 | 164 << 16}));
    EXPECT_FALSE(project_points_in_range(255, *model, identity, origin, {f(9001), f(0), f(0), f(1)}, f(9000),
                                         town_lights_view()));
    EXPECT_FALSE(project_points_in_range(1, *model, identity, origin, {f(0), f(9001), f(0), f(1)}, f(9000),
                                         town_lights_view()));

    // x is held within 0 to 0xFFFF so that it cannot spill into y's half. With dx = 200000 it
    // would be 200256 / 2 = 100128. Past the right edge it is kept as it is, 256 included.
    const struct {
        const char* name;
        float dx;
        std::uint32_t first;
    } edges[] = {
        {"left of the screen", -2000, 0 | 128 << 16},
        {"right edge", 256, 256 | 128 << 16},
        {"far right", 200000, 0xFFFF | 128 << 16},
    };
    for (const auto& e : edges) {
        SCOPED_TRACE(e.name);
        data::NativeMat4 moved = identity;
        moved[3][0] = f(e.dx);
        // Both points are the origin, so the distance stays 0 however far the matrix moves the
        // model.
        const auto p = project_points_in_range(255, *model, moved, origin, origin, f(9000), town_lights_view());
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(p->front(), e.first);
    }
}

TEST(TownSceneModel, FindsTheNamedModelRecord) {
    const auto model = find_scene_model(town_lights_scene(), "MDL_wall", 9000.0f);
    ASSERT_TRUE(model.has_value());
    EXPECT_EQ(model->group.object, support::TOWN_WALL);
    EXPECT_FALSE(model->projection.has_value());
    EXPECT_EQ(model->draw_distance, 9000.0f);
    // A known object without a model is reported just like an unknown name.
    const auto missing = find_scene_model(town_lights_scene(), "DMY_wall", 1.0f);  // an object without a model
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().text(), "not found: DMY_wall");
    EXPECT_EQ(find_scene_model(town_lights_scene(), "MDL_none", 1.0f).error().text(), "not found: MDL_none");
}

// Finding nothing is no error here, so a caller cannot tell an unknown name from one without a
// group record.
TEST(TownObjectsUnderName, ListsTheDrawableClumpsOfAGroup) {
    EXPECT_EQ(objects_under_name(town_lights_scene(), "CMP_back"), (std::vector<std::uint32_t>{support::TOWN_BACK_MODEL}));
    EXPECT_TRUE(objects_under_name(town_lights_scene(), "CMP_none").empty());
    EXPECT_TRUE(objects_under_name(town_lights_scene(), "MDL_wall").empty());  // no group record
    EXPECT_TRUE(objects_under_name(town_lights_scene(), "").empty());
}

}  // namespace
}  // namespace ostwend::world
