/*
 * Checks that a style container loads into marker counts and a door table, and that a boss arena
 * is built from a room catalog plus those counts. The loading tests assemble a small container in
 * memory, with options that each spoil one part of it, and pass it in directly or through an
 * archive. The arena tests skip loading and fill the catalog and the counts by hand. Both halves
 * also compare the exact error text of their failures, and the loading half checks what a failed
 * load leaves behind in the resources.
 */
#include "data/dungeon/rooms.hpp"

#include "data/scene/lathrim_hit.hpp"
#include "data/tables/dungeon_room_catalog.hpp"

#include "support/animation_builder.hpp"
#include "support/archive_fixture.hpp"
#include "support/error_text.hpp"
#include "support/hit_scene.hpp"

#include <gtest/gtest.h>

#include <bit>

namespace ostwend::data {
namespace {

using support::error_text;

// Object ids of the style container below.
enum RoomSceneObject : std::uint32_t {
    // The values are positions in the container's object list, so their order must match the names
    // array in room_scene entry for entry. The last enumerator is the number of objects.
    ROOM_SCENE_ROOT, ROOM_SCENE_DOOR_CLIP, ROOM_SCENE_ROOM_CLIP, ROOM_SCENE_PPI, ROOM_SCENE_PPI7, ROOM_SCENE_PPG,
    ROOM_SCENE_PPGX, ROOM_SCENE_FOUNTAIN_X, ROOM_SCENE_PS3, ROOM_SCENE_DOOR_L, ROOM_SCENE_BLOCKER,
    ROOM_SCENE_BLOCKER_X, ROOM_SCENE_DOOR_R, ROOM_SCENE_UNNAMED, ROOM_SCENE_OBJECTS,
};

// The defaults give a container that loads as plain style 0. A failure case changes one option, so
// its error can have only that cause.
struct RoomSceneOptions {
    std::string door_clip = "ANM_sd1ae0_a";
    bool blocker = true;
    bool event_outside_tracks = false;  // the door clip lists an object without a track
    bool unnamed_clip = false;
};

// Each track gets just one constant zero channel, since the tests depend on which objects have
// tracks and in what order, not on movement.
void room_scene_track(support::AnimationBody& body, std::uint32_t object) {
    body.track(object, support::constant_vec3(0, 0, 0), support::no_channel(), support::no_channel(), support::no_channel());
}

/// A style container: a room clip, a door clip (parts: right door, blocker variant, blocker, left door) and three
/// hit groups, the first and third owned by the left door's directory entry 0x40.
std::vector<std::uint8_t> room_scene(const RoomSceneOptions& o) {
    const char* names[] = {"ROOT",         "",           "sd1_m1n99", "OBJ_0ppi",  "OBJ_0ppi7",
                           "OBJ_0ppg",     "OBJ_0ppgx",  "OBJ_o_fountain_l0_x", "OBJ_0ps3a", "OBJ_door_l",
                           "OBJ_w_9e20_",  "OBJ_w_9e20_x", "OBJ_door_r", ""};
    // The door clip's name sits in slot 1.
    support::WbxBuilder named;
    for (std::uint32_t i = 0; i < ROOM_SCENE_OBJECTS; ++i) named.object(i == ROOM_SCENE_DOOR_CLIP ? o.door_clip : names[i]);
    // Ties the left door to directory entry 0x40. The hit groups name their owner by that entry,
    // not by object id, so this record is what links them to the door.
    named.record(WBX_KIND_BINDING, [] {
        support::LeWriter w;
        w.u32(ROOM_SCENE_DOOR_L).u32(0x40).u32(0).u32(0).u32(0);
        return w.take();
    }());
    const auto group = support::hit_scene_group(HIT_FLOOR, {{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}});
    // The three groups share one triangle and differ only in owner, and no object is bound to
    // 0x41.
    for (const std::uint32_t owner : {0x40u, 0x41u, 0x40u})
        named.record(WBX_KIND_HIT_MESH, support::hit_mesh_payload(owner, owner, {group}));

    support::AnimationBody room;
    for (const std::uint32_t object : {ROOM_SCENE_PPI, ROOM_SCENE_PPI7, ROOM_SCENE_PPG, ROOM_SCENE_PPGX,
                                       ROOM_SCENE_FOUNTAIN_X, ROOM_SCENE_PS3, ROOM_SCENE_UNNAMED})
        room_scene_track(room, object);
    room.end();
    // The room clip is written ahead of the door clip, so its markers are already counted when a
    // door failure stops the load. EachFailureHasItsText relies on this order.
    named.record(WBX_KIND_ANIMATION, support::animation_payload(o.unnamed_clip ? ROOM_SCENE_UNNAMED : ROOM_SCENE_ROOM_CLIP, 2, room));

    support::AnimationBody door;
    room_scene_track(door, ROOM_SCENE_DOOR_R);
    // The blocker variant comes before the real blocker, so a search by name prefix would stop at
    // child 1 instead of child 2.
    room_scene_track(door, ROOM_SCENE_BLOCKER_X);
    if (o.blocker) room_scene_track(door, ROOM_SCENE_BLOCKER);
    room_scene_track(door, ROOM_SCENE_DOOR_L);
    // The marker object has no track in this clip, which leaves the event pointing outside the
    // clip's hierarchy.
    if (o.event_outside_tracks) door.event(ROOM_SCENE_PPI, 0, 0);
    door.end();
    named.record(WBX_KIND_ANIMATION, support::animation_payload(ROOM_SCENE_DOOR_CLIP, 8, door));
    return named.build();
}

TEST(DungeonRoomSet, LoadsCountsAndTheDoorTable) {
    DungeonRoomResources resources;
    const auto added = add_dungeon_room_set(resources, 0, false, support::share(room_scene({})));
    ASSERT_TRUE(added.has_value()) << added.error().text();
    // "OBJ_0ppi" counts for "OBJ_0ppi*"; "OBJ_0ppgx" does not for the exact "OBJ_0ppg", nor the fountain variant.
    EXPECT_EQ(*find_room_marker_counts(resources, "sd1", "sd1_m1n99"), (RoomMarkerCounts{2, 0, 1, 0, 0, 0, 0, 1}));
    // Counts are stored for the door clip too. It has no markers, so its entry exists with all
    // zeros.
    EXPECT_EQ(*find_room_marker_counts(resources, "sd1", "ANM_sd1ae0_a"), RoomMarkerCounts{});
    const auto& set = resources.room_sets.at({0, "sd1"});
    EXPECT_EQ(set->clips_by_name.size(), 2u);
    const DoorTable& doors = set->doors;
    EXPECT_EQ(doors.blocking_child, 2u);
    // Pairs of door part and hit group: the left door is the fourth track, part 3, and owns groups
    // 0 and 2. Group 1 stays unbound but is still part of the collision mesh checked next.
    EXPECT_EQ(doors.part_bindings, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{3, 0}, {3, 2}}));
    EXPECT_EQ(doors.collision_mesh.size(), 3u);
    EXPECT_EQ(doors.door_clip.tracks.size(), 4u);
}

TEST(DungeonRoomSet, LoadsAStyleOncePerResources) {
    // Style 4 ("sd6") reuses the door of style 0 in its own container.
    const auto archive = support::scanned_archive("dungeon_room_set_once", {{"sd6", room_scene({})}});
    DungeonRoomResources resources;
    ASSERT_EQ(error_text(load_dungeon_room_set(resources, *archive, 4, false)), "ok");
    EXPECT_NE(find_room_marker_counts(resources, "sd6", "sd1_m1n99"), nullptr);
    const auto empty = support::scanned_archive("dungeon_room_set_empty", {{"other", room_scene({})}});
    // This archive has no "sd6", so success shows that the stored set was used. The alternate form
    // has its own name, "sd6a", and is still looked up.
    EXPECT_EQ(error_text(load_dungeon_room_set(resources, *empty, 4, false)), "ok") << "not read again";
    EXPECT_EQ(error_text(load_dungeon_room_set(resources, *empty, 4, true)), "not found: sd6a");
}

TEST(DungeonRoomSet, EachFailureHasItsText) {
    struct Case {
        const char* what;
        std::uint8_t style;
        bool alternate;
        RoomSceneOptions options;
        std::string text;
    };
    // The door clip must match its full name: style 1 expects "ANM_sd2ae0_a", and one extra letter
    // in "ANM_sd1ae0_ab" is enough to miss.
    const Case cases[] = {
        {"plain style 12", 12, false, {}, "format: invalid Lathrim dungeon resource selection"},
        {"alternate style 10", 10, true, {}, "format: invalid Lathrim dungeon resource selection"},
        {"another style's door", 1, false, {}, "not found: ANM_sd2ae0_a"},
        {"no blocker", 0, false, {.blocker = false}, "format: missing Lathrim door blocking child"},
        {"hierarchy", 0, false, {.event_outside_tracks = true}, "format: incomplete Lathrim room hierarchy"},
        {"unnamed clip", 0, false, {.unnamed_clip = true}, "format: unnamed Lathrim room animation"},
        {"door named outside", 0, false, {.door_clip = "ANM_sd1ae0_ab"}, "not found: ANM_sd1ae0_a"},
    };
    for (const Case& c : cases) {
        DungeonRoomResources resources;
        EXPECT_EQ(error_text(add_dungeon_room_set(resources, c.style, c.alternate, support::share(room_scene(c.options)))),
                  c.text)
            << c.what;
        // A set is stored only once it is complete, so no failure may leave a partial one for
        // later loads to pick up.
        EXPECT_TRUE(resources.room_sets.empty()) << c.what;
    }
    // The counts of the clips read before a failure stay.
    DungeonRoomResources resources;
    ASSERT_FALSE(add_dungeon_room_set(resources, 0, false, support::share(room_scene({.blocker = false}))).has_value());
    EXPECT_NE(find_room_marker_counts(resources, "sd1", "sd1_m1n99"), nullptr);
}

struct BossArenaWorld {
    DungeonRoomCatalog catalog;
    DungeonRoomResources resources;
};

// Room lists are indexed by style, then size class, and each entry holds names, a door key and a
// rotation. Style 0 can build both arenas; styles 1 and 2 each lack one thing the selection needs.
BossArenaWorld boss_arena_world() {
    BossArenaWorld world;
    // The entry with door key 1 must be passed over although it holds the right name. In the
    // second entry, a search for "m1n99" anywhere in a name would stop at index 1, while the
    // expected room is at index 2.
    world.catalog.room_lists[0][1] = {{{"sd1_m1n99"}, 1, 0}, {{"m1n9", "x_m1n99x", "sd1_m1n99", "b_m1n99"}, 3, 0x3F800000}};
    world.catalog.room_lists[0][2] = {{{"1n00", "sd1_l1n00"}, 3, 7}};
    world.catalog.room_lists[1][1] = {{{"sd2_m1n99"}, 1, 0}};
    world.catalog.room_lists[2][1] = {{{"sd3_m1n98"}, 3, 0}};
    world.resources.marker_counts["sd1"]["sd1_m1n99"] = {1, 0, 0, 0, 2, 0, 0, 0};
    // An empty entry still counts as found; without it the second arena would fail as "not found".
    world.resources.marker_counts["sd1"]["sd1_l1n00"] = {};
    return world;
}

TEST(BossArena, BuildsTheFixedRoomOfEitherClass) {
    const BossArenaWorld world = boss_arena_world();
    struct Case {
        std::uint8_t variant;
        std::int32_t at;
        std::uint8_t size_class;
        const char* name;
        std::uint32_t index, rotation;
    };
    // The squares span cells 36 to 43 and 32 to 47, so the classes are 8 and 16 cells wide. The
    // rotations 0x3F800000 and 7 are the catalog's raw words and must arrive unchanged.
    const Case cases[] = {{0, 36, 1, "sd1_m1n99", 2, 0x3F800000}, {1, 32, 2, "sd1_l1n00", 1, 7}};
    for (const Case& c : cases) {
        const auto dungeon = select_boss_arena(world.catalog, 0, false, 3, world.resources, c.variant);
        ASSERT_TRUE(dungeon.has_value()) << dungeon.error().text();
        // The arena is fixed, so no seed is kept and no random draws are counted.
        EXPECT_EQ(dungeon->seed, 0u);
        EXPECT_EQ(dungeon->draw_count, 0u);
        EXPECT_EQ(dungeon->origin_tier, 3);
        EXPECT_EQ(dungeon->has_final_room, 0);
        ASSERT_EQ(dungeon->floors.size(), 1u);
        const DungeonLayout& layout = dungeon->floors[0].layout;
        EXPECT_EQ(layout.rooms, (std::vector<LayoutRoom>{{c.at, c.at, {0, 0, 0, 0}, c.size_class, 3}}));
        EXPECT_EQ(layout.stair_room, DUNGEON_NO_ROOM);
        // The grid is 80 by 80 and the square is centred in it, so its far edge mirrors the near
        // one: 79 - 36 = 43.
        const std::int32_t far = 79 - c.at;  // the square's last row and column
        const auto cell = [&](std::int32_t row, std::int32_t col) { return layout.cells[static_cast<std::size_t>(row * 80 + col)]; };
        EXPECT_EQ(cell(c.at, c.at), (LayoutCell{0, 0, 0}));
        EXPECT_EQ(cell(far, far), (LayoutCell{0, 0, 0}));
        // One step outside the square the cells must still hold the empty value, which catches a
        // square drawn one row too large.
        EXPECT_EQ(cell(c.at - 1, c.at), (LayoutCell{0, 15, 15}));
        EXPECT_EQ(cell(far + 1, far), (LayoutCell{0, 15, 15}));
        // The doors take the two middle rows, marked 1 in the first column and 2 in the last. Both
        // classes contain these rows.
        for (const std::int32_t row : {39, 40}) {
            EXPECT_EQ(cell(row, c.at), (LayoutCell{1, 0, 0}));
            EXPECT_EQ(cell(row, far), (LayoutCell{2, 0, 0}));
        }
        const FloorRoom& room = dungeon->floors[0].rooms.at(0);
        EXPECT_EQ(room.resource_name, c.name);
        EXPECT_EQ(room.variant, c.index);
        EXPECT_EQ(room.rotation, c.rotation);
        EXPECT_EQ(room.door_key, 3);
        EXPECT_EQ(room.style_name, "sd1");
        // Both squares are centred on the grid, so the centre is the same for either class.
        EXPECT_EQ(room.centre[0].bits, std::bit_cast<std::uint32_t>(30000.0f));
        EXPECT_EQ(room.centre[1].bits, std::bit_cast<std::uint32_t>(30000.0f));
        for (const bool flag : room.markers.flags) EXPECT_FALSE(flag);
    }
    // The result is a temporary that ends with this statement, so the markers are copied out by
    // value.
    const auto markers = select_boss_arena(world.catalog, 0, false, 2, world.resources, 0)->floors[0].rooms[0].markers;
    EXPECT_EQ(markers.count(0), 1u);
    EXPECT_EQ(markers.count(4), 2u);
    // There is one flag per counted marker: 1 + 2 = 3.
    EXPECT_EQ(markers.flags.size(), 3u);
}

TEST(BossArena, EachFailureHasItsText) {
    const BossArenaWorld world = boss_arena_world();
    struct Case {
        std::uint8_t style;
        bool alternate;
        std::uint8_t variant;
        std::string text;
    };
    // The last three cases fail at successive stages. Style 1 has no entry with door key 3, style
    // 2 has one but only with "sd3_m1n98", and the alternate of style 0 finds its room in the
    // shared catalog but has no counts under "sd1a".
    const Case cases[] = {
        {0, false, 2, "format: invalid Lathrim boss arena variant"},
        {12, false, 0, "format: invalid Lathrim dungeon resource selection"},
        {10, true, 0, "format: invalid Lathrim dungeon resource selection"},
        {1, false, 0, "format: missing Lathrim two-door room"},
        {2, false, 0, "format: missing selected Lathrim boss arena"},
        {0, true, 0, "not found: sd1a:sd1_m1n99"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(error_text(select_boss_arena(world.catalog, c.style, c.alternate, 2, world.resources, c.variant)), c.text)
            << int(c.style) << " variant " << int(c.variant);
}

}  // namespace
}  // namespace ostwend::data
