/*
 * Checks how a body is made from a scene, armed with weapon parts, posed from a clip and pushed
 * into the layers as clump draws. Most tests go through the fixture's present(), which poses the
 * body at the fixture's cursor, and then read the queued draws with finish(). The body keeps its
 * evaluated pose in a shared cache, so several tests follow when that cache is kept, replaced or
 * refilled. Others cover culling, shadows, fog, fades and the callbacks that pose the body again
 * between steps.
 */
#include "world/model/body.hpp"

#include "world/model/host_matrix.hpp"
#include "world/model/pose.hpp"

#include "desktop/layers.hpp"
#include "draw/draw_list.hpp"
#include "model_fixture.hpp"

#include <gtest/gtest.h>

#include "support/layer_draws.hpp"

namespace ostwend::world {
namespace {

// A shadow view wide enough to keep every caster.
desktop::Layers body_test_shadow_layers() {
    desktop::ShadowView view{.view_projection = IDENTITY_MATRIX, .window = {-4096, -4096, 4096, 4096}, .near = 8};
    return desktop::new_layers({0, 0, -1, 0}, view);
}

// The fields are initialised in the order they are declared, and the order matters: source comes
// from members, body is loaded through source, and cursor is looked up in body.
class BodyTest : public ::testing::Test {
protected:
    fixture::CountingSceneSource members{.members = {{"body", support::body_scene()}, {"wpn", support::weapon_scene()},
                                                     {"wpn2", support::weapon_scene()}}};
    SceneSource source = members.source();
    Body body = load_named_part(source, "body", "CMP_body").value();
    desktop::Layers layers;
    LightRig rig{.lights = {{.direction = {0, 0, -1}, .colour = {1, 1, 1}, .intensity = 1}},
                 .gs_fog = std::nullopt,
                 .ambient = {}};
    ClumpShading shading;
    ClipCursor cursor = find_body_clip(body, "ANM_walk").value();

    // Draws at the fixture's cursor without advancing it, so a test that wants a new pose must
    // move the cursor itself. The call also writes the fixture's shading, which the fog test reads
    // back.
    void present(const Matrix4& placement, float part_opacity = 1.0f, std::int16_t layer = BODY_LAYER) {
        present_body(body, layers, layer, IDENTITY_MATRIX, cursor, placement, 1.0f, rig, 0, {}, shading, part_opacity);
    }

    // The looping tests rely on this leaving nothing queued, since they count the draws of one
    // case at a time.
    std::vector<draw::ModelDraw> finish() { return support::finished_model_draws(layers); }

    // Sorted, so the expected lists don't depend on drawing order. A clump appears once per draw:
    // the torso's clump 6 is listed twice because it gives an opaque and a translucent command.
    static std::vector<std::pair<std::string, std::uint32_t>> clumps_of(const std::vector<draw::ModelDraw>& draws) {
        std::vector<std::pair<std::string, std::uint32_t>> out;
        for (const draw::ModelDraw& d : draws) out.emplace_back(d.source, d.clump_id);
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(BodyTest, MadeFromTheModelsClumpMembers) {
    EXPECT_EQ(body.objects, (std::vector<std::uint32_t>{3, 4, 5}));
    const SharedScene scene = body.scene;
    EXPECT_EQ(support::error_text(new_body(scene, "CMP_none")), "not found: CMP_none");
    EXPECT_EQ(support::error_text(new_body(scene, "")), "not found: ");
    EXPECT_EQ(support::error_text(load_named_part(source, "nothing", "CMP_body")), "not found: nothing");

    // A copy is edited because the shared scene is const. Object 4 goes to 9, then 10, which maps
    // to itself; 5 goes to 1, which has no pair and so ends the chain; 3 has no pair and stays.
    data::SceneResource paired = *scene;
    paired.object_pairs = {{4, 9}, {9, 10}, {10, 10}, {5, 1}};
    EXPECT_EQ(new_body(std::make_shared<const data::SceneResource>(paired), "CMP_body")->objects,
              (std::vector<std::uint32_t>{3, 10, 1}));  // chains followed until an id maps to itself
}

TEST_F(BodyTest, WeaponsAttachToTheHandsByKind) {
    // Kind 0 fills both hands with separate models, kind 3 uses object 5 alone, and kinds 1, 2 and
    // 4 use object 4. The result tells whether the member was loaded, not whether a part was
    // attached: wpn2 returns true with no parts.
    const struct {
        const char* member;
        std::uint16_t kind;
        bool attached;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> parts;  // body object, part model
    } cases[] = {
        {"wpn", 0, true, {{4, 1}, {5, 2}}}, {"wpn", 3, true, {{5, 3}}}, {"wpn", 1, true, {{4, 3}}},
        {"wpn", 2, true, {{4, 3}}},         {"wpn", 4, true, {{4, 3}}}, {"wpn2", 1, true, {}},
        {"missing", 0, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} {}", c.member, c.kind));
        // Arming a copy keeps the parts of one case out of the next.
        Body armed = body;
        EXPECT_EQ(attach_weapon_model(armed, source, c.member, c.kind), c.attached);
        std::vector<std::pair<std::uint32_t, std::uint32_t>> parts;
        for (const BodyPart& p : armed.parts) parts.emplace_back(p.object, p.model);
        EXPECT_EQ(parts, c.parts);
    }
    // Kind 1 has put model 3 on object 4, so the next call on the same object must replace that
    // part rather than add a second one. An empty model name and an unknown object are both
    // refused.
    ASSERT_TRUE(attach_weapon_model(body, source, "wpn", 1));
    const SharedScene weapon = body.parts[0].scene;
    EXPECT_TRUE(attach_body_part(body, "OBJ_t0 r hand", weapon, "MDL_wpnl"));
    ASSERT_EQ(body.parts.size(), 1u);
    EXPECT_EQ(body.parts[0].model, 2u);  // the second part replaced the first
    EXPECT_FALSE(attach_body_part(body, "OBJ_t0 r hand", weapon, ""));
    EXPECT_FALSE(attach_body_part(body, "OBJ_tail", weapon, "MDL_wpnl"));
}

TEST_F(BodyTest, PoseIsEvaluatedOncePerSampleFrame) {
    present(host_translation(100, 100, 0));
    ASSERT_NE(body.pose_cache, nullptr);
    // An unchanged address after the second call at the same sample frame shows that the posed
    // objects kept their storage.
    const PosedObject* first = body.pose_cache->posed.data();
    present(host_translation(100, 100, 0));
    EXPECT_EQ(body.pose_cache->posed.data(), first);
    advance_clip_cursor(cursor, *body.scene);
    present(host_translation(100, 100, 0));
    // One advance moves the cursor from 0 to 256, which no longer matches the cached frame and
    // forces a new evaluation.
    EXPECT_EQ(body.pose_cache->sample_frame, 256u);
    EXPECT_EQ(body.pose_cache->object_matrices.size(), 3u);
    EXPECT_EQ(body.pose_cache->object_matrices[2], body.pose_cache->object_matrices[0]);  // the left hand's parent
}

TEST_F(BodyTest, ARefillLeavesTheCacheOfACopyAsItWas) {
    present(host_translation(100, 100, 0));
    const Body copy = body;  // shares the cache of frame 0
    // A copy by value, since copy.pose_cache is only another pointer to the cache under test and
    // would change along with it.
    const PoseCache before = *copy.pose_cache;
    advance_clip_cursor(cursor, *body.scene);
    present(host_translation(100, 100, 0));
    ASSERT_EQ(body.pose_cache->sample_frame, 256u);
    // While the copy still holds the old cache, the body must switch to a new one; writing into
    // the shared one would change the copy's pose.
    EXPECT_NE(body.pose_cache, copy.pose_cache);
    EXPECT_EQ(copy.pose_cache->sample_frame, 0u);
    EXPECT_EQ(copy.pose_cache->posed, before.posed);
    EXPECT_EQ(copy.pose_cache->object_matrices, before.object_matrices);
    EXPECT_NE(body.pose_cache->posed, before.posed);

    // Unshared again, the cache is refilled where it is; the frame-0 pose comes back exactly.
    const PoseCache* own = body.pose_cache.get();
    cursor.sample_frame = 0;
    present(host_translation(100, 100, 0));
    EXPECT_EQ(body.pose_cache.get(), own);
    EXPECT_EQ(body.pose_cache->posed, before.posed);
    EXPECT_EQ(body.pose_cache->object_matrices, before.object_matrices);
}

TEST_F(BodyTest, PartsReplaceObjectsAndHideAtZeroOpacity) {
    ASSERT_TRUE(attach_weapon_model(body, source, "wpn", 1));
    // Kind 1 puts the weapon on object 4, whose own clump 7 is absent from both lists: hiding the
    // part does not bring the replaced object back.
    const struct {
        const char* name;
        float part_opacity;
        std::vector<std::pair<std::string, std::uint32_t>> clumps;
        std::size_t shadows;
    } cases[] = {
        {"a part draws in place of its object", 1.0f, {{"body", 6}, {"body", 6}, {"wpn", 3}}, 2},
        {"part opacity 0 hides the part and its shadow", 0.0f, {{"body", 6}, {"body", 6}}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh layers for each case, so the shadow jobs counted below come from one presentation
        // only.
        layers = body_test_shadow_layers();
        layers.presentations_enabled = 1;
        present(host_translation(100, 100, 0), c.part_opacity);
        EXPECT_EQ(layers.rebuild_jobs.size(), c.shadows);  // the torso's own shadow stays
        EXPECT_EQ(clumps_of(finish()), c.clumps);
    }
}

TEST_F(BodyTest, RepeatedObjectGetsItsPartAtItsLastPosition) {
    data::SceneResource scene = *body.scene;
    // The clip now targets object 4 twice. The first position draws the object's own clump 7 and
    // only the last draws the weapon, so both appear in the result.
    scene.clips[0].objects.push_back({.object = 9, .target = 4});
    scene.clips[0].object_sources.clear();
    body.scene = std::make_shared<const data::SceneResource>(scene);
    ASSERT_TRUE(attach_weapon_model(body, source, "wpn", 1));
    present(host_translation(100, 100, 0));
    EXPECT_EQ(clumps_of(finish()),
              (std::vector<std::pair<std::string, std::uint32_t>>{{"body", 6}, {"body", 6}, {"body", 7}, {"wpn", 3}}));
}

TEST_F(BodyTest, CulledWholeAndTheCircleAlwaysRestored) {
    // The body at 100, 100 lies around the circle's centre, while at 400 it is 250 to the right of
    // the centre, well beyond the radius of 100. Ignoring the circle does not lift the screen
    // test: the body at −300 is dropped on layer −21 too.
    const desktop::ClumpBoundsParams circle{.enabled = 1, .values = {150, 150, 0, 100}};
    const struct {
        const char* name;
        Matrix4 placement;
        std::int16_t layer;
        bool drawn;
    } cases[] = {
        {"inside the circle", host_translation(100, 100, 0), BODY_LAYER, true},
        {"outside the circle", host_translation(400, 300, 0), BODY_LAYER, false},
        {"below -20 the circle is ignored", host_translation(400, 300, 0), -21, true},
        {"off screen on any layer", host_translation(-300, 100, 0), -21, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        layers.clump_bounds = circle;
        present(c.placement, 1.0f, c.layer);
        // Checked for the culled cases as well, so a path that returns early must also put the
        // circle back.
        EXPECT_EQ(layers.clump_bounds.enabled, circle.enabled);
        EXPECT_EQ(layers.clump_bounds.values, circle.values);
        EXPECT_EQ(finish().size(), c.drawn ? 3u : 0u);
    }
}

TEST_F(BodyTest, DeferredPresentationsOnlyForMovingCursors) {
    // Callbacks need both the enabled word and a nonzero step, since a still cursor has no later
    // pose to blend towards. Two are registered for three draws, because the torso's two commands
    // share one.
    const struct {
        const char* name;
        std::uint8_t enabled;
        std::uint32_t step;
        std::size_t callbacks;
    } cases[] = {{"enabled and moving", 1, 256, 2}, {"still pose", 1, 0, 0}, {"not enabled", 0, 256, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        layers.presentations_enabled = c.enabled;
        cursor.step = c.step;
        present(host_translation(100, 100, 0));
        EXPECT_EQ(layers.model_callbacks.size(), c.callbacks);
        // The pending callback must be cleared on return, or later clumps pushed into these layers
        // would be tied to this body.
        EXPECT_FALSE(layers.model_callback.has_value());
        finish();
    }
}

TEST_F(BodyTest, BlendingPosesTheBodyAgain) {
    layers.presentations_enabled = 1;
    const Matrix4 placement = host_translation(100, 100, 0);
    present(placement);
    draw::DrawList list;
    desktop::finish_layers_into(layers, list);
    const draw::DrawList blended = draw::interpolate_draw_list(list, 1.0f);
    // A blend factor of 1 stands for a full step ahead, so the replayed draws must match the pose
    // at 0 + 256, evaluated here directly.
    const std::vector<PosedObject> ahead = evaluate_clip_pose({.sample_frame = 256}, *body.scene, placement);
    const std::vector<PosedObject> now = evaluate_clip_pose({.sample_frame = 0}, *body.scene, placement);
    for (std::size_t i = 0; i < list.cmds.size(); ++i) {
        const auto& before = *std::get<draw::Box<draw::ModelDraw>>(list.cmds[i]);
        const auto& after = *std::get<draw::Box<draw::ModelDraw>>(blended.cmds[i]);
        // Clump 6 belongs to the torso, the first posed object; the remaining draw belongs to the
        // second.
        const std::size_t object = before.clump_id == 6 ? 0 : 1;
        EXPECT_EQ(before.model_view, now[object].world);
        EXPECT_EQ(after.model_view, ahead[object].world);
        EXPECT_EQ(after.lights.has_value(), before.lights.has_value());
    }
}

TEST_F(BodyTest, RigFogBecomesTheShading) {
    rig.gs_fog = GsFog{.slope = 2, .offset = 3, .min = 4, .max = 5, .colour = {1, 2, 3}};
    present(host_translation(100, 100, 0));
    EXPECT_EQ(shading.tag, SHADING_FOG);
    const auto draws = finish();
    ASSERT_FALSE(draws.empty());
    // The colour is packed with the first component in the lowest byte: 1, 2, 3 becomes 0x030201.
    EXPECT_EQ(draws[0].fog, (draw::ModelFog{.present = true, .slope = 2, .offset = 3, .min = 4, .max = 5,
                                            .colour = 0x030201}));
}

TEST_F(BodyTest, PlacementAndFade) {
    EXPECT_EQ(body_placement({1, 2, 3}, {0, 0, 0}), host_translation(1, 2, 3));
    const Matrix4 quarter = body_placement({0, 0, 0}, {0, 0, 1.5707964f});
    // Compared with a tolerance because the float angle is only close to a quarter turn. Element 1
    // holds the sine, as the matrices take row vectors.
    EXPECT_NEAR(quarter[1], 1.0f, 1e-7f);  // x turns towards y
    EXPECT_NEAR(quarter[4], -1.0f, 1e-7f);

    FadedBodyRequest request{.body = std::make_shared<Body>(body), .view = IDENTITY_MATRIX, .rig = rig,
                             .cursor = cursor, .position = {100, 100, 0}, .flags = 1, .colour = {9, 8, 7, 6}};
    // The alpha during the body is not kept; a fade that saturates the conversion must not overflow.
    for (const float fade : {0.5f, 3e38f, -2.0f}) {
        present_body_with_fade(layers, fade, 100.0f, request);
        EXPECT_EQ(layers.alpha, 128u);  // set back after the body
    }
    // Clears the draws of the three fades above, so that draws[0] belongs to the next call.
    finish();
    present_body_with_fade(layers, 0.5f, 100.0f, request);
    EXPECT_EQ(layers.far, 300.0f);
    const auto draws = finish();
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws[0].colour, (std::optional<std::array<std::uint8_t, 4>>{{9, 8, 7, 6}}));
}

TEST_F(BodyTest, FoeParentsFromTheClipsTracks) {
    // The map goes from child to parent: 4 hangs on 3, and 3 on 0. Object 5 has no entry.
    EXPECT_EQ(foe_parent_relation(body, cursor), (std::unordered_map<std::uint32_t, std::uint32_t>{{3, 0}, {4, 3}}));
}

}  // namespace
}  // namespace ostwend::world
