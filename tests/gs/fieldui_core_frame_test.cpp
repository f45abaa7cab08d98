// The shared list widgets and a field notice drawn from the synthetic window skins through the real headless
// frame: boxes, a tab strip, a scroll bar, pulsing markers and the menu message window. The frame is a valid PNG
// and the same when drawn again.

#include "gs/asset_services.hpp"

#include "data/native/host_single.hpp"
#include "desktop/layers.hpp"
#include "desktop/message.hpp"
#include "draw/draw_list.hpp"
#include "fieldui/cells/cell_render.hpp"
#include "fieldui/cells/window_skins.hpp"
#include "fieldui/cells/window_stream.hpp"
#include "fieldui/core/list_widgets.hpp"
#include "fieldui/notices/field_notices.hpp"
#include "fieldui/state/field_ui.hpp"
#include "support/archive_fixture.hpp"
#include "support/cell_lines.hpp"
#include "support/font_bundle.hpp"
#include "support/window_skins.hpp"

#include "gs_draw_fixture.hpp"

#include <gtest/gtest.h>

namespace ostwend::gs {
namespace {

const std::shared_ptr<const data::Archive>& core_frame_archive() {
    static const auto archive = support::scanned_archive("gs-fieldui-core", support::window_skin_members());
    return archive;
}

fieldui::CellBatch batch_at(float x, float y) { return support::standard_cell_batch(x, y); }

// One frame of every widget and the notice window, all from state that does not change between calls.
draw::DrawList widget_frame(const fieldui::WindowSkins& skins, const desktop::MessageWindow& opened) {
    desktop::Layers layers;
    fieldui::CellBatch boxes = batch_at(24, 24);
    fieldui::draw_box(boxes, 10, 4, "ITEMS");
    boxes.pen_x = data::native_word(220.0f);
    boxes.pen_y = data::native_word(24.0f);
    fieldui::draw_split_box(boxes, 6, 8, 3, std::nullopt);
    boxes.pen_x = data::native_word(24.0f);
    boxes.pen_y = data::native_word(160.0f);
    fieldui::draw_text_window(boxes, 16, 2, 1, 4, 5);
    boxes.pen_x = data::native_word(24.0f);
    boxes.pen_y = data::native_word(24.0f);
    fieldui::draw_scroll_bar(boxes, 10, 4, 2, 9);
    fieldui::render_batch_with_skin(boxes.items, skins, layers, 1.0f, fieldui::sheet_scissor(0));

    fieldui::CellBatch markers = batch_at(300, 180);
    for (std::uint32_t symbol = 0; symbol < 14; ++symbol) {
        markers.pen_x = data::native_word(300.0f + 14.0f * static_cast<float>(symbol % 7));
        markers.pen_y = data::native_word(symbol < 7 ? 180.0f : 200.0f);
        fieldui::draw_pulsing_cursor(markers, symbol, symbol * 3, 1);
    }
    fieldui::render_batch_with_skin(markers.items, skins, layers, 1.0f, fieldui::sheet_scissor(0));
    fieldui::draw_text_block(skins, layers, 128, data::native_word(40.0f), data::native_word(44.0f), "#YElixir#W  x3",
                             {128, 128, 128});

    desktop::MessageWindow window = opened;
    std::vector<desktop::WindowPiece> pieces;
    for (int step = 0; step < 40; ++step) pieces = desktop::step_message_window(window, 1, 0x0080808000808080u, {});
    std::optional<desktop::WindowAtlas> atlas;
    if (skins.window_sheet) atlas = desktop::WindowAtlas{skins.window_sheet->texture, skins.window_sheet->height};
    desktop::render_message_window(pieces, layers, skins.small_font, skins.name_substitution, atlas,
                                   desktop::FontKind::LathrimSmallFixed);
    return desktop::finish_layers(std::move(layers));
}

class CoreWidgetFrame : public fixture::GsDrawTest {
protected:
    AssetServices services{GsAssets{.base_archive = core_frame_archive()}};
    GsFrameState state;

    std::vector<std::uint8_t> frame_of(const draw::DrawList& list) {
        render_gs_frame(*renderer, state, services, list);
        return capture();
    }
};

TEST_F(CoreWidgetFrame, WidgetsAndANoticeDrawTheSameFrameTwice) {
    auto skins = fieldui::load_window_skins(*core_frame_archive(), support::synthetic_font_bundle(),
                                            support::synthetic_font_bundle());
    ASSERT_TRUE(skins.has_value()) << skins.error();
    fieldui::FieldUi ui;
    ui.field_notices.queue.push_back(
        fieldui::FieldNotice{.kind = fieldui::NoticeKind::MemberReceived, .first = "Ast#Rer", .second = "Elixir"});
    ASSERT_TRUE(fieldui::show_next_notice(ui));

    const auto first = frame_of(widget_frame(*skins, ui.windows.menu_message));
    const auto second = frame_of(widget_frame(*skins, ui.windows.menu_message));
    EXPECT_EQ(first, second);
    EXPECT_NE(first, frame_of(widget_frame(*skins, desktop::MessageWindow{})));  // the notice shows
    EXPECT_TRUE(std::any_of(first.begin(), first.end(), [](std::uint8_t b) { return b != 0 && b != 255; }));
    expect_checked_png("gs-fieldui-core-widgets", first);
}

}  // namespace
}  // namespace ostwend::gs
