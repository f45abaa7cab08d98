/*
 * Turns pointer positions into changes of the chat log held in `FieldUi`, and carries that log's
 * lasting state from one field UI to another. Drag state lives in the log between calls: a press
 * stores where the window was grabbed, later motions are worked out from that, and a missing
 * pointer ends the drag. `hover_chat_panel` handles the scale grip, while `drag_chat_log` moves
 * the window or changes its line count. The handlers share one gate and one widescreen shift, so
 * hit tests compare like with like against the log's recorded rectangles.
 */
#include "fieldui/chat/chat_pointer.hpp"

#include "fieldui/chat/chat_channels.hpp"
#include "fieldui/chat/chat_layout.hpp"
#include "fieldui/chat/chat_log.hpp"
#include "fieldui/core/ui_requests.hpp"
#include "fieldui/lists/list_operations.hpp"
#include "fieldui/state/field_ui.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace ostwend::fieldui {

namespace {

// Half the 170.66667 units a widescreen display adds beside the 4:3 picture.
constexpr float CHAT_POINTER_WIDE_SHIFT = 85.333336f;
constexpr std::uint32_t CHAT_POINTER_CURSOR_SOUND = 17;

bool chat_pointer_gate(const FieldUi& ui) {
    return ui.chat_log.layout.enabled && field_ui_idle(ui) && ui.menu_open_request == 0;
}

// `window_rect` and the button boxes are compared with the shifted value, so a raw x has to pass
// through here once and only once: in widescreen 100 becomes 185.33, otherwise it stays 100.
float chat_pointer_x(const FieldUi& ui, float x) { return ui.wide_marker != 0 ? x + CHAT_POINTER_WIDE_SHIFT : x; }

// The grip is a 13-unit square over the lower right corner, reaching 10 units inward and 3
// outward. With `x1` at 300 it takes x from 290 to 303, both ends included.
bool chat_pointer_in_grip(const ChatRect& rect, float x, float y) {
    return rect.valid && x >= rect.x1 - 10.0f && x <= rect.x1 + 3.0f && y >= rect.y1 - 10.0f && y <= rect.y1 + 3.0f;
}

// Records the pointer; a present pointer is usable only with both coordinates finite.
bool chat_pointer_record(FieldUi& ui, const std::optional<ChatPointer>& pointer) {
    ChatLog& log = ui.chat_log;
    const bool usable = pointer && std::isfinite(pointer->x) && std::isfinite(pointer->y);
    log.pointer_present = usable ? 1 : 0;
    // An unusable pointer leaves the last good coordinates in place, so `pointer_present` has to
    // be checked before they are trusted as current.
    if (usable) {
        log.pointer_x = chat_pointer_x(ui, pointer->x);
        log.pointer_y = pointer->y;
    }
    return usable;
}

void chat_pointer_touch(ChatLog& log) { log.last_activity = chat_clock(log).monotonic_seconds(); }

}  // namespace

bool click_chat_panel(FieldUi& ui, float x, float y) {
    if (!chat_pointer_gate(ui)) return false;
    ChatLog& log = ui.chat_log;
    const ChatLogLayout& layout = log.layout;
    x = chat_pointer_x(ui, x);
    if (layout.experimental_window || layout.direct_input) {
        for (auto it = log.buttons.rbegin(); it != log.buttons.rend(); ++it) {
            if (!(x >= it->x0 && x < it->x1 && y >= it->y0 && y < it->y1)) continue;
            // A copy, so `kind` and `payload` stay readable even if a call below changes
            // `log.buttons`.
            const ChatButton button = *it;
            // Kind 4 toggles the channel menu and first opens an entry line if there is none.
            // Kinds up to 3 and kind 5 convert directly to a `ChatChannel`; the remaining ones
            // pick a tell recipient by payload.
            if (button.kind == 4) {
                if (!ui.chat.line) begin_chat_entry(ui);
                log.channel_menu_open = !log.channel_menu_open;
                log.tell_query.reset();
            } else if (button.kind <= 3 || button.kind == 5) {
                set_chat_channel(log, {.channel = static_cast<ChatChannel>(button.kind), .player_id = button.payload});
            } else {
                select_tell_recipient(log, button.payload, ui.member_addresses);
            }
            push_ui_event(ui, CHAT_POINTER_CURSOR_SOUND);
            return true;
        }
        // A click beside the buttons closes the menu but still goes on to the tab test, so one
        // click can do both. Closing the menu alone does not count as taking the click.
        log.channel_menu_open = false;
    }
    const ChatRect& r = log.window_rect;
    const float s = static_cast<float>(layout.font_size) / 16.0f;
    const float margin = layout.experimental_window ? 8.0f : 3.0f;
    // The tab bar's height follows font size and scale: at font size 16 and scale 1 it is 26.875
    // units in the experimental window and 21.875 otherwise. With zero opacity the tabs cannot be
    // clicked.
    if (layout.opacity > 0.0f && r.valid && x >= r.x0 && x <= r.x1 && y >= r.y0 &&
        y < r.y0 + (margin + 18.875f * s) * layout.scale) {
        const float tab_width = 49.0f * s + (layout.experimental_window ? 8.0f : 10.0f);
        // At font size 16 and scale 1 a tab of the experimental window is 57 units wide, so a
        // click 120 units from the left edge gives floor(2.1) = 2, the third tab.
        const float index = std::floor((x - r.x0) / (layout.scale * tab_width));
        constexpr std::array<ChatTab, 5> all_tabs{ChatTab::All, ChatTab::Area, ChatTab::Party, ChatTab::World,
                                                  ChatTab::System};
        const std::vector<ChatTab> tabs = collect_enabled_channels(layout, all_tabs);
        // The bar may be wider than its tabs, so an index past the last one selects nothing. The
        // test is made on the float, before the conversion to an unsigned index.
        if (index >= 0.0f && index < static_cast<float>(tabs.size())) {
            select_chat_tab(log, tabs[static_cast<std::size_t>(index)]);
            return true;
        }
    }
    return false;
}

std::optional<ChatLogLayout> drag_chat_log(FieldUi& ui, std::optional<ChatPointer> pointer, bool pressed) {
    ChatLog& log = ui.chat_log;
    if (!pointer) {
        log.dragging = 0;
        log.resizing = 0;
        log.scale_drag.reset();
        return std::nullopt;
    }
    if (!chat_pointer_gate(ui)) {
        log.dragging = 0;
        log.resizing = 0;
        return std::nullopt;
    }
    const bool wide = ui.wide_marker != 0;
    const float x = chat_pointer_x(ui, pointer->x);
    const float y = pointer->y;
    ChatLogLayout& layout = log.layout;
    if (pressed) {
        const ChatRect& r = log.window_rect;
        // Written as a negated "inside" test so that a NaN coordinate also counts as outside.
        if (!r.valid || !(x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1)) return std::nullopt;
        log.dragging = 1;
        // The distance from the window's corner to the pointer is kept so that the window does not
        // jump to the pointer on the first motion.
        log.grab_x = x - r.x0;
        log.grab_y = y - r.y0;
        const float s = static_cast<float>(layout.font_size) / 16.0f;
        const float handle = layout.opacity > 0.0f ? 18.875f * s + 8.0f : 0.0f;
        // Resizing starts in the rightmost 12 units of the top strip; a press elsewhere in the
        // window moves it. With zero opacity `handle` is 0, which leaves no strip to hit.
        log.resizing = layout.experimental_window && x >= r.x1 - 12.0f && y < r.y0 + handle ? 1 : 0;
        if (log.resizing != 0) {
            log.resize_start_y = y;
            log.lines_at_grab = layout.visible_lines;
            // The window is pinned where it stands before its line count changes. `layout.y` is
            // not the rectangle's top but lies `input_offset` below it, and the move further down
            // adds the same offset.
            layout.position = ChatPosition::Custom;
            layout.x = convert_chat_log_x(layout, r.x0, wide, true);
            layout.y = r.y0 + log.input_offset;
        }
    } else if (log.dragging == 0) {
        return std::nullopt;
    }
    if (log.resizing != 0) {
        const float pitch = static_cast<float>(layout.font_size) + (layout.experimental_window ? 3.0f : 1.5f);
        // Dragging up adds lines. At font size 16 the experimental pitch is 19, so 40 units up
        // from 6 lines gives round(2.1 + 6) = 8. The clamp to 4..10 comes before the narrowing to
        // a byte.
        const float lines = std::round((log.resize_start_y - y) / pitch + static_cast<float>(log.lines_at_grab));
        layout = set_chat_visible_lines(layout, static_cast<std::uint8_t>(std::clamp(lines, 4.0f, 10.0f)));
        log.page_rows = layout.visible_lines;
        // A different page size can leave the old scroll beyond its end, so it is pulled back once
        // `page_rows` is current.
        log.scroll = std::min(log.scroll, max_chat_scroll(log));
        chat_pointer_touch(log);
        return layout;
    }
    float nx = convert_chat_log_x(layout, x - log.grab_x, wide, true);
    float ny = y - log.grab_y + log.input_offset;
    clamp_chat_log_position(layout, nx, ny);
    layout.position = ChatPosition::Custom;
    layout.x = nx;
    layout.y = ny;
    chat_pointer_touch(log);
    return layout;
}

std::optional<ChatLogLayout> hover_chat_panel(FieldUi& ui, std::optional<ChatPointer> pointer, bool pressed) {
    ChatLog& log = ui.chat_log;
    const bool usable = chat_pointer_record(ui, pointer);
    const bool gate = chat_pointer_gate(ui);
    const bool over = usable && chat_pointer_in_grip(log.window_rect, log.pointer_x, log.pointer_y);
    // Goes on if the gate is open and the pointer is on the grip or a scale drag is running. A
    // motion during a scale drag also passes with the gate closed, so that the next test can end
    // the drag.
    if (!(gate && (log.scale_drag || over)) && (pressed || !log.scale_drag)) return std::nullopt;
    if (!pointer || !gate) {
        log.scale_drag.reset();
        return std::nullopt;
    }
    // A pointer with a non-finite coordinate changes nothing, and a running drag survives it.
    if (!usable) return std::nullopt;
    const ChatRect& r = log.window_rect;
    if (pressed) {
        if (!r.valid) return std::nullopt;
        const ChatLogGeometry geo = chat_log_geometry(log.layout);
        // Motions are computed from this press-time state rather than from the previous motion, so
        // rounding does not build up. `input_factor` is the input offset as a share of the scaled
        // input height; the 0.001 floor prevents division by zero.
        log.scale_drag = ChatScaleDrag{.saved = log.layout,
                                       .pointer_x = log.pointer_x,
                                       .pointer_y = log.pointer_y,
                                       .rect = r,
                                       .input_factor =
                                           log.input_offset / std::max(geo.input_height * log.layout.scale, 0.001f)};
        chat_pointer_touch(log);
        return log.layout;
    }
    if (!log.scale_drag) return std::nullopt;
    const ChatScaleDrag drag = *log.scale_drag;
    const ChatLogGeometry geo = chat_log_geometry(drag.saved);
    const float f = drag.input_factor;
    const bool wide = ui.wide_marker != 0;
    const float right = wide ? 681.1667f : 510.5f;
    // The largest scale that keeps the right and bottom edges on screen while the upper left
    // corner stays put. With `x0` at 100, a box width of 300 and no widescreen, the right edge
    // allows 410.5 / 300 = 1.37.
    float limit = std::min({chat_log_scale_limit(drag.saved), (right - drag.rect.x0) / geo.box_width,
                            (446.5f - drag.rect.y0) / (geo.box_height + geo.input_height * f)});
    // The part of the input height not yet in the offset. Were the offset to grow to the full
    // height, the top would rise by this much times the scale, and it must not pass 1.5. At a
    // factor of 1 nothing is left, and the division is skipped.
    const float closed = (1.0f - f) * geo.input_height;
    if (closed > 0.001f) limit = std::min(limit, (drag.rect.y0 - 1.5f) / closed);
    // `std::clamp` needs its upper bound to be no less than its lower one.
    limit = std::max(limit, 0.5f);
    const float dx = log.pointer_x - drag.pointer_x;
    const float dy = log.pointer_y - drag.pointer_y;
    const float wx = drag.rect.x1 - drag.rect.x0;
    // The pointer's movement is projected onto the window's diagonal. For a 300 by 100 window,
    // moving by (30, 10) gives 10000 / 100000, so a scale of 1 becomes 1.1; movement square to the
    // diagonal changes nothing.
    const float wy = drag.rect.y1 - drag.rect.y0;
    const float scale =
        std::clamp(drag.saved.scale * (1.0f + (dx * wx + dy * wy) / (wx * wx + wy * wy)), 0.5f, limit);
    ChatLogLayout next = drag.saved;
    next.scale = scale;
    next.position = ChatPosition::Custom;
    next.x = drag.rect.x0;
    if (wide) {
        // Maps the widescreen position back to the layout's narrower range, using the new width so
        // that the left edge holds still. With a scaled width of 309 the gap is 200, and 186.83 on
        // screen is stored as 101.5.
        const float gap = 509.0f - geo.box_width * scale;
        next.x = (drag.rect.x0 - 1.5f) * gap / (gap + 170.66667f) + 1.5f;
    }
    next.y = drag.rect.y0 + scale * f * geo.input_height;
    apply_chat_view_options(ui, next);
    chat_pointer_touch(log);
    return log.layout;
}

bool chat_grip_hovered(FieldUi& ui, std::optional<ChatPointer> pointer) {
    const bool usable = chat_pointer_record(ui, pointer);
    const ChatLog& log = ui.chat_log;
    if (!log.layout.enabled || !chat_pointer_gate(ui)) return false;
    // A running scale drag keeps the pointer even after it has left the grip or has no usable
    // position.
    if (log.scale_drag) return true;
    return usable && chat_pointer_in_grip(log.window_rect, log.pointer_x, log.pointer_y);
}

ChatSnapshot snapshot_chat_state(const FieldUi& ui) {
    const ChatLog& log = ui.chat_log;
    return ChatSnapshot{.tell_recipient_name = log.tell_recipient_name,
                        .buttons = log.buttons,
                        .tell_query = log.tell_query,
                        .candidate_index = log.candidate_index,
                        .entry = log.entry,
                        .channel_menu_open = log.channel_menu_open,
                        .channel = log.channel,
                        .lines = clone_chat_lines(log.lines),
                        .wrap_layout = log.wrap_layout,
                        .page_rows = log.page_rows,
                        .scroll = log.scroll,
                        .filter_system = log.filter_system,
                        .tab = log.tab};
}

void restore_chat_state(FieldUi& ui, ChatSnapshot snapshot) {
    ChatLog& log = ui.chat_log;
    // Assigning through the base replaces only the `ChatSnapshot` part of the log; its layout
    // stays this field UI's own. The resets below must follow, because the snapshot also brings
    // buttons, an open menu and a tell query.
    static_cast<ChatSnapshot&>(log) = std::move(snapshot);
    // The snapshot came with the other field UI's System filter; this one's own option holds.
    set_chat_filter_system(log, ui.display_flags.routing[6] != 0);
    log.buttons.clear();
    log.channel_menu_open = false;
    log.tell_query.reset();
    log.focus = false;
    log.dragging = 0;
    log.resizing = 0;
    log.scale_drag.reset();
    log.pointer_present = 0;
    apply_chat_view_options(ui, log.layout);
    // Comes last because the scroll was taken from the snapshot and has to fit the filter and
    // layout applied above.
    settle_chat_scroll(log);
}

}  // namespace ostwend::fieldui
