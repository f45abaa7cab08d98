#pragma once

// The town interface every town implements, and the town base: the scene, model slots, animated placements,
// light rig, collision world, fog and the sound cues of a step, loaded in named stages.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/core/asset_error.hpp"
#include "data/native/native_matrix.hpp"
#include "world/collision/collision_world.hpp"
#include "world/model/model_types.hpp"
#include "world/model/scene_cache.hpp"
#include "world/town/lathrim_gate.hpp"
#include "world/town/town_posing.hpp"
#include "world/town/town_types.hpp"

namespace ostwend::data {
struct StaticModelTable;
struct StaticObject;
}  // namespace ostwend::data
namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::world {

struct ProjectedModel;
struct TownBase;
struct TownEffectRequest;  // the effects a town's step asks for; defined with the shared town effects

/// A model-table row found in the scene: the object of its name and the position of its placement.
struct ModelSlot {
    std::uint64_t row = 0;
    std::uint32_t object = 0;
    data::NativeVec3 position{};
    friend bool operator==(const ModelSlot&, const ModelSlot&) = default;
};

/// An object-table row whose animation the scene has, with its clip time and placement.
struct TownPlacement {
    std::uint64_t row = 0;
    ClipCursor cursor;
    data::NativeMat4 transform{};
    data::NativeVec3 position{};
    data::NativeFloat found;  // 1.0 when the placement was found
    data::NativeFloat radius;
    std::uint8_t group = 0;
    friend bool operator==(const TownPlacement&, const TownPlacement&) = default;
};

/// An item of a town's draw list: a kind and the row or layer it draws.
struct TownDrawItem {
    std::uint64_t kind = 0;
    std::uint64_t value = 0;
    friend bool operator==(const TownDrawItem&, const TownDrawItem&) = default;
};

using TownTypeId = std::array<std::uint64_t, 2>;

/// One town; the town scene steps it through `present` and drives its gate through the gate operations.
class TownScene {
public:
    virtual ~TownScene() = default;
    virtual TownTypeId type_id() const = 0;
    /// Poses and draws the town for one step, queueing its sound cues in the base.
    virtual std::vector<TownEffectRequest> present(TownBase& base, desktop::Layers& layers, const Matrix4& view,
                                                   const TownView& town_view) = 0;
    /// The frame of water layer i (0 to 2); 0 for towns without water.
    virtual std::uint32_t light_slot(std::uint64_t index) const;
    /// The town's water model, when it has one.
    virtual const ProjectedModel* focus() const { return nullptr; }
    /// The gate ring's position, none without a ring.
    virtual std::optional<data::NativeVec4> gate_position() const = 0;
    /// Event 11 opens the gate (or returns a closing one to its loop), event 0 closes it, others do nothing.
    virtual void gate_event(std::int16_t event) = 0;
};

/// A town whose gate is the shared warp-gate ring.
class RingedTownScene : public TownScene {
public:
    std::optional<data::NativeVec4> gate_position() const override { return gate_ring_position(gate_ring); }
    void gate_event(std::int16_t event) override { gate_ring_event(gate_ring, event); }

    GateRing gate_ring;
};

struct TownBase {
    std::vector<std::optional<ModelSlot>> model_slots;  // one per model-table row
    std::vector<TownPlacement> placements;
    LightRig light_rig{.lights = {}, .gs_fog = std::nullopt, .ambient = {1.0f, 1.0f, 1.0f}};
    CollisionWorld collision;
    std::vector<TownSoundCue> sound_cues;  // the town scene takes them after every step
    std::vector<std::string> owned_texts;  // kept for the town scene, never filled here
    SharedScene scene;
    ObjectPairMap object_pairs;
    std::shared_ptr<const data::StaticModelTable> model_table;
    std::optional<std::array<std::uint8_t, 3>> fog_colour;  // set by the builders, read by nobody here
    std::uint32_t fog_word = 0;
    FogRange fog_range;
};

struct LoadedTown {
    TownBase base;
    std::unique_ptr<TownScene> town;
};

inline constexpr std::uint64_t TOWN_INDEX_CAIRNHOLD = 4;

/// The scene member of the town's base ("town01" to "town05"), none for Cairnhold (index 4), which loads its
/// own; "format: Lathrim town index {} is outside 0..5" for a higher index.
std::expected<std::optional<std::string>, data::AssetError> town_base_member(std::uint64_t town_index);

/// The base of the member with the rows' slots and placements and the collision world of its hit meshes; the
/// scene loader's or hit mesh reader's error unchanged.
std::expected<TownBase, data::AssetError> load_town_base(const SceneSource& source, std::string_view member,
                                                         std::shared_ptr<const data::StaticModelTable> model_table,
                                                         std::span<const data::StaticObject> object_table,
                                                         const CollisionSettings& settings);

/// The range fog as the clump drawing's fog shading.
ClumpShading town_fog_shading(const FogRange& fog);

/// Draws the slot's clump at the slot's position; nothing for an empty or missing slot.
void present_model_slot(const TownBase& base, desktop::Layers& layers, std::int16_t layer, const Matrix4& view,
                        std::uint64_t row, const ClumpShading& fog);

/// The same when the viewer is within the row's draw distance and the clump is on screen, with the base's fog.
void present_model_slot_in_range(const TownBase& base, desktop::Layers& layers, std::int16_t layer,
                                 const Matrix4& view, std::uint64_t row, const data::NativeVec4& viewer);

/// Draws the placement of the object-table row posed at its cursor; nothing when the row has none.
void present_placement_row(const TownBase& base, desktop::Layers& layers, std::int16_t layer, const Matrix4& view,
                           std::uint64_t row);

/// The rows of the group's placements near the viewer, their cursors advanced.
std::vector<std::uint64_t> collect_near_placements(TownBase& base, std::uint8_t group, const data::NativeVec4& viewer);

inline constexpr std::uint64_t TOWN_ITEM_PLACEMENT = 0;
inline constexpr std::uint64_t TOWN_ITEM_SLOT = 3;

/// Appends one placement item per row.
void extend_slot_items(std::vector<TownDrawItem>& items, std::span<const std::uint64_t> rows);
/// Appends one item of the kind per model-table row of the category, in row order.
void extend_category_items(std::vector<TownDrawItem>& items, const data::StaticModelTable& table,
                           std::uint8_t category, std::uint64_t kind = TOWN_ITEM_SLOT);

}  // namespace ostwend::world
