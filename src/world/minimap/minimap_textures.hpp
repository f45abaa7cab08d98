#pragma once

// The town and field minimap contexts: their textures, layer bindings, plans and calibration, built once per
// town or field load.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "data/core/asset_error.hpp"
#include "data/core/byte_read.hpp"
#include "data/tables/town_static_types.hpp"
#include "world/minimap/minimap_cells.hpp"
#include "world/minimap/minimap_types.hpp"

namespace ostwend::data {
class Archive;
struct LathrimFieldPlacement;
struct MinimapTables;
struct WbxIndex;
}  // namespace ostwend::data

namespace ostwend::world {

/// A town icon: last plate x, y (x is −1 until first drawn), last icon x, y, place on the map x, y (texels),
/// sheet cell origin u, v (texels), fade 0..128.
using TownMinimapIcon = std::array<std::int32_t, 9>;

struct TownMinimap {
    std::array<MinimapPlan, 4> plans;
    std::vector<TownMinimapIcon> icons;
    std::vector<MinimapLayerBinding> bindings;  // by layer id
    std::int32_t offset_x = 0;
    std::int32_t offset_y = 0;
    std::array<NativeFloat, 2> arrow_centre{};
    std::uint32_t town_kind = 0;
    NativeFloat blink_phase;
    std::int32_t map_width = 140;
    std::int32_t map_rows = 256;
    NativeFloat scale_x;
    NativeFloat scale_y;
    MinimapCellCache cells;  // what the last draw built of its request layers
};

/// One object of a field with an icon, or its entrance or lake.
struct FieldMinimapIcon {
    std::uint32_t has_sprite = 0;
    std::array<std::uint32_t, 4> sprite{};  // sheet origin u, v and size w, h (texels)
    std::array<std::uint32_t, 2> sprite_extra{};
    std::uint32_t kind = 0;
    std::uint32_t index = 0;
    std::int32_t cell_x = 0;  // 600-unit cells
    std::int32_t cell_y = 0;
    NativeFloat ground_x;
    NativeFloat ground_y;
    friend bool operator==(const FieldMinimapIcon&, const FieldMinimapIcon&) = default;
};

inline constexpr std::size_t FIELD_MINIMAP_PIXELS = 256 * 256;

struct FieldMinimap {
    std::array<MinimapPlan, 2> plans;
    std::vector<FieldMinimapIcon> icons;
    std::vector<FieldMinimapIcon> bases_and_trees;  // by grid x, then grid y
    std::string whole_title = "Overall Map";
    std::string local_title = "Default Map";
    std::vector<std::uint8_t> pixels;    // 256 × 256 palette indices
    std::vector<std::uint32_t> palette;  // R in the low byte
    std::vector<MinimapLayerBinding> bindings;
    std::uint64_t lake_index = 0;  // into `icons`
    std::array<std::int32_t, 2> landmark_cell{};
    std::array<std::uint32_t, 4> landmark_sprite{};  // origin u, v and size w, h (texels)
    std::array<std::uint32_t, 2> landmark_hotspot{};
    NativeFloat blink_phase;
    std::uint32_t field_type = 0;
    std::uint8_t actor_icons = 0;  // not 0: live actors are drawn
    MinimapCellCache cells;        // what the last draw built of its request layers
};

/// The plans of a town map: layer ids 0 to 3, limits (flat, rotated) (128, 32), (128, 32), (6, 6), (128, 32).
std::array<MinimapPlan, 4> new_town_minimap_plans();

/// The plans of a field map: layer id 0 with limits (512, 64), layer id 1 with (16, 16).
std::array<MinimapPlan, 2> new_field_minimap_plans();

/// The town minimap of a map texture in the member; "{member}::{texture}" or "xallow0::TEX_xallow0" when a
/// texture is missing.
std::expected<TownMinimap, std::string> build_town_minimap(const data::Archive& archive, std::uint8_t town_kind,
                                                           std::string_view member, std::string_view texture,
                                                           NativeFloat scale_x, NativeFloat scale_y,
                                                           std::vector<TownMinimapIcon> icons);

/// The minimap of root town 0..4 from its five icon rows of the town statics; "Lathrim Root Town {}",
/// "Lathrim RT{:02}ICONPOS has {} rows, expected 5", then the texture texts.
std::expected<TownMinimap, std::string> build_root_town_minimap(const data::Archive& archive, std::uint8_t town_index,
                                                                std::span<const data::MapIcon> rows);

/// The field's minimap from its container's texture with the terrain painted in. The landmark sprite and
/// hotspot are the tables' map parameters (words 0..3 and 4..5).
std::expected<FieldMinimap, data::AssetError> build_field_minimap(const data::Archive& archive,
                                                                  const data::LathrimFieldPlacement& field,
                                                                  const data::WbxIndex& container, data::Bytes name,
                                                                  const data::MinimapTables& tables);

/// Writes the 80 × 80 heights into the picture's lower-left corner, turned; fewer than 6400 heights or a
/// picture under 65536 bytes is a broken invariant.
void paint_field_heights(std::span<std::uint8_t> pixels, std::span<const NativeFloat> heights);

}  // namespace ostwend::world
