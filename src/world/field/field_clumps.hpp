#pragma once

// The placed clumps of a normal field: built once from the placement records, then every frame the clumps
// near the camera are put at the torus image of their home nearest to it, their clips advanced, their fades
// set and their collision shapes moved and handed to the collision world.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "data/core/asset_error.hpp"
#include "data/field/field_placement.hpp"
#include "world/collision/collision_types.hpp"

namespace ostwend::data {
struct AnimationClip;
struct OfflineTables;
struct SceneResource;
}  // namespace ostwend::data

namespace ostwend::world {

/// The bytes as text; Format "Lathrim {label} name is not ASCII" when they are not valid UTF-8.
std::expected<std::string, data::AssetError> checked_name(std::span<const std::uint8_t> bytes, std::string_view label);

struct FieldClump {
    std::uint64_t has_clip = 0;
    std::uint64_t clip = 0;  // into the field archive's clips
    std::uint32_t time = 0;          // 24.8 frames
    std::uint32_t reached_time = 0;  // where the last step got before any wrap
    std::uint32_t step = 256;
    std::vector<std::uint32_t> object_ids;      // clumps without a clip only
    std::vector<std::uint64_t> shape_indices;   // into the set's shapes
    std::uint32_t column = 0;
    std::uint32_t row = 0;
    NativeVec4 home{};
    NativeVec4 shown{};
    std::uint32_t row_index = 0;
    NativeFloat distance;
    NativeFloat fade{0x3F800000u};
    std::uint8_t level = 0;
    std::uint8_t visible = 0;
    std::uint8_t individually_placed = 0;  // 0 for bases, trees and covers: placed by the cell window
    data::FieldObjectKind kind = data::FieldObjectKind::Entrance;
    friend bool operator==(const FieldClump&, const FieldClump&) = default;
};

struct FieldClumpSet {
    std::vector<FieldClump> clumps;     // in record order
    std::vector<CollisionShape> shapes;  // in creation order
    std::vector<std::uint64_t> active;  // shape indices without repeats, in the order added
    std::unordered_map<std::uint64_t, std::uint64_t> window_cells;  // cell key -> first window clump
};

/// The cell key of a clump: row in the high half, column in the low half.
constexpr std::uint64_t field_clump_cell_key(std::uint32_t column, std::uint32_t row) {
    return std::uint64_t{row} << 32 | column;
}

struct FieldClumpDraw {
    std::uint64_t clump = 0;
    std::uint8_t pass = 0;  // 0 subs, lakes and window clumps; 1 entrances and keys
    friend constexpr bool operator==(const FieldClumpDraw&, const FieldClumpDraw&) = default;
};

/// The clump set of the field archive for the placement records. Format "Lathrim field type {} is outside
/// 0..12", "Lathrim {kind} row {} is missing for field type {}", "Lathrim {label} name is not ASCII",
/// "{archive}:{clump} is not a Clump chunk"; NotFound "{name} in {archive}"; the hit-mesh parser's errors.
std::expected<FieldClumpSet, data::AssetError> build_field_clumps(const data::SceneResource& archive,
                                                                  const data::OfflineTables& tables,
                                                                  std::span<const data::FieldPlacementRecord> records,
                                                                  std::uint32_t field_type);

/// One step of a field clip: time moves by the step up to the last frame; a looping clip returns to 0 when it
/// reaches its last frame. True when the clip came to its end in this step (a frame that could not move on, or
/// a non-looping clip reaching its last frame).
bool advance_field_clip(std::uint32_t& time, std::uint32_t& reached_time, std::uint32_t step,
                        const data::AnimationClip& clip);

/// Replaces `shapes` by copies of the set's shapes named by the active list, in active order.
void refresh_collision_shapes(const FieldClumpSet& set, std::vector<CollisionShape>& shapes);

/// Places one individually placed clump around the camera.
void place_field_clump(FieldClumpSet& set, std::uint64_t clump, std::span<const data::AnimationClip> clips,
                       const NativeVec4& camera);

/// Places this frame's clumps and gives the draw list, subs and lakes, then the window, then entrances and
/// keys; ends by refreshing `shapes`.
std::vector<FieldClumpDraw> select_field_clumps(FieldClumpSet& set, std::span<const data::AnimationClip> clips,
                                                const NativeVec4& camera, std::vector<CollisionShape>& shapes);

}  // namespace ostwend::world
