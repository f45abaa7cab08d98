#pragma once

// The pen-and-grid batch every window pushes its cells into: each push copies the batch's whole state into an
// item and moves the pen right by the cell width, in the console's own adds.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/native/native_float.hpp"

namespace ostwend::fieldui {

using data::NativeFloat;

using CellRgb = std::array<std::uint8_t, 3>;
using CellRgba = std::array<std::uint8_t, 4>;

/// Which rectangle of the sheet a cell index selects: unit size in texels, origin in 1/16 texels.
struct CellGrid {
    std::int32_t unit_width = 0;
    std::int32_t unit_height = 0;
    std::int32_t origin_u = 0;
    std::int32_t origin_v = 0;
    std::int32_t columns = 1;
    friend bool operator==(const CellGrid&, const CellGrid&) = default;
};

/// A pushed cell draws one cell of the grid; a text draws its bytes glyph by glyph from the same grid.
struct CellPayload {
    bool is_text = false;
    std::vector<std::uint8_t> text;
    friend bool operator==(const CellPayload&, const CellPayload&) = default;
};

inline CellPayload cell_payload() { return {}; }
CellPayload text_payload(std::string_view text);

/// What a batch and each of its items share.
struct CellGeometry {
    std::uint8_t scale_x_about_pivot = 0;
    NativeFloat pivot_x;
    std::uint8_t scale_y_about_pivot = 0;
    NativeFloat pivot_y;
    NativeFloat pen_x;
    NativeFloat pen_y;
    NativeFloat cell_width;
    NativeFloat cell_height;
    NativeFloat offset_x;
    NativeFloat offset_y;
    NativeFloat rotation;  // sheet kind 4 only
    CellGrid grid;
    std::uint8_t mirror_x = 0;
    std::uint8_t mirror_y = 0;
    std::uint8_t shadow = 0;
    std::uint8_t sheet_kind = 0;
    std::uint8_t sheet_index = 0;
    std::uint8_t gradient = 0;
    CellRgb base_colour{0x80, 0x80, 0x80};
    friend bool operator==(const CellGeometry&, const CellGeometry&) = default;
};

struct CellItem : CellGeometry {
    CellPayload payload;
    std::uint8_t alpha = 128;
    std::array<CellRgba, 4> corner_colours{};  // all zero unless gradient
    std::uint8_t cell_index = 0;
    friend bool operator==(const CellItem&, const CellItem&) = default;
};

struct CellBatch : CellGeometry {
    std::vector<CellItem> items;
    std::uint32_t alpha = 128;
    std::array<CellRgb, 4> corner_colours{};
};

CellBatch new_cell_batch(std::uint8_t sheet_kind, std::uint8_t sheet_index, std::size_t capacity);

/// Appends the item, then adds the cell width to the pen `advance` times, one native add each.
void push_cell(CellBatch& batch, std::uint8_t cell_index, CellPayload payload, std::uint32_t advance);

/// The value's decimal digits made exactly `width` long: left padding of spaces (mode 0) or zeros (mode 1), or
/// only the last digits when longer; empty for a width below 1.
std::string format_padded_number(std::int32_t width, std::uint64_t value, std::uint8_t fill_mode);

/// The value padded with spaces to min(width, 127) as one text item; the pen moves by its length.
void draw_number(CellBatch& batch, std::int32_t width, std::uint32_t value);

/// Native host conversions of the small integers window layouts are written in.
NativeFloat cell_units(std::int32_t n);

}  // namespace ostwend::fieldui
