// The Rift Gate of a root town drawn through the real headless frame: a town field UI built over the synthetic
// window skins with the gate's word tables, driven by scripted pads to the complete-keyword panel and then to
// the server list; each frame is a valid PNG and the same when drawn again from the same state.

#include "gs/asset_services.hpp"

#include "desktop/layers.hpp"
#include "desktop/scene_view.hpp"
#include "draw/draw_list.hpp"
#include "fieldui/core/pad_bits.hpp"
#include "fieldui/gate/gate_window.hpp"
#include "fieldui/menu/chain_drawers.hpp"
#include "fieldui/menu/input_driver.hpp"
#include "fieldui/state/field_ui.hpp"
#include "support/archive_fixture.hpp"
#include "support/font_bundle.hpp"
#include "support/gate_words.hpp"
#include "support/personal_menu.hpp"
#include "support/window_skins.hpp"

#include "fieldui_frame_fixture.hpp"

#include <gtest/gtest.h>

namespace ostwend::gs {
namespace {

const std::shared_ptr<const data::Archive>& gate_frame_archive() {
    static const auto archive = support::scanned_archive("gs-fieldui-gate", support::window_skin_members());
    return archive;
}

class GateFrame : public fixture::FieldUiFrameTest {
protected:
    GateFrame() : FieldUiFrameTest(gate_frame_archive()) {}

    // Presses the buttons for one step, then lets the fades settle.
    static void press(fieldui::FieldUi& ui, std::uint32_t pressed) {
        press_and_settle(ui, pressed, 8);
        ui.events.clear();
    }
};

TEST_F(GateFrame, CompleteKeywordPanelAndServerList) {
    auto built = fieldui::build_town_field_ui(support::game_root_menu(), *gate_frame_archive(),
                                              support::synthetic_font_bundle(), support::synthetic_font_bundle());
    ASSERT_TRUE(built.has_value()) << built.error();
    fieldui::FieldUi ui = std::move(*built);
    // The root town's installers, as its build calls them.
    const fieldui::FieldUi gate = support::gate_field_ui(1, 40);
    ui.rift_gate = gate.rift_gate;
    ui.area_server = gate.area_server;
    ui.known_keywords = gate.known_keywords;
    const auto blank = frame_of(ui);

    const struct {
        const char* name;
        std::uint32_t pressed;
        std::uint8_t page;
        std::uint8_t stage;
    } walk[] = {
        {"open", fieldui::PAD_CIRCLE, 0, 0},
        {"New Keyword row", fieldui::PAD_DOWN, 0, 0},
        {"part A", fieldui::PAD_CIRCLE, 1, 0},
        {"part B", fieldui::PAD_CIRCLE, 1, 1},
        {"part C", fieldui::PAD_CIRCLE, 1, 2},
        {"complete keyword", fieldui::PAD_CIRCLE, 1, 4},
    };
    for (const auto& step : walk) {
        SCOPED_TRACE(step.name);
        ui.rift_gate.at_gate = 1;  // the town frame's, every frame
        press(ui, step.pressed);
        ASSERT_EQ(ui.gate_list_open, 2);
        ASSERT_EQ(ui.rift_gate.gate_page, step.page);
        ASSERT_EQ(ui.rift_gate.keyword_stage, step.stage);
    }
    EXPECT_EQ(ui.rift_gate.keyword_words, (fieldui::KeywordTriple{3, 2, 7}));
    const auto panel = frame_of(ui);
    EXPECT_EQ(panel, frame_of(ui));
    EXPECT_NE(panel, blank);
    expect_checked_png("gs-fieldui-gate", panel);

    // Back out to the command menu and into Switch Server.
    for (const std::uint32_t pad : {fieldui::PAD_CROSS, fieldui::PAD_CROSS, fieldui::PAD_CROSS, fieldui::PAD_CROSS}) {
        press(ui, pad);
    }
    ASSERT_EQ(ui.rift_gate.gate_page, 0);
    ASSERT_EQ(ui.rift_gate.gate_cursor, 1u);
    for (int i = 0; i < 3; ++i) press(ui, fieldui::PAD_DOWN);
    press(ui, fieldui::PAD_CIRCLE);
    ASSERT_EQ(ui.rift_gate.gate_page, 3);
    const auto servers = frame_of(ui);
    EXPECT_EQ(servers, frame_of(ui));
    EXPECT_NE(servers, panel);
    expect_checked_png("gs-fieldui-gate", servers);
}

}  // namespace
}  // namespace ostwend::gs
