/*
 * Draws one frame of the dungeon map in a fixed order: mark the current room, store the opacity in
 * the view, then gather floor, frame and view values into one request for the dungeon minimap
 * drawing. Marking has to come first, because the request reads the raster and the marked rooms of
 * the same floor.
 */
#include "client/effects/common/minimap_window.hpp"

#include "client/field/dungeon_admission.hpp"
#include "client/field/dungeon_map_raster.hpp"
#include "data/core/invariant.hpp"
#include "data/native/host_single.hpp"
#include "world/minimap/minimap_draw.hpp"

namespace ostwend::client {

data::NativeFloat minimap_window_fade(std::int32_t minimap_alpha) {
    // The factor is 1/128, exact in binary: 64 gives 0.5 and 128 gives 1.0. Nothing is clamped, so
    // 255 gives about 1.99.
    return data::native_word(static_cast<float>(minimap_alpha) * 0.0078125f);
}

std::expected<bool, std::string> draw_minimap_window(world::MinimapView& view, std::int32_t minimap_alpha,
                                                     const ActiveRoom* room, const MinimapWindowFrame& frame,
                                                     desktop::Layers& layers) {
    if (room == nullptr) return false;
    // Done ahead of the texture check, so a room is marked even on frames where the map cannot be
    // drawn yet.
    if (auto marked = mark_dungeon_map_raster(*room); !marked) return std::unexpected(marked.error().text());
    view.fade = minimap_window_fade(minimap_alpha);
    const auto* place = std::get_if<protocol::Dungeon>(&room->location.scene);
    if (place == nullptr) data::invariant_failure("internal error: entered unreachable code");

    const PreparedDungeon::Use dungeon = room->prepared->take();
    // Guards the index into floor_maps below; a floor equal to the count is already outside.
    if (place->floor >= dungeon->floor_maps.size()) data::invariant_failure("active room floor outside its dungeon");
    if (!dungeon->map_textures) return false;
    const FloorMapState& floor = dungeon->floor_maps[place->floor];
    world::DungeonMapRoom request{.first_mark = frame.first_mark,
                                  .second_mark = frame.second_mark,
                                  .discovered = {},
                                  .raster = floor.raster,
                                  .objects = frame.objects,
                                  .items = frame.items,
                                  .player = {frame.position[0], frame.position[1]},
                                  .dungeon_mode = view.dungeon_mode,
                                  .marker = -1,
                                  .fade = view.fade,
                                  .heading = frame.heading,
                                  .room_state = frame.room_state,
                                  .floor = place->floor};
    // The request's size sets the loop, so the floor must have at least that many marks.
    for (std::size_t r = 0; r < request.discovered.size(); ++r) request.discovered[r] = floor.marked[r] ? 1 : 0;
    if (auto drawn = world::draw_dungeon_minimap(*dungeon->map_textures, view, request, frame.markers, frame.font, layers);
        !drawn)
        return std::unexpected(std::move(drawn.error()));
    return true;
}

}  // namespace ostwend::client
