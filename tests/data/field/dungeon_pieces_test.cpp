/*
 * Covers the steps that turn a dungeon's objects, rooms and doors into placed pieces. Objects are
 * picked by name and given matrices from their poses, door pieces are also moved into their room,
 * and door actors then yield collision shapes. Two further tests cover the random presence of
 * pieces by kind and the summary of each room's sides. The helpers build poses and matrices that
 * differ in a single value, so a result shows which input it came from.
 */
#include "data/field/dungeon_pieces.hpp"

#include <gtest/gtest.h>

#include "data/field/dungeon_placement.hpp"
#include "data/native/native_angle.hpp"
#include "data/tables/lathrim_rng.hpp"
#include "support/native_words.hpp"

namespace ostwend::data {
namespace {

using support::F;

PoseSample scaled_pose(std::uint32_t scale_bits) {
    PoseSample pose;
    // The rotation is the identity and the position (10, 20, 30), so poses differ only in their
    // scale.
    pose.rotation = {F(0x3F800000), {}, {}, {}, F(0x3F800000), {}, {}, {}, F(0x3F800000)};
    pose.scale = {F(scale_bits), F(scale_bits), F(scale_bits)};
    pose.position = {F(0x41200000), F(0x41A00000), F(0x41F00000)};
    return pose;
}

std::vector<WbxObjectEntry> name_table(std::initializer_list<const char*> names) {
    std::vector<WbxObjectEntry> out;
    for (const char* name : names) out.push_back({name, 0});
    return out;
}

NativeMat4 translated(std::uint32_t x_bits) {
    NativeMat4 m = native_identity_matrix();
    // Row 3 holds the translation, so only x moves.
    m[3][0] = F(x_bits);
    return m;
}

TEST(DungeonPieces, PrefixedObjectsGiveTheirPoseMatricesInObjectOrder) {
    const auto names = name_table({"OBJ_0paw0", "OBJ_0paw", "OBJ_0paw0_b", "", "OBJ_0paw1"});
    // Poses go by slot in this list, not by object number: object 2 stands in slots 2 and 6 and
    // gets a missing pose first, then scale 6. Number 99 lies past the five names and is skipped,
    // although its slot has a pose.
    const std::vector<std::uint32_t> objects{0, 1, 2, 3, 99, 4, 2};
    const std::vector<std::optional<PoseSample>> poses{scaled_pose(0x40000000), scaled_pose(0x40400000),
                                                       std::nullopt, std::nullopt, scaled_pose(0x40800000),
                                                       scaled_pose(0x40A00000), scaled_pose(0x40C00000)};
    // Valid only for slots that have a pose, because the optional is dereferenced unchecked.
    const auto m = [&](std::size_t slot) { return placement_record_matrix(*poses[slot]); };
    const struct {
        const char* prefix;
        std::vector<NativeMat4> expected;
    } cases[] = {
        // The exact prefix matches, one byte short does not; a missing pose is the identity.
        {"OBJ_0paw0", {m(0), native_identity_matrix(), m(6)}},
        {"OBJ_0paw1", {m(5)}},
        {"OBJ_0pr", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prefix);
        EXPECT_EQ(collect_prefixed_object_matrices(objects, names, poses, c.prefix), c.expected);
    }
    EXPECT_TRUE(collect_prefixed_object_matrices({}, names, {}, "OBJ_0paw0").empty());
}

TEST(DungeonPieces, DoorPiecesArePlacedInTheirRoom) {
    // Only names that begin with "OBJ_0pae0_", underscore included, count as door pieces, which
    // leaves objects 1 and 2. Object 1 has no pose and is placed from the identity.
    const auto names = name_table({"OBJ_0pae0", "OBJ_0pae0_", "OBJ_0pae0_door", "OBJ_0pae1_"});
    const std::vector<std::uint32_t> objects{0, 1, 2, 3};
    const std::vector<std::optional<PoseSample>> poses{scaled_pose(0x40000000), std::nullopt,
                                                       scaled_pose(0x40400000), scaled_pose(0x40800000)};
    const RoomPlacement room{0x4000, F(0x42C80000), F(0xC3480000)};  // a quarter turn, (100, -200)
    const NativeFloat angle = angle16_to_radians(0x4000);
    const std::vector<NativeMat4> expected{
        dungeon_piece_placement(native_identity_matrix(), angle, room.origin_x, room.origin_y),
        dungeon_piece_placement(placement_record_matrix(*poses[2]), angle, room.origin_x, room.origin_y),
    };
    EXPECT_EQ(collect_door_piece_placements(objects, names, poses, room), expected);
}

TEST(DungeonPieces, DoorActorsGiveOneShapePerKeptPiece) {
    auto resource = std::make_shared<DoorResource>();
    resource->hit_meshes = {std::make_shared<HitMesh>(HitMesh{.word1 = 1}), std::make_shared<HitMesh>(HitMesh{.word1 = 2})};
    // Each pair is an object number and an index into `hit_meshes`. The indices are crossed, 1, 0,
    // 1, so using the piece's own position as the mesh index would fail.
    resource->pieces = {{0, 1}, {1, 0}, {2, 1}};
    resource->excluded_object = 1;
    const std::vector<NativeMat4> worlds{translated(0x3F800000), translated(0x40000000), translated(0x40400000)};

    DoorActor omitting{.resource = resource, .omit_excluded = true};
    // Piece i takes world i, so both lists have to run in the same order.
    collect_placed_pieces(resource->pieces, worlds, omitting.pieces);
    ASSERT_EQ(omitting.pieces, (std::vector<PlacedPiece>{{0, 1, worlds[0]}, {1, 0, worlds[1]}, {2, 1, worlds[2]}}));
    // Copied after the pieces are filled in, so the two actors differ only in the flag.
    DoorActor keeping = omitting;
    keeping.omit_excluded = false;

    const auto shape = [&](std::size_t piece) {
        const NativeMat4& world = worlds[piece];
        return CollisionShape{resource->hit_meshes[resource->pieces[piece].second], world,
                              native_invert_rigid_matrix(world), -1, COLLISION_DOOR_PIECE};
    };
    const struct {
        const char* name;
        std::vector<DoorActor> actors;
        std::vector<CollisionShape> expected;
    } cases[] = {
        {"the excluded object is left out", {omitting}, {shape(0), shape(2)}},
        {"kept when the actor does not omit it", {keeping}, {shape(0), shape(1), shape(2)}},
        {"actors one after another", {omitting, keeping}, {shape(0), shape(2), shape(0), shape(1), shape(2)}},
        {"no actors", {}, {}},
    };
    // The same vector serves all cases, so the last one, without actors, must also clear the five
    // shapes left by the case before it.
    std::vector<CollisionShape> out{shape(1)};  // emptied first
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        collect_door_actors(c.actors, out);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(DungeonPieces, KindPresenceDrawsFromTheDungeonStream) {
    const struct {
        const char* name;
        std::uint8_t kind;
        std::vector<bool> expected;
        LathrimRng after;
    } cases[] = {
        // Seeds from 0: 1021, 0x1B6B6, 0xBACF7B, 0x4F8A5B5C, 0xDDE8EA29, their remainders 21, 10, 11, 20, 33.
        {"kind 0 keeps remainders above 19", 0, {true, false, false, true, true}, {0xDDE8EA29, 5}},
        {"kind 4 keeps remainders above 30", 4, {false, false, false, false, true}, {0xDDE8EA29, 5}},
        {"kind 7 as kind 4", 7, {false, false, false, false, true}, {0xDDE8EA29, 5}},
        {"kind 2 draws nothing", 2, {true, true, true, true, true}, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new generator per case, so each starts from seed 0. The expected state afterwards
        // holds the last seed and the number of draws, which shows that kind 2 leaves the stream
        // alone.
        LathrimRng rng{};
        EXPECT_EQ(draw_kind_presence(c.kind, 5, rng), c.expected);
        EXPECT_EQ(rng, c.after);
    }
}

TEST(DungeonPieces, RoomSidesAreSummarisedInRoomOrder) {
    const std::vector<LayoutRoomRecord> rooms{{{3, 4}, 2}, {{10, 0}, 1}};
    std::vector<std::array<std::int32_t, 2>> checked;
    const auto summaries = summarise_room_sides(rooms, [&](const LayoutRoomRecord& room) {
        checked.push_back(room.position);
        const auto b = static_cast<std::uint8_t>(room.position[0]);
        // The values derive from the room's x, so a mixed-up room would show: x = 3 gives 103 and
        // sides {3, 0, 1, 2}.
        return RoomSideCheck{static_cast<std::uint8_t>(b + 100), {b, 0, 1, 2}};
    });
    EXPECT_EQ(checked, (std::vector<std::array<std::int32_t, 2>>{{3, 4}, {10, 0}}));
    EXPECT_EQ(summaries, (std::vector<RoomSideSummary>{{{3, 4}, {3, 0, 1, 2}, 2, 103}, {{10, 0}, {10, 0, 1, 2}, 1, 110}}));
}

}  // namespace
}  // namespace ostwend::data
