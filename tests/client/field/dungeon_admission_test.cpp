/*
 * Tests the path from a server's room admission to a room the client can play in. An event variant
 * gives the dungeon origin, origin and field type give the tier, and the dungeon generated into
 * the context is reused by later rooms. Snapshots then change an admitted room in place, ordered
 * by frame number, while the shown doors are stepped separately from the server's door state. Many
 * tests start from an AdmissionWorld, whose generator and look count their calls and so reveal
 * what was reused. Refusals are checked by their exact text, often followed by a check that the
 * earlier state survived.
 */
#include "client/field/dungeon_admission.hpp"
#include "client/field/dungeon_rooms_fixture.hpp"
#include "client/field/field_environment.hpp"
#include "client/field/field_rooms.hpp"

#include <gtest/gtest.h>

#include "data/dungeon/door_actor.hpp"
#include "support/error_text.hpp"
#include "world/collision/collision_world.hpp"
#include "world/dungeon/room_door_actors.hpp"
#include "world/dungeon/room_fixture.hpp"

#include <memory>
#include <string>

namespace ostwend::client {
namespace {

using support::f;

using fixture::AdmissionWorld;
using fixture::dungeon_area;
using fixture::one_room_dungeon;
using fixture::room_admission;

// The origin is the variant minus one, so 1 gives 0 and 5 gives 4. Variant 0 would wrap to 0xFFFF
// in sixteen bits and is refused like 6, which lies just past the last origin.
TEST(ResolveDungeonOrigin, TakesTheOriginFromTheEventVariantInSixteenBits) {
    const struct {
        std::uint16_t variant;
        std::optional<std::uint64_t> origin;
    } cases[] = {{0, std::nullopt}, {1, 0}, {5, 4}, {6, std::nullopt}, {0xFFFF, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variant);
        const auto context = resolve_dungeon_origin(nullptr, nullptr, dungeon_area(4, c.variant));
        // A refused variant holds no context, so the loop must move on before the checks below
        // dereference it.
        if (!c.origin) {
            EXPECT_EQ(support::error_text(context), "format: unsupported Lathrim dungeon origin");
            continue;
        }
        ASSERT_TRUE(context.has_value()) << support::error_text(context);
        EXPECT_EQ(context->origin, *c.origin);
        EXPECT_FALSE(context->retained_arena.has_value());
        EXPECT_EQ(*context->room_cell, 0u);
    }
    AreaAdmission broken = dungeon_area(4, 1);
    // Variant 1 was accepted above, so the changed class alone brings this refusal, and it comes
    // with a different text from that of a bad origin.
    broken.area_class = 12;
    EXPECT_EQ(support::error_text(resolve_dungeon_origin(nullptr, nullptr, broken)),
              "format: server returned an invalid Lathrim normal-field descriptor");
}

TEST(BossArenaTier, FollowsTheTableAndFieldTypeElevenIsAlwaysTwo) {
    for (std::uint64_t origin = 0; origin < 5; ++origin) EXPECT_EQ(boss_arena_tier(origin, 11), 2);
    // Origin 1 with field type 7 gives tier 3, the same pairing whose tier the generator is handed
    // in the admission test below.
    EXPECT_EQ(boss_arena_tier(1, 7), 3);
    EXPECT_EQ(boss_arena_tier(1, 5), 2);
    EXPECT_EQ(boss_arena_tier(3, 9), 4);
    EXPECT_EQ(boss_arena_tier(3, 7), 3);
    EXPECT_EQ(boss_arena_tier(4, 0), 4);
    for (std::uint32_t t = 0; t < 12; ++t) EXPECT_EQ(alternate_rooms_for(t), t == 0 || t == 1 || t == 8 || t == 10);
}

TEST(RoomAtPosition, ReadsTheCellUnderTheGroundPoint) {
    const data::DungeonFloor floor = one_room_dungeon({}).dungeon.floors[0];
    // A room's lower edge belongs to it and its upper edge does not: x = 750 is inside and 749.9
    // outside, while 2249.9 is inside and 2250 outside. Negative and far coordinates must give no
    // room instead of a neighbouring cell's.
    const struct {
        float x, y;
        std::optional<std::uint8_t> room;
    } cases[] = {
        {750.0f, 1500.0f, 0}, {2249.9f, 2999.9f, 0}, {749.9f, 1500.0f, std::nullopt},
        {2250.0f, 2000.0f, std::nullopt}, {60000.0f, 2000.0f, std::nullopt}, {-1.0f, 2000.0f, std::nullopt},
        {1000.0f, 60000.0f, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        EXPECT_EQ(room_at_position(floor.layout, c.x, c.y), c.room);
    }
}

// Reuse is proved by the counters: both stay at 1 after the second admission through the same
// context, and both rooms compare equal in their dungeon and prepared data.
TEST(AdmitDungeonRoom, ASecondRoomOfTheDungeonGeneratesAndPreparesNothing) {
    AdmissionWorld w;
    auto first = admit_dungeon_room(w.context, w.room.cache, room_admission(0, 0, 0));
    ASSERT_TRUE(first.has_value()) << support::error_text(first);
    EXPECT_EQ(w.generator->generated, 1);
    EXPECT_EQ(w.look->maps, 1);
    // Field type 7 has one style (0), origin 1: tier 3, not alternate.
    EXPECT_EQ(w.generator->last, (std::array<std::uint32_t, 4>{0, 0, 0, 3}));
    // The fixture's admission carries frame 5 and room word 3. The snapshot tests build on these
    // values: 4 is stale, 5 a repeat and 6 newer.
    EXPECT_EQ(first->snapshot_frame, 5u);
    EXPECT_EQ(first->open_rooms, 3);
    EXPECT_EQ(first->room_cell, w.context.room_cell);
    ASSERT_TRUE(first->scene.doors && first->scene.shown_doors);
    EXPECT_EQ(first->scene.doors->doors.size(), 2u);
    // Door frames are counted in 256ths, so 256 is frame 1 and 768 is frame 3, the last of the
    // clip.
    EXPECT_EQ(first->scene.doors->doors[0].frame, 256u);
    EXPECT_EQ(first->prepared->floor_maps.size(), 1u);
    EXPECT_EQ(first->prepared->floor_maps[0].raster.size(), 65536u);

    auto second = admit_dungeon_room(w.context, w.room.cache, room_admission(0, 0, 0));
    ASSERT_TRUE(second.has_value()) << support::error_text(second);
    EXPECT_EQ(w.generator->generated, 1);
    EXPECT_EQ(w.look->maps, 1);
    EXPECT_EQ(second->dungeon, first->dungeon);
    EXPECT_EQ(second->prepared, first->prepared);
}

TEST(AdmitDungeonRoom, RefusesEachBadAdmissionWithItsText) {
    using Edit = void (*)(protocol::DungeonRoomAdmission&);
    // Each edit spoils one thing in an admission that is otherwise accepted. The arrival x of 2250
    // is the first value past the room's right edge, and the door word 3 * 256 + 1 = 769 is one
    // step past the clip's last frame at 768. That word sits in the second door, so checking the
    // first door alone would miss it.
    const struct {
        const char* text;
        Edit edit;
    } cases[] = {
        {"format: invalid Lathrim room admission", [](auto& a) { a.room_word = -1; }},
        {"format: invalid Lathrim room admission", [](auto& a) { a.room_kind = 4; }},
        {"format: invalid Lathrim dungeon index", [](auto& a) { a.location.scene = protocol::Dungeon{1, 0, 0}; }},
        {"format: unknown Lathrim floor", [](auto& a) { a.location.scene = protocol::Dungeon{0, 1, 0}; }},
        {"format: unknown Lathrim room", [](auto& a) { a.location.scene = protocol::Dungeon{0, 0, 1}; }},
        {"format: Lathrim arrival is outside its generated room", [](auto& a) { a.position.x = 2250.0f; }},
        {"format: Lathrim door snapshot does not match generated room", [](auto& a) { a.doors.pop_back(); }},
        {"format: Lathrim door snapshot does not match generated room", [](auto& a) { a.room_kind = 1; }},
        {"format: invalid Lathrim door snapshot pose", [](auto& a) { a.doors[1].words[0] = 3 * 256 + 1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh world for each case keeps a dungeon generated by an earlier one from changing
        // which check is reached.
        AdmissionWorld w;
        protocol::DungeonRoomAdmission a = room_admission(0, 0, 0);
        c.edit(a);
        EXPECT_EQ(support::error_text(admit_dungeon_room(w.context, w.room.cache, a)), c.text);
    }
}

// Dungeon 2 is the boss arena, whose layout depends on the variant sent with the admission. The
// variant and the generated arena are kept only when the whole admission succeeds, so a refused
// attempt can be followed by one with another variant.
TEST(AdmitDungeonRoom, RetainsTheArenaVariantOnlyOnceAnAdmissionCompletes) {
    AdmissionWorld w;
    protocol::DungeonRoomAdmission refused = room_admission(2, 0, 0);
    refused.position.x = 5000.0f;  // outside the room: fails after the arena was generated
    EXPECT_EQ(support::error_text(admit_dungeon_room(w.context, w.room.cache, refused)),
              "format: Lathrim arrival is outside its generated room");
    // Nothing of the failed arena may stay in the context. A retained variant would make the
    // corrected admission below fail as a changed one.
    EXPECT_FALSE(w.context.retained_arena.has_value());
    EXPECT_FALSE(w.context.generated.contains(2));
    EXPECT_FALSE(w.context.prepared.contains(2));

    protocol::DungeonRoomAdmission corrected = room_admission(2, 0, 0);
    corrected.boss_arena = 1;
    const auto admitted = admit_dungeon_room(w.context, w.room.cache, corrected);
    ASSERT_TRUE(admitted.has_value()) << support::error_text(admitted);
    // Two generations: one for the refused attempt, whose result was dropped, and one for the
    // corrected variant.
    EXPECT_EQ(w.generator->generated, 2);
    EXPECT_EQ(w.generator->last_variant, std::optional<std::uint8_t>{1});
    EXPECT_EQ(w.generator->stair_calls, 0);  // the boss arena has no stairs
    EXPECT_EQ(w.context.retained_arena, std::optional<std::uint8_t>{1});

    // A visit to a normal dungeon in between does not release the arena. The fixture's own variant
    // differs from the retained 1, so going back with it is refused.
    ASSERT_TRUE(admit_dungeon_room(w.context, w.room.cache, room_admission(0, 0, 0)).has_value());
    EXPECT_EQ(support::error_text(admit_dungeon_room(w.context, w.room.cache, room_admission(2, 0, 0))),
              "format: retained boss arena variant changed");

    // A normal dungeon that fails after generation keeps what it made.
    AdmissionWorld normal;
    protocol::DungeonRoomAdmission outside = room_admission(0, 0, 0);
    outside.position.x = 5000.0f;
    EXPECT_FALSE(admit_dungeon_room(normal.context, normal.room.cache, outside).has_value());
    // The same late failure as for the arena, but here the generated and prepared data stay, and a
    // retry can reuse them.
    EXPECT_TRUE(normal.context.generated.contains(0));
    EXPECT_TRUE(normal.context.prepared.contains(0));
}

TEST(PreparedDungeon, ASecondUseWhileHeldStopsTheProgram) {
    PreparedDungeon prepared;
    { const auto use = prepared.take(); }
    // The use taken in the block above ended with that block, so this one succeeds. It has to stay
    // alive through the next line, or the take there would not be a second one.
    const auto use = prepared.take();
    EXPECT_DEATH((void)prepared.take(), "prepared dungeon is already in use");
}

// The checks run on one room and build on each other: the frame stays at 5 until the last
// snapshot, so each refusal also has to leave the room fit for the next step.
TEST(AdmitDungeonRoomSnapshot, StaleRepeatConflictNewerAndWrongRoom) {
    AdmissionWorld w;
    auto room = admit_dungeon_room(w.context, w.room.cache, room_admission(0, 0, 0));
    ASSERT_TRUE(room.has_value()) << support::error_text(room);

    // Frame 4 is older than the room's 5, so the snapshot is ignored without an error and its word
    // 9 is not taken over.
    protocol::DungeonRoomAdmission stale = room_admission(0, 0, 0);
    stale.room_value = 4;
    stale.room_word = 9;
    EXPECT_EQ(admit_dungeon_room_snapshot(*room, stale), false);
    EXPECT_EQ(room->open_rooms, 3);

    // The same frame with the same doors still brings in the room word and the arrival pose. The
    // result is false because the frame did not advance.
    protocol::DungeonRoomAdmission repeat = room_admission(0, 0, 0);
    repeat.room_word = 6;
    repeat.arrival = protocol::RoomPose{1.0f, 2.0f, 3.0f, 1.0f};
    EXPECT_EQ(admit_dungeon_room_snapshot(*room, repeat), false);
    EXPECT_EQ(room->open_rooms, 6);
    EXPECT_EQ(room->marker_position, repeat.arrival);
    EXPECT_EQ(room->snapshot_frame, 5u);

    // Under an equal frame number the door words have to match those already held. One differing
    // word is an error, not an update.
    protocol::DungeonRoomAdmission conflict = room_admission(0, 0, 0);
    conflict.doors[1].words[2] = 512;
    EXPECT_EQ(support::error_text(admit_dungeon_room_snapshot(*room, conflict)),
              "format: conflicting room snapshot frame");

    for (const protocol::AreaLocation other : {protocol::AreaLocation{protocol::Dungeon{0, 0, 1}, 7},
                                               protocol::AreaLocation{protocol::Dungeon{0, 0, 0}, 8},
                                               protocol::AreaLocation{protocol::Surface{}, 7}}) {
        protocol::DungeonRoomAdmission wrong = room_admission(0, 0, 0);
        wrong.location = other;
        // Frame 9 would be newer than the room's 5, so it is the location that refuses these
        // snapshots and not their age.
        wrong.room_value = 9;
        EXPECT_EQ(support::error_text(admit_dungeon_room_snapshot(*room, wrong)),
                  "format: room snapshot belongs to a different admission");
    }

    // A newer frame with one door missing is refused as a whole. The frame stays 5 and the first
    // door stays at 256, so the doors are checked before anything is applied.
    protocol::DungeonRoomAdmission short_doors = room_admission(0, 0, 0);
    short_doors.room_value = 6;
    short_doors.doors.pop_back();
    EXPECT_EQ(support::error_text(admit_dungeon_room_snapshot(*room, short_doors)),
              "format: Lathrim door snapshot does not match generated room");
    EXPECT_EQ(room->snapshot_frame, 5u);
    EXPECT_EQ(room->scene.doors->doors[0].frame, 256u);

    protocol::DungeonRoomAdmission newer = room_admission(0, 0, 0);
    newer.room_value = 6;
    newer.room_word = 1;
    // All door words go to 768, frame 3. Both the server's door state and the applied frame of the
    // shown doors must follow at once.
    for (auto& door : newer.doors) door.words = {768, 768, 768};
    EXPECT_EQ(admit_dungeon_room_snapshot(*room, newer), true);
    EXPECT_EQ(room->snapshot_frame, 6u);
    EXPECT_EQ(room->open_rooms, 1);
    EXPECT_EQ(room->scene.doors->doors[1].frame, 768u);
    EXPECT_EQ(room->scene.shown_doors->doors[1].applied_frame, 768u);
}

TEST(RebuildRoomCollision, GivesTheRoomItsGeometryAndItsDoorsWhereTheServerPutsThem) {
    AdmissionWorld w({.collision = true}, std::vector<std::pair<float, float>>{{1000.0f, 2000.0f}});
    auto room = admit_dungeon_room(w.context, w.room.cache, room_admission(0, 0, 0));
    ASSERT_TRUE(room.has_value()) << support::error_text(room);
    // The floor of the room object, then the leaf of each of the two doors.
    ASSERT_EQ(room->collision.shapes.size(), 3u);
    // The mesh instances come in the same order as the shapes, floor first and then the doors,
    // which is what lets the surface words be checked by index.
    const auto meshes = room_mesh_instances(*room);
    ASSERT_TRUE(meshes.has_value()) << support::error_text(meshes);
    ASSERT_EQ(meshes->size(), 3u);
    EXPECT_EQ((*meshes)[0].surface->word1, support::ROOM_FLOOR_HIT);
    EXPECT_EQ((*meshes)[1].surface->word1, support::ROOM_DOOR_HIT);
    EXPECT_EQ((*meshes)[2].surface->word1, support::ROOM_DOOR_HIT);

    // Door a stands at (1100, 2000); its leaf is at height 20 + 10 per frame, its wall 20 high.
    const auto probe_hits = [&] {
        // The probe runs along x through door a at height 25. At frame 1 the leaf is at 20 + 10 =
        // 30 and the wall reaches 10 to either side, 20 to 40, so it is hit. At frame 3 the leaf
        // is at 50 and the wall starts at 40, above the probe.
        return world::segment_hits(room->collision, {f(1050.0f), f(2000.0f), f(25.0f), data::NATIVE_ONE},
                                   {f(1150.0f), f(2000.0f), f(25.0f), data::NATIVE_ONE}, 0xFFFFFFFFu, false)
            .size();
    };
    EXPECT_EQ(probe_hits(), 1u);  // shut at frame 1: the wall spans 20..40, across the probe
    protocol::DungeonRoomAdmission newer = room_admission(0, 0, 0);
    newer.room_value = 6;
    for (auto& door : newer.doors) door.words = {768, 768, 768};
    ASSERT_EQ(admit_dungeon_room_snapshot(*room, newer), true);
    EXPECT_EQ(probe_hits(), 0u);  // open at frame 3: the wall has risen to 40..60

    // A repeat of the same frame takes the words but leaves the shapes alone.
    const world::CollisionShape* before = room->collision.shapes.data();
    newer.room_word = 0;
    ASSERT_EQ(admit_dungeon_room_snapshot(*room, newer), false);
    // The buffer's address is compared and not its contents, because a rebuild from unchanged
    // doors would produce equal shapes and go unnoticed.
    EXPECT_EQ(room->collision.shapes.data(), before);
}

// The room step plays the opening the server's snapshot asks for on the shown doors, every door a frame a step
// up to the clip's end, and drops their sounds; the door state, and so the collision, stays where the server put
// it until a snapshot moves it. Without a request the shown doors stand.
TEST(StepShownDoors, PlayTheRequestedOpeningWhileTheCollisionFollowsTheServer) {
    // A step adds 256 to the shown frame, so three steps reach 768, and six steps still show 768
    // because the clip ends there. With no opening requested the doors remain at 0.
    const struct {
        std::uint32_t requested;
        std::uint32_t steps;
        std::uint32_t shown_frame;
    } cases[] = {{1, 1, 256}, {1, 2, 512}, {1, 3, 768}, {1, 6, 768}, {0, 3, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "requested " << c.requested << ", " << c.steps << " steps");
        AdmissionWorld w({.collision = true}, std::vector<std::pair<float, float>>{{1000.0f, 2000.0f}});
        protocol::DungeonRoomAdmission shut = room_admission(0, 0, 0);
        // At frame 0 the leaf is at height 20 and its wall spans 10 to 30, so the probe at 25 hits
        // a shut door here too.
        for (auto& door : shut.doors) door.words = {0, 0, 0};
        auto room = admit_dungeon_room(w.context, w.room.cache, shut);
        ASSERT_TRUE(room.has_value()) << support::error_text(room);
        const auto probe_hits = [&] {
            return world::segment_hits(room->collision, {f(1050.0f), f(2000.0f), f(25.0f), data::NATIVE_ONE},
                                       {f(1150.0f), f(2000.0f), f(25.0f), data::NATIVE_ONE}, 0xFFFFFFFFu, false)
                .size();
        };
        protocol::DungeonRoomAdmission opening = shut;
        opening.room_value = 6;
        // The third parameter carries the request to open. The door words are still zero, so this
        // snapshot is newer without moving the server's doors.
        opening.room_params = {0, 0, c.requested, 0};
        ASSERT_EQ(admit_dungeon_room_snapshot(*room, opening), true);
        for (std::uint32_t i = 0; i < c.steps; ++i) step_shown_doors(room->scene);
        const data::DoorSet& shown = *room->scene.shown_doors;
        ASSERT_EQ(shown.doors.size(), 2u);
        for (const data::RoomDoorActor& door : shown.doors) {
            EXPECT_EQ(door.frame, c.shown_frame);
            EXPECT_EQ(door.pending_frame, c.shown_frame);
        }
        EXPECT_TRUE(shown.sounds.empty());
        // Stepping must not write to the server's doors: they stay at frame 0 even when the shown
        // ones have reached 768.
        for (const data::RoomDoorActor& door : room->scene.doors->doors) EXPECT_EQ(door.frame, 0u);
        EXPECT_EQ(probe_hits(), 1u) << "the server's door is still shut";

        // The server's next snapshot, the opening done, moves the collision, and the shown doors stand open.
        protocol::DungeonRoomAdmission open = opening;
        // This snapshot is copied from the opening one and so still carries the request. It needs
        // a higher frame number to count as newer and move the collision.
        open.room_value = 7;
        for (auto& door : open.doors) door.words = {768, 768, 768};
        ASSERT_EQ(admit_dungeon_room_snapshot(*room, open), true);
        EXPECT_EQ(probe_hits(), 0u) << "the server's door is open";
        EXPECT_EQ(room->scene.shown_doors->doors[0].frame, 768u);
    }
}

TEST(AdmitDungeonRoomDeathTest, ProfilesTheAdmissionOnEveryWayOut) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each run re-executes this test alone, so the switch is read fresh from the environment.
    const auto run = [](bool valid) {
        // The switch has to be set before the admission runs. It is set in the child process of
        // the death test, so the other tests do not see it.
        setenv("OSTWEND_PROFILE_LOAD", "1", 1);
        AdmissionWorld w;
        protocol::DungeonRoomAdmission a = room_admission(0, 0, 0);
        if (!valid) a.room_kind = 4;
        // The exit code tells the parent how the admission ended, 0 for admitted and 3 for
        // refused, while the profile line is matched against the child's error output.
        std::exit(admit_dungeon_room(w.context, w.room.cache, a).has_value() ? 0 : 3);
    };
    const std::string n = "[0-9.e+-]+";
    const std::string head = R"(OSTWEND_LOAD \{"owner":"dungeon-room","resource":"prepare","stages_ms":\[)";
    const std::string tail = R"(\],"total_ms":)" + n + R"(\})";
    EXPECT_EXIT(run(true), testing::ExitedWithCode(0),
                head + R"(\["tileset-and-layout",)" + n + R"(\],\["remaining",)" + n + R"(\])" + tail);
    // Room kind 4 is refused before the tileset and layout stage is recorded, so the report holds
    // only the remaining time. It is still written on this way out.
    EXPECT_EXIT(run(false), testing::ExitedWithCode(3), head + R"(\["remaining",)" + n + R"(\])" + tail);
}

TEST(FieldRooms, AnAdmittedRoomBecomesTheAreaAndARefusedOneLeavesItAlone) {
    AdmissionWorld w;
    FieldScene scene;
    // With no room admitted there is nothing for a snapshot to belong to, so it gets the same
    // refusal as one for another room.
    EXPECT_EQ(support::error_text(apply_field_room_snapshot(scene, room_admission(0, 0, 0))),
              "format: room snapshot belongs to a different admission");
    // The context now belongs to the scene, and the admissions below go through the scene. The
    // world still supplies the cache and the generator's count.
    scene.dungeon_origin = std::move(w.context);
    ASSERT_TRUE(admit_field_room(scene, w.room.cache, room_admission(0, 0, 0)).has_value());
    EXPECT_EQ(scene.area_kind, 1u);
    ASSERT_TRUE(scene.room);
    // The address is kept to show that the refused admission below leaves this very room in place,
    // not an equal copy.
    const ActiveRoom* first = scene.room.get();
    EXPECT_EQ(first->snapshot_frame, 5u);

    protocol::DungeonRoomAdmission outside = room_admission(0, 0, 0);
    outside.position.x = 5000.0f;
    EXPECT_EQ(support::error_text(admit_field_room(scene, w.room.cache, outside)),
              "format: Lathrim arrival is outside its generated room");
    EXPECT_EQ(scene.room.get(), first);

    protocol::DungeonRoomAdmission newer = room_admission(0, 0, 0);
    newer.room_value = 6;
    EXPECT_EQ(apply_field_room_snapshot(scene, newer), true);
    EXPECT_EQ(scene.room->snapshot_frame, 6u);
    // The context is the scene's own: the second room regenerates nothing.
    ASSERT_TRUE(admit_field_room(scene, w.room.cache, room_admission(0, 0, 0)).has_value());
    EXPECT_EQ(w.generator->generated, 1);
    // A full admission replaces the room and starts from its own frame. Going from 6 back to 5 is
    // accepted here, where a snapshot with frame 5 would be stale.
    EXPECT_EQ(scene.room->snapshot_frame, 5u);
}

}  // namespace
}  // namespace ostwend::client
