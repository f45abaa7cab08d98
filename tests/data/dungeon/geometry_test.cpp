/*
 * Checks how a dungeon is turned into placed geometry, starting with a single clip's matrices and
 * ending with whole floors. GeometryTestSet builds a small room set in memory, geometry_test_room
 * makes a room that names one of its clips, and geometry_test_resources files the set under a
 * style and "sd1" so that the builders can look it up. Clips have to be added before collision
 * groups are owned, because owners are found by name among the objects already added. Coordinates
 * are mostly small whole numbers, so each expected value can be added up by hand and compared
 * exactly.
 */
#include "data/dungeon/geometry.hpp"

#include "data/dungeon/rooms.hpp"
#include "data/dungeon/walls.hpp"
#include "data/scene/lathrim_hit.hpp"

#include "support/error_text.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace ostwend::data {
namespace {

using support::error_text;
using support::F;
using support::MINUS_ONE;
using support::ONE;
using support::TWO;
using support::ZERO;

// Style 0 yields no wall pieces and style 3 does, so tests using style 0 see only what the room
// clip itself contributes.
constexpr std::uint8_t GEOMETRY_TEST_STYLE = 0;
constexpr std::uint8_t GEOMETRY_TEST_WALL_STYLE = 3;

NativeFloat geometry_test_f(float v) { return support::f(v); }

// One object of a test clip. The position is relative to the parent, or to the room when there is
// no parent.
struct GeometryTestObject {
    std::string name;
    std::array<float, 3> position{};
    std::optional<std::uint32_t> parent;  // position in the clip's objects
    bool posed_from_frame_one = false;    // a sparse pose that applies from frame 1 only
};

// A clip whose objects are named by `objects` (their name index is their slot in the set's name table).
struct GeometryTestSet {
    DungeonRoomSet set;

    // Appends without looking for an existing entry, so two objects with the same name get two ids
    // and stay separate objects.
    std::uint32_t add_name(const std::string& name) {
        set.index.objects.push_back({name, 0});
        return static_cast<std::uint32_t>(set.index.objects.size() - 1);
    }

    // The clip's own name takes a slot before its objects do. In a fresh fixture, clip "room" gets
    // id 0 and its first object id 1, so an object's id differs from its position in the clip.
    void add_clip(const std::string& clip_name, const std::vector<GeometryTestObject>& objects,
                  std::uint32_t frame_count = 2) {
        AnimationClip clip;
        clip.frame_count = frame_count;
        clip.object = add_name(clip_name);
        for (const GeometryTestObject& object : objects) {
            const std::uint32_t id = add_name(object.name);
            clip.objects.push_back({id, id});
            // Parents are given as positions in this clip's list, not as name ids, so the value is
            // passed on unchanged.
            clip.object_sources.push_back(object.parent);
            const NativeVec3 at{geometry_test_f(object.position[0]), geometry_test_f(object.position[1]),
                                geometry_test_f(object.position[2])};
            // Such an object gets no track at all. A sample taken before frame 1 therefore finds
            // no position for it, which lets a test tell which frame was used.
            if (object.posed_from_frame_one) {
                SparsePose pose;
                pose.frame = 1;
                pose.object = pose.target = id;
                pose.position = at;
                pose.scale = {ONE, ONE, ONE};
                pose.scalar = ONE;
                clip.sparse_poses.push_back(pose);
            } else {
                ObjectTrack track;
                track.object = track.target = id;
                // A constant curve holds the same value at every frame, so these objects stand in
                // the same place whichever frame is sampled.
                track.position = {CurveKind::Constant, at, {}};
                track.scale = {CurveKind::Constant, {ONE, ONE, ONE}, {}};
                clip.tracks.push_back(track);
            }
        }
        // The size is read before the push, so it is the index the clip is about to take. Swapping
        // the two lines would make every name point one past its clip.
        set.clips_by_name[clip_name] = set.clips.size();
        set.clips.push_back(std::move(clip));
    }

    // A collision group owned by the directory entry of the object with this name.
    void own_group(const std::string& object_name, std::uint32_t entry) {
        // Every slot with this name is bound, and a name that was not added binds nothing although
        // its mesh is still appended below.
        for (std::uint32_t id = 0; id < set.index.objects.size(); ++id)
            if (set.index.objects[id].name == object_name) set.metadata.bindings[id] = entry;
        auto mesh = std::make_shared<HitMesh>();
        // The entry number ties the mesh to its owner, since the same number was just stored as
        // the object's binding. The group index is the mesh's position in the list, that is, the
        // order of the own_group calls.
        mesh->word1 = entry;
        set.doors.collision_mesh.push_back(mesh);
    }
};

// Packs the lists into one flat run of flags with a start offset for each category. The lists
// {true, false}, {}, {true} give flags 1, 0, 1 and starts 0, 2, 2, and then 3 for every later
// category.
RoomMarkers geometry_test_markers(const std::array<std::vector<bool>, DUNGEON_MARKER_CATEGORIES>& lists) {
    RoomMarkers out;
    for (std::size_t c = 0; c < lists.size(); ++c) {
        out.starts[c] = out.flags.size();
        out.flags.insert(out.flags.end(), lists[c].begin(), lists[c].end());
    }
    // The extra offset closes the last category, so the length of any category c is starts[c + 1]
    // - starts[c].
    out.starts[DUNGEON_MARKER_CATEGORIES] = out.flags.size();
    return out;
}

// The rotation is the bit pattern of a single-precision angle in radians, not a number of degrees
// or quarter turns: pi is passed as 0x40490FDB. The style name has to match the key used by
// geometry_test_resources.
FloorRoom geometry_test_room(const std::string& clip, RoomMarkers markers = geometry_test_markers({}),
                             std::uint32_t rotation = 0, std::array<float, 3> centre = {}) {
    FloorRoom room;
    room.resource_name = clip;
    room.style_name = "sd1";
    room.markers = std::move(markers);
    room.rotation = rotation;
    room.centre = {geometry_test_f(centre[0]), geometry_test_f(centre[1]), geometry_test_f(centre[2]), ZERO};
    return room;
}

// Takes the fixture by value because its set is moved into shared, constant storage. A caller that
// needs the fixture again passes a copy, others move it in.
DungeonRoomResources geometry_test_resources(GeometryTestSet fixture, std::uint8_t style = GEOMETRY_TEST_STYLE) {
    DungeonRoomResources out;
    out.room_sets[{style, "sd1"}] = std::make_shared<const DungeonRoomSet>(std::move(fixture.set));
    return out;
}

// Widening a single to a double loses nothing, so comparing these arrays with == is an exact check
// of the native values.
std::array<double, 4> geometry_test_values(const NativeVec4& v) {
    return {support::native_value(v[0]), support::native_value(v[1]), support::native_value(v[2]),
            support::native_value(v[3])};
}

// Translation sits in row 3. The parent lands at 100 + 10 = 110 and the child at 110 + 1 = 111,
// which comes out only if the parent is resolved first although it is listed second.
TEST(PoseClipWorldMatrices, ComposesParentsFirstUnderTheRootAndHonoursTheOverride) {
    GeometryTestSet fixture;
    // The child comes before its parent in the list.
    fixture.add_clip("room", {{"child", {1, 2, 3}, 1u}, {"parent", {10, 20, 30}, std::nullopt}});
    const AnimationClip& clip = fixture.set.clips[0];
    NativeMat4 root = native_identity_matrix();
    root[3] = {geometry_test_f(100), ZERO, ZERO, ONE};

    const auto world = pose_clip_world_matrices(clip, 256, root);
    ASSERT_TRUE(world.has_value()) << error_text(world);
    EXPECT_EQ(geometry_test_values((*world)[1][3]), (std::array<double, 4>{110, 20, 30, 1}));
    EXPECT_EQ(geometry_test_values((*world)[0][3]), (std::array<double, 4>{111, 22, 33, 1}));

    NativeMat4 turned{};  // a quarter turn about Z at (5, 0, 0)
    turned[0] = {ZERO, ONE, ZERO, ZERO};
    turned[1] = {MINUS_ONE, ZERO, ZERO, ZERO};
    turned[2] = {ZERO, ZERO, ONE, ZERO};
    turned[3] = {geometry_test_f(5), ZERO, ZERO, ONE};
    // The override replaces object 1's own pose, so its (10, 20, 30) no longer counts, but the
    // root still applies: 5 + 100 = 105. The child follows the replaced parent.
    const auto overridden = pose_clip_world_matrices(clip, 256, root, std::pair{std::size_t{1}, turned});
    ASSERT_TRUE(overridden.has_value());
    // The child's (1, 2, 3) turned by the parent: (-2, 1, 3), then moved to (105, 0, 0).
    EXPECT_EQ(geometry_test_values((*overridden)[0][3]), (std::array<double, 4>{103, 1, 3, 1}));
}

// The parents run 0 to 1 to 2 and back to 0, so no object can be resolved first. The call has to
// report this instead of looping or returning partial matrices.
TEST(PoseClipWorldMatrices, RefusesAParentCycle) {
    GeometryTestSet fixture;
    fixture.add_clip("room", {{"a", {}, 1u}, {"b", {}, 2u}, {"c", {}, 0u}});
    const auto world = pose_clip_world_matrices(fixture.set.clips[0], 256, native_identity_matrix());
    EXPECT_EQ(error_text(world), "format: invalid Lathrim clip object hierarchy");
}

// The expected heading is atan2(-ax, ay) for row 1 of the matrix: (-1, 0) gives atan2(1, 0), which
// is pi/2, and (2, 4) gives the same size as (-2, 4) with the sign flipped.
TEST(DungeonMarkerFromMatrix, HostHeadingIsNarrowedTowardZero) {
    struct Case {
        float ax, ay;  // row 1 of the object's matrix
        std::uint32_t heading;
    };
    const Case cases[] = {
        {-1, 0, 0x3FC90FDA},  // pi/2: the nearest single lies above, the one below is taken
        {0, -1, 0x40490FDA},  // pi
        {0, 1, 0x00000000},
        {-2, 4, 0x3EED6338},  // atan2(300, 600): the nearest single already lies below
        {2, 4, 0xBEED6338},
    };
    for (const Case& c : cases) {
        NativeMat4 m = native_identity_matrix();
        m[1] = {geometry_test_f(c.ax), geometry_test_f(c.ay), ZERO, ZERO};
        m[3] = {geometry_test_f(100), geometry_test_f(200), ZERO, ONE};
        const DungeonMarker marker = dungeon_marker_from_matrix(0, m);
        // The bits are compared because rounding to nearest would differ only in the last place,
        // which a tolerance would hide.
        EXPECT_EQ(marker.rotation[2].bits, c.heading) << c.ax << "," << c.ay;
        EXPECT_EQ(marker.kind, 0);
        EXPECT_EQ(geometry_test_values(marker.position), (std::array<double, 4>{100, 200, 0, 1}));
    }
}

// This matrix sends a local offset (x, y, z) to (-y, x, z) and then adds (100, 200, 0).
TEST(DungeonMarkerFromMatrix, StandingPointsAreTurnedByTheObject) {
    NativeMat4 m{};  // a quarter turn about Z at (100, 200, 0)
    m[0] = {ZERO, ONE, ZERO, ZERO};
    m[1] = {MINUS_ONE, ZERO, ZERO, ZERO};
    m[2] = {ZERO, ZERO, ONE, ZERO};
    m[3] = {geometry_test_f(100), geometry_test_f(200), ZERO, ONE};
    struct Case {
        std::size_t pattern;
        std::uint8_t kind;
        std::array<double, 4> position;
    };
    // Pattern 4 lands at 500, so its local offset is (0, -400, 0). Pattern 5 has (-200, -100,
    // 150), which turns into (100, -200, 150) and ends at (200, 0, 150). Patterns 2 and 3 share
    // kind 2, so from pattern 3 on the kind is one less than the pattern.
    const Case cases[] = {
        {1, 1, {100, 200, 0, 1}},  {2, 2, {100, 200, 0, 1}},  {3, 2, {100, 200, 0, 1}},
        {4, 3, {500, 200, 0, 1}},  {5, 4, {200, 0, 150, 1}},  {6, 5, {100, 200, 150, 1}},
        {7, 6, {250, 200, 0, 1}},
    };
    for (const Case& c : cases) {
        const DungeonMarker marker = dungeon_marker_from_matrix(c.pattern, m);
        EXPECT_EQ(marker.kind, c.kind) << c.pattern;
        EXPECT_EQ(geometry_test_values(marker.position), c.position) << c.pattern;
        EXPECT_EQ(marker.rotation[0].bits, 0u);
        EXPECT_EQ(marker.rotation[3].bits, 0u);
        // Row 1 is (-1, 0), so the heading is pi/2. A tolerance is enough here because the
        // last-place rounding has its own test, and pattern 1's heading is left unchecked.
        if (c.pattern >= 2) { EXPECT_NEAR(support::native_value(marker.rotation[2]), 1.5707963, 1e-6) << c.pattern; }
    }
}

// The accepted cases face the room's rotation plus half a turn, wrapped to stay between -pi and
// pi: 0 gives pi, pi/2 gives -pi/2, pi gives 0 and -pi/2 gives pi/2.
TEST(ResolveStairLanding, HeadingsByPatternAndPositionsByStyle) {
    const std::array<NativeFloat, 4> centre{geometry_test_f(7), geometry_test_f(8), geometry_test_f(9), ZERO};
    const NativeVec4 stair{geometry_test_f(1), geometry_test_f(2), geometry_test_f(3), ONE};
    struct Case {
        std::uint8_t style;
        bool from_above;
        std::uint32_t rotation;
        bool has_stair;
        std::string outcome;  // "ok" or the error
        std::array<double, 3> position;
        std::uint32_t heading;
    };
    // Rotations are matched by exact bits, so negative zero (0x80000000) and the single just below
    // pi/2 (0x3FC90FDA) are refused. Style 8 entered from below lands on the room centre and needs
    // no stair point, while from above it needs one like the others.
    const Case cases[] = {
        {0, true, 0x00000000, true, "ok", {1, 2, 3}, 0x40490FDB},
        {1, false, 0x3FC90FDB, true, "ok", {1, 2, 3}, 0xBFC90FDB},
        {10, false, 0x40490FDB, true, "ok", {1, 2, 3}, 0x00000000},
        {3, true, 0xBFC90FDB, true, "ok", {1, 2, 3}, 0x3FC90FDB},
        {8, false, 0x00000000, false, "ok", {7, 8, 9}, 0x40490FDB},
        {8, true, 0x00000000, true, "ok", {1, 2, 3}, 0x40490FDB},
        {8, true, 0x00000000, false, "format: missing Lathrim stair OBJ_0ppp", {}, 0},
        {2, false, 0x00000000, false, "format: missing Lathrim stair OBJ_0ppp", {}, 0},
        {0, true, 0x80000000, true, "format: non-cardinal Lathrim stair room", {}, 0},
        {0, true, 0x3FC90FDA, true, "format: non-cardinal Lathrim stair room", {}, 0},
    };
    for (const Case& c : cases) {
        const auto landing = resolve_stair_landing(c.style, c.from_above, c.rotation, centre,
                                                   c.has_stair ? std::optional{stair} : std::nullopt);
        ASSERT_EQ(error_text(landing), c.outcome) << int(c.style) << " " << c.rotation;
        if (!landing) continue;
        EXPECT_EQ(support::native_value(landing->x), c.position[0]);
        EXPECT_EQ(support::native_value(landing->y), c.position[1]);
        EXPECT_EQ(support::native_value(landing->z), c.position[2]);
        EXPECT_EQ(landing->heading.bits, c.heading);
    }
    // These styles are refused even with a stair point and a valid rotation, so the style alone
    // decides.
    for (std::uint8_t style : {4, 5, 6, 7, 9, 11})
        EXPECT_EQ(error_text(resolve_stair_landing(style, true, 0, centre, stair)),
                  "format: unrecovered event dungeon landing");
}

// Each object has its own x from 1 to 10, so a result's x tells which object it came from. A
// suffix counts only after an underscore: "OBJ_0ppi_b" is still a marker, "OBJ_0ppgX" is not, and
// the empty name is passed over.
GeometryTestSet geometry_test_marker_room() {
    GeometryTestSet fixture;
    fixture.add_clip("room", {{"OBJ_0ppi", {1, 0, 0}},
                              {"OBJ_0ppi_b", {2, 0, 0}},
                              {"OBJ_0ppgX", {3, 0, 0}},
                              {"OBJ_0ppg", {4, 0, 0}},
                              {"OBJ_0ppp", {5, 0, 0}},
                              {"OBJ_0ppp", {6, 0, 0}},
                              {"OBJ_0pr4_a", {7, 0, 0}},
                              {"OBJ_0pr7", {8, 0, 0}},
                              {"", {9, 0, 0}},
                              {"OBJ_floor", {10, 0, 0}}});
    // Call order fixes the group numbers: the floor owns groups 0 and 2, "OBJ_0ppg" owns group 1.
    fixture.own_group("OBJ_floor", 40);
    fixture.own_group("OBJ_0ppg", 41);
    fixture.own_group("OBJ_floor", 40);  // a second group of the same owner
    return fixture;
}

TEST(BuildRoomGeometry, AdmitsFlaggedMarkersAndCollectsPointsAndCollision) {
    const DungeonRoomResources resources = geometry_test_resources(geometry_test_marker_room());
    // One flag is needed for each marker object, in clip order: two for "OBJ_0ppi" with its
    // suffixed twin, none for the second category, one for "OBJ_0ppg". The centre shifts every
    // result by (1000, 2000, 0).
    const FloorRoom room = geometry_test_room("room", geometry_test_markers({{{true, false}, {}, {true}}}), 0,
                                              {1000, 2000, 0});
    const auto geometry = build_room_geometry(resources, GEOMETRY_TEST_STYLE, room);
    ASSERT_TRUE(geometry.has_value()) << error_text(geometry);

    ASSERT_EQ(geometry->markers.size(), 2u);  // "OBJ_0ppi" admitted, "OBJ_0ppi_b" not, then "OBJ_0ppg"
    EXPECT_EQ(geometry->markers[0].kind, 0);
    EXPECT_EQ(geometry_test_values(geometry->markers[0].position), (std::array<double, 4>{1001, 2000, 0, 1}));
    EXPECT_EQ(geometry->markers[1].kind, 2);
    EXPECT_EQ(geometry_test_values(geometry->markers[1].position), (std::array<double, 4>{1004, 2000, 0, 1}));

    ASSERT_EQ(geometry->stair_points.size(), 2u);
    EXPECT_EQ(support::native_value(geometry->stair_points[0][0]), 1005);
    EXPECT_EQ(support::native_value(geometry->stair_points[1][0]), 1006);
    // "OBJ_0pr4_a" goes to list 1 and "OBJ_0pr7" to list 4; the other lists stay empty.
    const std::size_t sizes[] = {0, 1, 0, 0, 1};
    for (std::size_t list = 0; list < DUNGEON_POINT_LISTS; ++list)
        EXPECT_EQ(geometry->points[list].size(), sizes[list]) << list;
    EXPECT_EQ(support::native_value(geometry->points[1][0][0]), 1007);

    // Object order, then group order within an owner.
    ASSERT_EQ(geometry->collision.size(), 3u);
    // "OBJ_0ppg" comes before "OBJ_floor" in the clip, so its group 1 precedes the floor's groups
    // 0 and 2.
    EXPECT_EQ(geometry->collision[0].group, 1u);
    EXPECT_EQ(geometry->collision[1].group, 0u);
    EXPECT_EQ(geometry->collision[2].group, 2u);
    EXPECT_EQ(support::native_value(geometry->collision[1].placed[3][0]), 1010);
    // The result shares ownership of the set held by the resources rather than holding a copy of
    // it.
    EXPECT_EQ(geometry->room_set, resources.room_sets.begin()->second);
}

// The room has two markers in the first category and one in the third. Too few or too many flags
// in either one is an error, so flags can't slide onto the wrong objects.
TEST(BuildRoomGeometry, RefusesMarkerListsThatDisagreeAndMissingResources) {
    const DungeonRoomResources resources = geometry_test_resources(geometry_test_marker_room());
    struct Case {
        FloorRoom room;
        std::string error;
    };
    // The flags here are right for the room, so the only thing that can be refused is the style
    // name, which has no loaded set.
    FloorRoom other_style = geometry_test_room("room", geometry_test_markers({{{true, true}, {}, {true}}}));
    other_style.style_name = "sd2";
    const Case cases[] = {
        {geometry_test_room("room", geometry_test_markers({{{true}, {}, {true}}})),
         "format: Lathrim marker admission count mismatch"},
        {geometry_test_room("room", geometry_test_markers({{{true, true, true}, {}, {true}}})),
         "format: Lathrim marker admission count mismatch"},
        {geometry_test_room("room", geometry_test_markers({{{true, true}, {}, {true, true}}})),
         "format: Lathrim marker admission count mismatch"},
        {geometry_test_room("hall", geometry_test_markers({{{true, true}, {}, {true}}})), "not found: hall"},
        {other_style, "format: Lathrim dungeon resource was not loaded"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(error_text(build_room_geometry(resources, GEOMETRY_TEST_STYLE, c.room)), c.error) << c.error;
}

// The object's only pose starts at frame 1. Clips of 2 and 30 frames are sampled there and give x
// = 5; a clip of one frame has only frame 0, where the pose does not apply yet, and gives 0.
TEST(BuildRoomGeometry, PosesAtFrameOneOrAtFrameZeroForAOneFrameClip) {
    for (const std::uint32_t frames : {1u, 2u, 30u}) {
        GeometryTestSet fixture;
        fixture.add_clip("room", {{"OBJ_0ppp", {5, 0, 0}, std::nullopt, true}}, frames);
        const auto geometry =
            build_room_geometry(geometry_test_resources(fixture), GEOMETRY_TEST_STYLE, geometry_test_room("room"));
        ASSERT_TRUE(geometry.has_value());
        EXPECT_EQ(support::native_value(geometry->stair_points.at(0)[0]), frames == 1 ? 0 : 5) << frames;
    }
}

// Pieces of the first list stand at x = 0, 1, 2 and so on, those of the second from x = 100, so a
// piece's x shows its list and its place in it. Without wall_clips the room still asks for pieces,
// but the clips they refer to are absent.
GeometryTestSet geometry_test_wall_room(std::size_t first, std::size_t second, bool wall_clips = true) {
    GeometryTestSet fixture;
    std::vector<GeometryTestObject> objects;
    for (std::size_t i = 0; i < first; ++i) objects.push_back({"OBJ_0paw0_" + std::to_string(i), {float(i), 0, 0}});
    for (std::size_t i = 0; i < second; ++i)
        objects.push_back({"OBJ_0paw1_" + std::to_string(i), {float(100 + i), 0, 0}});
    fixture.add_clip("room", objects);
    if (wall_clips) {
        // The wall objects sit at z 5 and 6, away from their clip's origin, so a collision
        // placement shows whether the piece's matrix and the object's own pose were both applied.
        fixture.add_clip("ANM_sd5aw0_a", {{"OBJ_wall0", {0, 0, 5}}});
        fixture.add_clip("ANM_sd5aw1_a", {{"OBJ_wall1", {0, 0, 6}}});
        fixture.own_group("OBJ_wall0", 70);
        fixture.own_group("OBJ_wall1", 71);
    }
    return fixture;
}

// Seven and five pieces make twelve, two over the capacity of ten. All seven of the first list are
// kept, then three of the second at 1100, 1101 and 1102; the rest are dropped without an error.
TEST(BuildRoomWalls, TakesAtMostTenPiecesFirstListFirst) {
    GeometryTestSet fixture = geometry_test_wall_room(7, 5);
    const FloorRoom room = geometry_test_room("room", geometry_test_markers({}), 0, {1000, 2000, 0});
    const auto pieces = build_room_walls(fixture.set, GEOMETRY_TEST_WALL_STYLE, room);
    ASSERT_TRUE(pieces.has_value());
    ASSERT_EQ(pieces->size(), DUNGEON_WALL_PIECE_CAPACITY);
    for (std::size_t i = 0; i < pieces->size(); ++i) {
        const WallPiece& piece = (*pieces)[i];
        EXPECT_EQ(piece.clip, i < 7 ? "ANM_sd5aw0_a" : "ANM_sd5aw1_a");
        EXPECT_EQ(support::native_value(piece.placed[3][0]), i < 7 ? 1000.0 + i : 1100.0 + (i - 7)) << i;
        EXPECT_EQ(support::native_value(piece.placed[3][1]), 2000);
        EXPECT_EQ(piece.second, piece.placed);
    }
    // These styles give an empty list, not an error, although the room clip holds wall objects.
    // Style 7 fills the capacity as style 3 does.
    for (const std::uint8_t style : {0, 1, 2, 4, 8, 10})
        EXPECT_TRUE(build_room_walls(fixture.set, style, room)->empty()) << int(style);
    EXPECT_EQ(build_room_walls(fixture.set, 7, room)->size(), DUNGEON_WALL_PIECE_CAPACITY);
    EXPECT_EQ(error_text(build_room_walls(fixture.set, 3, geometry_test_room("hall"))), "not found: hall");
}

// The placement chains the room centre, the piece and the wall object: 1000 + 0 with z 5 for the
// first, 1000 + 100 with z 6 for the second. The room clip owns no collision here, so both shapes
// come from the walls.
TEST(BuildRoomGeometry, WallPiecesAddTheirCollisionAndNeedTheirClips) {
    const DungeonRoomResources walled = geometry_test_resources(geometry_test_wall_room(1, 1), GEOMETRY_TEST_WALL_STYLE);
    const FloorRoom room = geometry_test_room("room", geometry_test_markers({}), 0, {1000, 0, 0});
    const auto geometry = build_room_geometry(walled, GEOMETRY_TEST_WALL_STYLE, room);
    ASSERT_TRUE(geometry.has_value()) << error_text(geometry);
    ASSERT_EQ(geometry->collision.size(), 2u);
    EXPECT_EQ(geometry->collision[0].group, 0u);
    EXPECT_EQ(geometry_test_values(geometry->collision[0].placed[3]), (std::array<double, 4>{1000, 0, 5, 1}));
    EXPECT_EQ(geometry->collision[1].group, 1u);
    EXPECT_EQ(geometry_test_values(geometry->collision[1].placed[3]), (std::array<double, 4>{1100, 0, 6, 1}));

    // One piece is enough to require its clip, so the whole room fails instead of being built
    // without that wall.
    const DungeonRoomResources bare =
        geometry_test_resources(geometry_test_wall_room(1, 0, false), GEOMETRY_TEST_WALL_STYLE);
    EXPECT_EQ(error_text(build_room_geometry(bare, GEOMETRY_TEST_WALL_STYLE, room)), "not found: ANM_sd5aw0_a");
    // The set is filed under style 3, so asking for style 0 fails at the lookup, before any wall
    // is considered.
    EXPECT_EQ(error_text(build_room_walls_in_set(bare, GEOMETRY_TEST_STYLE, room)),
              "format: Lathrim dungeon resource was not loaded");
}

// Floors of one room each ("stairs": its stair point at (5, 6, 7), markers as given).
GeneratedDungeon geometry_test_dungeon(std::size_t floors, std::uint8_t style = GEOMETRY_TEST_STYLE) {
    GeneratedDungeon dungeon;
    dungeon.style = style;
    for (std::size_t f = 0; f < floors; ++f) {
        DungeonFloor floor;
        floor.layout.stair_room = 0;
        floor.rooms.push_back(geometry_test_room("stairs", geometry_test_markers({}), 0x40490FDB, {float(f), 0, 0}));
        dungeon.floors.push_back(std::move(floor));
    }
    return dungeon;
}

// The first floor has no link up and the last none down, so a dungeon of a single floor has
// neither.
TEST(BuildFloorGeometry, LinksFloorsAboveAndBelow) {
    GeometryTestSet fixture;
    fixture.add_clip("stairs", {{"OBJ_0ppp", {5, 6, 7}}});
    const DungeonRoomResources resources = geometry_test_resources(std::move(fixture));

    const auto one = build_floor_geometry(geometry_test_dungeon(1), resources);
    ASSERT_TRUE(one.has_value()) << error_text(one);
    ASSERT_EQ(one->links.size(), 1u);
    EXPECT_FALSE(one->links[0].up);
    EXPECT_FALSE(one->links[0].down);

    const auto three = build_floor_geometry(geometry_test_dungeon(3), resources);
    ASSERT_TRUE(three.has_value()) << error_text(three);
    ASSERT_EQ(three->links.size(), 3u);
    EXPECT_FALSE(three->links[0].up);
    ASSERT_TRUE(three->links[0].down);
    ASSERT_TRUE(three->links[2].up);
    EXPECT_FALSE(three->links[2].down);
    // The floor above's stair room: the room's (pi rotated) stair point, heading 0.
    EXPECT_NEAR(support::native_value(three->links[2].up->landing.x), 1 - 5, 1e-5);
    EXPECT_EQ(three->links[2].up->landing.heading.bits, 0u);
    EXPECT_EQ(three->links[1].floor, 1);
    EXPECT_EQ(three->floors.size(), 3u);

    // Floors count from zero, so 3 is the first index outside a dungeon of three.
    EXPECT_EQ(error_text(build_floor_links(three->dungeon, resources, 3)), "format: invalid Lathrim dungeon floor");
    EXPECT_EQ(error_text(build_floor_stairs(three->dungeon, resources, 3, true)),
              "format: invalid Lathrim dungeon floor");
    GeneratedDungeon no_stairs = geometry_test_dungeon(1);
    // The floor has one room, index 0, so index 1 is already past the end and has to be refused
    // before the room is read.
    no_stairs.floors[0].layout.stair_room = 1;
    EXPECT_EQ(error_text(build_floor_stairs(no_stairs, resources, 0, true)), "format: missing Lathrim stair room");
}

// Coming from below, style 8 lands on the room centre, so neither the clip nor the resources are
// consulted; a name that can't be found and empty resources prove it. From above the stair point
// is needed, and the lookup fails.
TEST(BuildFloorStairs, StyleEightArrivalFromBelowNeedsNoRoom) {
    GeneratedDungeon dungeon = geometry_test_dungeon(1, 8);
    dungeon.floors[0].rooms[0].resource_name = "absent";
    const auto landing = build_floor_stairs(dungeon, DungeonRoomResources{}, 0, false);
    ASSERT_TRUE(landing.has_value()) << error_text(landing);
    EXPECT_EQ(landing->second, 0);
    EXPECT_EQ(error_text(build_floor_stairs(dungeon, DungeonRoomResources{}, 0, true)),
              "format: Lathrim dungeon resource was not loaded");
}

TEST(BuildFloorGeometry, HoldsSeventyFiveMarkersPerFloorCountedOverTheDungeon) {
    // Two floors: 150 markers fit however they are spread; a 76-marker floor is fine until the total passes.
    for (const std::size_t count : {75u, 76u}) {
        GeometryTestSet fixture;
        // Two floors link to each other, so each needs a stair point besides the markers being
        // counted.
        std::vector<GeometryTestObject> objects{{"OBJ_0ppp", {}}};
        for (std::size_t i = 0; i < count; ++i) objects.push_back({"OBJ_0ppm_" + std::to_string(i), {}});
        fixture.add_clip("stairs", objects);
        GeneratedDungeon dungeon = geometry_test_dungeon(2);
        for (DungeonFloor& floor : dungeon.floors)
            floor.rooms[0].markers = geometry_test_markers({{{}, std::vector<bool>(count, true)}});
        const auto geometry = build_floor_geometry(std::move(dungeon), geometry_test_resources(std::move(fixture)));
        // Two floors of 76 markers make 152, over the limit of 150 for two floors; two of 75 reach
        // it exactly and still pass.
        if (count == 76) {
            EXPECT_EQ(error_text(geometry), "format: Lathrim dungeon marker capacity exceeded");
            continue;
        }
        ASSERT_TRUE(geometry.has_value()) << error_text(geometry);
        ASSERT_EQ(geometry->markers.size(), 150u);
        // Marker indices run on across floors: floor 0 uses 0 to 74, so index 75 is the first
        // marker of floor 1.
        EXPECT_EQ(geometry->markers[75].index, 75u);
        EXPECT_EQ(geometry->markers[75].floor, 1);
        EXPECT_EQ(geometry->markers[75].room, 0);
        EXPECT_EQ(geometry->markers[75].kind, 1);
    }
}

TEST(CollectRoomMeshInstances, PlacesGroupsWithTheirInversesAndRefusesAStrayIndex) {
    GeometryTestSet fixture;
    fixture.add_clip("room", {{"OBJ_floor", {}}});
    fixture.own_group("OBJ_floor", 3);
    NativeMat4 placed = native_identity_matrix();
    placed[3] = {geometry_test_f(10), geometry_test_f(-20), TWO, ONE};

    std::vector<CollisionShape> out;
    const std::vector<CollisionPlacement> good{{0, placed}};
    ASSERT_TRUE(collect_room_mesh_instances(good, fixture.set, "room", out).has_value());
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].surface, fixture.set.doors.collision_mesh[0]);
    EXPECT_EQ(out[0].parent, -1);
    // The second matrix is the inverse of the placement. With no rotation it only negates the
    // translation, (10, -20, 2) to (-10, 20, -2).
    EXPECT_EQ(geometry_test_values(out[0].second[3]), (std::array<double, 4>{-10, 20, -2, 1}));

    // The set has one group, so index 1 is out of range. The valid placement in front of it must
    // not be added either: on failure the output keeps the one shape it had.
    const std::vector<CollisionPlacement> stray{{0, placed}, {1, placed}};
    EXPECT_EQ(error_text(collect_room_mesh_instances(stray, fixture.set, "room", out)),
              "format: Lathrim collision group 1 outside the collision mesh of room room");
    EXPECT_EQ(out.size(), 1u);
}

}  // namespace
}  // namespace ostwend::data
