/*
 * Checks a model instance from creation to its finished draws. An instance holds a body and a list
 * of palette bindings; presenting it with a clip cursor, a placement, a light rig and a shading
 * mode puts draws into the layers, which the tests then read back. The pose source is also tested
 * alone, against the direct posing functions. Culling is seen through the layers' clump bounds,
 * which presenting must leave as it found them.
 */
#include "world/character/model_instance.hpp"

#include <gtest/gtest.h>

#include <memory>

#include <random>

#include "support/layer_draws.hpp"

#include "character_fixture.hpp"
#include "desktop/layers.hpp"
#include "draw/draw_list.hpp"
#include "world/character/foe.hpp"
#include "world/model/pose.hpp"

namespace ostwend::world {
namespace {

// Members are initialised in the order they are declared, and that order matters: the scene comes
// from the cache, and the instance and the cursor come from the scene. Each test gets a new
// fixture, so bindings and draws don't carry over.
class ModelInstanceTest : public ::testing::Test {
protected:
    SceneResourceCache cache{fixture::chara_members().source()};
    SharedScene scene = cache.get("chara").value();
    ModelInstance instance = new_model_instance(scene, "CMP_trall").value();
    ClipCursor cursor = find_animation_index(*scene, "ANM_walk").value();
    desktop::Layers layers;
    // Has both a light and fog, so a draw that lacks either shows that the shading mode left it
    // out.
    LightRig foggy{.lights = {{.direction = {0, 0, -1}, .colour = {1, 1, 1}, .intensity = 1}},
                   .gs_fog = GsFog{.slope = 2, .offset = 3, .min = 4, .max = 5, .colour = {1, 2, 3}},
                   .ambient = {}};

    std::vector<draw::ModelDraw> draws() { return support::finished_model_draws(layers); }
};

TEST_F(ModelInstanceTest, CreationAndPaletteBindings) {
    EXPECT_TRUE(instance.casts_shadow);
    EXPECT_EQ(instance.body.objects, (std::vector<std::uint32_t>{3, 4, 5}));
    EXPECT_EQ(support::error_text(new_model_instance(scene, "CMP_none")), "not found: CMP_none");

    ASSERT_TRUE(bind_clut_textures(instance, "MAT_clut", "CLT_skin").has_value());
    // Repeats the texture with another palette name, which must add a second binding and not
    // replace the first.
    ASSERT_TRUE(bind_clut_textures(instance, "MAT_clut", "TEX_skin").has_value());
    ASSERT_EQ(instance.palette_bindings.size(), 2u);  // both kept, in order
    EXPECT_EQ(instance.palette_bindings[0],
              (PaletteBinding{.texture_name = "MAT_clut", .palette_name = "CLT_skin", .texture_id = 9, .palette_index = 10}));
    EXPECT_EQ(instance.palette_bindings[1].palette_index, 9u);

    // The error carries the name that was not found, so an empty name leaves nothing after the
    // colon.
    const std::tuple<std::string, std::string, std::string> failures[] = {
        {"", "CLT_skin", "not found: "},
        {"MAT_none", "CLT_skin", "not found: MAT_none"},
        {"MAT_clut", "", "not found: "},
        {"MAT_clut", "CLT_none", "not found: CLT_none"},
        {"OBJ_torso", "CLT_skin", "not found: OBJ_torso"},  // a name without a material record
    };
    for (const auto& [texture, palette, error] : failures)
        EXPECT_EQ(support::error_text(bind_clut_textures(instance, texture, palette)), error) << texture << palette;
    // The failed calls must not leave partial bindings behind.
    EXPECT_EQ(instance.palette_bindings.size(), 2u);
}

TEST_F(ModelInstanceTest, PresentDrawsRigidClumpsWithBindingsAndLights) {
    ASSERT_TRUE(bind_clut_textures(instance, "MAT_clut", "CLT_skin").has_value());
    present_model_instance(instance, layers, 10, IDENTITY_MATRIX, cursor, IDENTITY_MATRIX, 1.0f, foggy, 0,
                           std::nullopt);
    const auto out = draws();
    ASSERT_FALSE(out.empty());
    for (const draw::ModelDraw& d : out) {
        EXPECT_TRUE(d.object_view.empty());  // rigid models carry no object matrices
        // The pair is the binding's texture id and palette index, as resolved from the two names
        // above.
        EXPECT_EQ(d.palette_bindings, (std::vector<draw::WordPair>{{9, 10}}));
        EXPECT_TRUE(d.fog.present);  // the rig's fog
        EXPECT_FALSE(d.callback.has_value());
    }
    // Asks for lights on at least one draw, not on each of them.
    EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](const draw::ModelDraw& d) { return d.lights.has_value(); }));
}

TEST_F(ModelInstanceTest, ShadingAndPresentationsByMode) {
    struct Case {
        std::uint8_t mode;
        std::optional<std::array<std::uint8_t, 4>> colour;
        std::uint32_t step;
        bool fog;
        bool coloured;
        bool lit;
        bool deferred;
    };
    // Mode 0 gives fog and lights, mode 1 the colour with lights, and mode 2 the colour alone. Fog
    // and a colour do not occur together in these rows.
    const Case cases[] = {
        {2, std::nullopt, 256, false, false, false, true},  // unlit without a colour: no shading despite the fog
        {2, std::array<std::uint8_t, 4>{1, 2, 3, 4}, 256, false, true, false, true},
        {1, std::array<std::uint8_t, 4>{1, 2, 3, 4}, 256, false, true, true, true},
        {0, std::nullopt, 0, true, false, true, false},  // step 0 never defers
    };
    for (const Case& c : cases) {
        // Drops the draws of the previous case. The reset also clears the presentation switch, so
        // that has to be set again afterwards.
        layers = desktop::Layers{};
        layers.presentations_enabled = 1;
        // Works on a copy, so that a case's step does not change the fixture's cursor.
        ClipCursor at = cursor;
        at.step = c.step;
        present_model_instance(instance, layers, 10, IDENTITY_MATRIX, at, IDENTITY_MATRIX, 1.0f, foggy, c.mode, c.colour);
        const auto out = draws();
        ASSERT_FALSE(out.empty());
        const draw::ModelDraw& d = out.front();
        EXPECT_EQ(d.fog.present, c.fog) << int{c.mode};
        EXPECT_EQ(d.colour.has_value(), c.coloured) << int{c.mode};
        EXPECT_EQ(std::any_of(out.begin(), out.end(), [](const draw::ModelDraw& m) { return m.lights.has_value(); }),
                  c.lit)
            << int{c.mode};
        // A deferred draw is recognised by its callback. Presentations are enabled in every case,
        // so the row with step 0 shows that the step alone can prevent it.
        EXPECT_EQ(d.callback.has_value(), c.deferred) << int{c.mode};
    }
}

TEST_F(ModelInstanceTest, ObjectsThePoseLacksTakeThePlacement) {
    // An object id the scene does not pose at all.
    instance.body.objects.push_back(999);
    const Matrix4 placement = body_placement({1, 2, 3}, {0, 0, 0});
    ModelPoseSource source(instance.body, placement);
    const PoseResult result = source.pose(cursor);
    // The body had three objects, so the added id is the fourth and its matrix sits at index 3.
    // The size is asserted first because the next line indexes the list.
    ASSERT_EQ(result.object_matrices.size(), 4u);
    EXPECT_EQ(result.object_matrices[3], placement);
}

TEST_F(ModelInstanceTest, APoseSourcePosesTheBodysObjectsAtEveryCount) {
    // Bodies of 0 to 20 objects (the inline room, its edge and past it), posed ids, repeats and ids the scene
    // lacks, against posing the body itself; and a source outlives the body it was made from.
    std::mt19937 random(4711);
    for (std::size_t count = 0; count <= 20; ++count) {
        SCOPED_TRACE(count);
        Body body = instance.body;
        body.objects.clear();
        // Ids run from 0 to 7, so any body of more than eight objects must contain repeats.
        for (std::size_t k = 0; k < count; ++k) body.objects.push_back(static_cast<std::uint32_t>(random() % 8));
        // The placement changes with the count, so matrices left from an earlier round would not
        // match: count 10 stands at x = 10, turned by 1 radian.
        const Matrix4 placement = body_placement({1.0f * count, 2, 3}, {0, 0, 0.1f * count});
        auto source = std::make_unique<ModelPoseSource>(body, placement);
        std::vector<Matrix4> expected;
        // Must run before the body is cleared below, because it reads the body's objects and
        // scene.
        pose_foe_object_matrices(body, cursor, placement, evaluate_clip_pose(cursor, *body.scene, placement), expected);
        // Empties the body before the source is used. A source that still looked into it would
        // find no objects and no scene.
        body = Body{};
        const PoseResult result = source->pose(cursor);
        EXPECT_EQ(result.object_matrices, expected);
        // Reads the scene through the fixture's instance, since the local body no longer holds it.
        EXPECT_EQ(result.posed, evaluate_clip_pose(cursor, *instance.body.scene, placement));
    }
}

TEST_F(ModelInstanceTest, CulledAsAWholeAgainstTheCircle) {
    // The body is placed at x = 5000, far beyond a bound of 100 around the origin, so nothing of
    // it may be drawn.
    layers.clump_bounds = {.enabled = 1, .values = {0, 0, 0, 100}};
    present_model_instance(instance, layers, 10, IDENTITY_MATRIX, cursor, body_placement({5000, 0, 0}, {0, 0, 0}),
                           1.0f, foggy, 0, std::nullopt);
    EXPECT_TRUE(draws().empty());
    EXPECT_EQ(layers.clump_bounds.enabled, 1u);  // restored
    // Starts the second half from empty layers, which also removes the bounds, so they are set
    // again with the same values. Only the layer number then differs between the two calls.
    layers = desktop::Layers{};
    layers.clump_bounds = {.enabled = 1, .values = {0, 0, 0, 100}};
    present_model_instance(instance, layers, -30, IDENTITY_MATRIX, cursor, body_placement({5000, 0, 0}, {0, 0, 0}),
                           1.0f, foggy, 0, std::nullopt);  // backgrounds are never culled
    EXPECT_FALSE(draws().empty());
}

}  // namespace
}  // namespace ostwend::world
