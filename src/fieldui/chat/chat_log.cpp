/*
 * Keeps the chat history, the tab filter and the scroll position consistent while lines arrive and
 * view options change. New text ends up in append_chat_line, which stamps it, holds the view in
 * place and drops the oldest line of a full kind. Scroll counts rows up from the newest, 0 being
 * the bottom. Its upper bound depends on the lines, the tab, the filter, the page size and the
 * wrap layout, so code that changes one of these has to clamp or reset the scroll and bring the
 * scroll animation along.
 */
#include "fieldui/chat/chat_log.hpp"

#include "fieldui/lists/list_operations.hpp"
#include "data/archive/lathrim_catalog.hpp"
#include "fieldui/chat/chat_layout.hpp"
#include "protocol/admission/session_snapshot.hpp"
#include "protocol/chat.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <ctime>

namespace ostwend::fieldui {

namespace {

class SystemChatClock final : public ChatClock {
public:
    std::optional<ChatTimeOfDay> local_time_of_day() const override {
        const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
        // The zone is the one the process last set up (tzset); reading it again for every line would stat
        // /etc/localtime each time.
        std::tm local{};
        // Without a local time the line is still added, just with no time on it.
        if (localtime_r(&now, &local) == nullptr) return std::nullopt;
        return ChatTimeOfDay{static_cast<std::uint8_t>(local.tm_hour), static_cast<std::uint8_t>(local.tm_min),
                             static_cast<std::uint8_t>(local.tm_sec)};
    }
    // The steady clock does not jump when the wall clock is set, so spans measured from
    // last_activity stay right.
    double monotonic_seconds() const override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
};

double now(const ChatLog& log) { return chat_clock(log).monotonic_seconds(); }

// Marks the log as just used, on the same clock that later readings must come from.
void touch(ChatLog& log) { log.last_activity = now(log); }

// Raises the ping for a line that shows on the System tab of an enabled log.
void note_system_line(ChatLog& log) {
    if (log.tab == ChatTab::System && log.layout.enabled) {
        touch(log);
        // Only ever raised here: a ping already waiting survives even when the option is off.
        log.message_ping = log.message_ping || log.layout.message_ping;
    }
}

// All values must agree and the start be cleared, or a running animation would carry the view away
// from the scroll just set.
void stop_scroll_at(ChatLog& log, float value) {
    log.scroll_animation.start.reset();
    log.scroll_animation.displayed = value;
    log.scroll_animation.from = value;
    log.scroll_animation.target = value;
}

constexpr std::array<ChatTab, 5> ALL_TABS{ChatTab::All, ChatTab::Area, ChatTab::Party, ChatTab::World,
                                          ChatTab::System};

// Picks a channel that the given tab shows, so that an echo is visible there; All has no channel
// of its own and uses Area.
ChatChannel echo_channel(ChatTab tab) {
    switch (tab) {
    case ChatTab::Party: return ChatChannel::Party;
    case ChatTab::World: return ChatChannel::World;
    default: return ChatChannel::Area;
    }
}

// A place in the text as line index and byte offset. Unlike a row index, it keeps its meaning when
// the lines are wrapped anew.
struct RowAnchor {
    std::size_t line_index = 0;
    std::size_t offset = 0;
};

// The line and start offset of row `target` of the visible row sequence under the log's wrap layout.
std::optional<RowAnchor> row_at(const ChatLog& log, std::uint64_t target) {
    ChatRowWalk walk;
    const auto row = skip_visible_chat_rows(log, walk, target);
    if (!row) return std::nullopt;
    return RowAnchor{row->line_index, row->row.start};
}

// The index in the visible row sequence of the row of the anchor's line that holds its offset.
std::uint64_t row_index_of(const ChatLog& log, const RowAnchor& anchor) {
    ChatLineWalk walk;
    std::uint64_t seen = 0;
    // Sums the rows of the visible lines before the anchor's, then adds the row inside it: offset
    // 10 in rows 0-6, 6-10 and 10-15 adds 2. If the line is not shown, the result is 0.
    while (const auto visible = next_visible_chat_line(log, walk)) {
        if (visible->index == anchor.line_index) {
            const auto wrapped = wrap_chat_line(*visible->line, log.wrap_layout);
            for (std::size_t i = 0; i < wrapped.size(); ++i) {
                const ChatRow& r = wrapped[i];
                // The second test is for the single row 0-0 of an empty line, which no half-open
                // range can contain.
                const bool holds = (r.start <= anchor.offset && anchor.offset < r.end) ||
                                   (r.start == r.end && r.start == anchor.offset);
                if (holds) return seen + i;
            }
            return 0;
        }
        // Indices rise along the walk, so passing the anchor means that its line is hidden.
        if (visible->index > anchor.line_index) break;
        seen += chat_line_row_count(*visible->line, log.wrap_layout);
    }
    return 0;
}

}  // namespace

const ChatClock& system_chat_clock() {
    // Built on first use and then shared, so the returned reference stays valid.
    static const SystemChatClock clock;
    return clock;
}

// A clock set in the log replaces both the time stamps and the activity timing, and must live as
// long as the log uses it.
const ChatClock& chat_clock(const ChatLog& log) { return log.clock != nullptr ? *log.clock : system_chat_clock(); }

std::string_view chat_channel_label(ChatChannel channel) {
    switch (channel) {
    case ChatChannel::Area: return "Area";
    case ChatChannel::Party: return "Party";
    case ChatChannel::World: return "World";
    case ChatChannel::Tell: return "Tell";
    }
    // Reached only by a value outside the enumerators, such as one cast from a number.
    return "Area";
}

std::string_view chat_tab_label(ChatTab tab) {
    switch (tab) {
    case ChatTab::All: return "All";
    case ChatTab::Area: return "Area";
    case ChatTab::Party: return "Party";
    case ChatTab::World: return "World";
    case ChatTab::System: return "System";
    }
    return "All";
}

bool chat_tab_available(const ChatLogLayout& layout, ChatTab tab) {
    switch (tab) {
    case ChatTab::All: return true;
    case ChatTab::Area: return layout.show_say;
    case ChatTab::Party: return layout.show_party;
    case ChatTab::World: return layout.show_world;
    default: return layout.system_tab;
    }
}

std::vector<ChatTab> collect_enabled_channels(const ChatLogLayout& layout, std::span<const ChatTab> candidates) {
    std::vector<ChatTab> tabs;
    for (const ChatTab tab : candidates) {
        if (chat_tab_available(layout, tab)) tabs.push_back(tab);
    }
    return tabs;
}

bool chat_line_shown(const ChatLog& log, const ChatLine& line) {
    bool shown = false;
    // System lines show on the System tab alone, not even on All, while tells show on every tab,
    // System included.
    if (line.kind == ChatLineKind::System) {
        shown = log.tab == ChatTab::System;
    } else if (line.target.channel == ChatChannel::Tell) {
        shown = true;
    } else {
        switch (log.tab) {
        case ChatTab::All: shown = true; break;
        case ChatTab::Area: shown = line.target.channel == ChatChannel::Area; break;
        case ChatTab::Party: shown = line.target.channel == ChatChannel::Party; break;
        case ChatTab::World: shown = line.target.channel == ChatChannel::World; break;
        case ChatTab::System: shown = false; break;
        }
    }
    // The filter hides item notices and leaves other System lines visible.
    return shown && !(line.item_notice && log.filter_system);
}

std::uint64_t count_chat_line_rows(const ChatLog& log, const ChatLine& line) {
    return chat_line_shown(log, line) ? chat_line_row_count(line, log.wrap_layout) : 0;
}

std::uint64_t count_visible_chat_rows(const ChatLog& log) {
    // Worked out once here, since the metrics are the same for every line.
    const ChatWrapMetrics metrics = chat_wrap_metrics(log.wrap_layout);
    std::uint64_t rows = 0;
    for (const ChatLine& line : log.lines) {
        if (chat_line_shown(log, line)) rows += chat_line_row_count(line, metrics);
    }
    return rows;
}

std::optional<VisibleChatLine> next_visible_chat_line(const ChatLog& log, ChatLineWalk& walk) {
    while (walk.next < log.lines.size()) {
        // Moves past the line before testing it, so the next call resumes behind it. The index and
        // pointer given out must not be kept across an append, which can also erase a line.
        const std::size_t index = walk.next++;
        if (chat_line_shown(log, log.lines[index])) return VisibleChatLine{index, &log.lines[index]};
    }
    return std::nullopt;
}

std::vector<VisibleChatRow> visible_chat_rows(const ChatLog& log, std::uint64_t first, std::uint64_t count) {
    std::vector<VisibleChatRow> rows;
    // Needed because the size is compared after a row is added: with a count of 0 it would never
    // match, and all rows would be returned.
    if (count == 0) return rows;
    ChatRowWalk walk;
    for (auto row = skip_visible_chat_rows(log, walk, first); row; row = next_visible_chat_row(log, walk)) {
        rows.push_back(*row);
        if (rows.size() == count) break;
    }
    return rows;
}

float max_chat_scroll(const ChatLog& log) {
    const std::uint64_t rows = count_visible_chat_rows(log);
    // The comparison guards the unsigned subtraction when everything fits on the page. 250 rows on
    // a page of 8 allow a scroll of 242.
    return rows > log.page_rows ? static_cast<float>(rows - log.page_rows) : 0.0f;
}

void append_chat_line(ChatLog& log, ChatLineKind kind, const ChatTarget& target, std::string sender,
                      std::string text, bool item_notice) {
    const float before = log.scroll;
    ChatLine line{.sender = std::move(sender), .text = std::move(text), .item_notice = item_notice,
                  .target = target, .kind = kind};
    if (const auto time = chat_clock(log).local_time_of_day()) {
        line.has_time = true;
        line.hour = time->hour;
        line.minute = time->minute;
        line.second = time->second;
    }
    log.lines.push_back(std::move(line));
    const ChatLine& added = log.lines.back();
    // Scroll is measured from the newest row, so a line added below pushes the view unless its
    // rows are added: scroll 5 and a 3-row line give 8. At 0 the view follows the new line, and a
    // hidden line moves nothing.
    if (log.scroll > 0.0f && chat_line_shown(log, added)) {
        log.scroll += static_cast<float>(chat_line_row_count(added, log.wrap_layout));
    }

    // One walk finds both the kind's count and its oldest line.
    std::size_t same_kind = 0;
    std::size_t oldest = 0;
    for (std::size_t i = 0; i < log.lines.size(); ++i) {
        if (log.lines[i].kind != kind) continue;
        // True only for the first match, which is the oldest line, as new ones go to the end.
        if (same_kind++ == 0) oldest = i;
    }
    // One append adds one line, so erasing one is enough to restore the limit. `added` must not be
    // used from here on.
    if (same_kind > MAX_CHAT_LINES_PER_KIND) log.lines.erase_at(oldest);
    // At scroll 0 the clamp cannot change anything, and the rows are not counted.
    if (log.scroll > 0.0f) log.scroll = std::min(log.scroll, max_chat_scroll(log));

    // Shifts the whole animation by the same amount, so one in progress continues over the same
    // rows instead of jumping.
    const float change = log.scroll - before;
    log.scroll_animation.displayed += change;
    log.scroll_animation.from += change;
    log.scroll_animation.target += change;
}

void post_system_message(ChatLog& log, std::string text) {
    // Copies the text, because the echo below may still need it.
    append_chat_line(log, ChatLineKind::System, {}, {}, text, false);
    // The line is already visible on this tab, so no echo is added and a scrolled-up view stays
    // where it is.
    if (log.tab == ChatTab::System) {
        note_system_line(log);
        return;
    }
    // Other tabs hide System lines, so the echo is a Chat line in a channel this tab shows: Party
    // on the Party tab, Area on All.
    append_chat_line(log, ChatLineKind::Chat, ChatTarget{.channel = echo_channel(log.tab)}, "System",
                     std::move(text), false);
    log.scroll = 0.0f;
    stop_scroll_at(log, 0.0f);
    touch(log);
}

void post_system_notice(ChatLog& log, std::string text) {
    append_chat_line(log, ChatLineKind::System, {}, {}, std::move(text), false);
    note_system_line(log);
}

void post_item_notice_text(ChatLog& log, std::string text) {
    append_chat_line(log, ChatLineKind::System, {}, {}, std::move(text), true);
    // A filtered notice is not visible, so it neither pings nor counts as activity.
    if (!log.filter_system) note_system_line(log);
}

void post_item_notice(ChatLog& log, std::string_view name, std::uint32_t quantity) {
    // A quantity of 1 gives just the name; 3 of "Potion" gives "You acquired 3 x Potion."
    const std::string item = quantity == 1 ? std::string(name) : fmt::format("{} x {}", quantity, name);
    post_item_notice_text(log, fmt::format("You acquired {}.", item));
}

void append_server_chat_line(ChatLog& log, const protocol::ChatEntry& message) {
    // The channel comes in as a number, and anything above 3 is held to 3 before the cast.
    ChatTarget target{.channel = static_cast<ChatChannel>(std::min<std::uint8_t>(message.target.channel, 3)),
                      .player_id = message.target.tell};
    append_chat_line(log, ChatLineKind::Chat, target, message.sender_name,
                     std::string(protocol::chat_text_as_str(message.text)), false);
    // Relies on each channel's tab having the channel's number plus one; reordering either enum
    // breaks this. It has to agree with chat_line_shown, so that only a line the reader can see
    // counts as activity.
    const bool tab_shows = target.channel == ChatChannel::Tell || log.tab == ChatTab::All ||
                           static_cast<std::uint8_t>(log.tab) == static_cast<std::uint8_t>(target.channel) + 1;
    if (log.layout.enabled && tab_shows) touch(log);
}

float scroll_chat_log(ChatLog& log, float delta) {
    // A positive delta moves towards older rows. The animation is left alone; a caller that wants
    // it to stop uses settle_chat_scroll.
    log.scroll = std::min(std::max(0.0f, log.scroll + delta), max_chat_scroll(log));
    return log.scroll;
}

void settle_chat_scroll(ChatLog& log) { stop_scroll_at(log, log.scroll); }

void select_chat_tab(ChatLog& log, ChatTab tab) {
    if (!chat_tab_available(log.layout, tab)) return;
    // Choosing the current tab again keeps the scroll and only counts as activity.
    if (tab != log.tab) {
        log.tab = tab;
        log.scroll = 0.0f;
        stop_scroll_at(log, 0.0f);
    }
    touch(log);
}

void cycle_chat_tab(ChatLog& log, int step) {
    // All is in every such list, so it is never empty and the clamp below has a valid range. With
    // Party and World off, +1 from Area reaches System, and another +1 stays there.
    const std::vector<ChatTab> tabs = collect_enabled_channels(log.layout, ALL_TABS);
    const auto found = std::find(tabs.begin(), tabs.end(), log.tab);
    const auto position = found == tabs.end() ? 0 : static_cast<int>(found - tabs.begin());
    const int chosen = std::clamp(position + step, 0, static_cast<int>(tabs.size()) - 1);
    select_chat_tab(log, tabs[static_cast<std::size_t>(chosen)]);
}

namespace {

// Ends every pointer interaction along with the focus, so no half-finished drag is left for when
// the log is used again.
void leave_chat_focus(ChatLog& log) {
    log.focus = false;
    log.dragging = 0;
    log.resizing = 0;
    log.scale_drag.reset();
    log.pointer_present = 0;
}

// Single bits, so they can be combined into a mask and tested against the held and pressed sets.
constexpr std::uint32_t CHORD_LEFT = 0x0100;
constexpr std::uint32_t CHORD_RIGHT = 0x0200;
constexpr std::uint32_t CHAT_PAD_CROSS = 0x0040;
constexpr std::uint32_t CHAT_PAD_LEFT = 0x8000;
constexpr std::uint32_t CHAT_PAD_RIGHT = 0x2000;

}  // namespace

bool handle_chat_pad_input(ChatLog& log, const ChatPadInput& input, bool allowed) {
    if (!allowed || !log.layout.enabled) {
        leave_chat_focus(log);
        return false;
    }
    // A drag in progress owns the log: buttons and stick are ignored, but the input still counts
    // as taken.
    if (log.dragging != 0 || log.scale_drag) {
        touch(log);
        return true;
    }
    constexpr std::uint32_t chord = CHORD_LEFT | CHORD_RIGHT;
    // Both must be held and at least one newly pressed, so they may go down in either order, and
    // merely holding them does not bring the focus back after it was left.
    if ((input.held & chord) == chord && (input.pressed & chord) != 0) log.focus = true;
    if (!log.focus) return false;
    touch(log);
    // Leaving also returns to the newest row; the press counts as taken, so the caller should not
    // act on it again.
    if (input.pressed & CHAT_PAD_CROSS) {
        leave_chat_focus(log);
        log.scroll = 0.0f;
        return true;
    }
    if (input.pressed & CHAT_PAD_LEFT) cycle_chat_tab(log, -1);
    if (input.pressed & CHAT_PAD_RIGHT) cycle_chat_tab(log, +1);
    // The part of the stick's deflection along angle 0. Below 70 nothing moves; from there the
    // speed grows evenly to 0.2 rows a call at 255, which is 12 rows a second at 60 calls.
    // Negative values scroll towards older rows.
    const float v = static_cast<float>(input.stick_magnitude) * std::cos(input.stick_angle);
    if (std::fabs(v) > 70.0f) {
        const float amount = std::min((std::fabs(v) - 70.0f) / 185.0f, 1.0f) * 12.0f / 60.0f;
        scroll_chat_log(log, v < 0.0f ? amount : -amount);
    }
    return true;
}

void relayout_chat_log(ChatLog& log, const ChatLogLayout& layout) {
    if (layout == log.wrap_layout) {
        log.wrap_layout = layout;
        return;
    }
    std::optional<RowAnchor> anchor;
    // The anchor has to be taken before the new layout is stored, as row walks read the wrap
    // layout. 100 rows, a page of 8 and scroll 20 put row 72 at the top. At scroll 0 the view
    // simply stays at the bottom.
    if (log.scroll > 0.0f) {
        const std::uint64_t rows = count_visible_chat_rows(log);
        const double top = std::floor(static_cast<double>(rows) - static_cast<double>(log.page_rows) - log.scroll);
        anchor = row_at(log, top > 0.0 ? static_cast<std::uint64_t>(top) : 0);
    }
    log.wrap_layout = layout;
    log.page_rows = layout.visible_lines;
    if (anchor) {
        const std::uint64_t f = row_index_of(log, *anchor);
        const std::uint64_t rows = count_visible_chat_rows(log);
        // The same sum backwards: if the anchor is now row 90 of 125, the scroll becomes 125 - 90
        // - 8 = 27. The guard keeps the unsigned subtraction from wrapping.
        log.scroll = rows > f + log.page_rows ? static_cast<float>(rows - f - log.page_rows) : 0.0f;
    }
    log.scroll = std::min(log.scroll, max_chat_scroll(log));
}

bool apply_chat_log_view_options(ChatLog& log, const ChatLogLayout& layout) {
    const ChatLogLayout fresh = clamp_chat_log_layout(layout);
    // A copy, since log.layout is overwritten below and the old values are compared again after
    // that.
    const ChatLogLayout active = log.layout;
    if (!chat_layouts_equal(fresh, active)) {
        touch(log);
        // Brings the log back to full opacity when hiding is off or the log is switched on or off;
        // other changes only count as activity.
        if (!fresh.auto_hide || fresh.enabled != active.enabled) {
            log.fade = 1.0f;
            log.previous_draw.reset();
        }
    }
    log.layout = fresh;
    // Done before the relayout, so that its rows are counted under the tab that will be shown.
    if (!chat_tab_available(fresh, log.tab)) {
        log.tab = ChatTab::All;
        log.scroll = 0.0f;
        stop_scroll_at(log, 0.0f);
        touch(log);
    }
    if (!chat_layouts_equal(active, fresh) || !chat_layouts_equal(log.wrap_layout, fresh)) {
        relayout_chat_log(log, fresh);
        settle_chat_scroll(log);
    }
    // What follows runs on every call with a disabled layout, not only when it changes, so the
    // caller must accept true repeatedly.
    if (fresh.enabled) return false;
    log.tell_query.reset();
    log.channel_menu_open = false;
    log.buttons.clear();
    leave_chat_focus(log);
    return true;
}

void set_chat_filter_system(ChatLog& log, bool filter_system) {
    if (log.filter_system == filter_system) return;
    log.filter_system = filter_system;
    // The filter must already be stored, because the row count reads it. Hiding item notices can
    // leave fewer rows than the scroll assumes.
    log.scroll = std::min(log.scroll, max_chat_scroll(log));
    settle_chat_scroll(log);
}

bool feed_notice_is_kept(const data::Catalog& catalog, std::string_view text) {
    // Only the first ": " splits the text, and the rest must match exactly: with "Potion" in the
    // catalog, "Got: Potion" is dropped but "Got: Potion!" stays. Text without a separator is
    // kept.
    const std::size_t colon = text.find(": ");
    if (colon == std::string_view::npos) return true;
    const std::string_view name = text.substr(colon + 2);
    const auto named = [name](const auto& row) { return row.english_name == name; };
    return std::none_of(catalog.items.begin(), catalog.items.end(), named) &&
           std::none_of(catalog.equipment.begin(), catalog.equipment.end(), named);
}

}  // namespace ostwend::fieldui
