#pragma once

// Town04: town02's sky without water: a background, a sun at its light point, three cloud layers scrolling
// with one phase, the model slots and near placements of categories 3 to 1, smoke and lens flares.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "data/core/asset_error.hpp"
#include "world/town/town02.hpp"

namespace ostwend::world {

inline constexpr std::uint64_t TOWN04_STEP_BACKGROUND = 0;
inline constexpr std::uint64_t TOWN04_STEP_SUN = 1;
inline constexpr std::uint64_t TOWN04_STEP_CLOUDS = 3;     // value: cloud layer
inline constexpr std::uint64_t TOWN04_STEP_SLOT = 4;       // value: model-table row
inline constexpr std::uint64_t TOWN04_STEP_PLACEMENT = 5;  // value: object-table row
inline constexpr std::uint64_t TOWN04_STEP_MARK = 6;
inline constexpr std::uint64_t TOWN04_STEP_FLARE = 7;      // value: flare, with its point
inline constexpr std::uint64_t TOWN04_STEP_SMOKE = 8;      // value: particle

class Town04 final : public RingedTownScene {
public:
    TownTypeId type_id() const override;
    std::vector<TownEffectRequest> present(TownBase& base, desktop::Layers& layers, const Matrix4& view,
                                           const TownView& town_view) override;

    data::NativeVec4 light_point{};
    data::NativeFloat cloud_phase{};
    data::LathrimRng rng{.seed = 13, .count = 0};
    std::array<std::vector<std::uint32_t>, 3> cloud_objects;
    std::vector<std::uint32_t> background_objects;
    std::vector<std::uint32_t> sun_objects;
    std::vector<SmokeParticle> smoke;
    FlareLayout flare_layout;
    std::int16_t cloud_offset = 0;
    std::uint16_t smoke_length = 0;
    bool smoke_ready = false;
};

/// Town04 on its base; "not found: {name}" for "ANM_sr4bac1a" or "DMY_sr4lig1point", the effect checks of
/// town02, and the errors of the rig, of loading "town_z" and of the gate ring.
std::expected<LoadedTown, data::AssetError> build_town04(const SceneSource& source, TownBase base,
                                                         std::span<const data::StaticLight> lights);

/// The step's plan; category 0 is never part of it.
std::vector<TownDrawStep> plan_town04(Town04& town, TownBase& base, const TownView& view);

}  // namespace ostwend::world
