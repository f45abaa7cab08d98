#pragma once

// The chat history of a field UI: lines kept per kind, the tab filter every count and walk goes through, the
// scroll position that keeps the rows on screen in place, and the operations the rest of the field UI adds
// lines with.

#include "fieldui/chat/chat_types.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostwend::data {
struct Catalog;
}
namespace ostwend::protocol {
struct ChatEntry;
}

namespace ostwend::fieldui {

inline constexpr std::size_t MAX_CHAT_LINES_PER_KIND = 200;

/// The wall clock with the process's local offset (none when it cannot be found) and the steady clock.
const ChatClock& system_chat_clock();

/// The log's clock: its own when set, else the system clocks.
const ChatClock& chat_clock(const ChatLog& log);

/// The label of a channel ("Area" ...) and of a tab ("All" ...).
std::string_view chat_channel_label(ChatChannel channel);
std::string_view chat_tab_label(ChatTab tab);

/// The tabs of `candidates` that the layout shows, in their order: All always, the others by their flags.
std::vector<ChatTab> collect_enabled_channels(const ChatLogLayout& layout, std::span<const ChatTab> candidates);
bool chat_tab_available(const ChatLogLayout& layout, ChatTab tab);

/// Whether the current tab shows the line; the one filter of every count and walk.
bool chat_line_shown(const ChatLog& log, const ChatLine& line);

/// The rows of the line under the wrap layout, 0 when the tab hides it.
std::uint64_t count_chat_line_rows(const ChatLog& log, const ChatLine& line);
/// The rows of every line the current tab shows, each wrapped again.
std::uint64_t count_visible_chat_rows(const ChatLog& log);

/// A walk over the lines the current tab shows, oldest first; `index` counts hidden lines too.
struct ChatLineWalk {
    std::size_t next = 0;
};
struct VisibleChatLine {
    std::size_t index = 0;
    const ChatLine* line = nullptr;
};
std::optional<VisibleChatLine> next_visible_chat_line(const ChatLog& log, ChatLineWalk& walk);

/// One row of the visible row sequence: the line it belongs to and its byte range.
struct VisibleChatRow {
    std::size_t line_index = 0;
    ChatRow row;
};
/// The visible rows from `first` on, at most `count` of them.
std::vector<VisibleChatRow> visible_chat_rows(const ChatLog& log, std::uint64_t first, std::uint64_t count);

/// Adds a line stamped with the local time; the rows on screen stay in place while scrolled up, and the kind's
/// oldest line goes past 200 lines of that kind.
void append_chat_line(ChatLog& log, ChatLineKind kind, const ChatTarget& target, std::string sender,
                      std::string text, bool item_notice);
/// A System line, echoed in the current tab unless that is System; back to the newest row.
void post_system_message(ChatLog& log, std::string text);
/// A System line without echo.
void post_system_notice(ChatLog& log, std::string text);
/// "You acquired {}." with the name, or "{} x {}" of quantity and name, as an item notice.
void post_item_notice(ChatLog& log, std::string_view name, std::uint32_t quantity);
/// An item-notice System line with the given text (the party's receipts).
void post_item_notice_text(ChatLog& log, std::string text);
/// A chat line the account session delivered.
void append_server_chat_line(ChatLog& log, const protocol::ChatEntry& message);

/// The new scroll after moving by `delta` rows, held to 0..max(0, rows - page_rows).
float scroll_chat_log(ChatLog& log, float delta);
/// The largest scroll the current rows allow.
float max_chat_scroll(const ChatLog& log);
/// Stops the scroll animation at the scroll value.
void settle_chat_scroll(ChatLog& log);

/// Makes an available tab current (back to the newest row when it changes); an unavailable tab changes nothing.
void select_chat_tab(ChatLog& log, ChatTab tab);
/// Steps through the available tabs by `step`, held to the ends of the list.
void cycle_chat_tab(ChatLog& log, int step);

/// The pad's control of the log; true when the log took the input.
bool handle_chat_pad_input(ChatLog& log, const ChatPadInput& input, bool allowed);

/// Installs a wrap layout; while scrolled up, the row at the top of the page stays at the top.
void relayout_chat_log(ChatLog& log, const ChatLogLayout& layout);

/// Installs new view options in the log (normalised first); a disabled log drops its focus, drags and buttons.
/// True when the log turned disabled, so that the owner closes its text entry.
bool apply_chat_log_view_options(ChatLog& log, const ChatLogLayout& layout);

/// Keeps the scroll invariant after `filter_system` changes: a new value is stored, the scroll clamped and settled.
void set_chat_filter_system(ChatLog& log, bool filter_system);

/// Whether a stored notice stays: not when the text after its first ": " is exactly an item or equipment name.
bool feed_notice_is_kept(const data::Catalog& catalog, std::string_view text);

}  // namespace ostwend::fieldui
