#pragma once

// Animated water drawn as three overlaid layers of one clip: the pond of a generated field and the fountain
// basin of two dungeon rooms. The water material scrolls with a phase; the middle layer's water object takes
// its texture coordinates from where its vertices land on the screen.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_map>

#include "data/core/asset_error.hpp"
#include "data/native/native_matrix.hpp"
#include "data/scene/wbx_types.hpp"
#include "world/model/model_types.hpp"
#include "world/model/scene_cache.hpp"

namespace ostwend::data {
class Archive;
}
namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::world {

/// The clip time of one water layer in 1/256 frames; poses are taken at `frame`, keyed states at `reached`.
struct PondCursor {
    std::uint64_t clip = 0;
    std::uint32_t frame = 0;
    std::uint32_t reached = 0;  // the last frame an advance moved to
    std::uint32_t step = 256;
    friend constexpr bool operator==(const PondCursor&, const PondCursor&) = default;
};

inline constexpr std::size_t POND_WATER_LAYERS = 3;

struct PondWater {
    std::unordered_map<std::uint32_t, data::WbxModel> morph_targets;  // model id -> its model record
    std::unordered_map<std::uint32_t, std::uint32_t> object_targets;  // object id -> target id
    data::NativeVec4 position{};  // the placement's translation row
    Matrix4 orientation = IDENTITY_MATRIX;  // the placement's first three rows, then (0, 0, 0, 1)
    SharedScene resource;
    std::array<PondCursor, POND_WATER_LAYERS> cursors{};
    std::uint32_t material = 0;      // the water model's first material: the scroll override's key
    std::uint32_t water_object = 0;  // name index of the water object
    std::uint32_t water_model = 0;
    data::NativeFloat phase;
    std::uint8_t room_water = 0;  // 0 a field pond, 1 a room basin
};

/// The water of the named clip and object (exactly the object's bytes) at the placement. NotFound with the
/// clip name, the object name, "{clip} water instance", "{object} model" or "{clip} water material"; the
/// scene's object-pair and record errors unchanged.
std::expected<PondWater, data::AssetError> build_pond_water(SharedScene resource, const Matrix4& placement,
                                                            std::string_view clip_name, std::string_view object_name,
                                                            std::uint8_t room_water);

/// The field pond of "field_eff" at (x, y, z) of the position; the loader's error unchanged.
std::expected<PondWater, data::AssetError> build_field_pond_water(const data::Archive& archive,
                                                                  const data::NativeVec4& position);

/// One step of the three cursors, then of the phase.
void advance_pond_water(PondWater& water);

/// Pushes the three layers drawn at the position (x, y, z) in the order 0, 2, 1; layer 1 at depth 30.
void present_pond_water(const PondWater& water, desktop::Layers& layers, const Matrix4& view,
                        const data::NativeVec4& position);

/// Draws the pond at its image on the field torus nearest the reference; with `advance` the cursors step
/// before and the phase after drawing.
void present_field_pond_water(PondWater& water, desktop::Layers& layers, const Matrix4& view,
                              const data::NativeVec4& reference, bool advance);

/// The screen-space texture coordinates of the vertices (model units scaled by the record's vertex scale)
/// placed by the posed and view matrices, read from a shrunken copy of the frame.
std::shared_ptr<const draw::VertexOverrides> pond_screen_coordinates(
    const data::WbxModel& record, std::span<const std::array<std::int16_t, 3>> vertices, const Matrix4& posed,
    const Matrix4& view);

}  // namespace ostwend::world
