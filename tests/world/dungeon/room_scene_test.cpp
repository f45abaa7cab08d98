/*
 * Checks a dungeon room from its assembly to the models it leaves on the draw layers.
 * build_room_node poses one clump out of the scene cache, advance_room_clips moves its clip
 * cursor, build_room_scene adds doors, walls, fog and backdrop, and present_room_node writes the
 * result into desktop::Layers. Each test makes its own RoomWorld, so nothing carries over between
 * them. Errors are compared as whole strings, which also shows which check fired first. To draw
 * doors at a chosen frame, the scene must be built and its door snapshot refreshed before the
 * snapshot is changed.
 */
#include "world/dungeon/room_scene.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/dungeon/walls.hpp"
#include "data/native/native_matrix.hpp"
#include "data/scene/scene_resource.hpp"
#include "desktop/layers.hpp"
#include "support/layer_models.hpp"
#include "world/dungeon/room_door_actors.hpp"
#include "world/model/host_matrix.hpp"
#include "world/model/pose.hpp"
#include "room_fixture.hpp"

namespace ostwend::world {
namespace {

using support::f;
using support::LayerModel;


// Rotations do not commute, so with three non-zero angles any other axis order gives a different
// matrix. The comparison further down is exact, which makes the native arithmetic matter as well
// as the rough pose.
TEST(RoomNode, PlacementTurnsAboutZThenYThenXAndAddsThePosition) {
    fixture::RoomWorld world = fixture::room_world(0, {});
    const data::NativeVec3 angles{f(0.3f), f(-1.1f), f(0.7f)};
    const data::NativeVec4 position{f(10.0f), f(-20.0f), f(30.0f), f(1.0f)};
    const auto node = build_room_node(world.cache, "sd1", "ANM_room", position, angles);
    ASSERT_TRUE(node.has_value()) << support::error_text(node);
    data::NativeMat4 expected = data::native_identity_matrix();
    expected = data::vu_rotate_matrix(expected, 2, angles[2]);
    expected = data::vu_rotate_matrix(expected, 1, angles[1]);
    expected = data::vu_rotate_matrix(expected, 0, angles[0]);
    // The position is added to row 3 after the turns, so it is not rotated itself. The loop stops
    // before position[3]: adding that 1 would turn the identity's corner into 2.
    for (std::size_t i = 0; i < 3; ++i) expected[3][i] = data::native_plus(expected[3][i], position[i]);
    EXPECT_EQ(node->placement, host_matrix_of(expected));
    // A fresh cursor differs from a default RoomCursor only in its clip, which is looked up by the
    // clump's name.
    EXPECT_EQ(node->cursor, (RoomCursor{.clip = *data::scene_animation_index(*node->resource, "ANM_room")}));
    EXPECT_EQ(node->position, position);
    EXPECT_EQ(node->resource_name, "sd1");
    EXPECT_EQ(node->clump_name, "ANM_room");
    // build_room_node alone leaves the node bare: lighting, backdrop and doors are added by
    // build_room_scene.
    EXPECT_FALSE(node->water || node->background || node->lighting || node->doors || node->shown_doors);
    EXPECT_TRUE(node->children.empty());

    // This name is one letter short, so names must match whole. A clump absent from a known
    // resource is a format error, while an unknown resource, sd7 below, is a not found error.
    EXPECT_EQ(support::error_text(build_room_node(world.cache, "sd1", "ANM_roo", position, angles)),
              "format: missing Lathrim sd1:ANM_roo");
    EXPECT_EQ(support::error_text(build_room_node(world.cache, "sd7", "ANM_room", position, angles)),
              "not found: sd7");
}

// Water needs the right room and the right object together. Names one part longer and one part
// shorter both fail, so a prefix match in either direction would break a case here.
TEST(RoomNode, OnlyTheTwoFountainRoomsFindTheirWaterByTheWholeName) {
    const struct {
        const char* label;
        std::uint8_t style;
        support::DungeonRoomSceneOptions options;
        bool water;
    } cases[] = {
        {"sd4", 8, {.member = "sd4", .door_clip = "ANM_sd4ae0_a", .fountain = true}, true},
        {"sd9", 9, {.member = "sd9", .door_clip = "ANM_sd4ae0_a", .fountain = true}, true},
        {"sd4 without the object posed", 8, {.member = "sd4", .door_clip = "ANM_sd4ae0_a"}, false},
        {"a longer object name", 8,
         {.member = "sd4", .door_clip = "ANM_sd4ae0_a", .fountain_name = "OBJ_0paf0_x", .fountain = true}, false},
        {"a shorter object name", 8,
         {.member = "sd4", .door_clip = "ANM_sd4ae0_a", .fountain_name = "OBJ_0paf0", .fountain = true}, false},
        {"another room", 0, {.fountain = true}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fixture::RoomWorld world = fixture::room_world(c.style, c.options);
        const auto node = build_room_node(world.cache, c.options.member, "ANM_room", world.room.centre, {});
        ASSERT_TRUE(node.has_value()) << support::error_text(node);
        ASSERT_EQ(node->water.has_value(), c.water);
        // The assertion above has already matched the optional against c.water, so a dry case
        // stops here, before its empty value would be dereferenced.
        if (!c.water) continue;
        // The basin sits where the fountain object is posed: (300, 300, 0) from the room's centre.
        EXPECT_EQ(node->water->position, (data::NativeVec4{f(1300.0f), f(2300.0f), f(0.0f), f(1.0f)}));
        EXPECT_EQ(node->water->room_water, 1);
        EXPECT_EQ(node->water->water_object, support::ROOM_WATER);
    }
    // "sd4a" shares the fountain rooms' clips but never gets water.
    fixture::RoomWorld alternate =
        fixture::room_world(8, {.member = "sd4a", .door_clip = "ANM_sd4ae0_a", .fountain = true});
    // room_world loads its set with the third argument false. The set is emptied and loaded again
    // with true, from a scene built with the same options.
    alternate.resources = {};
    ASSERT_TRUE(data::add_dungeon_room_set(alternate.resources, 8, true,
                                           support::dungeon_room_scene({.member = "sd4a",
                                                                        .door_clip = "ANM_sd4ae0_a",
                                                                        .fountain = true})
                                               .shared()));
    const auto node = build_room_node(alternate.cache, "sd4a", "ANM_room", alternate.room.centre, {});
    ASSERT_TRUE(node.has_value()) << support::error_text(node);
    EXPECT_FALSE(node->water.has_value());
}

// Frames count in 256ths, so a clip of 10 has its last frame at 9 * 256 = 2304. A cursor that gets
// there from below records 2304 in reached; a looping clip then shows 0 and a held one shows 2304.
// The part step makes 2248 + 100 = 2348, yet reached is 2304, not 2348. The held clip with step
// 512 would come to 2760 and is cut back to 2304 too.
TEST(AdvanceRoomClips, HoldsLoopsAndRecordsTheReachedFrame) {
    struct Case {
        const char* label;
        std::uint32_t frames;
        bool loops;
        std::uint32_t start;
        std::uint32_t step;
        std::uint32_t frame;    // after one advance
        std::uint32_t reached;  // after one advance (starting from 77)
    };
    // A cursor that starts on the last frame stays there, looping or not, and records nothing. A
    // clip of one frame has frame 0 as its last, so it starts at its end. With no frames the
    // cursor also stays at 0; a plain frames - 1 would wrap round, as the count is unsigned.
    const Case cases[] = {
        {"looping, mid clip", 10, true, 3 * 256, 256, 4 * 256, 4 * 256},
        {"looping, entering the last frame wraps", 10, true, 8 * 256, 256, 0, 9 * 256},
        {"looping, inside the last frame keeps going", 10, true, 9 * 256, 256, 9 * 256, 77},
        {"looping, a part step into the last frame", 10, true, 8 * 256 + 200, 100, 0, 9 * 256},
        {"held at the end", 10, false, 8 * 256, 256, 9 * 256, 9 * 256},
        {"held past the end", 10, false, 8 * 256 + 200, 512, 9 * 256, 9 * 256},
        {"stays at the end", 10, false, 9 * 256, 256, 9 * 256, 77},
        {"no frames", 0, true, 0, 256, 0, 77},
        {"one frame", 1, true, 0, 256, 0, 77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fixture::RoomWorld world = fixture::room_world(0, {.room_frames = c.frames, .room_loops = c.loops});
        auto node = build_room_node(world.cache, "sd1", "ANM_room", world.room.centre, {});
        ASSERT_TRUE(node.has_value()) << support::error_text(node);
        node->cursor.frame = c.start;
        // No case can reach 77, so finding it afterwards means the call left reached alone.
        node->cursor.reached = 77;
        node->cursor.step = c.step;
        advance_room_clips(*node);
        EXPECT_EQ(node->cursor.frame, c.frame);
        EXPECT_EQ(node->cursor.reached, c.reached);
    }
    // A looping clip of 10 frames shows 0 to 8, then 0 again.
    fixture::RoomWorld world = fixture::room_world(0, {});
    auto node = build_room_node(world.cache, "sd1", "ANM_room", world.room.centre, {});
    ASSERT_TRUE(node.has_value());
    std::vector<std::uint32_t> shown;
    // The cursor's default step is one whole frame. The ninth advance enters frame 9 and shows 0
    // instead, so frame 9 is never seen and the loop is nine frames long.
    for (int i = 0; i < 10; ++i) {
        advance_room_clips(*node);
        shown.push_back(node->cursor.frame / 256);
    }
    EXPECT_EQ(shown, (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 0, 1}));
}

TEST(BuildRoomScene, AForeignPresentationFailsBeforeAnyGeometry) {
    fixture::RoomWorld world = fixture::room_world(0, {});
    const data::DungeonRoomResources unloaded;  // placing geometry would fail "not loaded"
    // The room's own resource is sd1. The longer sd1a and the shorter sd are both refused, so the
    // names are compared whole.
    const auto scene = build_room_scene(world.cache, unloaded, 0, world.room, 1, fixture::room_presentation("sd1a"),
                                        false);
    EXPECT_EQ(support::error_text(scene), "format: Lathrim room/presentation resource mismatch");
    EXPECT_EQ(support::error_text(build_room_scene(world.cache, unloaded, 0, world.room, 1,
                                                   fixture::room_presentation("sd"), false)),
              "format: Lathrim room/presentation resource mismatch");
    // With the matching name the same call gets as far as the unloaded set. That proves the order:
    // names are compared first, geometry is placed afterwards.
    EXPECT_EQ(support::error_text(build_room_scene(world.cache, unloaded, 0, world.room, 1,
                                                   fixture::room_presentation("sd1"), false)),
              "format: Lathrim dungeon resource was not loaded");
}

// Each call is wrong in one place only, and the text of the part that failed comes back with
// nothing added to it.
TEST(BuildRoomScene, FailuresOfTheBuildersPassThrough) {
    fixture::RoomWorld world = fixture::room_world(0, {});
    RoomPresentation palette = fixture::room_presentation("sd1");
    palette.settings.palettes.push_back({"TEX_none", "CLT_none"});
    EXPECT_EQ(support::error_text(build_room_scene(world.cache, world.resources, 0, world.room, 1, palette, false)),
              "not found: Lathrim dungeon palette TEX_none");
    // Room size 3 is refused when a backdrop is asked for; the tests below build backdrops with
    // sizes 1 and 2.
    EXPECT_EQ(support::error_text(build_room_scene(world.cache, world.resources, 0, world.room, 3,
                                                   fixture::room_presentation("sd1", true), false)),
              "format: invalid Lathrim jungle room size");
    RoomPresentation other_layer = fixture::room_presentation("sd1", true);
    // OBJ_room takes the place of the third layer's clump. The error names the entry, so a bad
    // layer can be told from its three good neighbours.
    other_layer.background->layer_names[2] = "OBJ_room";
    EXPECT_EQ(support::error_text(build_room_scene(world.cache, world.resources, 0, world.room, 1, other_layer, false)),
              "format: Lathrim jungle background is not a clump: OBJ_room");
}

TEST(BuildRoomScene, BuildsDoorsWallsLightingAndBackdrop) {
    fixture::RoomWorld world = fixture::room_world(3, {.member = "sd5", .door_clip = "ANM_sd5ae0_a", .wall = true});
    const auto scene = build_room_scene(world.cache, world.resources, 3, world.room, 2,
                                        fixture::room_presentation("sd5", true), false);
    ASSERT_TRUE(scene.has_value()) << support::error_text(scene);
    ASSERT_TRUE(scene->doors.has_value());
    EXPECT_EQ(scene->doors->doors.size(), 2u);
    EXPECT_EQ(scene->doors->state.style, 3u);
    EXPECT_EQ(scene->doors->state.sounded, 0u);
    EXPECT_FALSE(scene->shown_doors.has_value());
    ASSERT_TRUE(scene->lighting.has_value());
    // The fog colour 0x302010 is stored low byte first, as 0x10, 0x20, 0x30, and the six bytes
    // hold it twice.
    EXPECT_EQ(scene->lighting->fog.colours, (std::array<std::uint8_t, 6>{0x10, 0x20, 0x30, 0x10, 0x20, 0x30}));
    ASSERT_TRUE(scene->background.has_value());
    // Room size 2 stretches the backdrop: the first entry of the first layer's matrix is 1.5.
    EXPECT_EQ(scene->background->layer_matrices[0][0], 1.5f);

    // The walls are worked out a second time straight from the set, so the child's placement is
    // checked against the wall builder and not against copied numbers.
    const auto walls = data::build_room_walls_in_set(world.resources, 3, world.room);
    ASSERT_TRUE(walls.has_value());
    ASSERT_EQ(walls->size(), 1u);
    ASSERT_EQ(scene->children.size(), 1u);
    const RoomNode& wall = scene->children[0];
    EXPECT_EQ(wall.clump_name, "ANM_sd5aw0_a");
    EXPECT_EQ(wall.placement, host_matrix_of((*walls)[0].placed));
    EXPECT_EQ(wall.cursor.frame, 256u);  // advanced once when built
    // A wall child carries lighting of its own but no doors; those belong to the room node alone.
    EXPECT_TRUE(wall.lighting.has_value());
    EXPECT_FALSE(wall.doors.has_value());

    // The same room with the last argument true: its doors start at frame 3 * 256, the top of
    // their rise, with sounded already 1. This presentation has no backdrop, so the node has none
    // either.
    const auto open = build_room_scene(world.cache, world.resources, 3, world.room, 2,
                                       fixture::room_presentation("sd5"), true);
    ASSERT_TRUE(open.has_value());
    EXPECT_EQ(open->doors->state.sounded, 1u);
    EXPECT_EQ(open->doors->doors[0].frame, 3u * 256u);
    EXPECT_FALSE(open->background.has_value());
}

TEST(PresentRoomNode, DrawsBackdropWaterObjectsChildrenAndDoorsInOrder) {
    fixture::RoomWorld world = fixture::room_world(8, {.member = "sd4", .door_clip = "ANM_sd4ae0_a", .fountain = true});
    auto scene = build_room_scene(world.cache, world.resources, 8, world.room, 1, fixture::room_presentation("sd4", true),
                                  false);
    ASSERT_TRUE(scene.has_value()) << support::error_text(scene);
    // The scene is built without shown_doors, so the snapshot must be taken before the loop below
    // can reach into it. Only the copy is raised there; leaves drawn at the top therefore show
    // that drawing reads the copy and not the live doors.
    refresh_door_snapshot(*scene);
    for (data::RoomDoorActor& actor : scene->shown_doors->doors) actor.frame = 3 * 256;  // the drawn copy, at the top
    desktop::Layers layers;
    present_room_node(*scene, layers, 40, IDENTITY_MATRIX, nullptr, ClumpShading{});
    const std::vector<LayerModel> drawn = support::layer_models(layers);

    const draw::ModelFog fog{.present = true,
                             .slope = scene->lighting->fog.slope,
                             .offset = scene->lighting->fog.offset,
                             .min = scene->lighting->fog.min,
                             .max = scene->lighting->fog.max,
                             .colour = 0x302010u};
    // Backdrop base v 0x30 at phase 0: ((0 - 0x30) >> 4) & 0xFF = 0xFD.
    const std::uint16_t backdrop = 0xFD00;
    // A door's placement keeps its position in row 3 and does not move with the clip. The leaf's
    // height at the shown frame is added to z alone.
    const data::NativeMat4& door_a = scene->doors->doors[0].placement;
    const data::NativeMat4& door_b = scene->doors->doors[1].placement;
    const auto door_at = [](const data::NativeMat4& m) {
        // The leaf rises from 10 to 40 over the door clip's three frames.
        return std::array<float, 3>{data::host_single(m[3][0]), data::host_single(m[3][1]),
                                    data::host_single(m[3][2]) + 40.0f};
    };
    // The backdrop keeps its own layers, -100 to -70 in steps of 10, whatever layer the caller
    // passes; the room and its doors take the caller's 40. Only the room model is lit, and the
    // backdrop entries expect no fog.
    const std::vector<LayerModel> expected = {
        {.layer = -100, .clump = support::ROOM_JUNGLE_MODEL + 0, .at = {1000, 2000, 0}, .offset = backdrop},
        {.layer = -90, .clump = support::ROOM_JUNGLE_MODEL + 1, .at = {1000, 2000, 0}, .offset = backdrop},
        {.layer = -80, .clump = support::ROOM_JUNGLE_MODEL + 2, .at = {1000, 2000, 0}, .offset = backdrop},
        {.layer = -70, .clump = support::ROOM_JUNGLE_MODEL + 3, .at = {1000, 2000, 0}, .offset = backdrop},
        {.layer = 40, .clump = support::ROOM_MODEL, .at = {1000, 2000, 0}, .fog = fog, .lit = true},
        {.layer = 40, .clump = support::ROOM_DOOR_MODEL, .at = door_at(door_a), .fog = fog},
        {.layer = 40, .clump = support::ROOM_DOOR_MODEL, .at = door_at(door_b), .fog = fog},
    };
    // The basin keeps its own depths (layers 0 and 2 at 0, layer 1 at 30) at the fountain's place.
    std::vector<LayerModel> others;
    // The basin's models are set apart because they ignore the caller's layer 40. Left in, they
    // would shift the entries compared by index below.
    std::vector<std::int16_t> water_layers;
    for (const LayerModel& m : drawn) {
        if (m.clump != support::ROOM_WATER_MODEL) {
            others.push_back(m);
            continue;
        }
        water_layers.push_back(m.layer);
        EXPECT_EQ(m.at, (std::array<float, 3>{1300, 2300, 0}));
    }
    // The list runs by depth, so the basin's layers, which have depths 0, 30, 0 in their own
    // order, appear as 0, 0, 30.
    EXPECT_EQ(water_layers, (std::vector<std::int16_t>{0, 0, 30}));
    // The counts must agree before the loop, which indexes expected by the position in others.
    ASSERT_EQ(others.size(), expected.size());
    for (std::size_t i = 0; i < others.size(); ++i) EXPECT_EQ(others[i], expected[i]) << "entry " << i;
}

TEST(PresentRoomNode, ANodeWithoutItsOwnLightingDrawsWithTheParentsFogAndNoSwaps) {
    fixture::RoomWorld world = fixture::room_world(0, {.doors = 0});
    const auto node = build_room_node(world.cache, "sd1", "ANM_room", world.room.centre, {});
    ASSERT_TRUE(node.has_value());
    // The four fog numbers all differ, so a mix-up between slope, offset, min and max would show.
    const ClumpShading parent_fog{.tag = SHADING_FOG, .slope = 2.0f, .offset = 3.0f, .min = 4.0f, .max = 5.0f,
                                  .fog_colour = 0x0A0B0Cu};
    desktop::Layers unlit;
    present_room_node(*node, unlit, 0, IDENTITY_MATRIX, nullptr, parent_fog);
    const draw::ModelFog fog{.present = true, .slope = 2.0f, .offset = 3.0f, .min = 4.0f, .max = 5.0f,
                             .colour = 0x0A0B0Cu};
    EXPECT_EQ(support::layer_models(unlit),
              (std::vector<LayerModel>{{.clump = support::ROOM_MODEL, .at = {1000, 2000, 0}, .fog = fog}}));

    RoomLighting parent;
    parent.palette_bindings = {{1, 2}};
    desktop::Layers lit;
    // Only the parent lighting is new in this call. The fog still comes from the shading argument,
    // and the one expected change is that the model is now lit.
    present_room_node(*node, lit, 0, IDENTITY_MATRIX, &parent, parent_fog);
    EXPECT_EQ(support::layer_models(lit),
              (std::vector<LayerModel>{{.clump = support::ROOM_MODEL, .at = {1000, 2000, 0}, .fog = fog, .lit = true}}));
}

}  // namespace
}  // namespace ostwend::world
