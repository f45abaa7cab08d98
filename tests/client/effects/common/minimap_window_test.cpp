/*
 * Tests drawing the dungeon map window into the layers. The call needs an active room, marks the
 * player's room on the floor map and sets the view's opacity from the UI's alpha, and it draws
 * only once the map's textures are there. The fixture supplies a floor of sixteen rooms, and each
 * test takes away or adds one of these needs.
 */
#include "client/effects/common/minimap_window.hpp"

#include "client/field/dungeon_rooms_fixture.hpp"
#include "data/dungeon/map.hpp"
#include "desktop/layers.hpp"
#include "desktop/scene_view.hpp"
#include "support/error_text.hpp"
#include "support/font_bundle.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

namespace ostwend::client {
namespace {

using support::f;

world::DungeonMap minimap_window_map() {
    world::DungeonMap map;
    map.plans = world::new_dungeon_map_plans();
    map.floor_names = data::dungeon_floor_labels();
    map.pixels.assign(65536, 0);
    map.palette.assign(256, 0x80000000u);
    const desktop::Scissor window = desktop::scissor_for_rect(f(340), f(36), f(160), f(160), f(1), f(1));
    // Each binding gets the same texture and clip window, so no layer is left unbound whichever
    // ones the floor uses.
    for (world::MinimapLayerBinding& b : map.bindings) b = {draw::DiscTexture{.member = "room01"}, window, 256, 50};
    return map;
}

// Room 0 of a floor of sixteen rooms, the player standing in it.
struct MinimapWindowWorld {
    // Must stay declared before the room, which is admitted from its context and cache; members
    // are initialised in the order they are declared.
    fixture::AdmissionWorld world{{.collision = true}, centres()};
    std::expected<ActiveRoom, data::AssetError> room = admit_dungeon_room(world.context, world.room.cache, admission());
    world::MinimapView view;
    MinimapWindowFrame frame{.position = {f(2400), f(2400), f(0), f(1)}, .heading = f(0), .font = &support::synthetic_font_bundle()};

    static std::vector<std::pair<float, float>> centres() {
        std::vector<std::pair<float, float>> c;
        // Eight rooms to a row, 3600 apart: room 9 has its centre at (6000, 6000).
        for (int k = 0; k < 16; ++k)
            c.emplace_back(2400.0f + 3600.0f * static_cast<float>(k % 8), 2400.0f + 3600.0f * static_cast<float>(k / 8));
        return c;
    }
    static protocol::DungeonRoomAdmission admission() {
        protocol::DungeonRoomAdmission a = fixture::room_admission(0, 0, 0);
        // The same point as the frame's position, so the player stands at the centre of room 0.
        a.position = {2400.0f, 2400.0f, 0.0f};
        return a;
    }
};

TEST(MinimapWindow, WithoutADungeonRoomNothingIsDrawn) {
    world::MinimapView view;
    // Differs from the 0.5 that alpha 64 would give, so a write to the opacity would show.
    view.fade = f(0.25f);
    desktop::Layers layers;
    const auto drawn = draw_minimap_window(view, 64, nullptr, {}, layers);
    ASSERT_TRUE(drawn);
    EXPECT_FALSE(*drawn);
    EXPECT_EQ(view.fade, f(0.25f));  // the opacity is not touched either
    EXPECT_EQ(layers.layers.size(), 0u);
}

TEST(MinimapWindow, MarksTheRoomEvenWhileTheMapHasNoTextures) {
    MinimapWindowWorld w;
    ASSERT_TRUE(w.room) << support::error_text(w.room);
    desktop::Layers layers;
    const auto drawn = draw_minimap_window(w.view, 64, &*w.room, w.frame, layers);
    ASSERT_TRUE(drawn);
    EXPECT_FALSE(*drawn);
    // Marking comes before the check for textures, so rooms walked through before the map is
    // loaded are not lost.
    EXPECT_TRUE(w.room->prepared->floor_maps[0].marked[0]);
    // The opacity is alpha over 128: 64 gives 0.5.
    EXPECT_EQ(w.view.fade, f(0.5f));
    EXPECT_EQ(layers.layers.size(), 0u);
}

TEST(MinimapWindow, DrawsTheFloorAtTheUisOpacity) {
    const struct {
        std::int32_t alpha;
        float fade;
    } cases[] = {{128, 1.0f}, {32, 0.25f}, {0, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alpha);
        MinimapWindowWorld w;
        ASSERT_TRUE(w.room) << support::error_text(w.room);
        // The one thing that the previous test lacks; with it the call reports true.
        w.room->prepared->map_textures = minimap_window_map();
        desktop::Layers layers;
        const auto drawn = draw_minimap_window(w.view, c.alpha, &*w.room, w.frame, layers);
        ASSERT_TRUE(drawn) << drawn.error();
        // Alpha 0 still counts as drawn, since the result tells that the map was there and not
        // that it can be seen.
        EXPECT_TRUE(*drawn);
        EXPECT_EQ(w.view.fade, minimap_window_fade(c.alpha));
        EXPECT_EQ(w.view.fade, f(c.fade));
        EXPECT_FALSE(w.view.layers.empty());
        EXPECT_NE(layers.layers.find(240), nullptr);  // the floor's name
        // The map's hold on the dungeon ends with the call.
        EXPECT_NO_FATAL_FAILURE((void)w.room->prepared->take());
    }
}

}  // namespace
}  // namespace ostwend::client
