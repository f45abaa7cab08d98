#pragma once

// The placement stage of a generated normal field: entrance, lake, keys, subs, bases and trees on the terrain,
// flattened and holed ground, a cover on every remaining coarse cell and the player's start cell.

#include "data/field/field_terrain.hpp"

#include <memory>
#include <string_view>
#include <variant>

namespace ostwend::data {

struct KeywordArea;

/// Attempts the entrance and lake searches may use; the game's tables need a handful.
inline constexpr std::uint32_t FIELD_SEARCH_ATTEMPT_CAP = 100'000;
/// Full scans of the start-cell search before it gives up.
inline constexpr std::uint32_t FIELD_START_SCAN_CAP = 10'000;
inline constexpr std::uint32_t FIELD_KIND_FAILURES = 300;

enum class FieldObjectKind : std::uint8_t { Entrance = 0, Key = 1, Sub = 2, Base = 3, Tree = 4, Cover = 6, Lake = 7 };

/// The text form of an object kind ("Entrance", "Key", "Sub", "Base", "Tree", "Cover", "Lake").
std::string_view field_object_kind_name(FieldObjectKind kind);

/// Width, height and flags of an object row.
struct FieldObjectShape {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t flags = 0;
};
FieldObjectShape field_object_shape(const ObjectRow& row);

struct FieldObjectRecord {
    FieldObjectKind kind = FieldObjectKind::Entrance;
    std::uint32_t index = 0;
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::array<NativeFloat, 3> world{};
    bool level = false;
    friend bool operator==(const FieldObjectRecord&, const FieldObjectRecord&) = default;
};

struct FieldCoverRecord {
    std::uint32_t mesh_index = 0;
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t quadrant = 0;
    friend bool operator==(const FieldCoverRecord&, const FieldCoverRecord&) = default;
};

/// Tag 0 an object, tag 1 a cover.
using FieldPlacementRecord = std::variant<FieldObjectRecord, FieldCoverRecord>;

struct LathrimFieldPlacement {
    LathrimFieldTerrain terrain;
    std::array<std::uint8_t, 2 * FIELD_COARSE_CELLS> check{};
    FieldCoarseGrid check3{};  // hole flags
    std::vector<FieldPlacementRecord> records;
    std::array<std::uint32_t, 2> start{};
    std::array<NativeFloat, 3> start_world{};
    friend bool operator==(const LathrimFieldPlacement&, const LathrimFieldPlacement&) = default;
};

/// The shared handle through which scenes and effects ask for ground heights.
struct LathrimFieldHeights {
    std::shared_ptr<const LathrimFieldPlacement> placement;
    NativeFloat height(NativeFloat px, NativeFloat py) const;
};

/// The four object counts (key, sub, base, tree) of a field type and density 0..2.
std::array<std::uint32_t, 4> field_object_counts(const FieldGenerationConstants& constants, std::uint32_t field_type,
                                                 std::uint32_t density);

/// World coordinate of the middle of a span of coarse cells.
NativeFloat cell_span_centre(std::uint32_t start, std::uint32_t length);

/// The start cell search on a placement, continuing its stream: "Lathrim field has no start cell candidate",
/// "Lathrim field start cell not found after {} scans".
std::expected<void, AssetError> place_field_start(LathrimFieldPlacement& placement);

/// The whole generation from a composed keyword: "Lathrim normal surface generation requires event ID zero",
/// "invalid Lathrim field type {}", "invalid Lathrim weather {}", "invalid Lathrim ground {}", "invalid Lathrim
/// object density {}", then the terrain's and the placement's texts.
std::expected<LathrimFieldPlacement, AssetError> generate_field_surface(const AreaDirectories& tables,
                                                                        const KeywordArea& keyword);

/// The placement on a terrain: "Lathrim field object density {} is outside 0..2"; a table the stage cannot use
/// ("empty Lathrim {list} list for field type {}", "invalid Lathrim {list} row {} for field type {}: width {},
/// height {}", "Lathrim field type 1 has {} tree rows, expected at least 5", "empty Lathrim cover mesh list for
/// field type {}"); a search that cannot end ("Lathrim field {entrance|lake} not placed after {} attempts",
/// "Lathrim field has no start cell candidate", "Lathrim field start cell not found after {} scans").
std::expected<LathrimFieldPlacement, AssetError> place_field_objects(const AreaDirectories& tables,
                                                                     const LathrimFieldTerrain& terrain,
                                                                     std::uint32_t density);

}  // namespace ostwend::data
