#pragma once

// The dungeon map: the floor's picture, the discovery picture painted from the floor raster on every draw,
// object dots in discovered rooms, two special marks, the player's blinking arrow and the floor's name.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/core/asset_error.hpp"
#include "world/minimap/minimap_cells.hpp"
#include "world/minimap/minimap_types.hpp"

namespace ostwend::data {
class Archive;
struct DungeonMapTables;
struct SceneResource;
}  // namespace ostwend::data

namespace ostwend::desktop {
struct FontBundle;
struct Layers;
}  // namespace ostwend::desktop

namespace ostwend::world {

inline constexpr std::size_t DUNGEON_MAP_ROOMS = 15;
/// The raster bytes the discovery paint reads: 199 + 256 × 199, plus one.
inline constexpr std::size_t DUNGEON_MAP_RASTER_BYTES = 51'144;

struct DungeonMap {
    std::array<MinimapPlan, 4> plans;
    std::array<std::string, 10> floor_names;
    std::vector<std::uint8_t> pixels;    // the discovery picture, 256 × 256 palette indices
    std::vector<std::uint32_t> palette;  // 256 words, R in the low byte
    std::array<MinimapLayerBinding, 4> bindings;
    NativeFloat blink_phase;
    MinimapCellCache cells;  // what the last draw built of its request layers
};

struct DungeonMapNames {
    std::string_view map_texture;
    std::string_view discovery_texture;
    std::string_view arrow_member;
    std::string_view arrow_texture;
};

/// An object or item of the floor as the map reads it.
struct DungeonMapObject {
    NativeFloat x;
    NativeFloat y;
    std::array<std::uint32_t, 2> unused{};
    std::uint8_t floor = 0;
    std::uint8_t room = 0;
    std::uint8_t kind = 0;
    std::uint8_t flag = 0;
};

struct DungeonMapMark {
    std::uint32_t shown = 0;  // the first mark is shown at 1, the second at any non-zero value
    std::uint8_t room = 0;
    NativeFloat x;
    NativeFloat y;
};

/// What the client assembles for one draw.
struct DungeonMapRoom {
    DungeonMapMark first_mark;
    DungeonMapMark second_mark;
    std::array<std::uint8_t, DUNGEON_MAP_ROOMS> discovered{};
    std::span<const std::uint8_t> raster;  // rows 256 wide: 0 unknown, 1..4 discovered kinds
    std::span<const DungeonMapObject> objects;
    std::span<const DungeonMapObject> items;
    std::array<NativeFloat, 2> player{};  // ground x, y
    std::uint32_t dungeon_mode = 0;
    std::int32_t marker = -1;  // anything but −1 hides the map
    NativeFloat fade;
    NativeFloat heading;
    std::uint8_t room_state = 0;
    std::uint8_t floor = 0;
};

/// The map names as the dungeon map tables hold them: their four texts in order.
DungeonMapNames dungeon_map_names(const data::DungeonMapTables& tables);

/// The map of an admitted room under the names of the dungeon map tables; `build_dungeon_map`'s errors.
std::expected<DungeonMap, data::AssetError> build_dungeon_map_textures(const data::Archive& archive,
                                                                       const data::SceneResource& room,
                                                                       const data::DungeonMapTables& tables);

/// The plans of a dungeon map: layer ids 0 to 3, limits (flat, rotated) (2, 0), (50, 5), (2, 0), (50, 5).
std::array<MinimapPlan, 4> new_dungeon_map_plans();

/// The map of an admitted room from its container's map and discovery textures and the arrow texture;
/// "Lathrim room map {name}" and "Lathrim room texture {name}" (not found), "unexpected Lathrim discovery
/// texture format", "invalid Lathrim discovery texture bytes", "invalid Lathrim discovery palette", "Lathrim room
/// arrow texture" (not found).
std::expected<DungeonMap, data::AssetError> build_dungeon_map(const data::Archive& archive,
                                                              const data::SceneResource& room,
                                                              const DungeonMapNames& names);

/// The floor's layers, the discovery picture repainted; none in dungeon mode 1 or without the −1 word;
/// "invalid Lathrim map floor", "invalid Lathrim map texture size". A raster shorter than
/// DUNGEON_MAP_RASTER_BYTES is a broken invariant.
std::expected<std::vector<MinimapLayer>, std::string> plan_dungeon_minimap(DungeonMap& map, const DungeonMapRoom& room);

/// The room's raster painted into the 256 x 256 picture: raster column i to picture row 243 - i and raster row k
/// to picture column 211 - k, for i, k below 200; a byte of 0 paints 1, of 1 to 4 paint 255, 254, 253 and 251,
/// any other paints 1. The raster holds at least DUNGEON_MAP_RASTER_BYTES, the picture 65,536.
void paint_dungeon_raster(std::span<const std::uint8_t> raster, std::span<std::uint8_t> pixels);
/// The same a byte at a time: the plain form the one above gives the same picture as.
void paint_dungeon_raster_stepwise(std::span<const std::uint8_t> raster, std::span<std::uint8_t> pixels);

/// The forms of the paint: a byte at a time, 16 x 8 blocks through compares (SSE2), the same blocks through a
/// byte shuffle (SSSE3).
enum class DungeonPaintForm : std::uint8_t { Stepwise, Blocks, ShuffledBlocks };
/// The form paint_dungeon_raster takes on this host.
DungeonPaintForm dungeon_paint_form();
/// The paint in the form; a form the host cannot run paints in the best one it can below it.
void paint_dungeon_raster_as(DungeonPaintForm form, std::span<const std::uint8_t> raster, std::span<std::uint8_t> pixels);

/// The binding of ids 0..3, id 2 on the run-time texture; none past them.
std::optional<MinimapLayerBinding> dungeon_layer_binding(const DungeonMap& map, std::uint32_t texture_index,
                                                         std::uint8_t layer);

/// Key 240, clipped to the whole desktop.
MinimapLabelPlacement dungeon_label_placement(std::uint8_t anchor);

/// Registers the discovery picture as a run-time texture and draws the layers (through the cache when given);
/// nothing without layers.
void emit_dungeon_minimap_layers(const DungeonMap& map, std::span<const MinimapLayer> layers,
                                 const desktop::FontBundle* font, desktop::Layers& out,
                                 MinimapCellCache* cache = nullptr);

}  // namespace ostwend::world
