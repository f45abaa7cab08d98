/*
 * Checks how the options window's scale follows from the surface size, where that scale puts the
 * window, and which ImGui style values it changes. The scale from options_ui_scale is passed on to
 * options_window_setup, so both are tested as the pair that places the window.
 */
#include "client/options/player_options.hpp"

#include "client/options/options_window.hpp"

#include <gtest/gtest.h>

#include <imgui.h>

namespace {

using namespace ostwend::client;

// The scale follows the height, 1080 / 720 = 1.5, and stays between 0.85 and 1.5 unless the window
// wouldn't fit.
TEST(PlayerOptions, UiScaleFitsTheSurface) {
    struct Case {
        std::uint32_t width, height;
        float scale, x, y, window_width, window_height;
    };
    for (const auto& c : {Case{1280, 720, 1.0f, 330.0f, 140.0f, 620.0f, 440.0f},
                          Case{1920, 1080, 1.5f, 495.0f, 210.0f, 930.0f, 660.0f},
                          Case{800, 600, 0.85f, 136.5f, 113.0f, 527.0f, 374.0f},
                          Case{100, 100, 0.25f, -27.5f, -5.0f, 155.0f, 110.0f},
                          Case{954, 1080, 1.5f, 12.0f, 210.0f, 930.0f, 660.0f},
                          Case{3840, 2160, 1.5f, 1455.0f, 750.0f, 930.0f, 660.0f}}) {
        const float s = options_ui_scale(c.width, c.height);
        EXPECT_FLOAT_EQ(s, c.scale) << c.width << "x" << c.height;
        const auto setup = options_window_setup(c.width, c.height, s, false);
        EXPECT_FLOAT_EQ(setup.x, c.x);
        EXPECT_FLOAT_EQ(setup.y, c.y);
        EXPECT_FLOAT_EQ(setup.width, c.window_width);
        EXPECT_FLOAT_EQ(setup.height, c.window_height);
    }
    // Fitting leaves 24 pixels over: 620 x 1.5 + 24 = 954, so 953 is one too few. An empty surface
    // still gets 0.25.
    EXPECT_LT(options_ui_scale(953, 1080), 1.5f);
    EXPECT_LT(options_ui_scale(550, 720), 0.85f);
    EXPECT_LT(options_ui_scale(1280, 397), 0.85f);
    EXPECT_FLOAT_EQ(options_ui_scale(551, 720), 0.85f);
    EXPECT_FLOAT_EQ(options_ui_scale(0, 0), 0.25f);
}

// Applying 2.0 and then 0.5 must give the same as 0.5 alone, so sizes can't be multiplied onto the
// current style.
TEST(PlayerOptions, StyleFollowsTheScaleAndLeavesTheRest) {
    ImGuiContext* context = ImGui::CreateContext();
    const ImGuiStyle defaults = ImGui::GetStyle();
    apply_options_style(2.0f);
    apply_options_style(0.5f);
    const ImGuiStyle& style = ImGui::GetStyle();
    EXPECT_EQ(style.WindowPadding.x, 9.0f);
    EXPECT_EQ(style.WindowPadding.y, 7.0f);
    EXPECT_EQ(style.ItemSpacing.y, 4.5f);
    EXPECT_EQ(style.GrabMinSize, 6.0f);
    EXPECT_EQ(style.TabRounding, 1.5f);
    EXPECT_EQ(style.Colors[ImGuiCol_TabActive].z, 0.38f);
    EXPECT_EQ(style.Colors[ImGuiCol_WindowBg].w, 0.98f);
    EXPECT_EQ(style.ItemInnerSpacing.x, defaults.ItemInnerSpacing.x);
    EXPECT_EQ(style.Colors[ImGuiCol_TitleBg].x, defaults.Colors[ImGuiCol_TitleBg].x);
    ImGui::DestroyContext(context);
}

}  // namespace
