/*
 * Runs the options window in a Dear ImGui context without a renderer and checks the actions it
 * returns for mouse and Escape input. The harness holds the snapshot and error text that each
 * frame draws from, and carries the popup state from one frame to the next. Widgets are found by
 * sweeping the mouse along a line and watching the hovered id, so the tests depend on few fixed
 * positions. Many steps need an extra frame, because ImGui shows the effect of a click only later.
 * The last two tests call plain helper functions and need no context.
 */
#include "client/options/options_window.hpp"
#include "client/options/player_options.hpp"

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace {

using namespace ostwend::client;

// An index into KeysDown. It must stay below 100, where the constructor's indices for the other
// keys begin.
constexpr int OPTIONS_WINDOW_TEST_ESCAPE = 41;

// A Dear ImGui context with its atlas built and no renderer, at 1280 x 720 and scale 1.
struct OptionsWindowHarness {
    // CreateContext makes the new context current only when there is none, so one harness must be
    // destroyed before the next is made.
    ImGuiContext* context = ImGui::CreateContext();
    OptionsSnapshot snapshot;
    std::optional<std::string> error;
    bool popup_open = false;
    // No tab has the number 99, so a check on shown_tab can't pass before a frame has set it.
    std::uint64_t shown_tab = 99;

    explicit OptionsWindowHarness(float font_pixels = 13.0f) {
        ImGuiIO& io = ImGui::GetIO();
        // Null file names keep ImGui from loading or saving window layout and logs, so no run
        // depends on an earlier one.
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        io.ConfigFlags = ImGuiConfigFlags_NavEnableKeyboard;
        io.DisplaySize = ImVec2(1280.0f, 720.0f);
        io.DeltaTime = 1.0f / 60.0f;
        // Gives each ImGui key its own index that the tests don't press, then moves Escape to the
        // one that frame sets.
        for (int k = 0; k < ImGuiKey_COUNT; ++k) io.KeyMap[k] = 100 + k;
        io.KeyMap[ImGuiKey_Escape] = OPTIONS_WINDOW_TEST_ESCAPE;
        ImFontConfig font;
        font.SizePixels = font_pixels;
        io.Fonts->AddFontDefault(&font);
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        // Asking for the pixels builds the font atlas, which NewFrame requires. The pixels
        // themselves go unused because nothing is rendered.
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    ~OptionsWindowHarness() { ImGui::DestroyContext(context); }

    // Draws one frame with the given input and returns the actions emitted in it. The actions are
    // not applied to the snapshot, so a test that wants a changed option must set it itself.
    std::vector<OptionsAction> frame(ImVec2 mouse, bool down = false, bool escape = false) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = mouse;
        io.MouseDown[0] = down;
        io.KeysDown[OPTIONS_WINDOW_TEST_ESCAPE] = escape;
        std::vector<OptionsAction> actions;
        OptionsWindowContext ctx;
        ctx.snapshot = &snapshot;
        ctx.actions = &actions;
        ctx.error_text = &error;
        // The caller, not the window, makes room for the error line: 264 - 60 = 204 pixels are
        // left for the body.
        ctx.body_height_base = error ? 204.0f : 264.0f;
        // This is the state at the end of the previous frame. It lets the window know that a list
        // was open even if Escape closes that list during this frame.
        ctx.popup_was_open = popup_open;
        ImGui::NewFrame();
        EXPECT_TRUE(draw_player_options(options_window_setup(1280, 720, 1.0f, false), ctx));
        // Must run after drawing and before EndFrame, so that a list opened or closed in this
        // frame is already counted.
        popup_open = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
        ImGui::EndFrame();
        shown_tab = ctx.shown_tab;
        return actions;
    }

    // Hovers, presses and releases in three frames, since ImGui needs to see the button change
    // between frames. Actions from both the press and the release are kept, because sliders react
    // to the first and buttons to the second.
    std::vector<OptionsAction> click(ImVec2 at) {
        frame(at);
        auto actions = frame(at, true);
        const auto released = frame(at);
        actions.insert(actions.end(), released.begin(), released.end());
        return actions;
    }

    // ImGui builds a child window's full name from its parent's, hence the search for a part of
    // it. Windows stay listed after they stop being drawn, so Active is checked too. Returns null
    // if the body wasn't drawn.
    ImGuiWindow* body() {
        for (ImGuiWindow* w : GImGui->Windows)
            if (std::strstr(w->Name, "settings-body") && w->Active) return w;
        return nullptr;
    }

    // Centres of the widgets met along a line, in order.
    std::vector<ImVec2> scan(ImVec2 from, ImVec2 to, float step = 2.0f) {
        // Draws a frame per step and groups neighbouring points with the same hovered id. A widget
        // hovered from y = 150 to y = 162 gives 156. The two ends must differ, as the step is
        // divided by the length, and a widget thinner than the step can be missed.
        std::vector<ImVec2> centres;
        ImGuiID last = 0;
        ImVec2 start{};
        ImVec2 prev{};
        const float length = std::hypot(to.x - from.x, to.y - from.y);
        for (float t = 0.0f; t <= length; t += step) {
            const ImVec2 p(from.x + (to.x - from.x) * t / length, from.y + (to.y - from.y) * t / length);
            frame(p);
            const ImGuiID id = GImGui->HoveredId;
            if (id != last && last != 0) centres.push_back(ImVec2((start.x + prev.x) / 2, (start.y + prev.y) / 2));
            if (id != last) start = p;
            last = id;
            prev = p;
        }
        // A widget still hovered at the end of the line has no change of id after it, so it is
        // added here.
        if (last != 0) centres.push_back(ImVec2((start.x + prev.x) / 2, (start.y + prev.y) / 2));
        return centres;
    }

    std::vector<ImVec2> rows() {
        frame(ImVec2(0, 0));
        ImGuiWindow* b = body();
        if (!b) return {};
        const float x = b->Pos.x + 234.0f + 5.0f;
        return scan(ImVec2(x, b->Pos.y + 1), ImVec2(x, b->Pos.y + b->Size.y - 1));
    }

    // Sweeps down from the window's top to the body first. The last widget met is in the tab bar,
    // just above the body, and its height is then used for a sweep across the window from 331 to
    // 949.
    std::vector<ImVec2> tabs() {
        frame(ImVec2(0, 0));
        ImGuiWindow* b = body();
        const float x = 330.0f + 8.0f + 12.0f;
        const auto first = scan(ImVec2(x, 141.0f), ImVec2(x, b->Pos.y - 1));
        if (first.empty()) return {};
        return scan(ImVec2(331.0f, first.back().y), ImVec2(949.0f, first.back().y));
    }
};

// Tab numbers don't shift when the chat tab is left out: the seventh tab on screen then reports 7,
// not 6.
TEST(OptionsWindow, ChatTabIsSkippedWhileChatIsOff) {
    for (const bool chat : {true, false}) {
        OptionsWindowHarness h;
        h.snapshot.chat.enabled = chat;
        const auto tabs = h.tabs();
        ASSERT_EQ(tabs.size(), chat ? 8u : 7u);
        h.click(tabs.back());
        // The tab bar switches a frame after the click, so shown_tab is read after one more frame.
        h.frame(ImVec2(0, 0));
        EXPECT_EQ(h.shown_tab, 7u);
        h.click(tabs[6]);
        h.frame(ImVec2(0, 0));
        EXPECT_EQ(h.shown_tab, chat ? 6u : 7u);
    }
}

TEST(OptionsWindow, EveryTabLabelFitsItsTabAtTheOverlaysOwnStyle) {
    // The overlay's font is 20 px at scale 1; wider fonts must fit as well.
    for (const float pixels : {13.0f, 20.0f, 30.0f}) {
        for (const bool chat : {true, false}) {
            SCOPED_TRACE(testing::Message() << pixels << " px, chat " << chat);
            OptionsWindowHarness h(pixels);
            // Must come before the first frame, because the style's padding goes into the tab
            // widths.
            apply_options_style(1.0f);
            h.snapshot.chat.enabled = chat;
            for (int i = 0; i < 3; ++i) h.frame(ImVec2(0, 0));  // the bar lays its tabs out a frame late
            ASSERT_EQ(GImGui->TabBars.GetAliveCount(), 1);
            const ImGuiTabBar* bar = GImGui->TabBars.GetByIndex(0);
            ASSERT_EQ(bar->Tabs.Size, chat ? 8 : 7);
            for (const ImGuiTabItem& tab : bar->Tabs) {
                // A tab narrower than its content would cut off its label, and one that ends past
                // the bar would need scrolling. The 0.01 allows for float rounding.
                EXPECT_GE(tab.Width + 0.01f, tab.ContentWidth) << bar->GetTabName(&tab);
                EXPECT_LE(tab.Offset + tab.Width, bar->BarRect.GetWidth() + 0.01f) << bar->GetTabName(&tab);
            }
        }
    }
}

TEST(OptionsWindow, EscapeClosesAnOpenComboListFirst) {
    OptionsWindowHarness h;
    const auto rows = h.rows();
    ASSERT_EQ(rows.size(), 6u);  // the Display tab
    EXPECT_TRUE(h.click(rows[0]).empty());
    h.frame(rows[0]);
    ASSERT_TRUE(h.popup_open);
    // The first press only closes the list. Escape must then be released for a frame before a new
    // press counts and closes the window.
    EXPECT_TRUE(h.frame(rows[0], false, true).empty());
    EXPECT_FALSE(h.popup_open);
    EXPECT_TRUE(h.frame(rows[0], false, true).empty());  // held, not pressed again
    h.frame(rows[0]);
    EXPECT_EQ(h.frame(rows[0], false, true), (std::vector<OptionsAction>{OptionsAction::none(OPTIONS_CLOSE)}));
}

TEST(OptionsWindow, ComboAndCheckboxClicks) {
    OptionsWindowHarness h;
    auto rows = h.rows();
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(h.click(rows[4]), (std::vector<OptionsAction>{OptionsAction::flag(11, false)}));  // VSync
    h.click(rows[1]);  // Window mode's list: Windowed, then Borderless Windowed below it
    h.frame(rows[1]);
    ASSERT_TRUE(h.popup_open);
    // ImGui gives focus to a popup when it opens, so the focused window is the list.
    ImGuiWindow* popup = GImGui->NavWindow;
    ASSERT_NE(popup, nullptr);
    // Twelve pixels above the bottom edge lies the last item, which is the second of two.
    const ImVec2 second(popup->Pos.x + 20.0f, popup->Pos.y + popup->Size.y - 12.0f);
    EXPECT_EQ(h.click(second), (std::vector<OptionsAction>{OptionsAction::byte(7, 1)}));
}

TEST(OptionsWindow, SliderAndEscapeInOneFrameAndSaveButton) {
    OptionsWindowHarness h;
    h.snapshot.bgm_volume = 0.3f;
    const auto tabs = h.tabs();
    ASSERT_EQ(tabs.size(), 8u);
    h.click(tabs[7]);
    const auto rows = h.rows();
    ASSERT_EQ(rows.size(), 2u);
    h.frame(rows[0]);
    // The press moves the slider and Escape closes the window in the same frame. The slider's
    // action must come first, or the new value would arrive after the close.
    const auto actions = h.frame(ImVec2(rows[0].x + 200.0f, rows[0].y), true, true);
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0].tag, 0);
    const float v = actions[0].first_float();
    EXPECT_GT(v, 0.3f);
    EXPECT_LE(v, 1.0f);
    EXPECT_EQ(v, std::round(v * 100.0f) / 100.0f);
    EXPECT_EQ(actions[1], OptionsAction::none(OPTIONS_CLOSE));
    // Releases the button, since a held slider would keep other widgets from being hovered in the
    // sweeps below.
    h.frame(ImVec2(0, 0));

    // The footer's buttons, found below the body.
    const float bottom = 140.0f + 440.0f;
    const auto save = h.scan(ImVec2(330.0f + 620.0f - 80.0f, bottom - 64.0f), ImVec2(330.0f + 620.0f - 80.0f, bottom));
    ASSERT_EQ(save.size(), 1u);
    EXPECT_EQ(h.click(save[0]), (std::vector<OptionsAction>{OptionsAction::none(OPTIONS_SAVE)}));
    const auto reset = h.scan(ImVec2(330.0f + 60.0f, bottom - 64.0f), ImVec2(330.0f + 60.0f, bottom));
    ASSERT_EQ(reset.size(), 1u);
    EXPECT_EQ(h.click(reset[0]), (std::vector<OptionsAction>{OptionsAction::none(OPTIONS_RESET_DEFAULTS)}));
}

TEST(OptionsWindow, ErrorLineShrinksTheBody) {
    OptionsWindowHarness h;
    h.frame(ImVec2(0, 0));
    // Copied before the error is set, because the body is resized in the next frame.
    const float full = h.body()->Size.y;
    h.error = "Settings/settings.xml: Permission denied";
    h.frame(ImVec2(0, 0));
    EXPECT_EQ(full, 264.0f);
    EXPECT_EQ(h.body()->Size.y, 204.0f);
    bool shown = false;
    for (ImGuiWindow* w : GImGui->Windows) shown |= std::strstr(w->Name, "settings-error") && w->Active;
    EXPECT_TRUE(shown);
}

// Slots 0, 1, 2 and 8 are shown in percent, so 37.6 becomes 38 and then 0.38, while the others are
// rounded as they are, 0.7349 to 0.73. Colours are clamped and packed with red lowest: 0.5 x 255 =
// 127.5 rounds to 0x80, and NaN becomes 0.
TEST(OptionsWindow, SliderValuesAndColourPacking) {
    struct SliderCase {
        std::uint8_t slot;
        float shown, expected;
    };
    for (const auto& c : {SliderCase{0, 37.6f, 0.38f}, SliderCase{8, 50.0f, 0.5f}, SliderCase{2, 12.5f, 0.13f},
                          SliderCase{1, 100.0f, 1.0f}, SliderCase{3, 0.7349f, 0.73f}, SliderCase{10, 0.5f, 0.5f},
                          SliderCase{4, 0.996f, 1.0f}})
        EXPECT_EQ(options_slider_result(c.slot, c.shown), c.expected) << int(c.slot) << " " << c.shown;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct ColourCase {
        float r, g, b;
        std::uint32_t packed;
    };
    for (const auto& c : {ColourCase{1.0f, 0.0f, 0.0f, 0x0000FFu}, ColourCase{0.0f, 1.0f, 0.5f, 0x80FF00u},
                          ColourCase{-0.2f, 2.0f, nan, 0x00FF00u}, ColourCase{0.2f, 0.4f, 0.6f, 0x996633u}})
        EXPECT_EQ(options_pack_color(c.r, c.g, c.b), c.packed) << c.r << " " << c.g << " " << c.b;
}

// At 0.85 the window is 620 x 0.85 = 527 wide, so x is (800 - 527) / 2 = 136.5. A window larger
// than the surface is still centred and gets a negative position.
TEST(OptionsWindow, SetupCentresTheScaledWindow) {
    const auto a = options_window_setup(800, 600, 0.85f, true);
    EXPECT_FLOAT_EQ(a.x, 136.5f);
    EXPECT_FLOAT_EQ(a.y, 113.0f);
    EXPECT_FLOAT_EQ(a.width, 527.0f);
    EXPECT_FLOAT_EQ(a.height, 374.0f);
    EXPECT_TRUE(a.take_focus);
    const auto b = options_window_setup(100, 100, 0.25f, false);
    EXPECT_FLOAT_EQ(b.x, -27.5f);
    EXPECT_FLOAT_EQ(b.y, -5.0f);
}

}  // namespace
