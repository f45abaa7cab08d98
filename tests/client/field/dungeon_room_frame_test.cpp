// A dungeon room admitted from the server's words over the room fixture, opened by a newer snapshot, probed
// through its collision, stepped and rendered through the real headless renderer.

#include "client/field/dungeon_admission.hpp"
#include "client/field/dungeon_rooms_fixture.hpp"

#include "desktop/layers.hpp"
#include "draw/draw_list.hpp"
#include "gs/asset_services.hpp"
#include "gs/gs_frame.hpp"
#include "world/collision/collision_world.hpp"
#include "world/dungeon/room_scene.hpp"

#include "gs/gs_draw_fixture.hpp"
#include "support/archive_fixture.hpp"
#include "support/dungeon_room_scene.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

namespace ostwend::client {
namespace {

using support::f;

class AdmittedRoomFrame : public gs::fixture::GsDrawTest {
protected:
    std::shared_ptr<const data::Archive> archive = support::scanned_archive(
        "admitted-room-frame", {{"sd1", support::dungeon_room_scene({.collision = true}).build()}});
    gs::AssetServices services{gs::GsAssets{archive}};
    gs::GsFrameState frame_state;

    // The hits of a level probe at height 25 through door a at (1100, 2000).
    static std::size_t door_probe(ActiveRoom& room) {
        return world::segment_hits(room.collision, {f(1050.0f), f(2000.0f), f(25.0f), data::NATIVE_ONE},
                                   {f(1150.0f), f(2000.0f), f(25.0f), data::NATIVE_ONE}, 0xFFFFFFFFu, false)
            .size();
    }

    // Admitted with shut doors, opened by a newer snapshot, stepped five times and drawn.
    std::vector<std::uint8_t> admit_open_and_render() {
        fixture::AdmissionWorld w({.collision = true}, std::vector<std::pair<float, float>>{{1000.0f, 2000.0f}});
        auto room = admit_dungeon_room(w.context, w.room.cache, fixture::room_admission(0, 0, 0));
        EXPECT_TRUE(room.has_value()) << support::error_text(room);
        if (!room) return {};
        EXPECT_EQ(door_probe(*room), 1u);  // the shut door stops it

        protocol::DungeonRoomAdmission newer = fixture::room_admission(0, 0, 0);
        newer.room_value = 9;
        for (auto& door : newer.doors) door.words = {768, 768, 768};
        EXPECT_EQ(admit_dungeon_room_snapshot(*room, newer), true);
        EXPECT_EQ(door_probe(*room), 0u);  // the open door lets it pass
        EXPECT_EQ(room->scene.shown_doors->doors[0].applied_frame, 768u);

        for (int i = 0; i < 5; ++i) world::advance_room_clips(room->scene);
        desktop::Layers layers;
        const world::Matrix4 view = gs::fixture::top_down_view(1000.0f, 2000.0f, 1000.0f);
        world::present_room_node(room->scene, layers, 0, view, nullptr, world::ClumpShading{});
        const draw::DrawList list = desktop::finish_layers(std::move(layers));
        gs::render_gs_frame(*renderer, frame_state, services, list);
        return capture();
    }
};

TEST_F(AdmittedRoomFrame, AnAdmittedRoomOpensAndDrawsTheSameTwice) {
    const auto frame = admit_open_and_render();
    ASSERT_FALSE(frame.empty());
    EXPECT_EQ(admit_open_and_render(), frame);
    std::size_t lit = 0;
    for (std::size_t i = 0; i + 3 < frame.size(); i += 4) lit += (frame[i] | frame[i + 1] | frame[i + 2]) != 0 ? 1 : 0;
    EXPECT_GT(lit, 0u);
    expect_checked_png("admitted-room-frame-png", frame);
}

}  // namespace
}  // namespace ostwend::client
