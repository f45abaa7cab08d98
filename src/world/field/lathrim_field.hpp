#pragma once

// A normal field built once per load from its field and background archives (ground tiles, covers, relit
// clump colours, background clumps, light, fog, the clump set and the collision world), and drawn every step
// around the camera on the 48000-unit torus.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "data/core/asset_error.hpp"
#include "data/field/field_light.hpp"
#include "data/field/field_placement.hpp"
#include "world/collision/collision_world.hpp"
#include "world/field/field_clumps.hpp"
#include "world/field/field_entrances.hpp"
#include "world/field/pond_water.hpp"
#include "world/model/model_types.hpp"

namespace ostwend::data {
class Archive;
struct OfflineTables;
struct SceneResource;
}  // namespace ostwend::data

namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::world {

/// The depth fog of a field: the far value at the far distance, 255 at the near one.
struct FieldFog {
    std::uint32_t enabled = 1;
    float slope = 0.0f;
    float intercept = 0.0f;
    float far_value = 0.0f;
    float near_value = 255.0f;
    std::uint16_t red_green = 0;  // red in the low byte
    std::uint8_t blue = 0;
    friend bool operator==(const FieldFog&, const FieldFog&) = default;
};

/// The fog as the depth-fog shading of a clump draw.
ClumpShading field_fog_shading(const FieldFog& fog);

struct FieldTile {
    std::shared_ptr<const draw::VertexOverrides> colours;  // the chip's heights and lit colours on mesh 0
    std::uint32_t column = 0;
    std::uint32_t row = 0;
    data::NativeVec4 position{};
    std::uint32_t model_object = 0;
    std::uint8_t present = 0;
};

struct FieldCover {
    std::shared_ptr<const draw::VertexOverrides> colours;
    std::uint32_t column = 0;
    std::uint32_t row = 0;
    data::NativeVec4 position{};
    std::uint32_t mesh_index = 0;
    std::uint32_t quadrant = 0;
    std::uint32_t model_object = 0;
};

struct BackgroundClump {
    std::string name;
    std::vector<std::uint32_t> object_ids;  // empty when the name is no clump of the scene
    std::int16_t depth = 0;
    friend bool operator==(const BackgroundClump&, const BackgroundClump&) = default;
};

inline constexpr std::size_t FIELD_TILE_COUNT = 1600;

struct NormalFieldScene {
    std::vector<LightEntry> scene_light;  // exactly one
    FieldFog fog;
    std::array<float, 3> ambient{};
    CollisionWorld collision;
    std::optional<PondWater> pond;  // at the first lake clump
    std::unordered_map<std::uint32_t, std::shared_ptr<const draw::VertexOverrides>> lit_colours;  // by model
    std::vector<FieldTile> tiles;  // column x 40 + row
    std::vector<FieldCover> covers;  // in record order
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> cover_cells;  // cell key -> covers, in order
    std::vector<BackgroundClump> background_clumps;
    FieldClumpSet clumps;
    std::optional<BackgroundClump> aurora;
    std::shared_ptr<const data::LathrimFieldPlacement> placement;
    std::shared_ptr<const data::SceneResource> field_archive;
    std::shared_ptr<const data::SceneResource> background_archive;
    std::array<float, 3> fog_channels{};
    float fog_near = 0.0f;
    float fog_far = 0.0f;
    float fog_percentage = 0.0f;
    data::NativeFloat angle_a;
    data::NativeFloat angle_b;
    data::FieldLight distant_light;
    std::uint32_t background_material = 0;
    data::NativeFloat scroll;
    bool alternate = false;
};

/// The bytes as text after the name check, with one trailing ".WBX" cut.
std::expected<std::string, data::AssetError> archive_stem(std::span<const std::uint8_t> bytes, std::string_view label);

/// The named clump's object ids in the scene (none when it is no clump there) at the depth; the name check's
/// error for a name that is not text.
std::expected<BackgroundClump, data::AssetError> background_clump(const data::SceneResource& scene,
                                                                  std::span<const std::uint8_t> name,
                                                                  std::int16_t depth);

/// The fallback surface attribute of field types 0..11.
inline constexpr std::array<std::uint32_t, 12> FIELD_FALLBACK_SURFACES{
    0x0020F0, 0x0020F0, 0x90B0C0, 0x90B0C0, 0x00C000, 0xE0E0E0, 0xD0D0D0, 0x405060, 0x006040, 0x006040, 0x00C000,
    0x004080};

/// The terrain's ground under a point, for the collision world of a field.
class LathrimFieldHeightSource final : public HeightSource {
public:
    explicit LathrimFieldHeightSource(data::LathrimFieldHeights heights) : heights_(std::move(heights)) {}
    data::NativeFloat height(data::NativeFloat x, data::NativeFloat y) const override;

private:
    data::LathrimFieldHeights heights_;
};

/// A collision world without shapes whose ground falls back to the placement's terrain, its origin at the
/// start position, on the field torus; Format "Lathrim field type {} is outside 0..12".
std::expected<CollisionWorld, data::AssetError> build_field_collision(
    std::shared_ptr<const data::LathrimFieldPlacement> placement, std::uint32_t field_type);

/// The whole field scene, in profiled stages; the first failing stage's error and nothing built.
std::expected<NormalFieldScene, data::AssetError> build_field_scene(
    const data::Archive& archive, const data::OfflineTables& tables,
    std::shared_ptr<const data::LathrimFieldPlacement> placement, std::uint32_t background_index, std::int32_t quil,
    std::uint8_t save_byte);

/// The entrances of the scene's clump set in its field archive.
std::expected<FieldEntrances, data::AssetError> locate_field_entrances(const NormalFieldScene& scene);

/// The tile fade at a horizontal distance: 1 up to 6700, a smooth step down to 0 at 9600 (host single
/// precision); a NaN distance gives NaN.
float field_tile_fade(data::NativeFloat distance);
/// The cover fade at a horizontal distance: 1 below 6700, falling to 0 at 7200; none beyond 7200.
std::optional<data::NativeFloat> field_cover_fade(data::NativeFloat distance);

/// Draws the field around the camera (x, y, height) and, with `step`, advances the background's turn and
/// scroll. Places the clump set and refreshes the collision world's shapes.
void present_field(NormalFieldScene& scene, desktop::Layers& layers, const Matrix4& view,
                   const data::NativeVec4& camera, bool step);

}  // namespace ostwend::world
