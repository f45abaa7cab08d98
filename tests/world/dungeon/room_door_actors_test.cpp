/*
 * Tests the two steps that bring a room's doors to the screen. refresh_door_snapshot decides
 * whether the node's shown copy of the door set stays or is replaced by the current state, and
 * present_door_actors draws one model per door, preferring the shown copy and choosing the
 * animation clip by the dungeon kind. The last test pins the fatal stops for a room whose data
 * breaks what drawing relies on.
 */
#include "world/dungeon/room_door_actors.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "desktop/layers.hpp"
#include "support/door_sets.hpp"
#include "support/layer_models.hpp"
#include "world/dungeon/room_scene.hpp"
#include "room_fixture.hpp"

namespace ostwend::world {
namespace {

// The shown copy stays when both sides carry the same nonzero requested sequence, neither has a
// countdown running, the hold byte and door count agree, and no shown door frame is behind the
// state's. Each case starts from two equal sets and breaks or bends one of these conditions.
TEST(RefreshDoorSnapshot, KeepsTheShownCopyOnlyWhileItIsCurrent) {
    const auto state_with = [](std::uint32_t sequence) {
        data::DoorSet set = support::door_set_of(2);
        set.state.requested = sequence;
        set.state.hold = 1;
        set.doors[0].frame = 512;
        set.doors[1].frame = 256;
        return set;
    };
    struct Case {
        const char* label;
        std::function<void(data::DoorSet& state, data::DoorSet& shown)> edit;
        bool kept;
    };
    // The frame test has a direction: with the state's door 1 at 256, a shown 255 is replaced
    // while 257 is kept. Sequence 0 forces a replacement even though both sides agree on it.
    const Case cases[] = {
        {"equal and sequenced", [](auto&, auto&) {}, true},
        {"sequence 0", [](auto& state, auto& shown) { state.state.requested = shown.state.requested = 0; }, false},
        {"other sequence", [](auto&, auto& shown) { shown.state.requested = 8; }, false},
        {"shown one unit behind", [](auto&, auto& shown) { shown.doors[1].frame = 255; }, false},
        {"shown one unit ahead", [](auto&, auto& shown) { shown.doors[1].frame = 257; }, true},
        {"pending on the state", [](auto& state, auto&) { state.state.countdown = 1; }, false},
        {"pending on the shown copy", [](auto&, auto& shown) { shown.state.countdown = 1; }, false},
        {"other state byte", [](auto&, auto& shown) { shown.state.hold = 0; }, false},
        {"other door count", [](auto&, auto& shown) { shown.doors.pop_back(); }, false},
        {"words the rule does not read", [](auto&, auto& shown) { shown.state.settled = shown.state.sounded = 9; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RoomNode node;
        node.doors = state_with(7);
        node.shown_doors = state_with(7);
        // The marker exists on the shown copy alone and is not part of the rule. It reveals
        // whether the copy was left in place, even where the door states are equal anyway.
        node.shown_doors->sounds.push_back({});  // marks the shown copy
        c.edit(*node.doors, *node.shown_doors);
        // Taken after the edit and before the refresh, since the refresh may overwrite the node's
        // copy.
        const data::DoorSet shown_before = *node.shown_doors;
        refresh_door_snapshot(node);
        ASSERT_TRUE(node.shown_doors.has_value());
        if (c.kept) {
            EXPECT_EQ(node.shown_doors->sounds.size(), 1u);
            EXPECT_EQ(node.shown_doors->state, shown_before.state);
        } else {
            EXPECT_EQ(node.shown_doors->sounds.size(), node.doors->sounds.size());
            EXPECT_EQ(node.shown_doors->state, node.doors->state);
            EXPECT_EQ(build_door_snapshot(*node.shown_doors), build_door_snapshot(*node.doors));
        }
    }

    RoomNode first;
    first.doors = state_with(7);
    refresh_door_snapshot(first);  // the first refresh after admission takes the state
    ASSERT_TRUE(first.shown_doors.has_value());
    EXPECT_EQ(build_door_snapshot(*first.shown_doors), build_door_snapshot(*first.doors));

    // A node without a door set must not gain a shown copy, as drawing prefers that copy when it
    // exists.
    RoomNode none;
    refresh_door_snapshot(none);
    EXPECT_FALSE(none.shown_doors.has_value());
}

TEST(PresentDoorActors, EachKindDrawsItsPairsDoorClip) {
    // Kinds 4 to 7 fold onto 0 to 3, 9 onto 8 and 11 onto 10.
    const char* clips[12] = {"ANM_sd1ae0_a", "ANM_sd2ae0_a", "ANM_sd3ae0_a", "ANM_sd5ae0_a",
                             "ANM_sd1ae0_a", "ANM_sd2ae0_a", "ANM_sd3ae0_a", "ANM_sd5ae0_a",
                             "ANM_sd4ae0_a", "ANM_sd4ae0_a", "ANM_sdbae0_a", "ANM_sdbae0_a"};
    // The room gets the clip its kind is expected to use. Picking a clip the room lacks ends the
    // process, as the death test below shows, so a wrong fold cannot pass unnoticed.
    for (std::uint8_t kind = 0; kind < 12; ++kind) {
        SCOPED_TRACE(testing::Message() << "kind " << int{kind});
        fixture::RoomWorld world = fixture::room_world(kind, {.door_clip = clips[kind], .doors = 0});
        auto node = build_room_node(world.cache, "sd1", "ANM_room", world.room.centre, {});
        ASSERT_TRUE(node.has_value()) << support::error_text(node);
        // The door set is attached by hand after the node is built, with the kind passed to it,
        // because the clip choice follows the kind stored in the door set.
        node->doors = support::door_set_of(1, 0, kind);
        node->doors->doors[0].frame = 3 * 256;  // the leaf at the top, 40 up
        desktop::Layers layers;
        present_door_actors(*node, layers, 5, IDENTITY_MATRIX, nullptr, ClumpShading{});
        const auto drawn = support::layer_models(layers);
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0].clump, support::ROOM_DOOR_MODEL);
        EXPECT_EQ(drawn[0].layer, 5);
        // door_set_of places door 1 at (100, 200, 0).
        EXPECT_EQ(drawn[0].at, (std::array<float, 3>{100, 200, 40}));
    }
}

TEST(PresentDoorActors, TheShownCopyWinsAndNoDoorSetDrawsNothing) {
    fixture::RoomWorld world = fixture::room_world(0, {.doors = 0});
    auto node = build_room_node(world.cache, "sd1", "ANM_room", world.room.centre, {});
    ASSERT_TRUE(node.has_value());
    desktop::Layers empty;
    present_door_actors(*node, empty, 0, IDENTITY_MATRIX, nullptr, ClumpShading{});
    EXPECT_TRUE(support::layer_models(empty).empty());

    // The state has two doors and the shown copy one, so a single drawn model proves that the
    // shown copy was used.
    node->doors = support::door_set_of(2);
    node->shown_doors = support::door_set_of(1);
    RoomLighting own;
    // The binding from 3 to 4 must arrive on the drawn door as a swap, so doors take part in the
    // room's palette changes.
    own.palette_bindings = {{3, 4}};
    node->lighting = own;
    desktop::Layers layers;
    present_door_actors(*node, layers, 0, IDENTITY_MATRIX, &own, ClumpShading{});
    const auto drawn = support::layer_models(layers);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].swaps, (std::vector<draw::WordPair>{{3, 4}}));
}

TEST(PresentDoorActorsDeathTest, StopsOnABrokenRoomInvariant) {
    // The room holds the clip of kind 1 while the door set below is of kind 0, so the clip lookup
    // fails during drawing.
    fixture::RoomWorld world = fixture::room_world(0, {.door_clip = "ANM_sd2ae0_a", .doors = 0}, false);
    auto node = build_room_node(world.cache, "sd1", "ANM_room", world.room.centre, {});
    ASSERT_TRUE(node.has_value());
    node->doors = support::door_set_of(1, 0, 0);
    desktop::Layers layers;
    // EXPECT_DEATH runs the statement in a child process, so the node and layers here survive and
    // can be used again for the second case.
    EXPECT_DEATH(present_door_actors(*node, layers, 0, IDENTITY_MATRIX, nullptr, ClumpShading{}),
                 "validated native door animation");
    // Kinds run from 0 to 11, so 12 is the first invalid one. The wrong clip is still in place,
    // yet the message is about the kind: the kind is checked before the clip is looked up.
    node->doors->state.style = 12;
    EXPECT_DEATH(present_door_actors(*node, layers, 0, IDENTITY_MATRIX, nullptr, ClumpShading{}),
                 "invalid Lathrim dungeon type");
}

}  // namespace
}  // namespace ostwend::world
