#pragma once

// The widths, in 14-unit window cells, that the gate window's lists are sized by.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ostwend::fieldui {

/// Half-width units of UTF-8 text: an ASCII character 1, any other character 2.
std::uint32_t half_width_units(std::string_view text);

/// The widest label in whole cells of two units, at least 1.
std::int32_t command_label_width(std::span<const std::string_view> labels);
std::int32_t server_name_width(std::span<const std::string> names);
/// The widest text with three units for the symbol before it, in whole cells, at least 1.
std::int32_t text_list_width(std::span<const std::string> texts);

}  // namespace ostwend::fieldui
