/*
 * Tests AnmPlayer from selecting a clip to drawing it. select_animation binds a scene and builds
 * one state per clip instance; each advance_animation then moves the time by the player's speed,
 * in 1/256 frames, and fires the instance and camera events of the whole frames it crosses. Events
 * overwrite the states or the camera, which the lookup and draw functions read afterwards.
 * Selection rebuilds the states and clears the camera, so tests change states only after
 * selecting.
 */
#include "desktop/anm.hpp"

#include "data/native/native_angle.hpp"
#include "data/scene/scene_resource.hpp"
#include "desktop/layers.hpp"

#include "support/anm_scene.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

namespace ostwend::desktop {
namespace {

using support::anm_f;
using support::anm_v3;

// Objects: 0 "ROOT", 1 "ANM_play", 2 "OBJ_a" (model 20), 3 "OBJ_b" (no model), 4 "" (model 21),
// 5 "OBJ_ab" without a transform; clip "ANM_play" of the given length.
support::AnmSceneBuilder play_scene(std::uint32_t frames, bool loops) {
    // object() numbers objects in call order, and the tests use those numbers as literals. The
    // clip lists objects 2 to 5, so an object's state index is its id minus 2.
    support::AnmSceneBuilder b;
    b.object("ROOT");
    const std::uint32_t name = b.object("ANM_play");
    const std::uint32_t a = b.object("OBJ_a");
    const std::uint32_t c = b.object("OBJ_b");
    const std::uint32_t unnamed = b.object("");
    const std::uint32_t bare = b.object("OBJ_ab");
    b.instance(a, {.model = 20}).instance(c, {}).instance(unnamed, {.model = 21}).instance(bare, {.kind = 0});
    b.model(20, {{}}).model(21, {{}});
    b.clip(name, frames, loops, {a, c, unnamed, bare});
    return b;
}

// Each row makes a single step and checks where time lands and which events fired. The last frame
// is the count minus one, so 10 frames end at 9 × 256. A loop that reaches it still evaluates it
// before wrapping to 0, and without a loop the time stops there.
TEST(AnmPlayer, TimeModelFollowsSpeedLoopAndLimit) {
    const struct {
        const char* name;
        std::uint32_t frames;
        bool loops;
        std::uint16_t speed;
        // Times are in 1/256 frames, so a speed of 256 is one whole frame per step.
        std::uint32_t start;
        // True when a moving step ends on, or starts from, a last frame it cannot wrap from. Speed
        // 0 gives false even there, and clips of 0 or 1 frames give true as soon as the speed is
        // not 0, looping or not.
        bool result;
        std::uint32_t frame;
        // Whether the step evaluated a new time. It stays false at a standstill, in which case no
        // event fires either.
        bool changed;
        std::uint32_t evaluated;  // evaluated frame after the step (0 when it did not move)
        int first_fired;          // the integer frames whose events fired, -1 for none
        int last_fired;
    } cases[] = {
        {"loop reaches the last frame and wraps", 10, true, 256, 8 * 256, false, 0, true, 9 * 256, 9, 9},
        {"loop after a wrap", 10, true, 256, 0, false, 256, true, 256, 1, 1},
        {"loop jumps onto the last frame", 10, true, 512, 8 * 256, false, 0, true, 9 * 256, 9, 9},
        {"loop crosses two frames into the wrap", 10, true, 768, 7 * 256, false, 0, true, 9 * 256, 8, 9},
        {"no loop reaches the last frame", 10, false, 256, 8 * 256, true, 9 * 256, true, 9 * 256, 9, 9},
        {"no loop stays at the last frame", 10, false, 256, 9 * 256, true, 9 * 256, false, 0, -1, -1},
        {"no loop clamps a long step", 10, false, 512, 8 * 256, true, 9 * 256, true, 9 * 256, 9, 9},
        {"three frames a step", 10, false, 768, 256, false, 4 * 256, true, 4 * 256, 2, 4},
        {"half speed between frames", 10, false, 128, 0, false, 128, true, 128, -1, -1},
        {"half speed crossing", 10, false, 128, 128, false, 256, true, 256, 1, 1},
        {"speed 0 at the last frame", 10, false, 0, 9 * 256, false, 9 * 256, false, 0, -1, -1},
        {"frame count 0", 0, false, 256, 0, true, 0, false, 0, -1, -1},
        {"frame count 1", 1, true, 256, 0, true, 0, false, 0, -1, -1},
        {"frame count 1, speed 0", 1, false, 0, 0, false, 0, false, 0, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto b = play_scene(c.frames, c.loops);
        // Events of every frame move OBJ_a to x = frame (the last fired wins) and, listed backwards, OBJ_b
        // (the first fired wins).
        for (std::uint32_t f = 0; f < 10; ++f)
            b.resource.clips[0].sparse_poses.push_back(support::anm_event(
                f, 2, anm_v3(float(f), 0, 0), anm_v3(0, 0, 0), anm_v3(1, 1, 1), 1.0f, true));
        // Counts down from 9 to 0; testing before the decrement keeps the unsigned index from
        // wrapping. Events apply in listing order, so a step from frame 1 to 4 fires 2, 3 and 4,
        // leaving OBJ_a at x = 4 and OBJ_b at x = 2.
        for (std::uint32_t f = 10; f-- > 0;)
            b.resource.clips[0].sparse_poses.push_back(support::anm_event(
                f, 3, anm_v3(float(f), 0, 0), anm_v3(0, 0, 0), anm_v3(1, 1, 1), 1.0f, true));
        AnmPlayer player = new_anm_player("test");
        select_animation(player, b.build(), "ANM_play");
        player.speed = c.speed;
        player.frame = c.start;
        // No event uses x = -1, so a value still at -1 shows that nothing fired. This has to
        // follow select_animation, which creates the states.
        player.states[0].local[3][0] = anm_f(-1);
        player.states[1].local[3][0] = anm_f(-1);
        EXPECT_EQ(advance_animation(player), c.result);
        EXPECT_EQ(player.frame, c.frame);
        EXPECT_EQ(player.changed, c.changed);
        // On a wrap this differs from player.frame: the time is back at 0 while the evaluated
        // frame is still 9 × 256.
        EXPECT_EQ(player.evaluated_frame, c.evaluated);
        EXPECT_EQ(player.states[1].local[3][0], anm_f(float(c.first_fired)));
        EXPECT_EQ(player.states[0].local[3][0], anm_f(float(c.last_fired)));
    }
}

// Follows a looping clip past its end. An event fires when its frame is reached and again on the
// next round, but one at frame 0 does not fire, neither on selection nor on the wrap.
TEST(AnmPlayer, FiresTheEventsOfEachCrossedFrameOnce) {
    auto b = play_scene(10, true);
    data::AnimationClip& clip = b.resource.clips[0];
    // Hiding events of OBJ_a at frames 0 and 2, of the unnamed instance at 9; OBJ_ab has no transform.
    for (const auto& [frame, identity] :
         std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 2}, {2, 2}, {9, 4}, {1, 5}})
        clip.sparse_poses.push_back(
            support::anm_event(frame, identity, anm_v3(1, 2, 3), anm_v3(0, 0, 0), anm_v3(1, 1, 1), 0.5f, false));
    AnmPlayer player = new_anm_player("test");
    select_animation(player, b.build(), "ANM_play");
    // Reads states 0 and 2, OBJ_a and object 4, afresh on each call.
    const auto visible = [&] { return std::vector<bool>{player.states[0].visible, player.states[2].visible}; };
    // OBJ_a has a hiding event at frame 0, and it is still visible after selection.
    EXPECT_EQ(visible(), (std::vector<bool>{true, true}));
    player.speed = 128;
    // At speed 128 two calls are needed to reach frame 1, and only the second crosses a whole
    // frame.
    advance_animation(player);  // half frame: tracks only
    advance_animation(player);  // frame 1
    EXPECT_EQ(visible(), (std::vector<bool>{true, true}));
    EXPECT_FALSE(player.states[3].visible);  // no drawable, and its event is not applied
    player.speed = 256;
    advance_animation(player);  // frame 2
    EXPECT_EQ(visible(), (std::vector<bool>{false, true}));
    // The event also sets the opacity. OBJ_a does not inherit, so the effective value follows at
    // once.
    EXPECT_EQ(player.states[0].own_opacity, anm_f(0.5f));
    EXPECT_EQ(player.states[0].effective_opacity, anm_f(0.5f));
    EXPECT_EQ(player.states[0].local[3], (data::NativeVec4{anm_f(1), anm_f(2), anm_f(3), anm_f(1)}));
    // Shown again by hand, so that a later hidden state can only come from an event firing again.
    player.states[0].visible = true;
    // Seven steps lead from frame 2 to frame 9, where the event of object 4 fires before the time
    // returns to 0.
    for (int i = 0; i < 7; ++i) advance_animation(player);  // frame 9, then wraps
    EXPECT_EQ(player.frame, 0u);
    EXPECT_EQ(visible(), (std::vector<bool>{true, false}));
    advance_animation(player);  // frame 1 again; frame 0's event never fires
    advance_animation(player);  // frame 2 fires again
    EXPECT_EQ(visible(), (std::vector<bool>{false, false}));
}

// Rebuilds the expected matrices step by step and compares them exactly, for an instance event and
// for the player's own placement. Both rotate about axis 2, then 1, then 0 and add the position
// last.
TEST(AnmPlayer, InstanceEventsTurnZYXThenMove) {
    const data::SparsePose event =
        support::anm_event(1, 2, anm_v3(5, -6, 7), anm_v3(30, 45, 60), anm_v3(2, 3, 4), 1.0f, true);
    const data::NativeVec3 r = data::native_degrees_to_radians3(event.rotation_degrees);
    NativeMat4 expected{};
    // The scale goes in first as the diagonal, so the rotations turn an already scaled matrix.
    expected[0][0] = anm_f(2);
    expected[1][1] = anm_f(3);
    expected[2][2] = anm_f(4);
    expected[3][3] = anm_f(1);
    expected =
        data::vu_rotate_matrix(data::vu_rotate_matrix(data::vu_rotate_matrix(expected, 2, r[2]), 1, r[1]), 0, r[0]);
    // Adding the position after the rotations keeps it unrotated. native_plus replaces the
    // ordinary float sum so that the bits can match.
    expected[3][0] = data::native_plus(expected[3][0], anm_f(5));
    expected[3][1] = data::native_plus(expected[3][1], anm_f(-6));
    expected[3][2] = data::native_plus(expected[3][2], anm_f(7));
    EXPECT_EQ(instance_event_matrix(event), expected);

    AnmPlayer player = new_anm_player("test");
    // place_player takes radians, whereas the event holds degrees, hence the converted r. It has
    // no scale, so the expected matrix below starts from the identity.
    place_player(player, anm_v3(5, -6, 7), r);
    NativeMat4 placed = data::native_identity_matrix();
    placed = data::vu_rotate_matrix(data::vu_rotate_matrix(data::vu_rotate_matrix(placed, 2, r[2]), 1, r[1]), 0, r[0]);
    placed[3] = {data::native_plus(placed[3][0], anm_f(5)), data::native_plus(placed[3][1], anm_f(-6)),
                 data::native_plus(placed[3][2], anm_f(7)), placed[3][3]};
    EXPECT_EQ(player.transform, placed);
}

// Steps through one camera event per frame. A key with flag 0x100 leaves the field of view as it
// was, one with flag 1 is ignored altogether, and one without flags sets it.
TEST(AnmPlayer, CameraEventsSetTheCamera) {
    auto b = play_scene(10, false);
    const auto key = [](std::uint32_t frame, std::uint32_t flags, float fov) {
        return data::AnimationCameraEvent{.frame = frame, .flags = flags, .fov = anm_f(fov)};
    };
    // The outer list is indexed by clip and the inner one holds that clip's events.
    b.resource.clip_camera_events = {{key(1, 0x100, 30), key(2, 1, 20), key(3, 0, 60), key(4, 0x100, 10)}};
    AnmPlayer player = new_anm_player("lathrim-camera");
    select_animation(player, b.build(), "ANM_play");
    // Selecting alone gives no camera; it appears once the first key fires.
    EXPECT_FALSE(player.camera.has_value());
    advance_animation(player);
    ASSERT_TRUE(player.camera.has_value());
    // A zero key over the default camera is the default camera itself, bit for bit.
    EXPECT_EQ(*player.camera, default_camera());
    advance_animation(player);  // disabled
    // Still the default 45: the key at frame 1 kept its 30 out through flag 0x100, and the
    // disabled key's 20 is ignored.
    EXPECT_EQ(player.camera->fov, anm_f(45));
    advance_animation(player);
    EXPECT_EQ(player.camera->fov, anm_f(60));
    advance_animation(player);
    // The key's 10 is not taken, and the 60 of the previous key carries over.
    EXPECT_EQ(player.camera->fov, anm_f(60));

    const data::AnimationCameraEvent placed{
        .position = anm_v3(10, 20, -300), .rotation_degrees = anm_v3(10, 0, 0), .fov = anm_f(50)};
    const Camera camera = camera_from_key(placed, default_camera());
    const data::NativeVec3 r = data::native_degrees_to_radians3(placed.rotation_degrees);
    // The pose holds the position first and then the rotation, converted from degrees to radians.
    EXPECT_EQ(camera.pose, (std::array<NativeFloat, 6>{anm_f(10), anm_f(20), anm_f(-300), r[0], r[1], r[2]}));
    EXPECT_EQ(camera.fov, anm_f(50));
    // The view carries the camera's position back to the origin.
    const data::NativeVec4 origin = data::vu_vec4_mul_mat4(camera.view, {anm_f(10), anm_f(20), anm_f(-300), anm_f(1)});
    // The rotation rounds, so the result is compared with a tolerance instead of bit for bit.
    for (std::size_t lane = 0; lane < 3; ++lane) EXPECT_LT(std::abs(std::bit_cast<float>(origin[lane].bits)), 1e-3f);

    // Selecting the same clip again also drops the camera, so no view is left over from the
    // earlier run.
    select_animation(player, player.scene, "ANM_play");
    EXPECT_FALSE(player.camera.has_value());
}

// Lookups return object ids, not state indices, and skip instances without a transform. Selecting
// a name the scene lacks leaves the player idle, and every call on it below is a harmless no-op.
TEST(AnmPlayer, SelectionFindsInstancesAndMissingNamesIdle) {
    const auto scene = play_scene(10, false).build();
    AnmPlayer player = new_anm_player("test");
    // Set before selecting, to show that neither the successful nor the failed selection resets
    // the speed.
    player.speed = 128;
    select_animation(player, scene, "ANM_play");
    set_instance_visibility(player, 2, false);
    EXPECT_EQ(find_instance(player, "OBJ_a"), 2u);
    EXPECT_EQ(find_instance(player, "OBJ_ab"), std::nullopt);  // no transform
    EXPECT_EQ(find_instance(player, ""), std::nullopt);
    // OBJ_ab has the prefix too but is left out, as it has no transform.
    EXPECT_EQ(find_instances_with_prefix(player, "OBJ_"), (std::vector<std::uint32_t>{2, 3}));
    EXPECT_EQ(find_instances_with_prefix(player, ""), (std::vector<std::uint32_t>{2, 3}));
    EXPECT_EQ(player.states.size(), 4u);
    EXPECT_EQ(player.states[1].visible, false);  // no drawable
    EXPECT_EQ(player.visibility_overrides.size(), 1u);

    select_animation(player, scene, "ANM_absent");
    EXPECT_EQ(player.scene, nullptr);
    // Only the local pointer is left, so the player gave up its share of the scene.
    EXPECT_EQ(scene.use_count(), 1);
    EXPECT_TRUE(player.states.empty());
    EXPECT_TRUE(player.visibility_overrides.empty());
    EXPECT_EQ(player.speed, 128);
    EXPECT_EQ(find_instance(player, "OBJ_a"), std::nullopt);
    EXPECT_FALSE(advance_animation(player));
    EXPECT_TRUE(collect_instance_draws(player).empty());
    Layers layers;
    draw_animation(player, layers);
    // Drawing an idle player does not even create an empty layer.
    EXPECT_EQ(layers.layers.size(), 0u);
}

// Copying a player shares the scene through its pointer but duplicates time, states and overrides,
// so two copies can run through one clip independently.
TEST(AnmPlayer, CopiesShareTheSceneAndAdvanceOnTheirOwn) {
    auto b = play_scene(10, false);
    b.resource.clips[0].sparse_poses.push_back(
        support::anm_event(1, 2, anm_v3(0, 0, 0), anm_v3(0, 0, 0), anm_v3(1, 1, 1), 1.0f, false));
    AnmPlayer first = new_anm_player("test");
    select_animation(first, b.build(), "ANM_play");
    set_instance_visibility(first, 3, true);
    AnmPlayer second = first;
    EXPECT_EQ(second.scene, first.scene);
    EXPECT_EQ(first.scene.use_count(), 2);
    // The default speed of 256 brings the copy to frame 1, where the event hides OBJ_a in the copy
    // alone.
    advance_animation(second);
    EXPECT_EQ(second.frame, 256u);
    EXPECT_FALSE(second.states[0].visible);
    EXPECT_EQ(first.frame, 0u);
    EXPECT_TRUE(first.states[0].visible);
    set_instance_visibility(second, 3, false);
    // The override is keyed by object id 3. The original keeps true after the copy has set its own
    // to false.
    EXPECT_TRUE(first.visibility_overrides.at(3));
}

// Checks that both builders return players in the order of the names, so a repeated name gives
// separate players and a missing one keeps its place as an idle player.
TEST(AnmPlayer, BuildsNamedPlayers) {
    auto b = play_scene(10, false);
    b.object("ANM_other");
    // Object 6 is the ANM_other just added after play_scene's objects 0 to 5, and this clip
    // becomes number 1.
    b.clip(6, 4, false, {2});
    const auto scene = b.build();
    const std::vector<std::string_view> names{"ANM_play", "ANM_other", "ANM_play", "ANM_missing"};
    const auto players = build_players(scene, names, 0);
    ASSERT_EQ(players.size(), 4u);
    EXPECT_EQ(players[0].debug_name, "lathrim-camera");
    EXPECT_EQ(players[1].debug_name, "lathrim-back");
    EXPECT_EQ(players[2].debug_name, "lathrim-tunnel");
    EXPECT_EQ(players[3].debug_name, "lathrim-wave");
    // The first two players begin one whole frame in, at 256, while the third begins at 0.
    EXPECT_EQ(players[0].frame, 256u);
    EXPECT_EQ(players[1].frame, 256u);
    EXPECT_EQ(players[1].animation, 1u);
    EXPECT_EQ(players[2].frame, 0u);
    EXPECT_EQ(players[3].scene, nullptr);
    // The last argument selects the set of debug names: index 1 is "lathrim-back" for 0 and
    // "lathrim-rainbow" for 3.
    EXPECT_EQ(build_players(scene, names, 3)[1].debug_name, "lathrim-rainbow");

    const std::vector<std::string_view> debug{"one", "two", "three"};
    // The last argument caps the number of players, here 2 of 4 names. These players begin at
    // frame 0, unlike the first ones from build_players.
    const auto named = build_named_players(scene, names, debug, 2);
    ASSERT_EQ(named.size(), 2u);
    EXPECT_EQ(named[1].debug_name, "two");
    EXPECT_EQ(named[1].animation, 1u);
    EXPECT_EQ(named[0].frame, 0u);
    // With a cap of 9 the shortest list decides: there are four names but only three debug names.
    EXPECT_EQ(build_named_players(scene, names, debug, 9).size(), 3u);
}

// The model commands pushed to a layer: its groups' and its sorted entries'.
std::vector<draw::ModelDraw> layer_models(Layers& layers, std::int16_t key) {
    // Group entries come first and sorted ones after them; a layer that does not exist gives an
    // empty list.
    std::vector<draw::ModelDraw> out;
    Layer* layer = layers.layers.find(key);
    if (layer == nullptr) return out;
    for (std::size_t g = 0; g < layer->groups.group_count(); ++g)
        for (const LayerEntry& e : layer->groups.group(g)) out.push_back(*std::get<draw::Box<draw::ModelDraw>>(e.cmd));
    for (const SortedEntry& e : layer->sorted) out.push_back(*std::get<draw::Box<draw::ModelDraw>>(e.entry.cmd));
    return out;
}

// Checks a whole draw: scroll curves become packed offsets on the matching parts, and the model is
// seen through the animation's own camera instead of the scene view.
TEST(AnmPlayer, DrawsThroughItsCameraWithTextureScroll) {
    support::AnmSceneBuilder b{"xscroll"};
    const std::uint32_t name = b.object("ANM_s");
    const std::uint32_t texture = b.object("TEX_sc");
    const std::uint32_t twin = b.object("TEX_sc");  // same name: scrolled with it
    const std::uint32_t other = b.object("TEX_other");
    const std::uint32_t item = b.object("OBJ_item");
    b.instance(item, {.model = 30});
    b.model(30, {{.texture = texture}, {.texture = twin}, {.texture = other}});
    data::AnimationClip& clip = b.clip(name, 4, false, {item});
    // Both scrolls target the same texture and the later one wins. This u of 0.25 would give a low
    // byte of 0x3F instead of the expected 0x7F.
    data::UvScroll first;
    first.object = texture;
    first.u = {.kind = data::CurveKind::Constant, .constant = anm_f(0.25f)};
    data::UvScroll scroll;
    scroll.object = texture;
    scroll.u = {.kind = data::CurveKind::Constant, .constant = anm_f(0.5f)};
    scroll.v = {.kind = data::CurveKind::Constant, .constant = anm_f(0.25f)};
    clip.uv_scrolls = {first, scroll};
    // Only the first texture has a base. Its twin shares the curves but subtracts nothing, so its
    // u byte is 0x80 instead of 0x7F.
    b.resource.texture_scroll_bases[texture] = {.u = 16, .v = 0};
    b.resource.clip_camera_events = {{data::AnimationCameraEvent{.frame = 1, .fov = anm_f(60)}}};
    AnmPlayer player = new_anm_player("test");
    select_animation(player, b.build(), "ANM_s");
    advance_animation(player);

    // u: 0.5 × 4096 − 16 = 0x7F0, v: 0x400; bits 4..11 of each.
    EXPECT_EQ(texture_scroll_offsets(player), (std::vector<TextureScroll>{{texture, 0x407F}, {twin, 0x4080}}));
    Layers layers;
    // The view must be in place before drawing, because its projection is combined with the
    // animation's camera.
    layers.scene_view = default_scene_view();
    draw_animation(player, layers);
    const auto models = layer_models(layers, 126);
    ASSERT_EQ(models.size(), 1u);
    const auto& parts = models[0].parts;
    ASSERT_EQ(parts.size(), 3u);
    // Parts run from the last material to the first, so part 2 uses the first texture, part 1 its
    // twin and part 0 TEX_other, which has no scroll.
    EXPECT_EQ(parts[2].override_low, 0x7F);
    EXPECT_EQ(parts[2].override_high, 0x40);
    EXPECT_EQ(parts[1].override_low, 0x80);
    EXPECT_EQ(parts[0].override_low, 0);
    // Seen through the animation's camera: a 60-degree view.
    const NativeMat4 vp =
        data::vu_mat4_mul(viewport_projection(anm_f(60), layers.scene_view.projection), player.camera->view);
    // The item and the player are both unplaced, so the model adds no transform and the first
    // element is that of the view product after the shift of the frame origin.
    EXPECT_EQ(models[0].model_view[0],
              std::bit_cast<float>(vp[0][0].bits) - 1792.0f * std::bit_cast<float>(vp[0][3].bits));
    // Makes sure the check above could tell the two cameras apart.
    EXPECT_NE(vp, layers.scene_view.view_projection);
}

}  // namespace
}  // namespace ostwend::desktop
