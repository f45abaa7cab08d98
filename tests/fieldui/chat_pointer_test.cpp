/*
 * Checks how clicks, drags and hovering act on a drawn chat window, and how chat state passes from
 * one window to another. The pointer calls work from the rectangle and buttons stored while
 * drawing, so a test draws first and then takes its coordinates from those records. A drag starts
 * with a call whose last argument is true, continues with false at new positions, and ends when no
 * pointer is passed. Drag state lives in the chat log between calls, which makes the order of
 * calls within a test matter. The last test needs no pointer: it takes a snapshot of one UI and
 * restores it into another with a different filter and font size.
 */
#include "fieldui/chat/chat_pointer.hpp"

#include "fieldui/chat/chat_layout.hpp"
#include "fieldui/chat/chat_log.hpp"
#include "fieldui/core/ui_requests.hpp"
#include "fieldui/lists/menu_entries.hpp"

#include "chat_window_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace ostwend;
using namespace ostwend::fieldui;

// A drawn window: its rectangle and buttons recorded, the input row fully open.
WindowUi pointer_window(ChatLogLayout layout) {
    WindowUi w(layout);
    w.draw();
    // The input row opens over time, so the second draw needs a later clock to record the
    // rectangle at full height.
    w.clock.seconds += 1.0;
    w.draw();
    return w;
}

// The two hit tests treat their right edge differently: a button excludes x1, while the window
// still accepts a press at exactly x1, y1.
TEST(ChatPointer, WindowTestIsInclusiveButtonTestHalfOpen) {
    WindowUi w = pointer_window(window_layout(false, 0.55f, 1.0f));
    const ChatRect r = w.ui.chat_log.window_rect;
    ASSERT_TRUE(r.valid);
    const ChatButton channel = w.ui.chat_log.buttons.at(0);
    ASSERT_EQ(channel.kind, 4);

    // A click exactly on the button's right edge misses it; just inside opens the entry and the channel list.
    EXPECT_FALSE(click_chat_panel(w.ui, channel.x1, channel.y0 + 1.0f));
    EXPECT_FALSE(w.ui.chat.line.has_value());
    EXPECT_TRUE(click_chat_panel(w.ui, channel.x1 - 0.01f, channel.y0 + 1.0f));
    EXPECT_TRUE(w.ui.chat.line.has_value());
    EXPECT_TRUE(w.ui.chat_log.channel_menu_open);
    // The queue is drained once for both clicks, so a single 17 also shows that the missed click
    // queued nothing.
    EXPECT_EQ(drain_ui_events(w.ui), (std::vector<std::uint32_t>{17}));

    // The list's entries: picking Party closes it.
    w.draw();
    // Read after the redraw, because the menu's entries become clickable only once a draw has
    // recorded them. The size is asserted first so that index 2 exists.
    const auto& buttons = w.ui.chat_log.buttons;
    ASSERT_EQ(buttons.size(), 4u);
    EXPECT_TRUE(click_chat_panel(w.ui, buttons[2].x0 + 1.0f, buttons[2].y0 + 1.0f));
    EXPECT_EQ(w.ui.chat_log.channel.channel, ChatChannel::Party);
    EXPECT_FALSE(w.ui.chat_log.channel_menu_open);

    // A press exactly on the right edge starts a drag; a press outside does nothing.
    EXPECT_FALSE(drag_chat_log(w.ui, ChatPointer{r.x1 + 0.01f, r.y1}, true).has_value());
    EXPECT_EQ(w.ui.chat_log.dragging, 0u);
    // The press alone already switches the position to Custom and returns a layout, before any
    // movement. That layout is the base for the next check.
    const auto pressed = drag_chat_log(w.ui, ChatPointer{r.x1, r.y1}, true);
    ASSERT_TRUE(pressed.has_value());
    EXPECT_EQ(pressed->position, ChatPosition::Custom);
    // The window follows the pointer's travel since the press: 10 left and 20 up change x and y by
    // the same amounts.
    const auto moved = drag_chat_log(w.ui, ChatPointer{r.x1 - 10.0f, r.y1 - 20.0f}, false);
    ASSERT_TRUE(moved.has_value());
    EXPECT_NEAR(moved->x, pressed->x - 10.0f, 1e-4f);
    EXPECT_NEAR(moved->y, pressed->y - 20.0f, 1e-4f);
    // A missing pointer ends the drag. The next call is back on the corner but is no new press, so
    // it must not pick the drag up again.
    EXPECT_FALSE(drag_chat_log(w.ui, std::nullopt, false).has_value());
    EXPECT_FALSE(drag_chat_log(w.ui, ChatPointer{r.x1, r.y1}, false).has_value());  // released
}

// The third case clicks the same spot as the first, so only the opacity explains why it is
// refused. A refused click must also leave the All tab selected.
TEST(ChatPointer, TabClicks) {
    const struct {
        const char* name;
        float opacity;
        float tab;  // in tab widths from the window's left
        bool handled;
        ChatTab selected;
    } cases[] = {
        {"second tab", 0.55f, 1.5f, true, ChatTab::Area},
        {"beyond the last", 0.55f, 4.5f, false, ChatTab::All},
        {"no tab bar at opacity 0", 0.0f, 1.5f, false, ChatTab::All},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChatLogLayout layout = window_layout(false, c.opacity, 1.0f);
        layout.direct_input = false;
        layout.always_show_input = false;
        WindowUi w = pointer_window(layout);
        const ChatRect r = w.ui.chat_log.window_rect;
        // One tab is 49 * 0.5 + 10 = 34.5 wide, so 1.5 tabs is 51.75 from the left edge, the
        // middle of the second tab.
        const float tab_width = 49.0f * 0.5f + 10.0f;
        EXPECT_EQ(click_chat_panel(w.ui, r.x0 + c.tab * tab_width, r.y0 + 2.0f), c.handled);
        EXPECT_EQ(w.ui.chat_log.tab, c.selected);
    }
}

// Pulling the top edge down removes rows, and the remaining count is rounded to the nearest row
// with halves going up. From 10 rows, 3.5 pitches leave 6.5, which gives 7, while 3.6 leave 6.4,
// which gives 6. The result stays within 4 to 10: 2 pitches up still gives 10, and 20 down gives
// 4.
TEST(ChatPointer, ResizeHandleStepsByRowPitch) {
    const struct {
        float pitches;  // pointer travel down
        std::uint8_t lines;
    } cases[] = {{3.5f, 7}, {3.4f, 7}, {3.6f, 6}, {-2.0f, 10}, {20.0f, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pitches);
        ChatLogLayout layout = window_layout(true, 0.55f, 1.0f);
        layout.visible_lines = 10;
        WindowUi w = pointer_window(layout);
        const ChatRect r = w.ui.chat_log.window_rect;
        // A row pitch is 11 units, so the 3.5 case moves the pointer by 38.5.
        const float pitch = 8.0f + 3.0f;
        const ChatPointer handle{r.x1 - 2.0f, r.y0 + 3.0f};
        const auto pressed = drag_chat_log(w.ui, handle, true);
        ASSERT_TRUE(pressed.has_value());
        EXPECT_EQ(pressed->visible_lines, 10);
        EXPECT_EQ(w.ui.chat_log.resizing, 1u);
        const auto resized = drag_chat_log(w.ui, ChatPointer{handle.x, handle.y + c.pitches * pitch}, false);
        ASSERT_TRUE(resized.has_value());
        EXPECT_EQ(resized->visible_lines, c.lines);
        // The page size has to follow within the drag call itself, as no draw happens between the
        // resize and this check.
        EXPECT_EQ(w.ui.chat_log.page_rows, c.lines);
    }
}

TEST(ChatPointer, ScaleDragKeepsTheTopLeftCorner) {
    const struct {
        const char* name;
        float along;  // of the diagonal
        float scale;
    } cases[] = {{"full diagonal doubles", 1.0f, 2.0f}, {"half", 0.5f, 1.5f}, {"against never below 0.5", -3.0f, 0.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChatLogLayout layout = window_layout(false, 0.55f, 1.0f);
        // Placed near the left so that even the doubled window does not reach the screen edge,
        // which would cut the scale short.
        layout.x = 10.0f;
        layout.y = 40.0f;
        WindowUi w = pointer_window(layout);
        const ChatRect r = w.ui.chat_log.window_rect;
        const ChatPointer grip{r.x1 - 2.0f, r.y1 - 2.0f};
        EXPECT_TRUE(chat_grip_hovered(w.ui, grip));
        ASSERT_TRUE(hover_chat_panel(w.ui, grip, true).has_value());
        // Both axes move by the same fraction of the window's size, which keeps the travel exactly
        // on the diagonal.
        const ChatPointer to{grip.x + c.along * (r.x1 - r.x0), grip.y + c.along * (r.y1 - r.y0)};
        const auto scaled = hover_chat_panel(w.ui, to, false);
        ASSERT_TRUE(scaled.has_value());
        EXPECT_NEAR(scaled->scale, c.scale, 1e-4f);
        // The corner is compared after a redraw because the new scale reaches window_rect only
        // when the window is drawn.
        w.draw();
        EXPECT_NEAR(w.ui.chat_log.window_rect.x0, r.x0, 1e-3f);
        EXPECT_NEAR(w.ui.chat_log.window_rect.y0, r.y0, 1e-3f);
        // A release ends the drag and leaves the layout as it is.
        const ChatLogLayout before = w.ui.chat_log.layout;
        EXPECT_FALSE(hover_chat_panel(w.ui, std::nullopt, false).has_value());
        EXPECT_FALSE(w.ui.chat_log.scale_drag.has_value());
        EXPECT_EQ(w.ui.chat_log.layout, before);
    }

    // A screen edge stops it first: the window stays inside 510.5.
    ChatLogLayout layout = window_layout(false, 0.55f, 1.0f);
    layout.x = 300.0f;
    layout.y = 40.0f;
    WindowUi w = pointer_window(layout);
    const ChatRect r = w.ui.chat_log.window_rect;
    ASSERT_TRUE(hover_chat_panel(w.ui, ChatPointer{r.x1 - 1.0f, r.y1 - 1.0f}, true).has_value());
    const auto limited = hover_chat_panel(w.ui, ChatPointer{r.x1 + 400.0f, r.y1 + 400.0f}, false);
    ASSERT_TRUE(limited.has_value());
    // The largest scale puts the right edge, x0 + scale * box_width, at 510.5. With x0 at 300 and
    // a box 200 wide that would be 210.5 / 200 = 1.0525.
    EXPECT_NEAR(limited->scale, (510.5f - r.x0) / chat_log_geometry(layout).box_width, 1e-4f);
}

TEST(ChatPointer, WidescreenShiftsThePointer) {
    WindowUi w = pointer_window(window_layout(false, 0.55f, 1.0f));
    w.ui.wide_marker = 1;
    // The rectangle is read only after a draw with the marker set, so it belongs to the wide
    // layout.
    w.draw();
    const ChatRect r = w.ui.chat_log.window_rect;
    // The raw pointer sits 85.333336 left of the grip. The hover test adds that shift back before
    // comparing, and pointer_x keeps the shifted value.
    const ChatPointer grip{r.x1 - 2.0f - 85.333336f, r.y1 - 2.0f};
    EXPECT_TRUE(chat_grip_hovered(w.ui, grip));
    EXPECT_NEAR(w.ui.chat_log.pointer_x, r.x1 - 2.0f, 1e-4f);
    // The grip's own coordinates miss here, since the shift carries them past the right edge.
    EXPECT_FALSE(chat_grip_hovered(w.ui, ChatPointer{r.x1 - 2.0f, r.y1 - 2.0f}));
    // A NaN coordinate counts as no pointer, so pointer_present drops to 0.
    EXPECT_FALSE(chat_grip_hovered(w.ui, ChatPointer{NAN, r.y1}));
    EXPECT_EQ(w.ui.chat_log.pointer_present, 0u);
}

// An outstanding menu request blocks all three entry points, although each call aims at a spot
// taken from the drawn window.
TEST(ChatPointer, PointerIsIgnoredWhileTheMenuAsks) {
    WindowUi w = pointer_window(window_layout(false, 0.55f, 1.0f));
    const ChatRect r = w.ui.chat_log.window_rect;
    w.ui.menu_open_request = 1;
    EXPECT_FALSE(drag_chat_log(w.ui, ChatPointer{r.x0 + 5.0f, r.y0 + 5.0f}, true).has_value());
    EXPECT_FALSE(chat_grip_hovered(w.ui, ChatPointer{r.x1, r.y1}));
    EXPECT_FALSE(click_chat_panel(w.ui, w.ui.chat_log.buttons[0].x0 + 1.0f, w.ui.chat_log.buttons[0].y0 + 1.0f));
}

TEST(ChatPointer, SnapshotCarriesTheHistoryUnderTheNewFilter) {
    const struct {
        const char* name;
        bool filter_before;
        bool filter_after;
        std::uint64_t rows_after;
    } cases[] = {
        {"item notices shown again", true, false, 12},
        {"item notices hidden, scroll held", false, true, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChatLogLayout layout = window_layout(false, 0.55f, 1.0f);
        layout.system_tab = true;
        WindowUi from = pointer_window(layout);
        // The display flag and the log's own filter are set to the same value, so the source
        // starts out consistent.
        from.ui.display_flags.routing[6] = c.filter_before ? 1 : 0;
        set_chat_filter_system(from.ui.chat_log, c.filter_before);
        select_chat_tab(from.ui.chat_log, ChatTab::System);
        for (int i = 0; i < 6; ++i) {
            post_system_notice(from.ui.chat_log, "notice " + std::to_string(i));
            post_item_notice(from.ui.chat_log, "Potion", 1);
        }
        // Scrolled to the far end, so that restoring into a list with fewer rows has to pull the
        // value back.
        from.ui.chat_log.scroll = max_chat_scroll(from.ui.chat_log);
        from.ui.chat_log.tell_query = "ro";
        from.ui.chat_log.channel_menu_open = true;
        const ChatSnapshot snapshot = snapshot_chat_state(from.ui);
        // Six system and six item notices make 12 lines. The snapshot holds them all even when the
        // filter hides half.
        EXPECT_EQ(snapshot.lines.size(), 12u);

        layout.font_size = 12;
        WindowUi to(layout);
        // The restored filter comes from the target's flag, not from the snapshot.
        to.ui.display_flags.routing[6] = c.filter_after ? 1 : 0;
        restore_chat_state(to.ui, snapshot);
        const ChatLog& log = to.ui.chat_log;
        EXPECT_EQ(log.filter_system, c.filter_after);
        EXPECT_EQ(log.tab, ChatTab::System);
        EXPECT_EQ(count_visible_chat_rows(log), c.rows_after);
        EXPECT_LE(log.scroll, max_chat_scroll(log));
        // Together with the upper bound above, this shows the scroll is carried over and limited
        // rather than reset to the start.
        EXPECT_GT(log.scroll, 0.0f);
        // The displayed scroll matches at once, so the restored window does not glide to its
        // place.
        EXPECT_EQ(log.scroll_animation.displayed, log.scroll);
        // The half-typed Tell name and the open menu were set on the source, but such passing
        // state must not travel with the history.
        EXPECT_FALSE(log.tell_query.has_value());
        EXPECT_FALSE(log.channel_menu_open);
        EXPECT_TRUE(log.buttons.empty());
        EXPECT_EQ(log.wrap_layout.font_size, 12);
        EXPECT_EQ(log.lines, snapshot.lines);
    }
}

}  // namespace
