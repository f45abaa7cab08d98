// The shared list widgets as the layers hold them: a titled box, a split box, a tab window, a scroll bar,
// every pulsing marker and a coloured text line, compared entry by entry with a golden dump.

#include "fieldui/core/list_widgets.hpp"

#include "data/native/host_single.hpp"
#include "desktop/layers.hpp"
#include "fieldui/cells/cell_render.hpp"
#include "fieldui/cells/window_skins.hpp"
#include "fieldui/cells/window_stream.hpp"
#include "support/archive_fixture.hpp"
#include "support/cell_lines.hpp"
#include "support/font_bundle.hpp"
#include "support/layer_dump.hpp"
#include "support/window_skins.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostwend::fieldui {
namespace {

const WindowSkins& widget_golden_skins() {
    static const WindowSkins skins = [] {
        const auto archive = support::scanned_archive("fieldui_widget_golden", support::window_skin_members());
        return *load_window_skins(*archive, support::synthetic_font_bundle(), support::synthetic_font_bundle());
    }();
    return skins;
}

const std::vector<std::string> CORE_WIDGETS_GOLDEN = {
#include "fieldui/goldens/core_widgets.inc"
};

TEST(WidgetGoldens, BoxesTabsScrollBarMarkersAndText) {
    const WindowSkins& skins = widget_golden_skins();
    desktop::Layers layers;
    CellBatch boxes = support::standard_cell_batch(24, 24);
    draw_box(boxes, 6, 2, "ITEMS");
    boxes.pen_x = data::native_word(220.0f);
    boxes.pen_y = data::native_word(24.0f);
    draw_split_box(boxes, 2, 3, 1, std::nullopt);
    boxes.pen_x = data::native_word(24.0f);
    boxes.pen_y = data::native_word(160.0f);
    draw_text_window(boxes, 8, 1, 1, 4, 5);
    boxes.pen_x = data::native_word(24.0f);
    boxes.pen_y = data::native_word(24.0f);
    draw_scroll_bar(boxes, 6, 4, 2, 9);
    render_batch_with_skin(boxes.items, skins, layers, 1.0f, sheet_scissor(0));

    CellBatch markers = support::standard_cell_batch(300, 180);
    for (std::uint32_t symbol = 0; symbol < 14; symbol += 13) {
        markers.pen_x = data::native_word(300.0f + 14.0f * static_cast<float>(symbol));
        draw_pulsing_cursor(markers, symbol, symbol * 5, 2);
    }
    render_batch_with_skin(markers.items, skins, layers, 1.0f, sheet_scissor(0));
    draw_text_block(skins, layers, 96, data::native_word(40.0f), data::native_word(44.0f), "#YElixir#W x3",
                    {128, 128, 128});

    const std::vector<std::string> actual = support::dump_layers(layers);
    if (actual == CORE_WIDGETS_GOLDEN) return;
    // Printed in the golden file's form, so that an intended change can be taken over.
    std::string text;
    for (const std::string& line : actual) text += fmt::format("\"{}\",\n", line);
    ADD_FAILURE() << "layer entries differ from the golden; now:\n" << text;
}

}  // namespace
}  // namespace ostwend::fieldui
