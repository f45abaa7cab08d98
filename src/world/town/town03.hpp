#pragma once

// Town03: the harbour with its water clip, four background groups and a ship sailing a fixed route between
// four markers, turning and pausing at each end and queueing wake and sound cues.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "data/core/asset_error.hpp"
#include "world/town/town02.hpp"

namespace ostwend::world {

inline constexpr std::uint64_t TOWN03_STEP_WATER = 0;  // value: cursor 0
inline constexpr std::uint64_t TOWN03_STEP_MARK = 1;
inline constexpr std::uint64_t TOWN03_STEP_SHIP = 2;
inline constexpr std::uint64_t TOWN03_STEP_BACKGROUND = 3;  // value: background row
inline constexpr std::uint64_t TOWN03_STEP_FOG_SLOT = 5;    // value: model-table row
inline constexpr std::uint64_t TOWN03_STEP_PLAIN_SLOT = 6;  // value: model-table row
inline constexpr std::uint64_t TOWN03_STEP_END = 7;

inline constexpr std::int32_t TOWN03_SHIP_SOUND = 257;

struct TownShip {
    std::array<data::NativeVec4, 4> markers{};
    data::NativeMat4 transform = data::native_identity_matrix();
    data::NativeVec4 position{};
    data::NativeVec3 angles{};  // about X, about Y, heading about Z
    data::NativeVec4 direction{};
    data::NativeVec4 segment_start{};
    data::NativeVec4 segment_end{};
    std::uint64_t segment = 0;
    ClipCursor cursor;
    std::uint32_t turn_steps = 0;
    std::uint32_t wait_steps = 0;
    data::NativeFloat progress{};
    std::uint32_t cue_countdown = 1;
    friend bool operator==(const TownShip&, const TownShip&) = default;
};

class Town03 final : public RingedTownScene {
public:
    TownTypeId type_id() const override;
    std::vector<TownEffectRequest> present(TownBase& base, desktop::Layers& layers, const Matrix4& view,
                                           const TownView& town_view) override;
    std::uint32_t light_slot(std::uint64_t index) const override;
    const ProjectedModel* focus() const override { return &water_model; }

    std::array<std::vector<std::uint32_t>, 4> background_objects;
    TownShip ship;
    ProjectedModel water_model;
    std::array<ClipCursor, 3> water_cursors{};
    data::LathrimRng rng{.seed = 13, .count = 0};
};

/// Town03 on its base; "not found: {name}" for "ANM_sr3bac1a", "ANM_sr3wat1a", the first missing marker or
/// the ship's clip, and the errors of the rig, the gate ring and the water model.
std::expected<LoadedTown, data::AssetError> build_town03(const SceneSource& source, TownBase base,
                                                         std::span<const data::StaticLight> lights);

/// The step's plan; advances the water and the ship.
std::vector<TownDrawStep> plan_town03(Town03& town, TownBase& base, const TownView& view);

/// The ship at marker 0 heading for marker 1; "not found: {name}" for a marker or "ANM_sr3shi01_a".
std::expected<TownShip, data::AssetError> build_town_ship(const data::SceneResource& scene);
/// One step of the ship: moving, turning or waiting, with its cues.
void step_town_ship(TownShip& ship, const data::SceneResource& scene, data::LathrimRng& rng,
                    std::vector<TownSoundCue>& cues);
/// The left and right wake cues behind the ship.
void emit_ship_wake(TownShip& ship, const std::array<data::NativeFloat, 2>& drift, data::LathrimRng& rng,
                    std::vector<TownSoundCue>& cues);

}  // namespace ostwend::world
