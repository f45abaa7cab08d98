// The discard dialog as the chain meets it: nothing at rest, its count box over the open list page while the menu
// shows, then the OK and Cancel question.

#include "fieldui/menu/choice_boxes.hpp"

#include "desktop/layers.hpp"
#include "desktop/message.hpp"
#include "fieldui/cells/window_skins.hpp"
#include "fieldui/items/item_window_types.hpp"
#include "fieldui/state/field_ui.hpp"
#include "support/archive_fixture.hpp"
#include "support/font_bundle.hpp"
#include "support/layer_dump.hpp"
#include "support/window_skins.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ostwend::fieldui {
namespace {

const WindowSkins& discard_skins() {
    static const WindowSkins skins = [] {
        const auto archive = support::scanned_archive("fieldui_choice_boxes", support::window_skin_members());
        return *load_window_skins(*archive, support::synthetic_font_bundle(), support::synthetic_font_bundle());
    }();
    return skins;
}

// A discard choosing its count with the menu shown and no list page behind it.
FieldUi counting_ui() {
    FieldUi ui;
    ui.window_skins = discard_skins();
    ui.menu_mode = 2;
    ui.menu_alpha = {128, 128};
    ui.item_discard.state = 0;
    ui.item_discard.max_count = 9;
    ui.item_discard.payload.count = 3;
    return ui;
}

struct DrawnDialog {
    bool pending = false;
    std::vector<std::string> dump;
    std::array<float, 4> bounds{};
};

DrawnDialog draw_dialog(FieldUi& ui) {
    desktop::Layers layers;
    const desktop::LayerMark mark = desktop::layer_marks(layers);
    DrawnDialog d;
    d.pending = draw_discard_dialog(ui, discard_skins(), layers);
    d.bounds = desktop::bounds_since(layers, mark, desktop::EMPTY_BOUNDS);
    d.dump = support::dump_layers(layers);
    return d;
}

TEST(DiscardDialog, RestingOrHiddenDrawsNothing) {
    FieldUi idle = counting_ui();
    idle.item_discard.state = DISCARD_IDLE;
    const DrawnDialog at_rest = draw_dialog(idle);
    EXPECT_FALSE(at_rest.pending);
    EXPECT_TRUE(at_rest.dump.empty());

    // Pending with the menu hidden: the chain stops here though nothing shows.
    FieldUi hidden = counting_ui();
    hidden.menu_mode = 0;
    const DrawnDialog quiet = draw_dialog(hidden);
    EXPECT_TRUE(quiet.pending);
    EXPECT_TRUE(quiet.dump.empty());
    EXPECT_EQ(hidden.list_message.close_request, desktop::CLOSE_IDLE);
}

TEST(DiscardDialog, TheCountBoxFollowsTheListCursorAndAsksInTheListMessage) {
    FieldUi top_row = counting_ui();
    const DrawnDialog first = draw_dialog(top_row);
    ASSERT_TRUE(first.pending);
    ASSERT_FALSE(first.dump.empty());
    const desktop::MessageWindow& w = top_row.list_message;
    ASSERT_TRUE(w.lines[0]);
    EXPECT_EQ(std::string(w.lines[0]->begin(), w.lines[0]->end()), "Choose how many to discard.");
    EXPECT_EQ(w.style, 256u);
    EXPECT_EQ(w.close_request, desktop::CLOSE_NEXT_STEP);  // requested, and taken by its step
    EXPECT_EQ(w.kind, desktop::WINDOW_KIND_PANEL);
    EXPECT_EQ(top_row.item_discard.dialog_trail.last_row, 0);

    FieldUi third_row = counting_ui();
    third_row.list_cursor = {.index = 7, .top = 5};
    const DrawnDialog lower = draw_dialog(third_row);
    EXPECT_FLOAT_EQ(lower.bounds[1] - first.bounds[1], 40.0f);  // the box's top, above the message window
    EXPECT_FLOAT_EQ(lower.bounds[0], first.bounds[0]);

    FieldUi more = counting_ui();
    more.item_discard.payload.count = 4;
    EXPECT_NE(draw_dialog(more).dump, first.dump);

    // Waiting for the menu to close: the page and the message without the box.
    FieldUi closing = counting_ui();
    closing.item_discard.state = 1;
    closing.menu_mode = 3;
    const DrawnDialog fading = draw_dialog(closing);
    EXPECT_TRUE(fading.pending);
    EXPECT_EQ(closing.item_discard.dialog_trail.last_row, CURSOR_NO_ROW);
}

TEST(DiscardDialog, TheQuestionShowsTheChoiceBoxAtItsFade) {
    FieldUi asking = counting_ui();
    asking.menu_mode = 0;
    asking.item_discard.state = 2;
    asking.item_discard.fade = 128;
    asking.item_discard.choice = 1;
    const DrawnDialog question = draw_dialog(asking);
    EXPECT_TRUE(question.pending);
    EXPECT_FALSE(question.dump.empty());
    EXPECT_EQ(asking.choice_cursor_trail.last_row, 1);  // on Cancel

    FieldUi waiting = counting_ui();
    waiting.menu_mode = 0;
    waiting.item_discard.state = 4;
    const DrawnDialog sent = draw_dialog(waiting);
    EXPECT_TRUE(sent.pending);
    EXPECT_TRUE(sent.dump.empty());
}

}  // namespace
}  // namespace ostwend::fieldui
