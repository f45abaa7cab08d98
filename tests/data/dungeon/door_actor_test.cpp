/*
 * Checks how a room's doors are created, stepped, drawn, saved and placed. A door has three
 * cursors that count 256 per clip frame: frame is the one that advances, pending_frame is the pose
 * to draw, and applied_frame is the pose its collision parts stand in. step_room_doors drives a
 * whole set from a request, a countdown and presence flags, and queues sounds; advance_door_frame
 * moves a single door. Snapshots carry the set's state and poses from one set to another. The
 * numbers mostly come from a four-frame clip, where a shut door rests at 256 and an open one at
 * 768.
 */
#include "data/dungeon/door_actor.hpp"

#include "data/dungeon/geometry.hpp"
#include "data/dungeon/rooms.hpp"
#include "data/scene/lathrim_hit.hpp"

#include "support/door_sets.hpp"
#include "support/error_text.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace ostwend::data {
namespace {

using support::error_text;
using support::F;
using support::ONE;
using support::ZERO;

constexpr std::uint8_t DOOR_TEST_STYLE = 0;       // a plain door: its collision follows every step
constexpr std::uint8_t DOOR_TEST_ANIMATED = 3;    // an animated door
constexpr std::uint32_t DOOR_TEST_SOUND = 45;     // style 0's
// Presence flags are indexed by door and there are four of them whatever the size of the set; with
// a one-door set the last three have nothing to act on.
constexpr std::array<std::uint8_t, 4> DOOR_TEST_ALL{1, 1, 1, 1};

NativeVec3 door_test_vec(float x, float y, float z) { return {support::f(x), support::f(y), support::f(z)}; }

TEST(AdvanceDoorFrame, StepsHoldsAndWrapsTheCursor) {
    // from is the cursor before the step, frame and pending are the values expected after it, and
    // settled is the expected return value.
    struct Case {
        std::uint32_t frames;
        bool loops;
        std::uint32_t from;
        std::uint32_t frame, pending;
        bool settled;
    };
    // The last cursor is (frames - 1) * 256, so 768 for four frames. Without looping, a step is
    // cut off there: 700 + 256 would be 956 but gives 768. With looping, reaching the end from 512
    // puts frame back to 0 while pending keeps 768, so the last pose is still shown, and the door
    // does not settle. Clips of one or no frames have nowhere to go and settle at 0.
    const Case cases[] = {
        {4, false, 0, 256, 256, false},   {4, false, 100, 356, 356, false}, {4, false, 512, 768, 768, true},
        {4, false, 768, 768, 0, true},    {4, false, 700, 768, 768, true},  // a partial last step
        {4, true, 512, 0, 768, false},    {4, true, 256, 512, 512, false},   {1, false, 0, 0, 0, true},
        {0, false, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        DoorSet set = support::door_set_of(1, 0, DOOR_TEST_STYLE, support::door_set_table(c.frames, c.loops));
        RoomDoorActor& door = set.doors[0];
        door.frame = c.from;
        // Zero marks a pending frame that the step did not write, as when the cursor already rests
        // at the end (768 gives pending 0). The override is filled in for the same purpose: it
        // survives only if the cursor did not move.
        door.pending_frame = 0;
        door.pending_override = native_identity_matrix();
        EXPECT_EQ(advance_door_frame(set, 0), c.settled) << c.frames << " " << c.from;
        EXPECT_EQ(door.frame, c.frame) << c.frames << " " << c.from;
        EXPECT_EQ(door.pending_frame, c.pending) << c.frames << " " << c.from;
        // A cursor that moved shows its new frame without the sunk child.
        EXPECT_EQ(door.pending_override.has_value(), c.pending == 0) << c.frames << " " << c.from;
    }
}

TEST(NewDoorSet, StartsShutOrFullyOpenAndHoldsFourDoors) {
    const DoorSet shut = support::door_set_of(2);
    // A shut door starts one step in, at 256, not at 0.
    EXPECT_EQ(shut.doors[1].frame, 256u);
    EXPECT_EQ(shut.doors[1].applied_frame, 256u);
    EXPECT_EQ(shut.state.sounded, 0u);
    const DoorSet open = support::door_set_of(4, 1);
    for (const RoomDoorActor& door : open.doors) {
        EXPECT_EQ(door.frame, 768u);
        EXPECT_EQ(door.pending_frame, 768u);
        EXPECT_EQ(door.applied_frame, 768u);
    }
    EXPECT_EQ(open.state.sounded, 1u);
    // A set without doors does not record an opening as sounded, even when it is created open.
    EXPECT_EQ(support::door_set_of(0, 1).state.sounded, 0u);

    // The collision parts follow the clip's hierarchy under the placement.
    ASSERT_EQ(open.doors[0].parts.size(), 2u);
    EXPECT_EQ(open.doors[0].parts[1].binding, (std::pair<std::uint32_t, std::uint32_t>{1, 1}));
    EXPECT_EQ(support::native_value(open.doors[0].parts[1].matrix[3][1]), 200);
    EXPECT_EQ(support::native_value(open.doors[0].parts[1].matrix[3][2]), 20);

    const std::vector<NativeMat4> five(5, native_identity_matrix());
    EXPECT_EQ(error_text(new_door_set(DOOR_TEST_STYLE, five, support::door_set_table(), 0)),
              "format: Lathrim door actor capacity exceeded");
    // The clip has two objects, so 2 is the first index outside it and 7 lies well beyond. Both
    // the part bindings and the blocking child are checked against that count. Passing a single
    // placement keeps the capacity check from refusing first.
    for (const std::uint32_t stray : {2u, 7u}) {
        auto bad_binding = support::door_set_table();
        bad_binding->part_bindings.push_back({stray, 0});
        EXPECT_EQ(error_text(new_door_set(DOOR_TEST_STYLE, std::span(five).first(1), bad_binding, 0)),
                  "format: Lathrim door parts outside the objects of door clip ANM_sd1ae0_a");
        auto bad_child = support::door_set_table();
        bad_child->blocking_child = stray;
        EXPECT_EQ(error_text(new_door_set(DOOR_TEST_STYLE, std::span(five).first(1), bad_child, 0)),
                  "format: Lathrim door parts outside the objects of door clip ANM_sd1ae0_a");
    }
}

TEST(NewDoorSet, OpensByStepsWhateverTheFrameCount) {
    // The open pose after frame-count steps, also for a count no stepping loop could finish.
    struct Case {
        std::uint32_t frames;
        bool loops;
        std::uint32_t frame, pending;
    };
    // A looping clip of n > 1 frames is back at 0 after n - 1 steps, so the n-th step always
    // leaves 256: three frames go 256, 0 (pending 512), 256. Without looping the cursor ends at (n
    // - 1) * 256, which for 0x00FFFFFF frames is 0xFFFFFE00 and still fits 32 bits.
    const Case cases[] = {
        {4, true, 256, 256},  // 256, 512, wrap (pending 768), 256
        {3, true, 256, 256},  {1, true, 0, 0}, {0, false, 0, 0},
        {0x00FFFFFF, false, 0xFFFFFE00u, 0xFFFFFE00u},
        {0x00FFFFFF, true, 256, 256},
    };
    for (const Case& c : cases) {
        const DoorSet set = support::door_set_of(1, 1, DOOR_TEST_STYLE, support::door_set_table(c.frames, c.loops));
        EXPECT_EQ(set.doors[0].frame, c.frame) << c.frames;
        EXPECT_EQ(set.doors[0].pending_frame, c.pending) << c.frames;
        EXPECT_EQ(set.doors[0].applied_frame, c.pending) << c.frames;
    }
}

TEST(NewDoorActor, StepsFromFrameZeroByTheCursorRule) {
    struct Case {
        bool loops;
        std::uint32_t steps, frame, pending;
    };
    // Four looping frames repeat every three steps, so seven steps equal one and give 256. Without
    // looping, nine steps stop at 768 after the third, and pending keeps the 768 written then,
    // since later steps leave it alone.
    const Case cases[] = {
        {true, 3, 0, 768}, {true, 7, 256, 256}, {true, 0, 0, 0}, {false, 2, 512, 512}, {false, 9, 768, 768},
    };
    for (const Case& c : cases) {
        const RoomDoorActor door = new_door_actor(support::door_set_placement(1), support::door_set_table(4, c.loops), c.steps);
        EXPECT_EQ(door.frame, c.frame) << c.loops << " " << c.steps;
        EXPECT_EQ(door.pending_frame, c.pending) << c.loops << " " << c.steps;
    }
}

TEST(NewDoorActor, TheClosedFormAgreesWithSteppingForEveryFrameCount) {
    // From 2^24 frames on the cursor's 32-bit end wraps; 2^24 k + 1 frames wrap it to exactly 0.
    for (const std::uint32_t frames : {2u, 4u, 0x00FFFFFFu, 0x01000000u, 0x01000001u, 0x01000006u, 0x02000001u,
                                       0xFFFFFFFFu}) {
        for (const bool loops : {false, true}) {
            const auto table = support::door_set_table(frames, loops);
            // This door starts with zero steps and is then advanced one step at a time, while the
            // other is created afresh with the whole step count. The two must agree after each
            // step, not only at the end.
            DoorSet stepped;
            stepped.doors.push_back(new_door_actor(support::door_set_placement(1), table, 0));
            // Twelve steps are enough to go past the short ends that wrapping produces. With
            // 0x01000006 frames, (frames - 1) * 256 is 1280 in 32 bits, the end of a six-frame
            // clip, which the fifth step reaches; the remaining steps cover holding or looping
            // from there.
            for (std::uint32_t steps = 1; steps <= 12; ++steps) {
                SCOPED_TRACE(testing::Message() << frames << " frames, loops " << loops << ", " << steps << " steps");
                advance_door_frame(stepped, 0);
                const RoomDoorActor closed = new_door_actor(support::door_set_placement(1), table, steps);
                EXPECT_EQ(closed.frame, stepped.doors[0].frame);
                EXPECT_EQ(closed.pending_frame, stepped.doors[0].pending_frame);
            }
        }
    }
}

TEST(StepRoomDoors, OpeningQueuesTheSoundOncePerPresentDoor) {
    for (const std::uint8_t style : {DOOR_TEST_STYLE, DOOR_TEST_ANIMATED}) {
        DoorSet set = support::door_set_of(3, 0, style);
        const std::array<std::uint8_t, 4> present{1, 0, 1, 0};
        step_room_doors(set, style, 1, true, present);
        ASSERT_EQ(set.sounds.size(), 2u);
        // Sounds are queued in door order with absent doors left out, so the second sound belongs
        // to door 2, and its position is the translation row of that door's placement.
        EXPECT_EQ(set.sounds[1].position, set.doors[2].placement[3]);
        EXPECT_EQ(set.sounds[0].sound, door_sound_id(style));
        EXPECT_EQ(set.doors[0].frame, 512u);
        EXPECT_EQ(set.doors[1].frame, 256u);  // absent: untouched
        // A plain door's collision follows at once; an animated one's waits.
        EXPECT_EQ(set.doors[0].applied_frame, style == DOOR_TEST_STYLE ? 512u : 256u);
        // Emptying the queue first means that anything found after the next step was added by it.
        // Nothing is, because the request was already sounded in the first step.
        set.sounds.clear();
        step_room_doors(set, style, 1, true, present);
        EXPECT_TRUE(set.sounds.empty());
        // The second step takes door 0 from 512 to 768, the last frame, so the set settles under
        // both styles. The flag on the door itself is raised for the animated style only.
        EXPECT_EQ(set.state.settled, 1u);
        EXPECT_EQ(set.doors[0].settled, style == DOOR_TEST_ANIMATED ? 1 : 0);
        EXPECT_EQ(set.state.requested, 1u);
    }
    EXPECT_EQ(door_sound_id(3), 51u);
    EXPECT_EQ(door_sound_id(8), 48u);
    EXPECT_EQ(door_sound_id(11), 45u);
}

// A held set marks the opening as sounded although it queues no sound and moves no door. A
// disabled step stores the request but leaves the countdown and the cursors as they were.
TEST(StepRoomDoors, HeldDoorsAndADisabledStepOnlyRecordTheRequest) {
    DoorSet held = support::door_set_of(1);
    held.state.hold = 1;
    step_room_doors(held, DOOR_TEST_STYLE, 1, true, DOOR_TEST_ALL);
    EXPECT_EQ(held.state.sounded, 1u);
    EXPECT_TRUE(held.sounds.empty());
    EXPECT_EQ(held.doors[0].frame, 256u);

    DoorSet disabled = support::door_set_of(1);
    disabled.state.countdown = 2;
    step_room_doors(disabled, DOOR_TEST_STYLE, 1, false, DOOR_TEST_ALL);
    EXPECT_EQ(disabled.state.requested, 1u);
    EXPECT_EQ(disabled.state.countdown, 2u);
    EXPECT_EQ(disabled.doors[0].frame, 256u);
}

TEST(StepRoomDoors, CountdownSinksTheBlockingChildThenResets) {
    DoorSet set = support::door_set_of(1);
    set.state.countdown = 4;  // the door clip's frame count: the closing sound comes with the first step
    // The countdown runs 4, 3, 2, 1 over the first three steps, and each of them lowers the
    // blocking child by 6.4: from 20 to 13.6, then 7.2, then 0.8. The sound comes only with the
    // first, where the countdown equals the clip's frame count.
    step_room_doors(set, DOOR_TEST_STYLE, 0, true, DOOR_TEST_ALL);
    EXPECT_EQ(set.sounds.size(), 1u);
    EXPECT_EQ(set.state.countdown, 3u);
    ASSERT_TRUE(set.doors[0].applied_override.has_value());
    EXPECT_NEAR(support::native_value((*set.doors[0].applied_override)[3][2]), 20 - 6.4, 1e-5);
    step_room_doors(set, DOOR_TEST_STYLE, 0, true, DOOR_TEST_ALL);
    step_room_doors(set, DOOR_TEST_STYLE, 0, true, DOOR_TEST_ALL);
    EXPECT_EQ(set.sounds.size(), 1u);
    EXPECT_NEAR(support::native_value((*set.doors[0].applied_override)[3][2]), 20 - 3 * 6.4, 1e-4);
    // The child's part moved with the override, under the placement.
    EXPECT_NEAR(support::native_value(set.doors[0].parts[1].matrix[3][2]), 20 - 3 * 6.4, 1e-4);

    step_room_doors(set, DOOR_TEST_STYLE, 0, true, DOOR_TEST_ALL);  // countdown 1: reset in this step
    EXPECT_EQ(set.state.countdown, 0u);
    EXPECT_FALSE(set.doors[0].pending_override.has_value());
    // For this plain door the reset reaches the collision in the same step: the applied override
    // goes together with the pending one, and the child's part is back at its rest height of 20.
    EXPECT_FALSE(set.doors[0].applied_override.has_value());
    EXPECT_EQ(set.doors[0].applied_frame, 256u);
    EXPECT_EQ(support::native_value(set.doors[0].parts[1].matrix[3][2]), 20);
}

// The request decides the pose, so it has to be read before it is cleared. Cleared first, a
// request of 1 would leave the doors shut at 256 instead of open at 768. The sounded flag ends up
// matching the pose that was chosen.
TEST(ResetRoomDoors, ReadsTheRequestBeforeClearingIt) {
    DoorSet set = support::door_set_of(2);
    set.state.requested = 1;
    reset_room_doors(set);
    EXPECT_EQ(set.state.requested, 0u);
    EXPECT_EQ(set.state.sounded, 1u);
    EXPECT_EQ(set.doors[1].frame, 768u);
    EXPECT_EQ(set.doors[1].applied_frame, 768u);

    set.state.requested = 0;
    reset_room_doors(set);
    EXPECT_EQ(set.state.sounded, 0u);
    EXPECT_EQ(set.doors[1].frame, 256u);

    DoorSet empty = support::door_set_of(0);
    // The numbers all start non-zero so that a cleared one shows: the second to fourth become 0,
    // while the first keeps its 5 and the fifth its 1.
    empty.state = {5, 1, 1, 1, 1, DOOR_TEST_STYLE};
    reset_room_doors(empty);
    EXPECT_EQ(empty.state, (DoorState{5, 0, 0, 0, 1, DOOR_TEST_STYLE}));
}

TEST(PoseDoorForDrawing, UsesThePendingFrameAndOverride) {
    DoorSet set = support::door_set_of(1);
    // Sinking changes the pending pose alone. The drawn child drops from 20 to 10 while its
    // collision part stays at 20 until the pose is applied.
    sink_door_blocking_child(set, 0, F(0x41200000));  // 10
    const auto posed = pose_door_for_drawing(set.doors[0]);
    ASSERT_EQ(posed.size(), 2u);
    EXPECT_EQ(posed[1].object, 11);
    EXPECT_EQ(posed[1].scalar, support::HALF);
    EXPECT_EQ(posed[0].scalar, ONE);
    EXPECT_EQ(support::native_value(posed[1].matrix[3][2]), 10);
    EXPECT_EQ(support::native_value(posed[1].matrix[3][0]), 100);
    // Not yet applied: the collision still has the child at rest.
    EXPECT_EQ(support::native_value(set.doors[0].parts[1].matrix[3][2]), 20);
}

TEST(DoorSnapshot, RoundTripsTheWholeState) {
    DoorSet from = support::door_set_of(2);
    from.state.countdown = 3;
    step_room_doors(from, DOOR_TEST_STYLE, 0, true, DOOR_TEST_ALL);
    step_room_doors(from, DOOR_TEST_STYLE, 1, true, {1, 0, 0, 0});
    // The hold is set after the stepping, since a held set would not have moved its doors.
    from.state.hold = 1;
    const DoorSnapshot snapshot = build_door_snapshot(from);

    // The target starts open, with a sound waiting, so it differs from the source in frames and
    // queue. Applying the snapshot must replace the poses and also empty the queue.
    DoorSet to = support::door_set_of(2, 1);
    to.sounds.push_back({});
    ASSERT_TRUE(apply_door_snapshot(to, snapshot).has_value());
    EXPECT_EQ(build_door_snapshot(to), snapshot);
    EXPECT_TRUE(to.sounds.empty());
    EXPECT_EQ(to.state, from.state);
    // The collision parts are compared too, so a target whose parts still stood in its old open
    // pose would fail here.
    for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(to.doors[i].parts, from.doors[i].parts) << i;
}

// A snapshot is taken over as a whole or not at all. Cursors may reach 768, the last one of the
// four-frame clip, but not 769. A translation must be finite in each lane, yet only where its
// present flag is set: the largest finite magnitude passes, and a NaN under a clear flag is
// ignored.
TEST(DoorSnapshot, ARefusedSnapshotLeavesTheSetUnchanged) {
    const DoorSet original = support::door_set_of(2);
    const DoorSnapshot good = build_door_snapshot(original);
    const NativeFloat inf{0x7F800000}, nan{0x7FC00000}, huge{0xFF7FFFFF};
    struct Case {
        const char* what;
        // A plain function pointer accepts only lambdas without captures, so the float that an
        // edit writes is handed in through lane. Edits that need none get ZERO.
        void (*edit)(DoorSnapshot&, NativeFloat);
        NativeFloat lane;
        bool accepted;
    };
    const Case cases[] = {
        {"frame at the end", [](DoorSnapshot& s, NativeFloat) { s.entries[1].frame = 768; }, ZERO, true},
        {"frame past the end", [](DoorSnapshot& s, NativeFloat) { s.entries[1].frame = 769; }, ZERO, false},
        {"pending past", [](DoorSnapshot& s, NativeFloat) { s.entries[0].pending_frame = 769; }, ZERO, false},
        {"applied past", [](DoorSnapshot& s, NativeFloat) { s.entries[1].applied_frame = 1024; }, ZERO, false},
        {"pending infinite",
         [](DoorSnapshot& s, NativeFloat v) { s.entries[0].pending_present = 1, s.entries[0].pending_translation[2] = v; },
         inf, false},
        {"applied nan",
         [](DoorSnapshot& s, NativeFloat v) { s.entries[1].applied_present = 1, s.entries[1].applied_translation[3] = v; },
         nan, false},
        {"applied largest finite",
         [](DoorSnapshot& s, NativeFloat v) { s.entries[1].applied_present = 1, s.entries[1].applied_translation[0] = v; },
         huge, true},
        {"clear flag ignores its lanes",
         [](DoorSnapshot& s, NativeFloat v) { s.entries[0].pending_translation = {v, v, v, v}; }, nan, true},
        {"style", [](DoorSnapshot& s, NativeFloat) { s.style = 1; }, ZERO, false},
        {"door count", [](DoorSnapshot& s, NativeFloat) { s.entries.pop_back(); }, ZERO, false},
    };
    for (const Case& c : cases) {
        DoorSnapshot snapshot = good;
        c.edit(snapshot, c.lane);
        DoorSet set = support::door_set_of(2);
        set.sounds.push_back({});
        const auto applied = apply_door_snapshot(set, snapshot);
        EXPECT_EQ(applied.has_value(), c.accepted) << c.what;
        if (c.accepted) continue;
        // A successful apply empties the sound queue, so the sound queued above must still be
        // there after a refusal.
        EXPECT_EQ(set.sounds.size(), 1u) << c.what;
        EXPECT_EQ(build_door_snapshot(set), good) << c.what;
    }
    DoorSet set = support::door_set_of(2);
    DoorSnapshot mismatched = good;
    mismatched.style = 2;
    EXPECT_EQ(error_text(apply_door_snapshot(set, mismatched)),
              "format: Lathrim door snapshot does not match generated room");
    mismatched = good;
    mismatched.entries[0].frame = 769;
    // A wrong style or door count and a bad pose give different messages: the first means that the
    // snapshot belongs to another room, the second that its values are out of range.
    EXPECT_EQ(error_text(apply_door_snapshot(set, mismatched)), "format: invalid Lathrim door snapshot pose");
}

TEST(BuildRoomDoors, PlacesTheRoomsDoorObjects) {
    auto set = std::make_shared<DungeonRoomSet>();
    const auto table = support::door_set_table();
    set->doors = *table;
    AnimationClip room;
    room.frame_count = 2;
    // Only the names with a suffix after OBJ_0pae0 become doors here, objects 0 and 3; the bare
    // name and the wall do not. Each object's track puts it at x = its index, so the placement
    // shows which object a door came from.
    const char* names[] = {"OBJ_0pae0_a", "OBJ_0pae0", "OBJ_wall", "OBJ_0pae0_b"};
    for (std::uint32_t i = 0; i < 4; ++i) {
        set->index.objects.push_back({names[i], 0});
        room.objects.push_back({i, i});
        ObjectTrack track;
        track.object = track.target = i;
        track.position = {CurveKind::Constant, door_test_vec(float(i), 0, 0), {}};
        track.scale = {CurveKind::Constant, {ONE, ONE, ONE}, {}};
        room.tracks.push_back(track);
    }
    set->clips.push_back(room);
    set->clips_by_name["room"] = 0;
    DungeonRoomResources resources;
    resources.room_sets[{DOOR_TEST_STYLE, "sd1"}] = set;
    FloorRoom floor_room;
    floor_room.resource_name = "room";
    floor_room.style_name = "sd1";
    floor_room.centre = {support::f(1000), support::f(2000), ZERO, ZERO};

    const auto doors = build_room_doors(resources, DOOR_TEST_STYLE, floor_room, 0);
    ASSERT_TRUE(doors.has_value()) << error_text(doors);
    ASSERT_EQ(doors->doors.size(), 2u);
    EXPECT_EQ(support::native_value(doors->doors[0].placement[3][0]), 1000);
    // The placement is the object's own position moved by the room's centre: object 3 gives x =
    // 1000 + 3, and y is the centre's 2000.
    EXPECT_EQ(support::native_value(doors->doors[1].placement[3][0]), 1003);
    EXPECT_EQ(support::native_value(doors->doors[1].placement[3][1]), 2000);

    floor_room.resource_name = "hall";
    EXPECT_EQ(error_text(build_room_doors(resources, DOOR_TEST_STYLE, floor_room, 0)), "not found: hall");
    // resource_name still holds the unknown "hall", yet the error is now about the room set. The
    // set is looked up by style and style name before the clip is looked up inside it.
    floor_room.style_name = "sd2";
    EXPECT_EQ(error_text(build_room_doors(resources, DOOR_TEST_STYLE, floor_room, 0)),
              "format: Lathrim dungeon resource was not loaded");
}

}  // namespace
}  // namespace ostwend::data
