#pragma once

// Widgets shared by the list windows.

#include <array>
#include <cstdint>
#include <vector>

namespace ostwend::fieldui {

/// The two letter-coded rows of a tabbed window's top: the tabs, then the line under them. W is the window
/// width in cells, s the selected tab of n, d the selected tab's label width in cells.
std::array<std::vector<std::uint8_t>, 2> build_tab_strip_streams(std::int32_t width, std::int32_t selected,
                                                                  std::int32_t tabs, std::int32_t selected_width);

}  // namespace ostwend::fieldui
