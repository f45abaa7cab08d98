// A generated dungeon room (the boss arena's, with its clump, doors and jungle backdrop) and the second Doze Rivero section, built from the
// containers of an archive, stepped, and rendered through the real headless frame; each frame is drawn twice
// from two copies in the same state and written as a PNG.

#include "gs/asset_services.hpp"

#include "data/archive/archive.hpp"
#include "data/dungeon/lathrim_dungeon.hpp"
#include "data/dungeon/rooms.hpp"
#include "data/tables/dungeon_room_catalog.hpp"
#include "desktop/layers.hpp"
#include "draw/draw_list.hpp"
#include "support/archive_fixture.hpp"
#include "support/dungeon_room_scene.hpp"
#include "support/holy_ground_scene.hpp"
#include "world/dungeon/room_door_actors.hpp"
#include "world/dungeon/room_scene.hpp"
#include "world/field/holy_ground.hpp"

#include "gs_draw_fixture.hpp"

#include <gtest/gtest.h>

#include <bit>

namespace ostwend::gs {
namespace {

std::size_t room_frame_lit(const std::vector<std::uint8_t>& frame) {
    std::size_t lit = 0;
    for (std::size_t i = 0; i + 3 < frame.size(); i += 4) lit += (frame[i] | frame[i + 1] | frame[i + 2]) != 0 ? 1 : 0;
    return lit;
}

class DungeonRoomFrame : public fixture::GsDrawTest {
protected:
    // The boss arena's two-door room of style 0, variant 0.
    support::WbxBuilder room_member = support::dungeon_room_scene({.room_clip = "ANM_sd1_m1n99", .doors = 2});
    std::shared_ptr<const data::Archive> archive = support::scanned_archive(
        "gs-dungeon-room-frame", {{"sd1", room_member.build()}, {"se1_2", support::holy_ground_scene().build()}});
    AssetServices services{GsAssets{archive}};
    GsFrameState state;

    std::vector<std::uint8_t> render(desktop::Layers&& layers) {
        const draw::DrawList list = desktop::finish_layers(std::move(layers));
        render_gs_frame(*renderer, state, services, list);
        return capture();
    }
};

TEST_F(DungeonRoomFrame, RoomIsSteppedDrawnAndCapturedTheSameTwice) {
    ASSERT_TRUE(archive);
    data::DungeonRoomResources resources;
    ASSERT_TRUE(data::add_dungeon_room_set(resources, 0, false, room_member.shared()).has_value());
    world::SceneResourceCache cache(world::archive_scene_source(archive));
    data::DungeonRoomCatalog catalog;
    catalog.room_lists[0][1].push_back({.names = {"ANM_sd1_m1n99"}, .key = 3, .rotation = 0});
    const auto dungeon = data::select_boss_arena(catalog, 0, false, 2, resources, 0);
    ASSERT_TRUE(dungeon.has_value()) << dungeon.error().text();
    const data::DungeonFloor& floor = dungeon->floors.at(0);
    const data::FloorRoom& room = floor.rooms.at(0);
    const std::uint8_t size_class = floor.layout.rooms.at(0).size_class;
    const world::RoomPresentation presentation{
        .resource_name = "sd1",
        .settings = {.fog_start = 100.0f, .fog_end = 1100.0f, .fog_end_percent = 100.0f, .fog_colour = 0x302010u},
        .background = world::JungleBackgroundSpec{.layer_names = {"CMP_jg0", "CMP_jg1", "CMP_jg2", "CMP_jg3"},
                                                  .material_name = "MAT_jungle",
                                                  .speed = data::NativeFloat{std::bit_cast<std::uint32_t>(0.05f)}}};
    auto scene = world::build_room_scene(cache, resources, 0, room, size_class, presentation, false);
    ASSERT_TRUE(scene.has_value()) << scene.error().text();
    world::refresh_door_snapshot(*scene);
    for (int i = 0; i < 5; ++i) {
        world::advance_room_clips(*scene);
        world::advance_jungle_phase(*scene->background);
    }

    const world::RoomNode again = *scene;
    const world::Matrix4 view = fixture::top_down_view(30000.0f, 30000.0f, 1000.0f);
    desktop::Layers first_layers;
    world::present_room_node(*scene, first_layers, 0, view, nullptr, world::ClumpShading{});
    const auto frame = render(std::move(first_layers));
    desktop::Layers second_layers;
    world::present_room_node(again, second_layers, 0, view, nullptr, world::ClumpShading{});
    EXPECT_EQ(render(std::move(second_layers)), frame);
    EXPECT_GT(room_frame_lit(frame), 0u);
    expect_checked_png("gs-dungeon-room-frame-png", frame);
}

TEST_F(DungeonRoomFrame, DozeRiveroSectionIsSteppedDrawnAndCapturedTheSameTwice) {
    ASSERT_TRUE(archive);
    // Two sections built and stepped alike.
    auto section = world::build_holy_ground_section(*archive, 1);
    ASSERT_TRUE(section.has_value()) << section.error().text();
    auto again = world::build_holy_ground_section(*archive, 1);
    ASSERT_TRUE(again.has_value());
    const world::Matrix4 view = fixture::top_down_view(0.0f, 0.0f, 1000.0f);
    for (int i = 0; i < 3; ++i)
        for (world::HolyGroundSection* s : {&*section, &*again}) {
            desktop::Layers stepped;
            world::present_holy_ground(*s, stepped, view, true);
        }
    desktop::Layers first_layers;
    world::present_holy_ground(*section, first_layers, view, false);
    const auto frame = render(std::move(first_layers));
    desktop::Layers second_layers;
    world::present_holy_ground(*again, second_layers, view, false);
    EXPECT_EQ(render(std::move(second_layers)), frame);
    EXPECT_GT(room_frame_lit(frame), 0u);
    expect_checked_png("gs-doze-rivero-frame-png", frame);
}

}  // namespace
}  // namespace ostwend::gs
