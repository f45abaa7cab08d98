#pragma once

// Town05: a background, the model slots by category and 19 flickering lights, each playing its effect's frames
// in order for a while, then random frames for a few steps.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "data/core/asset_error.hpp"
#include "world/town/town02.hpp"

namespace ostwend::world {

inline constexpr std::uint64_t TOWN05_STEP_BACKGROUND = 0;
inline constexpr std::uint64_t TOWN05_STEP_SLOT = 1;     // value: model-table row
inline constexpr std::uint64_t TOWN05_STEP_MARK = 2;
inline constexpr std::uint64_t TOWN05_STEP_FLICKER = 3;  // value: light, with its frame

inline constexpr std::size_t TOWN05_LIGHTS = 19;

struct FlickerLight {
    std::uint32_t countdown = 0;  // steps left of in-order playback
    std::uint32_t run = 0;        // random-frame steps left
    std::uint16_t frame = 0;      // the in-order frame
    friend bool operator==(const FlickerLight&, const FlickerLight&) = default;
};

class Town05 final : public RingedTownScene {
public:
    TownTypeId type_id() const override;
    std::vector<TownEffectRequest> present(TownBase& base, desktop::Layers& layers, const Matrix4& view,
                                           const TownView& town_view) override;

    std::array<data::NativeVec4, TOWN05_LIGHTS> light_positions{};
    data::LathrimRng rng{.seed = 13, .count = 0};
    std::vector<std::uint32_t> background_objects;
    std::array<FlickerLight, TOWN05_LIGHTS> flicker_lights{};
    std::uint16_t frame_count = 1;  // never 0
};

/// Town05 on its base; "not found: {name}" for "ANM_sr5bac1a" or a light dummy "DMY_omnpointN",
/// "not found: town05: EFF_se1_1ef1" without the flicker effect, and the errors of the rig and gate ring.
std::expected<LoadedTown, data::AssetError> build_town05(const SceneSource& source, TownBase base,
                                                         std::span<const data::StaticLight> lights);

/// The step's plan: background, slots, then one flicker step per light.
std::vector<TownDrawStep> plan_town05(Town05& town, const TownBase& base);

/// The flicker effect of the light at its position and frame.
TownEffectRequest flicker_effect_request(const data::NativeVec4& position, std::uint16_t frame);

}  // namespace ostwend::world
