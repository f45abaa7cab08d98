#pragma once

// Cell batches on the standard grid and as readable lines, for the field UI suites; header only, because the support library does not
// link the field UI.

#include "data/native/host_single.hpp"
#include "fieldui/cells/cell_batch.hpp"
#include "fieldui/cells/window_stream.hpp"

#include <fmt/format.h>

#include <string>
#include <vector>

namespace ostwend::support {

/// One line an item: cell, pen, drawn size, and the grid as texel size @ texel origin / columns.
inline std::string cell_line(const fieldui::CellItem& i) {
    using data::host_single;
    return fmt::format("c{} ({:g},{:g}) {:g}x{:g} g{}x{}@{},{}/{}", i.cell_index, host_single(i.pen_x),
                       host_single(i.pen_y), host_single(i.cell_width), host_single(i.cell_height), i.grid.unit_width,
                       i.grid.unit_height, i.grid.origin_u / 16, i.grid.origin_v / 16, i.grid.columns);
}

inline std::vector<std::string> cell_lines(const fieldui::CellBatch& b) {
    std::vector<std::string> out;
    for (const fieldui::CellItem& i : b.items) out.push_back(cell_line(i));
    return out;
}

/// A batch on the standard grid with its pen at (x, y).
inline fieldui::CellBatch standard_cell_batch(float x, float y) {
    fieldui::CellBatch b = fieldui::new_cell_batch(0, 0, 32);
    fieldui::use_standard_grid(b);
    b.pen_x = data::native_word(x);
    b.pen_y = data::native_word(y);
    return b;
}

}  // namespace ostwend::support
