#pragma once

#include "fieldui/chat/chat_types.hpp"

#include <string_view>
#include <vector>

namespace ostwend::fieldui {

/// The window sizes of a layout, before its scale is applied.
ChatLogGeometry chat_log_geometry(const ChatLogLayout& layout);

/// The largest scale at which the whole window, input row included, fits 508 x 444 units (at most 2).
float chat_log_scale_limit(const ChatLogLayout& layout);

/// The nearest position at which the window stays inside the field screen.
void clamp_chat_log_position(const ChatLogLayout& layout, float& x, float& y);

/// The layout with every value brought into its range and the window onto the screen. It cannot fail.
ChatLogLayout clamp_chat_log_layout(ChatLogLayout layout);

/// A window x moved between the 4:3 layout space and a widescreen display; identity when not widescreen.
float convert_chat_log_x(const ChatLogLayout& layout, float x, bool widescreen, bool to_layout);

/// The layout with that many rows per page (4..20); a custom window keeps its bottom edge.
ChatLogLayout set_chat_visible_lines(ChatLogLayout layout, std::uint8_t lines);

/// The sender as the first row shows it: with condensed names the first word, at most 8 bytes of it.
std::string_view chat_display_name(const ChatLine& line, bool condense_names);

/// The rows of the line under the layout: breaks after the last white space that fits, a word too long for a
/// row cut hard; at least one row.
std::vector<ChatRow> wrap_chat_line(const ChatLine& line, const ChatLogLayout& layout);

/// What wrapping needs of a layout, worked out once for many lines.
struct ChatWrapMetrics {
    float s = 0.0f;  // font size / 16
    float wrap_width = 0.0f;
    float timestamp_columns = 0.0f;
    float separator_columns = 0.0f;
    std::size_t later_columns = 1;
    bool condense_names = false;
};
ChatWrapMetrics chat_wrap_metrics(const ChatLogLayout& layout);

/// The number of rows `wrap_chat_line` gives, without building them.
std::uint64_t chat_line_row_count(const ChatLine& line, const ChatLogLayout& layout);
std::uint64_t chat_line_row_count(const ChatLine& line, const ChatWrapMetrics& metrics);

}  // namespace ostwend::fieldui
