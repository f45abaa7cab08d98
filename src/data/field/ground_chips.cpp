/*
 * Builds the per-chip and per-cover mesh records of a field's ground. Both builders check their
 * indices, work out a base position in the 80 x 80 height grid and a world centre, and then run a
 * fixed vertex table through the same height and colour helpers. The tables hold offsets from that
 * base, so base and table must be changed together. Colours are optional, and without them the
 * colour list stays empty.
 */
#include "data/field/ground_chips.hpp"

#include "data/field/field_placement.hpp"
#include "data/native/native_operators.hpp"

#include <fmt/format.h>

namespace ostwend::data {

namespace {

constexpr NativeFloat CHIP_HALF{0x44160000u};    // 600.0
constexpr NativeFloat CHIP_SIDE{0x44960000u};    // 1200.0
constexpr NativeFloat CHIP_QUARTER{0x43960000u};  // 300.0
constexpr NativeFloat CHIP_FIXED_ONE{0x45800000u};  // 4096.0

std::size_t chip_grid_index(std::uint32_t base_row, std::uint32_t base_column, const ChipVertexEntry& e) {
    // Wrapping joins opposite edges of the field: chip row 39 has base 78, so its offset 2 reads
    // row 0. The remainder of a negative number is negative in C++, so −1 needs the added 80 to
    // become 79.
    const std::int64_t row = (std::int64_t{base_row} + e.row) % 80;
    const std::int64_t column = (std::int64_t{base_column} + e.column) % 80;
    return static_cast<std::size_t>((row < 0 ? row + 80 : row) * 80 + (column < 0 ? column + 80 : column));
}

NativeFloat chip_centre(std::uint32_t cell) {
    using namespace native_operators;
    // Chip 0 is centred at 600 and chip 39 at 47400, so the 40 chips span 48000 units.
    return CHIP_HALF + native_i32_to_f32(static_cast<std::int32_t>(cell)) * CHIP_SIDE;
}

}  // namespace

std::vector<ChipVertex> chip_vertex_heights(std::span<const ChipVertexEntry> table, std::span<const NativeFloat> map,
                                            std::uint32_t base_row, std::uint32_t base_column, NativeFloat scale) {
    using namespace native_operators;
    std::vector<ChipVertex> out;
    out.reserve(table.size());
    for (const ChipVertexEntry& e : table) {
        const std::size_t index = chip_grid_index(base_row, base_column, e);
        const NativeFloat h = index < map.size() ? map[index] : NATIVE_ZERO;
        // This is fixed point with 12 fraction bits: h = 30 at scale 10 gives 12288. Only ratios
        // from −8 to just under 8 fit the signed 16 bits; a ratio of 8 gives 32768, which is
        // stored as −32768.
        const std::int32_t fixed = native_f32_to_i32((h / scale) * CHIP_FIXED_ONE);
        out.push_back({.id = e.id, .height = static_cast<std::int16_t>(static_cast<std::uint16_t>(fixed))});
    }
    return out;
}

std::uint32_t pack_vertex_colour(const NativeVec3& channels) {
    // Channels are masked, not clamped: 300 becomes 44, not 255.
    std::uint32_t word = 0;
    for (std::size_t k = 0; k < 3; ++k)
        word |= (static_cast<std::uint32_t>(native_f32_to_i32(channels[k])) & 0xFFu) << (8 * k);
    return word;
}

std::vector<std::uint32_t> chip_vertex_colours(std::span<const ChipVertexEntry> table, const GroundColours& colours,
                                               std::uint32_t base_row, std::uint32_t base_column) {
    std::vector<std::uint32_t> out;
    out.reserve(table.size());
    for (const ChipVertexEntry& e : table) {
        const std::size_t index = chip_grid_index(base_row, base_column, e);
        const std::uint32_t packed = index < colours.size() ? pack_vertex_colour(colours[index]) : 0;
        // The packed colour uses only 24 bits, so the shift loses nothing: 0x302010 with id 5
        // gives 0x30201005.
        out.push_back((packed << 8) | e.id);
    }
    return out;
}

std::expected<GroundChip, AssetError> build_ground_chip(const LathrimFieldPlacement& field, std::uint32_t chip_row,
                                                        std::uint32_t chip_column, NativeFloat scale,
                                                        const GroundColours* colours) {
    if (chip_row >= 40 || chip_column >= 40)
        return std::unexpected(
            AssetError::format(fmt::format("Lathrim ground chip ({},{}) is outside 40x40", chip_row, chip_column)));
    // The full size is required here because the colour helper would otherwise quietly give black
    // to vertices past the end.
    if (colours && colours->size() != FIELD_HEIGHT_CELLS)
        return std::unexpected(
            AssetError::format(fmt::format("Lathrim ground colours have length {}, expected 6400", colours->size())));
    GroundChip chip;
    // A hole still gets its heights and colours; only this flag tells it apart.
    chip.solid = field.check3[chip_row * 40 + chip_column] != 1;
    chip.chip_row = chip_row;
    chip.chip_column = chip_column;
    chip.centre_x = chip_centre(chip_row);
    chip.centre_z = chip_centre(chip_column);
    chip.heights = chip_vertex_heights(GROUND_CHIP_VERTEX_TABLE, field.terrain.map, 2 * chip_row, 2 * chip_column, scale);
    if (colours) chip.colours = chip_vertex_colours(GROUND_CHIP_VERTEX_TABLE, *colours, 2 * chip_row, 2 * chip_column);
    return chip;
}

std::expected<CoverPiece, AssetError> build_cover_piece(const LathrimFieldPlacement& field, std::uint32_t mesh_index,
                                                        std::uint32_t chip_row, std::uint32_t chip_column,
                                                        std::uint32_t quadrant, NativeFloat scale,
                                                        const GroundColours* colours) {
    using namespace native_operators;
    if (chip_row >= 40 || chip_column >= 40 || quadrant >= 4)
        return std::unexpected(AssetError::format(
            fmt::format("Lathrim cover ({},{},{}) is outside its native bounds", chip_row, chip_column, quadrant)));
    if (colours && colours->size() != FIELD_HEIGHT_CELLS)
        return std::unexpected(
            AssetError::format(fmt::format("Lathrim cover colours have length {}, expected 6400", colours->size())));
    // Quadrant bit 0 picks the row half and bit 1 the column half. The base is the cell's far
    // corner, because the cover table's offsets are −1 and 0. Chip (3,5) with quadrant 1 gives
    // base (8,11), covering rows 7..8 and columns 10..11.
    const std::uint32_t base_row = 2 * chip_row + 1 + (quadrant & 1u);
    const std::uint32_t base_column = 2 * chip_column + 1 + ((quadrant >> 1) & 1u);
    CoverPiece piece;
    piece.chip_row = chip_row;
    piece.chip_column = chip_column;
    piece.mesh_index = mesh_index;
    piece.quadrant = quadrant;
    // The centre moves a quarter chip towards the same quadrant: chip (3,5) with quadrant 1 lies
    // at x = 4500, z = 6300, the middle of its 600-unit cell.
    piece.centre_x = chip_centre(chip_row) + ((quadrant & 1u) ? CHIP_QUARTER : native_negate(CHIP_QUARTER));
    piece.centre_z = chip_centre(chip_column) + ((quadrant & 2u) ? CHIP_QUARTER : native_negate(CHIP_QUARTER));
    piece.heights = chip_vertex_heights(COVER_VERTEX_TABLE, field.terrain.map, base_row, base_column, scale);
    if (colours) piece.colours = chip_vertex_colours(COVER_VERTEX_TABLE, *colours, base_row, base_column);
    return piece;
}

}  // namespace ostwend::data
