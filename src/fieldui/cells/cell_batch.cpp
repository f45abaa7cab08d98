/*
 * Builds the lists of cells and texts that are later turned into sprites. A batch carries the
 * current pen, sizes, colours and grid, and each push freezes that state into an item, so callers
 * set the batch first and push afterwards.
 */
#include "fieldui/cells/cell_batch.hpp"

#include <algorithm>

namespace ostwend::fieldui {

CellPayload text_payload(std::string_view text) {
    return CellPayload{.is_text = true, .text = std::vector<std::uint8_t>(text.begin(), text.end())};
}

NativeFloat cell_units(std::int32_t n) { return data::native_i32_to_f32(n); }

CellBatch new_cell_batch(std::uint8_t sheet_kind, std::uint8_t sheet_index, std::size_t capacity) {
    CellBatch batch;
    batch.sheet_kind = sheet_kind;
    batch.sheet_index = sheet_index;
    batch.items.reserve(capacity);
    return batch;
}

void push_cell(CellBatch& batch, std::uint8_t cell_index, CellPayload payload, std::uint32_t advance) {
    CellItem item;
    // Copies just the shared geometry part of the batch; alpha and corner colours differ in type
    // between batch and item, so they are converted by hand below.
    static_cast<CellGeometry&>(item) = batch;
    item.payload = std::move(payload);
    item.alpha = static_cast<std::uint8_t>(batch.alpha);
    if (batch.gradient != 0) {
        const auto a = static_cast<std::uint8_t>(batch.alpha);
        for (std::size_t k = 0; k < 4; ++k)
            item.corner_colours[k] = {batch.corner_colours[k][0], batch.corner_colours[k][1], batch.corner_colours[k][2], a};
    }
    item.cell_index = cell_index;
    batch.items.push_back(std::move(item));
    // Repeated adds rather than one multiplication, because each add rounds on its own and the sum
    // can differ in the last bits.
    for (std::uint32_t i = 0; i < advance; ++i) batch.pen_x = data::native_plus(batch.pen_x, batch.cell_width);
}

std::string format_padded_number(std::int32_t width, std::uint64_t value, std::uint8_t fill_mode) {
    const std::string digits = std::to_string(value);
    const std::size_t w = static_cast<std::size_t>(std::max(width, 0));
    // The fill is 0x20 (space) for mode 0 and 0x30 ('0') for mode 1. With width 3, 7 becomes two
    // spaces and "7" in mode 0 or "007" in mode 1, while 12345 keeps "345".
    if (digits.size() < w) return std::string(w - digits.size(), static_cast<char>(0x20 + 16 * fill_mode)) + digits;
    if (width < 1) return {};
    return digits.substr(digits.size() - w);
}

void draw_number(CellBatch& batch, std::int32_t width, std::uint32_t value) {
    // A width below 1 gives an empty text, which is still pushed as an item but leaves the pen
    // where it is.
    const std::string text = format_padded_number(std::min(width, 127), value, 0);
    const auto length = static_cast<std::uint32_t>(text.size());
    push_cell(batch, 0, text_payload(text), length);
}

}  // namespace ostwend::fieldui
