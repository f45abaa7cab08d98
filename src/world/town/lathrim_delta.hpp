#pragma once

// The first town: zones around the eye that hide or swap models of the table, a background group, the gate
// ring, a three-layer water surface from its own scene with a scrolling phase, and five merchants of its own.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "data/core/asset_error.hpp"
#include "data/native/native_matrix.hpp"
#include "world/town/lathrim_gate.hpp"
#include "world/town/lathrim_vendors.hpp"
#include "world/town/town_base.hpp"
#include "world/town/town_lights.hpp"

namespace ostwend::data {
struct StaticLight;
struct StaticModelTable;
}  // namespace ostwend::data

namespace ostwend::world {

inline constexpr TownTypeId DELTA_TOWN_TYPE{0x6c617468726d3031ull, 0x64656c7461746f77ull};

inline constexpr std::uint64_t DELTA_ITEM_BACKGROUND = 1;
inline constexpr std::uint64_t DELTA_ITEM_GATE = 2;
inline constexpr std::uint64_t DELTA_ITEM_WATER = 4;
inline constexpr std::uint64_t DELTA_ITEM_SLOT_LATE = 5;

/// A row of the first town's shop table.
struct DeltaShop {
    std::string_view shop;
    std::string_view dummy;
    std::uint32_t flag = 0;
    std::uint32_t index = 0;
    friend bool operator==(const DeltaShop&, const DeltaShop&) = default;
};

inline constexpr std::array<DeltaShop, 5> DELTA_SHOPS{{{"EQUIPSHOP", "DMY_merchant1", 0x100, 0},
                                                       {"FAIRYSHOP", "DMY_merchant4", 0x200, 1},
                                                       {"ITEMSHOP", "DMY_merchant3", 0x400, 2},
                                                       {"MAGICSHOP", "DMY_merchant2", 0x800, 3},
                                                       {"RECORDER", "DMY_merchant5", 0x1000, 4}}};

struct DeltaMerchant {
    TownVendor vendor;
    DeltaShop shop;
};

/// Where the eye stands; every test compares natively, denormals as zero.
struct DeltaZones {
    bool north = false;          // |x| < 600 and 4900 < y < 6900
    bool south = false;          // |x| < 1200 and -6300 < y < -4600
    bool north_of_1600 = false;  // y > 1600
    bool south_west = false;     // x < -3000 and y < -3200
    bool north_of_2600 = false;  // y > 2600
    friend bool operator==(const DeltaZones&, const DeltaZones&) = default;
};
DeltaZones delta_town_zones(const data::NativeVec4& eye);

/// The step's draw list from the eye's zones and the near placements of groups 0 and 3 (the latter unused in
/// the south-west corner).
std::vector<TownDrawItem> plan_delta_town(const data::StaticModelTable& table, const data::NativeVec4& eye,
                                          std::span<const std::uint64_t> near_group0,
                                          std::span<const std::uint64_t> near_group3);

struct DeltaWaterPhase {
    data::NativeFloat phase{};
    std::int16_t offset = 0;
    friend bool operator==(const DeltaWaterPhase&, const DeltaWaterPhase&) = default;
};
/// One step of the water phase: the offset from the phase, then the phase advanced by 0.005, brought back
/// below 1.0 once it is above it.
DeltaWaterPhase step_delta_water_phase(data::NativeFloat phase);

class DeltaTown final : public TownScene {
public:
    TownTypeId type_id() const override { return DELTA_TOWN_TYPE; }
    std::vector<TownEffectRequest> present(TownBase& base, desktop::Layers& layers, const Matrix4& view,
                                           const TownView& town_view) override;
    std::uint32_t light_slot(std::uint64_t index) const override;
    const ProjectedModel* focus() const override { return &water_model; }
    std::optional<data::NativeVec4> gate_position() const override { return gate_ring.position; }
    void gate_event(std::int16_t event) override { gate_ring_event(gate_ring, event); }

    ObjectPairMap water_pairs;
    GateRing gate_ring;
    std::array<ClipCursor, 3> water_cursors{};
    SharedScene water_scene;
    ProjectedModel water_model;
    std::vector<std::uint32_t> background_objects;
    std::vector<DeltaMerchant> merchants;
    std::vector<TownDrawItem> items;  // the last step's
    data::NativeFloat water_phase{};
    std::uint32_t zone_north = 0;
    std::uint32_t zone_south = 0;
    std::uint32_t north_of_1600 = 0;
    std::int16_t water_offset = 0;
};

/// The first town on its loaded base: the rig of "ANM_sr1town1a" with the town's fog, the background of
/// "CMP_sr1bac1", the gate ring, the "wat1" water and the merchants on the "ctr1" body. The first error ends
/// the build ("not found: {name}" or the error of the load or step that failed), releasing the base.
std::expected<LoadedTown, data::AssetError> build_delta_town(const SceneSource& source, TownBase base,
                                                             std::span<const data::StaticLight> lights);

}  // namespace ostwend::world
