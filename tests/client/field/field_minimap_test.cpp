// The field frame's minimap by area: the generated field's map with its live portals and the other players, the
// dungeon floor's window, nothing in a Doze Rivero section.

#include "client/field/field_minimap.hpp"

#include "client/field/dungeon_rooms_fixture.hpp"
#include "client/field/field_scene.hpp"
#include "client/field/normal_field_disc.hpp"

#include "data/dungeon/map.hpp"
#include "desktop/layers.hpp"
#include "desktop/scene_view.hpp"
#include "support/error_text.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

namespace ostwend::client {
namespace {

using support::f;

// Builds small hand-made scenes and runs the minimap's collecting and drawing functions on them.
// Each drawing call works from the scene, a kind and a shared scratch, and the tests read back
// what it leaves: markers and cells in the scratch, the view kept in the scene, and layers added
// to the caller's list. Portal records go in and also come back changed, because the surface draw
// writes a fade into them. The dungeon test has to admit a room and give it a map before the room
// moves into the scene, since the draw takes both from there.
const desktop::Scissor MINIMAP_TEST_WINDOW = desktop::scissor_for_rect(f(340), f(36), f(160), f(160), f(1), f(1));

world::FieldMinimap minimap_test_field() {
    world::FieldMinimap field;
    field.plans = world::new_field_minimap_plans();
    field.icons = {world::FieldMinimapIcon{}};
    field.pixels.assign(world::FIELD_MINIMAP_PIXELS, 0);
    // Every palette entry is the same colour, so the index a pixel holds makes no difference to
    // the picture.
    field.palette.assign(256, 0x80808080u);
    field.bindings = {{draw::GeneratedTexture{}, MINIMAP_TEST_WINDOW, 256, 50},
                      {draw::DiscTexture{.member = "xallow0"}, MINIMAP_TEST_WINDOW, 16, 50}};
    return field;
}

// The y position is fixed at 1200, so portals made here differ only in x, state and word.
PortalItem minimap_test_portal(float x, std::uint16_t state, std::uint32_t word) {
    PortalItem item;
    item.record.position = {x, 1200.0f, 0.0f, 1.0f};
    item.record.state = state;
    item.word = word;
    return item;
}

TEST(FieldMinimap, MarksTheOtherPlayersByIdAndGivesEachLivePortalItsCircle) {
    FieldScene scene;
    scene.area_kind = AREA_SURFACE;
    scene.surface_field = FieldSurfaceRecord{.minimap = std::make_shared<DiscFieldMinimap>(minimap_test_field())};
    scene.motion.position = {f(1000), f(1000), f(0), f(1)};
    scene.portals = PortalState{};
    scene.portals->items.push_back(minimap_test_portal(1100.0f, 2, 128));  // live, fading
    scene.portals->items.push_back(minimap_test_portal(1300.0f, 5, 7));    // settled: no cell
    // The ids go in as 9 then 4 while the markers are expected as 4 then 9. Each x is the id times
    // 100, so 400 and 900 tell which player a marker came from.
    for (std::uint32_t id : {9u, 4u}) {
        FieldRemotePlayer other;
        other.shown = {static_cast<float>(id) * 100.0f, 50.0f, 0.0f};
        other.facing = 0.5f;
        scene.remote_players.emplace(id, std::move(other));
    }
    FieldMinimapScratch scratch;
    const std::array<fieldui::PartyMatch, 3> no_party{};
    collect_minimap_markers(scene, no_party, scratch.markers);
    const std::vector<world::MinimapMarker>& markers = scratch.markers;
    // Stops the test here on a wrong count, because the lines below index both markers.
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(markers[0].x, f(400));
    EXPECT_EQ(markers[1].x, f(900));
    EXPECT_EQ(markers[1].heading, f(0.5f));

    desktop::Layers layers;
    draw_field_frame_minimap(scene, FieldMinimapKind::Surface, layers, scratch);
    EXPECT_FALSE(scene.minimap_view.layers.empty());
    EXPECT_GT(layers.layers.size(), 0u);
    ASSERT_EQ(scratch.cells.size(), 1u);
    EXPECT_EQ(scratch.cells[0].cell_x, 1);  // 1100 / 600
    // 1200 / 600 is exactly 2, so a portal on the edge between two cells belongs to the cell that
    // starts there.
    EXPECT_EQ(scratch.cells[0].cell_y, 2);
    // The draw stores the live portal's new fade back in its word. The settled portal gets no
    // cell, so its word must still be the 7 it was made with.
    EXPECT_EQ(scene.portals->items[0].word, static_cast<std::uint32_t>(scratch.cells[0].fade));
    EXPECT_EQ(scene.portals->items[1].word, 7u);

    // A Doze Rivero section has no minimap.
    desktop::Layers none;
    // The scratch still holds the markers and the cell of the surface draw, and none of that may
    // reach the new list.
    draw_field_frame_minimap(scene, FieldMinimapKind::None, none, scratch);
    EXPECT_EQ(none.layers.size(), 0u);
}

world::DungeonMap minimap_test_floor_map() {
    world::DungeonMap map;
    map.plans = world::new_dungeon_map_plans();
    map.floor_names = data::dungeon_floor_labels();
    map.pixels.assign(65536, 0);
    map.palette.assign(256, 0x80000000u);
    for (world::MinimapLayerBinding& b : map.bindings) b = {draw::DiscTexture{.member = "room01"}, MINIMAP_TEST_WINDOW, 256, 50};
    return map;
}

// Adds up the requests over the request layers and passes over other kinds of layer, so a test can
// compare two draws without knowing which layer holds a mark.
std::size_t minimap_requests(const world::MinimapView& view) {
    std::size_t n = 0;
    for (const world::MinimapLayer& layer : view.layers)
        if (const auto* requests = std::get_if<world::MinimapRequestLayer>(&layer)) n += requests->requests.size();
    return n;
}

PortalItem dungeon_test_portal(std::uint8_t tag, std::uint8_t floor, std::uint8_t room, std::uint16_t state) {
    PortalItem item;
    // The tag is byte 0 of the key, the floor byte 2 and the room byte 3.
    item.record.key = {tag, 0, floor, room, 7, 0, 0, 0};
    item.record.position = {2600.0f, 2500.0f, 0.0f, 1.0f};
    item.record.state = state;
    return item;
}

TEST(FieldMinimap, ADungeonRoomsLivePortalsAreMarkedWithTheirFloorAndRoom) {
    PortalState portals;
    // The first and fourth portals have tag 1 with states 0 and 4, and both pass. The last has
    // state 0 as well but tag 3, so a live state alone is not enough.
    portals.items = {dungeon_test_portal(1, 2, 9, 0), dungeon_test_portal(0, 2, 9, 0),
                     dungeon_test_portal(1, 3, 4, 5), dungeon_test_portal(1, 0, 14, 4),
                     dungeon_test_portal(3, 0, 0, 0)};
    std::vector<world::DungeonMapObject> marks;
    collect_portal_marks(&portals, marks);
    ASSERT_EQ(marks.size(), 2u);  // not the surface portal, the settled one, nor the other tag
    const struct { std::uint8_t floor, room; } expected[] = {{2, 9}, {0, 14}};
    for (std::size_t i = 0; i < marks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(marks[i].floor, expected[i].floor);
        EXPECT_EQ(marks[i].room, expected[i].room);
        EXPECT_EQ(marks[i].kind, 0x0F);
        EXPECT_EQ(marks[i].flag, 1);
        EXPECT_EQ(marks[i].x, f(2600.0f));
        EXPECT_EQ(marks[i].y, f(2500.0f));
    }
    // The vector still holds the two marks from above, so a null portal state has to clear it and
    // not just return.
    collect_portal_marks(nullptr, marks);
    EXPECT_TRUE(marks.empty());
}

TEST(FieldMinimap, ADungeonRoomDrawsItsFloorWindow) {
    std::vector<std::pair<float, float>> centres;
    // Sixteen centres in two rows of eight, 3600 apart. Integer division picks the row: k = 9
    // gives column 1, row 1, which is (6000, 6000).
    for (int k = 0; k < 16; ++k)
        centres.emplace_back(2400.0f + 3600.0f * static_cast<float>(k % 8), 2400.0f + 3600.0f * static_cast<float>(k / 8));
    fixture::AdmissionWorld world{{.collision = true}, centres};
    protocol::DungeonRoomAdmission admission = fixture::room_admission(0, 0, 0);
    admission.position = {2400.0f, 2400.0f, 0.0f};
    auto room = admit_dungeon_room(world.context, world.room.cache, admission);
    ASSERT_TRUE(room) << support::error_text(room);
    // The map has to be set while the room is still held here, since the room is moved into the
    // scene a few lines down.
    room->prepared->map_textures = minimap_test_floor_map();
    FieldScene scene;
    scene.area_kind = AREA_DUNGEON_ROOM;
    scene.motion.position = {f(2400), f(2400), f(0), f(1)};
    scene.room = std::make_unique<ActiveRoom>(std::move(*room));
    FieldMinimapScratch scratch;
    desktop::Layers layers;
    draw_field_frame_minimap(scene, FieldMinimapKind::Room, layers, scratch);
    // The first portal below lies on floor 0 in room 0, so the count at the end depends on this
    // mark.
    EXPECT_TRUE(scene.room->prepared->floor_maps[0].marked[0]);
    EXPECT_FALSE(scene.minimap_view.layers.empty());
    EXPECT_GT(layers.layers.size(), 0u);

    // A live portal of the room the player has found shows as one more dot; one on another floor does not.
    const std::size_t plain = minimap_requests(scene.minimap_view);
    scene.portals.emplace();
    // The two portals differ only in their floor, so the single extra request can be put down to
    // that.
    scene.portals->items = {dungeon_test_portal(1, 0, 0, 1), dungeon_test_portal(1, 1, 0, 1)};
    desktop::Layers marked;
    draw_field_frame_minimap(scene, FieldMinimapKind::Room, marked, scratch);
    // The second draw must replace the view. If it added to the old one, the first draw's requests
    // would be counted again.
    EXPECT_EQ(minimap_requests(scene.minimap_view), plain + 1);
}

}  // namespace
}  // namespace ostwend::client
