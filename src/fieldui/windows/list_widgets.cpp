/*
 * Builds both rows in one pass over the tabs and counts the cells they cover, so that the line can
 * be filled out to the window's width; each row ends in 255.
 */
#include "fieldui/windows/list_widgets.hpp"

namespace ostwend::fieldui {

std::array<std::vector<std::uint8_t>, 2> build_tab_strip_streams(std::int32_t width, std::int32_t selected,
                                                                  std::int32_t tabs, std::int32_t selected_width) {
    const auto byte = [](std::int64_t v) { return static_cast<std::uint8_t>(v); };
    std::vector<std::uint8_t> tab_row{0, 1};
    std::vector<std::uint8_t> line{2};
    std::int64_t covered = 1;
    for (std::int32_t i = 0; i < tabs; ++i) {
        if (i < selected) {
            tab_row.push_back(i == 0 ? 'd' : 'e');
            line.insert(line.end(), {'n', 1});
            ++covered;
        } else if (i == selected) {
            tab_row.insert(tab_row.end(), {static_cast<std::uint8_t>(i == 0 ? 'd' : 'e'), 'f', byte(selected_width),
                                           static_cast<std::uint8_t>(i == tabs - 1 ? 'h' : 'g')});
            line.insert(line.end(), {'o', 'p', byte(selected_width), 'q'});
            covered += std::int64_t{selected_width} + 2;
        } else {
            tab_row.push_back(i == tabs - 1 ? 'h' : 'g');
            line.insert(line.end(), {'r', 1});
            ++covered;
        }
    }
    tab_row.push_back(255);
    // With W 30, four tabs and d 6, covered ends at 1 + 3 + 8 = 12 and the fill count is 19. The
    // cast keeps only the low byte, so the count has to lie in 0 to 255.
    line.insert(line.end(), {6, byte(std::int64_t{width} - covered + 1), 3, 255});
    return {std::move(tab_row), std::move(line)};
}

}  // namespace ostwend::fieldui
