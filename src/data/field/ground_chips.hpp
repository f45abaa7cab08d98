#pragma once

// The mesh records of a generated field's ground: 40 x 40 chips of 2 x 2 height cells and the cover pieces laid on
// single cells, with heights in mesh units and packed lit colours.

#include "data/field/field_light.hpp"

#include <optional>

namespace ostwend::data {

struct LathrimFieldPlacement;

struct ChipVertex {
    std::uint8_t id = 0;
    std::int16_t height = 0;
    friend bool operator==(const ChipVertex&, const ChipVertex&) = default;
};

struct ChipVertexEntry {
    std::uint8_t id = 0;
    std::int8_t row = 0;
    std::int8_t column = 0;
};

inline constexpr std::array<ChipVertexEntry, 24> GROUND_CHIP_VERTEX_TABLE{{
    {0, 0, 1},  {1, 0, 0},  {2, 1, 1},  {3, 1, 0},  {4, 1, 1},  {5, 0, 0},  {6, 1, 1},  {7, 1, 0},
    {8, 2, 1},  {9, 2, 0},  {10, 2, 1}, {11, 1, 0}, {12, 0, 2}, {13, 0, 1}, {14, 1, 2}, {15, 1, 1},
    {16, 1, 2}, {17, 0, 1}, {18, 1, 2}, {19, 1, 1}, {20, 2, 2}, {21, 2, 1}, {22, 2, 2}, {23, 1, 1},
}};
inline constexpr std::array<ChipVertexEntry, 6> COVER_VERTEX_TABLE{{
    {0, -1, 0}, {1, -1, -1}, {2, 0, 0}, {3, 0, -1}, {4, 0, 0}, {5, -1, -1},
}};
inline constexpr NativeFloat COVER_MESH_VALUE{0x40200000u};  // 2.5

struct GroundChip {
    std::vector<ChipVertex> heights;
    std::vector<std::uint32_t> colours;
    std::uint32_t chip_row = 0;
    std::uint32_t chip_column = 0;
    NativeFloat centre_x;
    NativeFloat centre_z;
    std::uint32_t reserved = 0;
    bool solid = true;
    friend bool operator==(const GroundChip&, const GroundChip&) = default;
};

struct CoverPiece {
    std::vector<ChipVertex> heights;
    std::vector<std::uint32_t> colours;
    std::uint32_t chip_row = 0;
    std::uint32_t chip_column = 0;
    std::uint32_t mesh_index = 0;
    std::uint32_t quadrant = 0;
    NativeFloat centre_x;
    NativeFloat centre_z;
    NativeFloat mesh_value = COVER_MESH_VALUE;
    friend bool operator==(const CoverPiece&, const CoverPiece&) = default;
};

/// Each entry's height: the low 16 bits of int(h / scale × 4096), grid positions taken modulo 80.
std::vector<ChipVertex> chip_vertex_heights(std::span<const ChipVertexEntry> table, std::span<const NativeFloat> map,
                                            std::uint32_t base_row, std::uint32_t base_column, NativeFloat scale);
/// Each entry's packed colour with its id in bits 0..7.
std::vector<std::uint32_t> chip_vertex_colours(std::span<const ChipVertexEntry> table, const GroundColours& colours,
                                               std::uint32_t base_row, std::uint32_t base_column);
/// Channels 0, 1, 2 in bits 0..7, 8..15, 16..23, each the low 8 bits of its integer part.
std::uint32_t pack_vertex_colour(const NativeVec3& channels);

/// "Lathrim ground chip ({},{}) is outside 40x40", "Lathrim ground colours have length {}, expected 6400".
std::expected<GroundChip, AssetError> build_ground_chip(const LathrimFieldPlacement& field, std::uint32_t chip_row,
                                                        std::uint32_t chip_column, NativeFloat scale,
                                                        const GroundColours* colours);
/// "Lathrim cover ({},{},{}) is outside its native bounds", "Lathrim cover colours have length {}, expected 6400".
std::expected<CoverPiece, AssetError> build_cover_piece(const LathrimFieldPlacement& field, std::uint32_t mesh_index,
                                                        std::uint32_t chip_row, std::uint32_t chip_column,
                                                        std::uint32_t quadrant, NativeFloat scale,
                                                        const GroundColours* colours);

}  // namespace ostwend::data
