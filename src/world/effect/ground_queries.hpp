#pragma once

// What effects ask about the ground under a point: its height (from the hit meshes, else the generated field's
// terrain), its material and the ground effect the material calls for, and the dungeon floor cell it lies in.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "data/native/native_matrix.hpp"

namespace ostwend::data {
struct LathrimFieldPlacement;
}

namespace ostwend::world {

struct CollisionWorld;

using data::NativeFloat;
using data::NativeVec3;

/// The scene a ground query reads: its hit meshes and, in a generated field, the terrain with its flag grid.
struct GroundScene {
    CollisionWorld* meshes = nullptr;                      // none: a scene without hit meshes
    const data::LathrimFieldPlacement* terrain = nullptr;  // generated fields only
};

/// The height ground_height_in_span answers when nothing lies in the span.
inline constexpr NativeFloat GROUND_NONE{0x461AB000u};  // 9900.0

inline constexpr std::uint32_t GROUND_MASK_HITS = 0x20000001u;    // hit effects, ground sprays
inline constexpr std::uint32_t GROUND_MASK_BREATH = 0x20000002u;  // breath

struct GroundAttributes {
    bool found = false;
    std::uint32_t attribute = 0;  // meaningful only when found
    friend constexpr bool operator==(const GroundAttributes&, const GroundAttributes&) = default;
};

inline constexpr std::uint8_t GROUND_EFFECT_PLAIN = 0;
inline constexpr std::uint8_t GROUND_EFFECT_WITH_EXTRA = 1;
inline constexpr std::uint8_t GROUND_EFFECT_NONE = 2;
inline constexpr std::uint8_t GROUND_EFFECT_EXTRA_BYTE = 60;

struct GroundEffect {
    std::uint64_t id = 0;
    std::uint8_t tag = GROUND_EFFECT_NONE;  // plain, with the extra byte, or none
    std::uint8_t extra = 0;                 // GROUND_EFFECT_EXTRA_BYTE with the extra byte
    friend constexpr bool operator==(const GroundEffect&, const GroundEffect&) = default;
};

/// A dungeon floor: 80 x 80 cells of 750 units, index cell_x * 80 + cell_y, as many as are stored.
using DungeonFloorCells = std::span<const std::array<std::uint8_t, 3>>;

struct DungeonCell {
    std::uint16_t word = 0;  // bytes 0 and 1, little-endian
    std::uint8_t byte = 0;   // byte 2
    friend constexpr bool operator==(const DungeonCell&, const DungeonCell&) = default;
};

/// The height of the nearest hit of the mask from 105 above to 1000 below the point (ties to the later hit);
/// else the terrain's height when it is not below 0; else the point's own height.
NativeFloat ground_hit_below(const GroundScene& scene, const NativeVec3& point, std::uint32_t mask);

/// The highest ground from the point down to z + span (span negative), GROUND_NONE when none; with a terrain
/// the point's ground axes are first wrapped onto the field ring, in place.
NativeFloat ground_height_in_span(const GroundScene& scene, NativeVec3& point, NativeFloat span);

/// The material of the nearest eligible ground hit with the flags of every hit, else the terrain's fallback;
/// not found over empty space without a terrain, or with a terrain whose field type has no fallback.
GroundAttributes ground_attributes_at(const GroundScene& scene, const NativeVec3& point);

/// The ground effect of an effect kind on a material (bit 0 of flags: the material was found).
GroundEffect ground_effect_for_material(std::uint32_t kind, std::uint8_t flags, std::uint32_t attribute);

/// The floor cell under the ground point; none outside 0..60000 on either axis or past the stored cells.
std::optional<DungeonCell> dungeon_cell_at(DungeonFloorCells cells, NativeFloat x, NativeFloat y);

}  // namespace ostwend::world
