/*
 * Measures UTF-8 text by its lead bytes and turns the widest entry of a list into a count of
 * window cells.
 */
#include "fieldui/lists/text_widths.hpp"

#include <algorithm>

namespace ostwend::fieldui {

namespace {

template <typename Texts>
std::int32_t widest_cells(const Texts& texts, std::uint32_t extra) {
    std::uint32_t widest = 0;
    for (const auto& text : texts) widest = std::max(widest, half_width_units(text) + extra);
    // An odd width rounds up, so 7 units take 4 cells; an empty list has width 0 and still gets 1
    // cell.
    return std::max<std::int32_t>(1, static_cast<std::int32_t>((widest + 1) / 2));
}

}  // namespace

std::uint32_t half_width_units(std::string_view text) {
    std::uint32_t units = 0;
    for (const char c : text) {
        const auto byte = static_cast<std::uint8_t>(c);
        // Continuation bytes add nothing, so a three-byte character counts 2 in total.
        if (byte < 0x80) {
            units += 1;
        } else if ((byte & 0xC0) != 0x80) {
            units += 2;  // the lead byte of a wider character
        }
    }
    return units;
}

std::int32_t command_label_width(std::span<const std::string_view> labels) { return widest_cells(labels, 0); }

std::int32_t server_name_width(std::span<const std::string> names) { return widest_cells(names, 0); }

std::int32_t text_list_width(std::span<const std::string> texts) { return widest_cells(texts, 3); }

}  // namespace ostwend::fieldui
