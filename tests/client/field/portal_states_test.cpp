/*
 * Feeds lists of portal records to a portal state and checks which lists are taken, how the items
 * are ordered, which sounds are queued and which circle animation each state code selects. Small
 * builders make a valid record, and a case then spoils or changes one part of it. The state is
 * made with new_portal_state from a scene word and a first list, and later lists go through
 * update_portal_states, which either applies a list or refuses it with the state untouched. The
 * last suite works without a state and asks portal_on_scene_side directly whether a record's key
 * belongs to a scene word.
 */
#include "client/field/portal_states.hpp"

#include "client/field/field_portal_draw.hpp"
#include "data/scene/scene_resource.hpp"
#include "protocol/admission/location.hpp"

#include "support/archive_fixture.hpp"
#include "support/magic_circle_scene.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace ostwend::client {
namespace {

constexpr std::uint32_t CLOSED_LAST_FRAME = 3;  // "ANM_xmagcir1" has 4 frames
// Frames count from 0, so six frames end at 5. The animation cursor holds 256 units a frame, which
// makes this end 5 * 256 = 1280 there.
constexpr std::uint32_t OPEN_LAST_FRAME = 5;    // "ANM_xmagcir2" has 6

// Loading succeeds even when the options leave out one of the two clips; the refusal for a missing
// clip comes later, from new_portal_state, and one of the tests relies on that split.
world::MagicCircleAssets circle_assets(support::MagicCircleSceneOptions options = {.closed_clip = true,
                                                                                   .open_clip = true}) {
    const auto archive =
        support::scanned_archive("portal-circles", {{"xmagcir", support::magic_circle_scene(options)}});
    EXPECT_TRUE(archive);
    auto assets = world::load_magic_circle_assets(*archive);
    EXPECT_TRUE(assets) << assets.error().text();
    return std::move(*assets);
}

const std::uint32_t SURFACE = portal_scene_word(protocol::Surface{});
// Index 1 matches the dungeon that dungeon_portal writes into key byte 1. Floor 3 and room 4 are
// where the player stands, which matters for the sounds and not for which rooms' portals are
// accepted.
const std::uint32_t DUNGEON = portal_scene_word(protocol::Dungeon{.index = 1, .floor = 3, .room = 4});
const std::uint32_t HOLY_GROUND = portal_scene_word(protocol::HolyGround{.section = 1});

// Key byte 0 stays 0 for a surface portal, and the cells go into bytes 2 and 3. The position is
// fixed and does not follow the cells, so a case can vary either one alone.
PortalRecord surface_portal(std::uint8_t cell_x, std::uint8_t cell_y, std::uint16_t state = 0) {
    PortalRecord r;
    r.key = {0, 7, cell_x, cell_y, 0, 0, 0, 0};
    r.position = {1000.0f, 2000.0f, 30.0f, 1.0f};
    r.state = state;
    return r;
}

// Key byte 0 is 1 for a dungeon portal, followed by the dungeon, floor, room and id in bytes 1 to
// 4.
PortalRecord dungeon_portal(std::uint8_t floor, std::uint8_t room, std::uint8_t id, std::uint16_t state = 0) {
    PortalRecord r;
    r.key = {1, 1, floor, room, id, 0, 0, 0};
    r.position = {5000.0f, 6000.0f, -40.0f, 1.0f};
    r.state = state;
    return r;
}

// Both circle sets, loaded once for the whole program.
const world::MagicCircleAssets& both_circle_sets() {
    static const world::MagicCircleAssets assets = circle_assets();
    return assets;
}

// Goes through the overload that takes loaded assets, so the many states made here do not scan an
// archive each time.
PortalState portal_state(std::uint32_t scene_word, std::vector<PortalRecord> initial = {}) {
    auto state = new_portal_state(both_circle_sets(), scene_word, initial);
    EXPECT_TRUE(state) << state.error();
    return std::move(*state);
}

// Keeps the order of the items, so comparing the result also checks how they are sorted.
std::vector<PortalRecord> item_records(const PortalState& state) {
    std::vector<PortalRecord> out;
    for (const PortalItem& item : state.items) out.push_back(item.record);
    return out;
}

std::vector<std::uint32_t> sound_ids(const PortalState& state) {
    std::vector<std::uint32_t> out;
    for (const PortalSound& s : state.sounds) out.push_back(s.id);
    return out;
}

// Axes 0 to 2 are the coordinates and 3 is the fourth word, which has to be exactly 1.
PortalRecord moved(PortalRecord r, std::size_t axis, float value) {
    r.position[axis] = value;
    return r;
}

PortalRecord keyed(PortalRecord r, std::size_t byte, std::uint8_t value) {
    r.key[byte] = value;
    return r;
}

TEST(PortalStates, ListsAreCheckedWholeBeforeAnythingChanges) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    // The limits differ by scene. On the surface x may equal 48000 and the cells end at 39; in a
    // dungeon x must stay below 60000, floor 9 and room 14 pass while 10 and 15 do not; in section
    // 1 coordinates are free of the ring but still bounded. Dungeon index 3 and section 2 are
    // refused for the scene itself, with keys that otherwise fit.
    const struct {
        const char* name;
        std::uint32_t scene;
        PortalRecord record;
        bool accepted;
    } cases[] = {
        {"surface x at the ring's end", SURFACE, moved(surface_portal(1, 1), 0, 48000.0f), true},
        {"surface x past the ring", SURFACE, moved(surface_portal(1, 1), 0, 48000.5f), false},
        {"surface y below zero", SURFACE, moved(surface_portal(1, 1), 1, -0.5f), false},
        {"surface cell 39", SURFACE, surface_portal(39, 39), true},
        {"surface cell 40", SURFACE, surface_portal(3, 40), false},
        {"dungeon key in a surface scene", SURFACE, dungeon_portal(3, 4, 1), false},
        {"dungeon x below the room's end", DUNGEON, moved(dungeon_portal(3, 4, 1), 0, 59999.0f), true},
        {"dungeon x at the room's end", DUNGEON, moved(dungeon_portal(3, 4, 1), 0, 60000.0f), false},
        {"dungeon z past the bound", DUNGEON, moved(dungeon_portal(3, 4, 1), 2, -100001.0f), false},
        {"another dungeon's key", DUNGEON, keyed(dungeon_portal(3, 4, 1), 1, 2), false},
        {"floor 10", DUNGEON, dungeon_portal(10, 4, 1), false},
        {"room 15", DUNGEON, dungeon_portal(3, 15, 1), false},
        {"another room of the dungeon", DUNGEON, dungeon_portal(9, 14, 1), true},
        {"surface key in a dungeon", DUNGEON, surface_portal(1, 1), false},
        {"dungeon index 3", portal_scene_word(protocol::Dungeon{.index = 3}),
         keyed(dungeon_portal(0, 0, 1), 1, 3), false},
        {"scene floor 10", portal_scene_word(protocol::Dungeon{.index = 1, .floor = 10}),
         dungeon_portal(0, 0, 1), false},
        {"fourth word 0.999", SURFACE, moved(surface_portal(1, 1), 3, 0.999f), false},
        {"fourth word 2.0", SURFACE, moved(surface_portal(1, 1), 3, 2.0f), false},
        {"not-a-number z", SURFACE, moved(surface_portal(1, 1), 2, nan), false},
        {"infinite word", SURFACE, [] { auto r = surface_portal(1, 1); r.words[1] = inf; return r; }(), false},
        {"not-a-number last word", SURFACE, [] { auto r = surface_portal(1, 1); r.word = nan; return r; }(), false},
        {"state code 6", SURFACE, surface_portal(1, 1, 6), false},
        {"section surface key off the ring", HOLY_GROUND,
         [] { auto r = surface_portal(1, 1); r.position = {-5000.0f, 70000.0f, 9000.0f, 1.0f}; return r; }(), true},
        {"section coordinate past the bound", HOLY_GROUND,
         moved(surface_portal(1, 1), 1, 100000.5f), false},
        {"section dungeon key", HOLY_GROUND, dungeon_portal(3, 4, 1), false},
        {"section 2", portal_scene_word(protocol::HolyGround{.section = 2}), surface_portal(1, 1), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PortalState state = portal_state(c.scene);
        // A good record ahead of the tested one: a refusal must undo nothing it would have done.
        const bool surface_keys = c.scene == SURFACE || c.scene == HOLY_GROUND;
        // The good record has to suit the scene and differ in key from the tested one, since a
        // repeated key is refused too. Hence cells (0, 0) or id 9, and dungeon 3 in the key for
        // that scene, so that a refusal can come only from the case's own fault.
        PortalRecord good = surface_keys ? surface_portal(0, 0) : dungeon_portal(0, 0, 9);
        if (c.scene == portal_scene_word(protocol::Dungeon{.index = 3})) good.key[1] = 3;
        const std::vector<PortalRecord> list{good, c.record};
        const auto result = update_portal_states(state, false, true, list);
        EXPECT_EQ(result.has_value(), c.accepted) << (result ? "" : result.error());
        if (c.accepted) {
            EXPECT_EQ(state.items.size(), 2u);
            continue;
        }
        EXPECT_EQ(result.error(), PORTAL_LIST_REFUSED);
        EXPECT_TRUE(state.items.empty());
        EXPECT_TRUE(state.seen.empty());
    }

    PortalState state = portal_state(SURFACE, {surface_portal(2, 2, 1)});
    // Two records with one key make the list invalid even though their states differ. Both flags
    // are set, yet the portal at (2, 2) survives, so the check must come before the reset clears
    // anything.
    const std::vector<PortalRecord> repeated{surface_portal(5, 5), surface_portal(5, 5, 3)};
    EXPECT_EQ(update_portal_states(state, true, true, repeated).error(), PORTAL_LIST_REFUSED);
    EXPECT_EQ(item_records(state), (std::vector<PortalRecord>{surface_portal(2, 2, 1)}));
}

TEST(PortalStates, OpeningSoundsFollowTheStateCodes) {
    // In these cases leaving state 0 queues 216 and 217, and going from below 3 to 3 or above
    // queues 215 after them. So 0 to 5 crosses both and gives three sounds, 1 to 4 gives only 215,
    // and 3 to 5 or a step back from 4 to 2 gives none.
    const struct {
        std::uint16_t from, to;
        std::vector<std::uint32_t> ids;
    } cases[] = {
        {0, 5, {216, 217, 215}}, {0, 1, {216, 217}}, {0, 3, {216, 217, 215}}, {1, 2, {}},
        {1, 4, {215}},           {2, 3, {215}},      {3, 5, {}},              {4, 2, {}},
        {2, 2, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
        PortalState state = portal_state(SURFACE, {surface_portal(4, 4, c.from)});
        ASSERT_TRUE(update_portal_states(state, false, false, std::vector{surface_portal(4, 4, c.to)}));
        EXPECT_EQ(sound_ids(state), c.ids);
        // Each sound carries the position of its portal, fourth word included.
        for (const PortalSound& s : state.sounds)
            EXPECT_EQ(s.position, (std::array<float, 4>{1000.0f, 2000.0f, 30.0f, 1.0f}));
    }

    // Only portals of the room the player stands in are heard; a section hears none.
    PortalState dungeon = portal_state(DUNGEON, {dungeon_portal(3, 4, 1), dungeon_portal(3, 5, 1)});
    // Both portals make the same change from 0 to 3, but the scene word names floor 3, room 4, so
    // room 5 stays silent and three sounds are queued instead of six.
    ASSERT_TRUE(update_portal_states(dungeon, false, false,
                                     std::vector{dungeon_portal(3, 4, 1, 3), dungeon_portal(3, 5, 1, 3)}));
    EXPECT_EQ(sound_ids(dungeon), (std::vector<std::uint32_t>{216, 217, 215}));
    PortalState section = portal_state(HOLY_GROUND, {surface_portal(4, 4)});
    // The same change from 0 to 5 queues three sounds on the surface.
    ASSERT_TRUE(update_portal_states(section, false, false, std::vector{surface_portal(4, 4, 5)}));
    EXPECT_TRUE(section.sounds.empty());
}

TEST(PortalStates, StateCodesChooseTheCircleAnimation) {
    struct Expected {
        // Not the same as the state code: codes 4 and 5 both give 4. The circle's particle mode
        // must equal it as well.
        std::uint32_t kind;
        bool open;
        std::uint32_t frame;  // whole frames
        std::uint32_t value;
    };
    // Codes 0 and 1 play the closed clip, from frame 0 for a new portal and onward from frame 2
    // for a held one. Codes 2 and 3 start the open clip at 0 in both columns, and 4 and 5 go
    // straight to its last frame.
    const struct {
        std::uint16_t code;
        Expected fresh;     // a new portal
        Expected existing;  // a portal first seen in state 1 at frame 2
    } cases[] = {
        {0, {0, false, 0, 0}, {0, false, 2, 0}},  // the clip plays on
        {1, {1, false, 0, 0}, {1, false, 2, 9}},
        {2, {2, true, 0, 9}, {2, true, 0, 9}},
        {3, {3, true, 0, 0}, {3, true, 0, 0}},
        {4, {4, true, OPEN_LAST_FRAME, 9}, {4, true, OPEN_LAST_FRAME, 9}},
        {5, {4, true, OPEN_LAST_FRAME, 66}, {4, true, OPEN_LAST_FRAME, 66}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // Clips are stored as indices, so the scene is needed to turn the expected clip name into
        // one.
        const auto check = [](const PortalItem& item, const Expected& e, const data::SceneResource& scene) {
            EXPECT_EQ(item.animation.state, e.kind);
            EXPECT_EQ(item.animation.open, e.open);
            EXPECT_EQ(item.animation.cursor.clip, scene.clip_by_name.at(e.open ? "ANM_xmagcir2" : "ANM_xmagcir1"));
            EXPECT_EQ(item.animation.cursor.frame, e.frame * 256);
            EXPECT_EQ(item.animation.high_value, e.value);
            // The circle's own step and draw follow the animation.
            EXPECT_EQ(item.circle.clip, item.animation.cursor.clip);
            EXPECT_EQ(item.circle.time, item.animation.cursor.frame);
            EXPECT_EQ(item.circle.particle_mode, e.kind);
        };
        PortalRecord record = surface_portal(1, 1, c.code);
        // The 9 differs from the 0 and 66 in the table, so a high_value of 9 can be recognised as
        // taken from the record.
        record.parameter = 9;
        PortalState fresh = portal_state(SURFACE, {record});
        ASSERT_EQ(fresh.items.size(), 1u);
        check(fresh.items[0], c.fresh, *fresh.assets.scene);

        PortalState held = portal_state(SURFACE, {surface_portal(1, 1, 1)});
        // The cursor and the circle's time are kept equal, so both are moved to frame 2, 512
        // units. Codes 0 and 1 must leave them there; the others overwrite them.
        held.items[0].animation.cursor.frame = 2 * 256;
        held.items[0].circle.time = 2 * 256;
        ASSERT_TRUE(update_portal_states(held, false, false, std::vector{record}));
        check(held.items[0], c.existing, *held.assets.scene);
        // The whole record is replaced, parameter included, even where the clip plays on.
        EXPECT_EQ(held.items[0].record, record);
    }
}

TEST(PortalStates, ListOrderEndMarkerAndCompleteLists) {
    // The first list is given in the wrong order on purpose; the items come out sorted.
    PortalState state = portal_state(SURFACE, {surface_portal(9, 9), surface_portal(3, 3)});
    EXPECT_EQ(item_records(state), (std::vector<PortalRecord>{surface_portal(3, 3), surface_portal(9, 9)}));

    // The end marker stops the applying; the records after it are still checked and named.
    PortalRecord stop = surface_portal(5, 5, 2);
    // The marked record is not applied itself, so (5, 5) does not become an item. In the accepted
    // list below, (9, 9) stands behind the marker and therefore keeps state 0, while (3, 3) stays
    // although the list does not name it.
    stop.end = -1;
    PortalRecord bad_after = surface_portal(6, 6);
    // The fourth word must be 1. This fault lies behind the marker and still refuses the list, so
    // (1, 1) in front of it is not added and two items remain.
    bad_after.position[3] = 0.0f;
    EXPECT_EQ(update_portal_states(state, false, false, std::vector{surface_portal(1, 1), stop, bad_after}).error(),
              PORTAL_LIST_REFUSED);
    EXPECT_EQ(state.items.size(), 2u);
    ASSERT_TRUE(
        update_portal_states(state, false, true, std::vector{surface_portal(1, 1), stop, surface_portal(9, 9, 1)}));
    EXPECT_EQ(item_records(state),
              (std::vector<PortalRecord>{surface_portal(1, 1), surface_portal(3, 3), surface_portal(9, 9)}));
    // A complete list after a reset keeps only what it names.
    ASSERT_TRUE(update_portal_states(state, true, true, std::vector{surface_portal(9, 9, 1)}));
    EXPECT_EQ(item_records(state), (std::vector<PortalRecord>{surface_portal(9, 9, 1)}));

    // Items sort by kind bit, the key bytes, then the u32 part; equal keys keep their order.
    PortalState rooms = portal_state(DUNGEON);
    PortalRecord high_id = dungeon_portal(3, 4, 0);
    // Key bytes 4 to 7 are compared as one number with the low byte first. This key reads
    // 0x01000000 there and sorts after id 2, whereas comparing byte by byte would put its leading
    // 0 first.
    high_id.key[7] = 1;
    ASSERT_TRUE(update_portal_states(rooms, false, false,
                                     std::vector{high_id, dungeon_portal(3, 4, 2), dungeon_portal(2, 9, 7)}));
    EXPECT_EQ(item_records(rooms),
              (std::vector<PortalRecord>{dungeon_portal(2, 9, 7), dungeon_portal(3, 4, 2), high_id}));
}

TEST(PortalStates, BothCircleAnimationsAreCheckedWhenTheStateIsMade) {
    const struct {
        const char* name;
        support::MagicCircleSceneOptions options;
        std::string text;
    } cases[] = {
        {"no closed animation", {.open_clip = true}, "Lathrim portal presentation: not found: ANM_xmagcir1"},
        {"no open animation", {.closed_clip = true}, "Lathrim portal presentation: not found: ANM_xmagcir2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Even with no portal that would need it.
        const auto state = new_portal_state(circle_assets(c.options), SURFACE, {});
        ASSERT_FALSE(state);
        EXPECT_EQ(state.error(), c.text);
    }
    // The only scene here has another name, so the archive overload fails while loading the
    // circles. The rest of the message is the loader's own, so only the prefix is compared; rfind
    // from position 0 returns 0 exactly when the text starts with it.
    const auto archive = support::scanned_archive("portal-no-circles", {{"xother", support::magic_circle_scene()}});
    ASSERT_TRUE(archive);
    const auto missing = new_portal_state(*archive, SURFACE, {});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().rfind("Lathrim portal presentation: ", 0), 0u) << missing.error();
    // The initial list is checked as every later one.
    EXPECT_EQ(new_portal_state(circle_assets(), SURFACE, std::vector{surface_portal(50, 1)}).error(),
              PORTAL_LIST_REFUSED);
}

}  // namespace
}  // namespace ostwend::client

namespace ostwend::client {
namespace {

TEST(PortalSideFilter, TheSceneWordsFilterByteChoosesSurfaceEveryOrOneDungeonsPortals) {
    // Key bytes 0..3 are the tag: bit 0 set for a dungeon portal, bytes 1..3 the dungeon the scene word's upper
    // bytes name.
    const auto record = [](std::uint8_t flags, std::uint32_t dungeon) {
        PortalRecord r;
        // Bytes 4 to 7 are filled with non-zero values that must have no effect on the answer.
        r.key = {flags, static_cast<std::uint8_t>(dungeon), static_cast<std::uint8_t>(dungeon >> 8),
                 static_cast<std::uint8_t>(dungeon >> 16), 0x55, 0x66, 0x77, 0x88};
        return r;
    };
    // The low byte of the scene word is the filter: 0 for the surface, 1 for everything, any other
    // value for one dungeon. In 0x00420002 the filter is 2 and the upper bytes name 0x004200, so
    // key bytes 1 to 3 must be 00, 42, 00. Flags of 2 have bit 0 clear and count as surface.
    const struct {
        const char* name;
        std::uint32_t scene_word;
        std::uint8_t flags;
        std::uint32_t dungeon;
        bool shown;
    } cases[] = {
        {"surface filter, surface portal", 0x000000, 0, 0x000000, true},
        {"surface filter, dungeon portal", 0x000000, 1, 0x000000, false},
        {"surface filter reads bit 0 only", 0x123400, 2, 0x123400, true},
        {"every portal, surface", 0x000001, 0, 0x000000, true},
        {"every portal, dungeon", 0xABCD01, 1, 0x000042, true},
        {"dungeon filter, its own dungeon", 0x00420002, 1, 0x004200, true},
        {"dungeon filter, another dungeon", 0x00420002, 1, 0x004300, false},
        {"dungeon filter, a surface portal", 0x00000002, 0, 0x000000, false},
        {"another filter byte is a dungeon filter", 0x000742FF, 1, 0x000742, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(portal_on_scene_side(c.scene_word, record(c.flags, c.dungeon)), c.shown);
    }
}

}  // namespace
}  // namespace ostwend::client
