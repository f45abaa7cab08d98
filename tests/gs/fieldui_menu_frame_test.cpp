// The personal menu of a town drawn through the real headless frame: a town field UI built over the synthetic
// window skins, driven by scripted pads through the root page, Social, Card, back and Log Out; each frame is a
// valid PNG and the same when drawn again from the same state.

#include "gs/asset_services.hpp"

#include "desktop/layers.hpp"
#include "desktop/scene_view.hpp"
#include "draw/draw_list.hpp"
#include "fieldui/core/ui_requests.hpp"
#include "fieldui/menu/chain_drawers.hpp"
#include "fieldui/menu/input_driver.hpp"
#include "fieldui/menu/menu_common.hpp"
#include "fieldui/state/field_ui.hpp"
#include "support/archive_fixture.hpp"
#include "support/font_bundle.hpp"
#include "support/personal_menu.hpp"
#include "support/window_skins.hpp"

#include "fieldui_frame_fixture.hpp"

#include <gtest/gtest.h>

namespace ostwend::gs {
namespace {

const std::shared_ptr<const data::Archive>& menu_frame_archive() {
    static const auto archive = support::scanned_archive("gs-fieldui-menu", support::window_skin_members());
    return archive;
}

class MenuFrame : public fixture::FieldUiFrameTest {
protected:
    MenuFrame() : FieldUiFrameTest(menu_frame_archive()) {}

    // Presses the buttons for one step, then lets the fades settle.
    static void press(fieldui::FieldUi& ui, std::uint32_t pressed) {
        press_and_settle(ui, pressed, 6);
    }
};

TEST_F(MenuFrame, RootSocialCardBackAndLogOut) {
    auto built = fieldui::build_town_field_ui(support::game_root_menu(), *menu_frame_archive(),
                                              support::synthetic_font_bundle(), support::synthetic_font_bundle());
    ASSERT_TRUE(built.has_value()) << built.error();
    fieldui::FieldUi ui = std::move(*built);
    const auto blank = frame_of(ui);

    const struct {
        const char* name;
        std::uint32_t pressed;
        std::uint16_t page;
    } walk[] = {
        {"root", fieldui::PAD_TRIANGLE, fieldui::MENU_ROOT},
        {"Social", fieldui::PAD_UP, fieldui::MENU_ROOT},
        {"Social page", fieldui::PAD_CIRCLE, fieldui::MENU_SOCIAL},
        {"Card page", fieldui::PAD_CIRCLE, fieldui::MENU_CARD},
        {"back to Social", fieldui::PAD_CROSS, fieldui::MENU_SOCIAL},
        {"back to the root", fieldui::PAD_CROSS, fieldui::MENU_ROOT},
    };
    ui.menu_cursors[0] = 8;  // starts on Log Out; up goes to Social
    std::vector<std::vector<std::uint8_t>> frames;
    for (const auto& step : walk) {
        SCOPED_TRACE(step.name);
        press(ui, step.pressed);
        ASSERT_EQ(ui.menu_mode, 2);
        ASSERT_EQ(ui.windows.menu_page, step.page);
        const auto first = frame_of(ui);
        EXPECT_EQ(first, frame_of(ui));
        EXPECT_NE(first, blank);
        expect_checked_png("gs-fieldui-menu", first);
        frames.push_back(first);
    }
    EXPECT_NE(frames[0], frames[1]);  // the cursor moved
    EXPECT_NE(frames[2], frames[3]);  // another page
    ui.menu_cursors[0] = 8;
    press(ui, fieldui::PAD_CIRCLE);
    EXPECT_EQ(ui.request.kind, 24);
    EXPECT_EQ(ui.menu_mode, 0);  // faded out
    EXPECT_EQ(frame_of(ui), blank);
}

}  // namespace
}  // namespace ostwend::gs
