#pragma once

// Normal field generation from the disc: the terrain placement, the collision clumps, the field scene, its
// entrances, its weather and its minimap built by the landed field, weather and minimap code, with the field
// water and the entrance emitters handed to the effect subsystems that own them.

#include "client/effects/weather/field_weather.hpp"
#include "client/field/normal_field.hpp"
#include "data/field/lathrim_field_collision.hpp"
#include "world/field/lathrim_field.hpp"
#include "world/minimap/minimap_textures.hpp"

#include <memory>
#include <optional>

namespace ostwend::data {
class Archive;
struct OfflineTables;
}  // namespace ostwend::data

namespace ostwend::client {

/// The effect work of a generation, in the order it asks: the field water at the first water spot, an emitter
/// at each entrance.
class NormalFieldEffects {
public:
    virtual ~NormalFieldEffects() = default;
    virtual std::expected<void, std::string> load_field_water(const data::NativeVec4& position, std::int32_t size) = 0;
    virtual void register_emitter(std::uint32_t particle, const data::NativeVec4& position) = 0;
};

/// The built field that `present_field` draws, with its collision clumps.
class DiscFieldEnvironment final : public NormalFieldEnvironment {
public:
    world::NormalFieldScene scene;
    data::FieldCollisionSet collision;
    data::FieldCollisionActive collision_active;  // the objects near the local character, refreshed by the frame
    world::FieldEntrances entrances;
    std::optional<FieldWeather> weather;
};

class DiscFieldMinimap final : public FieldMinimapState {
public:
    explicit DiscFieldMinimap(world::FieldMinimap map) : map(std::move(map)) {}
    world::FieldMinimap map;
};

/// The steps over the disc's archives and the offline tables. One instance serves one generation.
class DiscNormalFieldSteps final : public NormalFieldSteps {
public:
    DiscNormalFieldSteps(std::shared_ptr<const data::Archive> archive, std::shared_ptr<const data::OfflineTables> tables,
                         std::shared_ptr<NormalFieldEffects> effects);

    std::expected<data::LathrimFieldPlacement, data::AssetError> generate_placement(
        const NormalFieldDescriptor& descriptor) override;
    std::expected<void, data::AssetError> select_collision(std::uint32_t field_type, std::int32_t part,
                                                           std::uint32_t scene_kind,
                                                           std::uint8_t background_flag) override;
    std::expected<void, std::string> load_field_water(const data::NativeVec4& position, std::int32_t size) override;
    std::expected<void, data::AssetError> build_scene(std::shared_ptr<const data::LathrimFieldPlacement> placement,
                                                      std::int32_t background, std::uint32_t scene_kind,
                                                      std::uint8_t background_flag) override;
    std::expected<world::FieldEntrances, data::AssetError> locate_entrances() override;
    void register_emitter(std::uint32_t particle, const data::NativeVec4& position) override;
    std::expected<void, std::string> init_weather() override;
    std::expected<std::shared_ptr<FieldMinimapState>, data::AssetError> build_minimap(std::uint32_t field_type) override;
    std::unique_ptr<NormalFieldEnvironment> assemble_environment() override;

private:
    std::shared_ptr<const data::Archive> archive_;
    std::shared_ptr<const data::OfflineTables> tables_;
    std::shared_ptr<NormalFieldEffects> effects_;
    std::shared_ptr<const data::LathrimFieldPlacement> placement_;
    std::optional<data::FieldCollisionSet> collision_;
    std::optional<world::NormalFieldScene> scene_;
    world::FieldEntrances entrances_;
    std::optional<FieldWeather> weather_;
};

}  // namespace ostwend::client
