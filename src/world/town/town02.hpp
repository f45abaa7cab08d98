#pragma once

// Town02: the harbour town under a sun and two drifting cloud layers, its scene posed by a water clip (plainly
// and twice with scrolling textures), drifting smoke and lens flares towards the sun's light point.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "data/core/asset_error.hpp"
#include "data/native/native_matrix.hpp"
#include "data/tables/lathrim_rng.hpp"
#include "world/model/scene_cache.hpp"
#include "world/town/lathrim_gate.hpp"
#include "world/town/town_base.hpp"
#include "world/town/town_effects.hpp"
#include "world/town/town_lights.hpp"

namespace ostwend::data {
struct StaticLight;
}

namespace ostwend::world {

/// The kinds of town02's plan steps.
inline constexpr std::uint64_t TOWN02_STEP_WATER = 0;     // value: water cursor
inline constexpr std::uint64_t TOWN02_STEP_MARK = 1;
inline constexpr std::uint64_t TOWN02_STEP_BACKGROUND = 2;
inline constexpr std::uint64_t TOWN02_STEP_SUN = 3;
inline constexpr std::uint64_t TOWN02_STEP_CLOUDS = 4;    // value: cloud layer
inline constexpr std::uint64_t TOWN02_STEP_SLOT = 6;      // value: model-table row
inline constexpr std::uint64_t TOWN02_STEP_PLACEMENT = 7; // value: object-table row
inline constexpr std::uint64_t TOWN02_STEP_BACK_MARK = 8;
inline constexpr std::uint64_t TOWN02_STEP_FLARE = 9;     // value: flare, with its point
inline constexpr std::uint64_t TOWN02_STEP_SMOKE = 10;    // value: particle

inline constexpr std::size_t TOWN02_SMOKE_PARTICLES = 25;

struct FlareLayout {
    std::uint32_t shown = 0;
    std::array<data::NativeVec4, 6> points{};
    friend bool operator==(const FlareLayout&, const FlareLayout&) = default;
};

class Town02 final : public RingedTownScene {
public:
    TownTypeId type_id() const override;
    std::vector<TownEffectRequest> present(TownBase& base, desktop::Layers& layers, const Matrix4& view,
                                           const TownView& town_view) override;
    std::uint32_t light_slot(std::uint64_t index) const override;
    const ProjectedModel* focus() const override { return &water_model; }

    std::array<std::vector<std::uint32_t>, 2> cloud_objects;
    data::NativeVec4 light_point{};
    std::vector<std::uint32_t> background_objects;
    std::vector<std::uint32_t> sun_objects;
    ProjectedModel water_model;
    std::vector<SmokeParticle> smoke;
    data::NativeFloat cloud_phase_1{};
    data::NativeFloat cloud_phase_2{};
    std::array<ClipCursor, 3> water_cursors{};
    data::LathrimRng rng{.seed = 13, .count = 0};
    FlareLayout flare_layout;
    std::uint32_t cloud_offsets = 0;
    data::NativeFloat water_phase{};
    std::int16_t water_offset = 0;
    std::uint16_t smoke_length = 0;
    bool smoke_ready = false;
};

// Services towns 02 and 04 share.

/// Installs the rig of the named light clip with its GS fog and the range fog (colour also kept as the base's
/// fog colour); "not found: {clip}" or the rig's error.
std::expected<void, data::AssetError> install_town_sky_rig(TownBase& base, std::string_view clip,
                                                           std::span<const data::StaticLight> lights,
                                                           const GsFog& gs_fog, const FogRange& fog_range);

/// The smoke length from "town_z", after checking its six flare effects; "not found: town_z: {effect}" for
/// the first missing, or the load error of "town_z".
std::expected<std::uint16_t, data::AssetError> town_sky_effects(const SceneSource& source);

/// On the first call the 25 particles spawned around the player; then each stepped, a (kind, j) step for each
/// visible one.
void plan_town_smoke(std::vector<SmokeParticle>& smoke, bool& ready, std::uint16_t length, std::uint8_t sqrt_mode,
                     const TownView& view, data::LathrimRng& rng, std::vector<TownDrawStep>& steps,
                     std::uint64_t kind);
void spawn_town_smoke(std::vector<SmokeParticle>& smoke, bool& ready, std::uint16_t length, const TownView& view,
                      data::LathrimRng& rng);

/// The flares when the light point is in the camera's cone and the view allows them: six (kind, i, point) steps.
void plan_lens_flare_steps(FlareLayout& layout, const data::NativeVec4& light_point, const TownView& view,
                           std::vector<TownDrawStep>& steps, std::uint64_t kind);

/// The phase plus the step, 0.0 once above 1.0 (exactly 1.0 stays).
data::NativeFloat advance_sky_phase(data::NativeFloat phase, data::NativeFloat step);

/// One (kind, row) step per model-table row of the category, in row order.
void extend_category_steps(std::vector<TownDrawStep>& steps, const data::StaticModelTable& table,
                           std::uint8_t category, std::uint64_t kind);

/// For categories 3, 2 and 1: their slot steps, and for 3 and 2 the near placements of that group after them.
void plan_town_categories(TownBase& base, const TownView& view, std::vector<TownDrawStep>& steps,
                          std::uint64_t slot_kind, std::uint64_t placement_kind);

/// Each object's clump of the scene at the world matrix, unlit and unshaded.
void present_plain_clumps(desktop::Layers& layers, std::int16_t layer, const Matrix4& view,
                          const data::SceneResource& scene, std::span<const std::uint32_t> objects,
                          const Matrix4& world, const UvOffsetMap* overrides);

/// Town02 on its base: the light rig and fog installed, the effects of "town_z" checked. "not found: {name}"
/// for a missing clip, dummy or effect ("town_z: {effect}" for the effects); the errors of the rig, of loading
/// "town_z", of the gate ring and of the water model pass through.
std::expected<LoadedTown, data::AssetError> build_town02(const SceneSource& source, TownBase base,
                                                         std::span<const data::StaticLight> lights);

/// The step's plan; advances the water cursors, phases, particles and near placements as it goes.
std::vector<TownDrawStep> plan_town02(Town02& town, TownBase& base, const TownView& view);

}  // namespace ostwend::world
