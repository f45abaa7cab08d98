/*
 * Draws whole frames of the chat window on a fake clock and checks what they leave behind. A test
 * builds a WindowUi from window_layout, adds lines or sets fields, moves clock.seconds and draws.
 * Results are read from the returned primitives and from chat_log, where drawing writes the fade,
 * the window rectangle, the buttons and the input offset. Fading and the opening of the input row
 * depend on earlier draws, so several tests draw once to start the motion, move the clock and draw
 * again.
 */
#include "fieldui/chat/chat_window.hpp"

#include "desktop/layers.hpp"
#include "draw/draw_list.hpp"
#include "fieldui/cells/window_skins.hpp"
#include "fieldui/chat/chat_layout.hpp"
#include "fieldui/chat/chat_log.hpp"
#include "fieldui/state/field_ui.hpp"

#include "chat_window_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace ostwend;
using namespace ostwend::fieldui;

// The sender is fixed, so lines differ only in channel and text.
void add_window_line(ChatLog& log, ChatChannel channel, std::string text) {
    append_chat_line(log, ChatLineKind::Chat, ChatTarget{.channel = channel}, "Wren", std::move(text), false);
}

// Tells glyph sprites from flat rectangles such as the caret.
bool chat_window_textured(const draw::Prim& p) { return p.state.texture.has_value(); }

TEST(ChatWindow, FadesOutAfterTheIdleSecondsAndBackOnActivity) {
    ChatLogLayout layout = window_layout(false, 0.55f, 1.0f);
    layout.auto_hide = true;
    layout.auto_hide_seconds = 30;
    WindowUi w(layout);
    w.ui.chat_log.last_activity = 100.0;
    // The fade changes by the time since the previous draw, over 1.5 seconds from full to none, so
    // the order and spacing of the steps matter. The idle limit is reached at 130.0, and the 0.1
    // seconds since 129.9 take off 0.1 / 1.5 = 0.0667. The next 0.75 seconds take off 0.5, and the
    // last stretch stops at 0.
    const struct {
        double at;
        float fade;
        bool drawn;
    } steps[] = {
        {100.0, 1.0f, true},    {129.9, 1.0f, true},     {130.0, 0.93333f, true},
        {130.75, 0.43333f, true}, {131.5, 0.0f, false}, {140.0, 0.0f, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.at);
        w.clock.seconds = step.at;
        const auto prims = w.draw();
        EXPECT_NEAR(w.ui.chat_log.fade, step.fade, 1e-5f);
        EXPECT_EQ(!prims.empty(), step.drawn);
        // A window that is fully faded out draws nothing and marks its rectangle invalid.
        EXPECT_EQ(w.ui.chat_log.window_rect.valid, step.drawn);
    }
    // Hovering the grip zone of the last rectangle brings it back in a quarter second.
    w.ui.chat_log.last_activity = 100.0;
    // The faded frames left no valid rectangle, so one is put in by hand for the hover test. The
    // pointer at y = 202 is below the bottom edge of 200, so the zone has to reach a little
    // outside the window.
    w.ui.chat_log.window_rect = {.valid = true, .x0 = 20, .y0 = 100, .x1 = 200, .y1 = 200};
    w.ui.chat_log.pointer_present = 1;
    w.ui.chat_log.pointer_x = 195.0f;
    w.ui.chat_log.pointer_y = 202.0f;
    w.clock.seconds = 140.1;
    w.draw();
    // Coming back takes 0.25 seconds, and 0.1 have passed since the draw at 140.0: 0.1 / 0.25 =
    // 0.4.
    EXPECT_NEAR(w.ui.chat_log.fade, 0.4f, 1e-5f);
    w.ui.chat_log.pointer_present = 0;
    // The pointer is gone, so the entry alone must keep the fade rising; an empty string still
    // counts as open. Another 0.15 seconds add 0.6 and reach 1.
    w.ui.chat.line = std::string();  // and so does an open text entry
    w.clock.seconds = 140.25;
    w.draw();
    EXPECT_EQ(w.ui.chat_log.fade, 1.0f);
}

TEST(ChatWindow, ScalesAboutItsTopLeftCorner) {
    for (const bool experimental : {false, true}) {
        for (const float opacity : {0.0f, 0.55f}) {
            SCOPED_TRACE(::testing::Message() << "experimental " << experimental << " opacity " << opacity);
            // Runs the same content at a given scale and returns the second frame with a copy of
            // the log, so two scales can be compared item by item.
            const auto run = [&](float scale) {
                WindowUi w(window_layout(experimental, opacity, scale));
                // The channel menu is opened in the normal style only, where its entries are
                // checked at the end.
                w.ui.chat_log.channel_menu_open = !experimental;
                add_window_line(w.ui.chat_log, ChatChannel::Party, "a first line");
                add_window_line(w.ui.chat_log, ChatChannel::World, "and a second");
                w.ui.chat.line = "typed";
                w.ui.chat.entry_fade = 128;
                // This draw starts the input row's opening; the frame a second later shows it
                // finished.
                w.draw();
                w.clock.seconds += 1.0;  // the input row fully open
                auto prims = w.draw();
                return std::pair{std::move(prims), w.ui.chat_log};
            };
            const auto [one, log1] = run(1.0f);
            const auto [two, log2] = run(2.0f);
            ASSERT_FALSE(one.empty());
            // The loops below pair primitives by index, so both scales must give the same number
            // in the same order.
            ASSERT_EQ(one.size(), two.size());
            const float ox = log1.window_rect.x0;
            // An open input row moves the top edge up by input_offset, and adding that back gives
            // the fixed point of the scaling. With y0 = 108 and an offset of 12, oy is 120.
            const float oy = log1.window_rect.y0 + log1.input_offset;  // the corner with the input row closed
            EXPECT_EQ(log2.window_rect.x0, ox);
            EXPECT_NEAR(log2.window_rect.x1 - ox, 2.0f * (log1.window_rect.x1 - ox), 1e-3f);
            EXPECT_NEAR(log2.window_rect.y1 - oy, 2.0f * (log1.window_rect.y1 - oy), 1e-3f);
            EXPECT_NEAR(log2.window_rect.y0 - oy, 2.0f * (log1.window_rect.y0 - oy), 1e-3f);
            for (std::size_t i = 0; i < one.size(); ++i) {
                ASSERT_EQ(one[i].vertices.size(), two[i].vertices.size());
                for (std::size_t v = 0; v < one[i].vertices.size(); ++v) {
                    // Distances from the corner double and the corner stays. With ox = 20, a
                    // vertex at 35 must land at 20 + 2 * 15 = 50.
                    EXPECT_NEAR(two[i].vertices[v].x - ox, 2.0f * (one[i].vertices[v].x - ox), 1e-3f) << i;
                    EXPECT_NEAR(two[i].vertices[v].y - oy, 2.0f * (one[i].vertices[v].y - oy), 1e-3f) << i;
                }
                EXPECT_EQ(one[i].state.scale_class, draw::ScaleClass::Left);
            }
            ASSERT_EQ(log1.buttons.size(), log2.buttons.size());
            ASSERT_FALSE(log1.buttons.empty());
            EXPECT_EQ(log1.buttons[0].kind, 4);
            for (std::size_t i = 0; i < log1.buttons.size(); ++i) {
                EXPECT_NEAR(log2.buttons[i].x1 - ox, 2.0f * (log1.buttons[i].x1 - ox), 1e-3f);
                EXPECT_NEAR(log2.buttons[i].y0 - oy, 2.0f * (log1.buttons[i].y0 - oy), 1e-3f);
            }
            // The normal style's channel list: the channel button, then Area, Party and World.
            if (!experimental) {
                std::vector<int> kinds;
                for (const ChatButton& b : log1.buttons) kinds.push_back(b.kind);
                EXPECT_EQ(kinds, (std::vector<int>{4, 0, 1, 2}));
            }
        }
    }
}

TEST(ChatWindow, OpacityZeroKeepsOnlyTheRowsAndTheExperimentalLabel) {
    for (const bool experimental : {false, true}) {
        SCOPED_TRACE(experimental);
        WindowUi w(window_layout(experimental, 0.0f, 1.0f));
        // Six lines are more than the four visible rows, so the history is full. Fewer would sit
        // at the bottom and leave the top row empty, and the check on top_text would fail.
        for (int i = 0; i < 6; ++i) add_window_line(w.ui.chat_log, ChatChannel::Area, "hello");
        w.draw();
        w.clock.seconds += 1.0;
        const auto prims = w.draw();
        const ChatRect r = w.ui.chat_log.window_rect;
        // The input row takes the last input_height units of the window, so text from here down
        // belongs to it and not to the history.
        const float input_top = r.y1 - chat_log_geometry(w.ui.chat_log.layout).input_height;
        std::size_t label_glyphs = 0;
        float top_text = INFINITY;
        for (const draw::Prim& p : prims) {
            // Transparent primitives may still be in the list, so visibility is judged by alpha.
            if (!chat_window_textured(p) || p.vertices[0].rgba[3] == 0) continue;
            if (p.vertices[0].y >= input_top) ++label_glyphs;
            else top_text = std::min(top_text, p.vertices[0].y);
        }
        // Only the experimental channel label shows ("Area" and, with the hint, its text).
        EXPECT_EQ(label_glyphs > 0, experimental);
        // No tab bar: the history starts at the window's top.
        const float inset = experimental ? 4.0f : 1.5f;
        // The first row's text starts just under the style's inset; the 4 extra units leave room
        // for the gap above the glyphs, but not for a tab bar.
        EXPECT_LT(top_text, r.y0 + inset + 4.0f);
        // Visible rectangles are the input row's only (the frame and tabs are transparent).
        for (const draw::Prim& p : prims)
            if (!chat_window_textured(p) && p.vertices[0].rgba[3] != 0) EXPECT_GE(p.vertices[p.vertices.size() - 1].y, input_top - 1.0f);
    }
}

// A builder and list kept from frame to frame take the atlas's storage back instead of copying it again: every
// frame, through font changes, must equal the same frame drawn into a new builder.
TEST(ChatWindow, AWarmBuilderDrawsEveryFrameAsANewOne) {
    // Both windows get the same lines, fonts and clock steps, so a difference between the two
    // lists can come only from the reused layers and list.
    WindowUi warm(window_layout(false, 0.55f, 1.0f));
    WindowUi cold(window_layout(false, 0.55f, 1.0f));
    for (WindowUi* w : {&warm, &cold})
        for (int i = 0; i < 6; ++i) add_window_line(w->ui.chat_log, ChatChannel::Area, "line " + std::to_string(i));
    desktop::Layers layers;
    draw::DrawList list;
    // The order covers a repeated font, a change, a return to an earlier font, and font 0 in
    // between, which is exempt from the one-texture check below.
    for (const std::uint8_t font : {1, 1, 2, 2, 1, 0, 1}) {
        SCOPED_TRACE(static_cast<int>(font));
        for (WindowUi* w : {&warm, &cold}) {
            w->ui.chat_log.layout.font = font;
            w->clock.seconds += 0.25;
        }
        // The kept layers must be renewed before each frame, and with the same arguments as the
        // new ones, or the lists would differ for that reason alone.
        desktop::renew_layers(layers, {0.0f, 0.0f, -1.0f, 0.0f}, desktop::ShadowView{});
        draw_chat_log(warm.ui, window_test_skins(), layers, std::nullopt);
        // Unlike finish_layers below, this leaves the layers and the list with the caller for the
        // next round.
        desktop::finish_layers_into(layers, list);
        desktop::Layers fresh;
        desktop::renew_layers(fresh, {0.0f, 0.0f, -1.0f, 0.0f}, desktop::ShadowView{});
        draw_chat_log(cold.ui, window_test_skins(), fresh, std::nullopt);
        const draw::DrawList expected = desktop::finish_layers(std::move(fresh));
        if (font != 0) ASSERT_EQ(list.textures.size(), 1u);
        EXPECT_TRUE(list == expected);
    }
}

TEST(ChatWindow, FewRowsEndOnTheLastLine) {
    ChatLogLayout layout = window_layout(false, 0.55f, 1.0f);
    layout.visible_lines = 10;
    // With the input row off, the text below the tabs is history only.
    layout.direct_input = false;
    layout.always_show_input = false;
    WindowUi w(layout);
    for (const char* text : {"one", "two", "three"}) add_window_line(w.ui.chat_log, ChatChannel::Area, text);
    const auto prims = w.draw();
    const ChatLogGeometry geo = chat_log_geometry(w.ui.chat_log.layout);
    // Skips the tab bar, whose labels are textured too and would be counted as rows.
    const float tab_bottom = w.ui.chat_log.window_rect.y0 + geo.row_height + geo.margin;
    std::vector<float> row_tops;
    for (const draw::Prim& p : prims) {
        if (!chat_window_textured(p) || p.vertices[0].y < tab_bottom) continue;
        // Turns a glyph's top into a row number, after taking off the 1.5 inset. The 0.01 keeps
        // rounding from dropping a row: 6.995 becomes 7.005 and floors to 7.
        const float row = std::floor((p.vertices[0].y - tab_bottom - 1.5f) / geo.row_pitch + 0.01f);
        if (row_tops.empty() || row_tops.back() != row) row_tops.push_back(row);
    }
    // One row's sprites need not be neighbours in the list, and unique removes only neighbouring
    // repeats, so the sort has to come first.
    std::ranges::sort(row_tops);
    row_tops.erase(std::unique(row_tops.begin(), row_tops.end()), row_tops.end());
    // Three lines in ten rows leave rows 0 to 6 empty and fill 7, 8 and 9.
    EXPECT_EQ(row_tops, (std::vector<float>{7.0f, 8.0f, 9.0f}));
}

TEST(ChatWindow, InputRowKeepsTheCaretInViewAndListsTellCandidates) {
    WindowUi w(window_layout(true, 0.55f, 1.0f));
    // Far wider than the row, so the text has to scroll for its end and the caret to show.
    w.ui.chat.line = std::string(200, 'x');
    w.ui.chat.entry_fade = 128;
    w.ui.chat.caret_blink = 45;
    w.draw();
    w.clock.seconds += 1.0;
    const auto prims = w.draw();
    const ChatRect r = w.ui.chat_log.window_rect;
    const float right = r.x1 - 4.0f;  // the input row's right edge
    bool caret = false;
    float last_glyph = -INFINITY;
    for (const draw::Prim& p : prims) {
        // The caret is an untextured rectangle exactly one unit wide. Looking only between 20 and
        // 1 units from the window's right edge keeps a line on the edge itself from being taken
        // for it.
        if (chat_window_textured(p)) last_glyph = std::max(last_glyph, p.vertices[1].x);
        else if (p.vertices[1].x - p.vertices[0].x == 1.0f && p.vertices[1].x > r.x1 - 20.0f &&
                 p.vertices[1].x < r.x1 - 1.0f) {
            caret = true;
            EXPECT_LE(p.vertices[1].x, right);
        }
    }
    EXPECT_TRUE(caret);
    EXPECT_LE(last_glyph, right);
    // The text's end must also come within 8 units of the edge, so text that stops far short of it
    // fails.
    EXPECT_GT(last_glyph, right - 8.0f);

    // A query no address matches: one entry, and no button for it.
    w.ui.member_addresses.push_back({.name = "Rowan", .player_id = {}, .member_code = {}});
    w.ui.chat_log.tell_query = "zz";
    w.draw();
    // Kind 6 is the button of a tell candidate.
    for (const ChatButton& b : w.ui.chat_log.buttons) EXPECT_NE(b.kind, 6);
    // The match ignores case, since "ro" finds "Rowan". The candidate's button follows the one
    // that was there already.
    w.ui.chat_log.tell_query = "ro";
    w.draw();
    ASSERT_EQ(w.ui.chat_log.buttons.size(), 2u);
    EXPECT_EQ(w.ui.chat_log.buttons[1].kind, 6);
}

TEST(ChatWindow, InputRowEasesOpenOverASmoothstep) {
    ChatLogLayout layout = window_layout(false, 0.55f, 1.0f);
    layout.always_show_input = false;
    WindowUi w(layout);
    w.draw();
    EXPECT_EQ(w.ui.chat_log.input_offset, 0.0f);
    const float full = chat_log_geometry(w.ui.chat_log.layout).input_height;
    // An empty entry is enough to open the row. The draw right after it, with the clock unmoved,
    // marks the start of the motion.
    w.ui.chat.line = std::string();
    w.draw();
    w.clock.seconds += 0.09;
    w.draw();
    // Opening takes 0.18 seconds, so this is the midpoint, where a smoothstep gives 0.5 * 0.5 * (3
    // - 2 * 0.5) = 0.5 of the full height.
    EXPECT_NEAR(w.ui.chat_log.input_offset, 0.5f * full, 1e-3f);
    w.clock.seconds += 0.09;
    w.draw();
    EXPECT_EQ(w.ui.chat_log.input_offset, full);

    // In widescreen the window's screen x follows the layout's conversion.
    w.ui.wide_marker = 1;
    w.draw();
    // 20 is the x that window_layout sets; the drawn rectangle must agree with the conversion
    // function, not with the raw value.
    EXPECT_NEAR(w.ui.chat_log.window_rect.x0, convert_chat_log_x(w.ui.chat_log.layout, 20.0f, true, false), 1e-4f);
}

}  // namespace
