/*
 * Turns the chat view options into window sizes, keeps the window on the screen and breaks chat
 * lines into rows. The scale limit, the position clamp, the widescreen conversion and the wrap
 * metrics start from the same geometry, so a change to its formulas reaches all of them. Wrapping
 * and row counting share one walk over the text, which makes a count agree with the rows built.
 * Rows are byte ranges into the line's text, and nothing is kept between calls.
 */
#include "fieldui/chat/chat_layout.hpp"

#include <algorithm>
#include <cmath>

namespace ostwend::fieldui {

namespace {

bool has_input_row(const ChatLogLayout& layout) { return layout.direct_input || layout.experimental_window; }

// One UTF-8 character at `at`: its code point and length. A byte that starts no valid sequence counts as one
// character of its own, so that damaged text still wraps on byte boundaries it can be cut at.
struct Utf8Char {
    char32_t code = 0;
    std::size_t length = 1;
};

// `at` must lie inside the text. The lead byte gives the length, and each byte after it adds six
// bits: C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
Utf8Char next_char(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    char32_t code = 0;
    if (lead < 0x80) return {lead, 1};
    if ((lead & 0xE0) == 0xC0) { length = 2; code = lead & 0x1F; }
    else if ((lead & 0xF0) == 0xE0) { length = 3; code = lead & 0x0F; }
    else if ((lead & 0xF8) == 0xF0) { length = 4; code = lead & 0x07; }
    else return {lead, 1};
    // A sequence cut off by the end of the text must not be read past it, so its lead byte stands
    // alone.
    if (at + length > text.size()) return {lead, 1};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return {lead, 1};
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    return {code, length};
}

// The Unicode white space set, with the no-break spaces 0xA0 and 0x202F included, so a row may end
// after those too.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Inverts the content width formula of chat_log_geometry, less the prefix. The 0.001 keeps a width
// made for exactly 49 columns from being floored to 48 by rounding.
std::size_t row_columns(float wrap_width, float s, float prefix) {
    const float n = std::floor((wrap_width - 2.875f * s) / (7.0f * s) - prefix + 0.001f);
    // Negated so that NaN ends up here too. A row needs at least one column, or the walk over the
    // text would not advance.
    if (!(n >= 1.0f)) return 1;
    return n > 1.0e6f ? 1000000 : static_cast<std::size_t>(n);
}

// Calls `row(start, end)` for every row of the line, in order.
template <typename RowFn>
void for_each_chat_row(const ChatLine& line, const ChatWrapMetrics& m, bool condense_names, RowFn&& row) {
    // Only the first row gives up columns. Of 57.5 columns, a time of 8.5, a separator of 1 and an
    // 8-byte name leave 40 for text; a System line is charged for the time alone.
    const float prefix = line.kind == ChatLineKind::System
                             ? m.timestamp_columns
                             : m.timestamp_columns + m.separator_columns +
                                   static_cast<float>(chat_display_name(line, condense_names).size());
    const std::size_t first_columns = row_columns(m.wrap_width, m.s, prefix);

    const std::string_view text = line.text;
    if (text.empty()) {
        row(0, 0);
        return;
    }
    std::size_t start = 0;
    std::size_t columns = first_columns;
    while (start < text.size()) {
        // A rest of no more bytes than columns holds no more characters either: it is the last row.
        if (text.size() - start <= columns) {
            row(start, text.size());
            return;
        }
        std::size_t at = start;
        std::size_t taken = 0;
        // 0 can stand for "none", because the end of a taken character is at least 1.
        std::size_t after_space = 0;  // end of the last white space among the characters taken
        // A row of ASCII takes `columns` bytes; its last white space is found from the end.
        const std::string_view ahead = text.substr(start, columns);
        // More than `columns` bytes remain here, so `ahead` is full. In ASCII bytes equal
        // characters, and setting `taken` to `columns` skips the decoding loop below.
        if (std::ranges::all_of(ahead, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
            at = start + columns;
            taken = columns;
            for (std::size_t i = at; i > start; --i) {
                if (is_white_space(static_cast<unsigned char>(text[i - 1]))) {
                    after_space = i;
                    break;
                }
            }
        }
        while (taken < columns && at < text.size()) {
            const Utf8Char c = next_char(text, at);
            at += c.length;
            ++taken;
            if (is_white_space(c.code)) after_space = at;
        }
        // Multi-byte text can reach the end here although it has more bytes than columns; it then
        // stays on one row. Otherwise "hello big world" at 8 columns gives 0-6, 6-10 and 10-15,
        // each space staying with the row before it.
        const std::size_t end = at >= text.size() ? text.size() : (after_space != 0 ? after_space : at);
        row(start, end);
        start = end;
        columns = m.later_columns;
    }
}

}  // namespace

ChatLogGeometry chat_log_geometry(const ChatLogLayout& layout) {
    const bool experimental = layout.experimental_window;
    const float font_size = static_cast<float>(layout.font_size);
    const float s = font_size / 16.0f;
    ChatLogGeometry g;
    g.margin = experimental ? 8.0f : 3.0f;
    g.row_height = 18.875f * s;
    g.row_pitch = experimental ? font_size + 3.0f : font_size + 1.5f;
    // Room for 40 text columns plus name, time and separator. The time and separator terms must
    // equal those in chat_wrap_metrics, or the first row no longer gets its 40.
    const float columns = 40.0f + (layout.condense_names ? 8.0f : 16.0f) + (layout.timestamps ? 8.5f : 0.0f) +
                          (experimental ? 2.0f : 1.0f);
    const float content_width = 7.0f * s * columns + 2.875f * s;
    // The 1 is the All tab, which no flag can hide.
    const float tab_count = 1.0f + static_cast<float>(layout.show_say) + static_cast<float>(layout.show_party) +
                            static_cast<float>(layout.show_world) + static_cast<float>(layout.system_tab);
    const float tab_width = 49.0f * s + (experimental ? 8.0f : 10.0f);
    const float tab_bar_width = (experimental ? 14.0f : 0.0f) + tab_count * tab_width;
    // At opacity 0 the tab bar takes no room, so moving to or from 0 changes the height and can
    // change the width lines wrap at.
    const bool backdrop = layout.opacity > 0.0f;
    g.box_width = backdrop ? std::max(content_width + g.margin, tab_bar_width) : content_width + g.margin;
    const float tab_bar_height = backdrop ? g.row_height + g.margin : 0.0f;
    // The first row takes the full row height, each further one the pitch. Classic, size 12, 8
    // lines and a tab bar: 3 + 14.156 + 17.156 + 7 * 13.5 = 128.81.
    g.box_height = g.margin + g.row_height + tab_bar_height +
                   (static_cast<float>(layout.visible_lines) - 1.0f) * g.row_pitch;
    g.input_height = has_input_row(layout) ? g.row_height + g.margin : 0.0f;
    return g;
}

// Both limits are one unit below the spans clamp_chat_log_position works with (509 and 445), so a
// window at the limit still has a valid position. A box 262.4 wide allows 508 / 262.4 = 1.94.
float chat_log_scale_limit(const ChatLogLayout& layout) {
    const ChatLogGeometry g = chat_log_geometry(layout);
    return std::min({2.0f, 508.0f / g.box_width, 444.0f / (g.box_height + g.input_height)});
}

void clamp_chat_log_position(const ChatLogLayout& layout, float& x, float& y) {
    const ChatLogGeometry g = chat_log_geometry(layout);
    const float x_max = 510.5f - g.box_width * layout.scale;
    // The input row takes its room above `y`, so it raises the smallest y and leaves the largest
    // alone.
    const float y_min = has_input_row(layout) ? (g.row_height + g.margin) * layout.scale + 1.5f : 1.5f;
    const float y_max = 446.5f - g.box_height * layout.scale;
    // The upper bound is applied last and wins when the window is too big for the range, a case in
    // which std::clamp would be undefined.
    x = std::min(std::max(x, 1.5f), x_max);
    y = std::min(std::max(y, y_min), y_max);
}

ChatLogLayout clamp_chat_log_layout(ChatLogLayout layout) {
    layout.font = std::min<std::uint8_t>(layout.font, 2);
    layout.auto_hide_seconds = std::clamp<std::uint16_t>(layout.auto_hide_seconds, 5, 120);
    // NaN would pass through std::clamp unchanged, hence the separate fallback values.
    layout.opacity = std::isfinite(layout.opacity) ? std::clamp(layout.opacity, 0.0f, 1.0f) : 0.55f;
    layout.scale = std::isfinite(layout.scale) ? std::clamp(layout.scale, 0.5f, 2.0f) : 1.0f;
    layout.visible_lines = std::clamp<std::uint8_t>(layout.visible_lines, 4, 20);
    layout.font_size = std::clamp<std::uint8_t>(layout.font_size, 4, 14);
    // The limit depends on opacity, row count and font size, so it follows their clamping; the
    // position below needs the final scale.
    const float limit = chat_log_scale_limit(layout);
    if (std::isfinite(limit)) layout.scale = std::min(layout.scale, limit);
    if (layout.position == ChatPosition::Custom && std::isfinite(layout.x) && std::isfinite(layout.y)) {
        clamp_chat_log_position(layout, layout.x, layout.y);
    } else {
        layout.position = ChatPosition::Default;
    }
    return layout;
}

float convert_chat_log_x(const ChatLogLayout& layout, float x, bool widescreen, bool to_layout) {
    if (!widescreen) return x;
    // The gap is how far x can travel from 1.5. Scaling by the two gaps keeps the edges: with a
    // gap of 100, the right end 101.5 becomes 272.17 and 1.5 stays. A clamped layout leaves a gap
    // of about 1 or more, so the division holds.
    const float gap = 509.0f - chat_log_geometry(layout).box_width * layout.scale;
    const float wide_gap = gap + 170.66667f;
    return to_layout ? (x - 1.5f) * gap / wide_gap + 1.5f : (x - 1.5f) * wide_gap / gap + 1.5f;
}

ChatLogLayout set_chat_visible_lines(ChatLogLayout layout, std::uint8_t lines) {
    const float old_height = chat_log_geometry(layout).box_height;
    // Clamped before the new height is taken, so y moves by the rows really added: classic, size
    // 12, scale 1, from 8 to 10 rows lowers y by 27.
    layout.visible_lines = std::clamp<std::uint8_t>(lines, 4, 20);
    if (layout.position == ChatPosition::Custom) {
        layout.y += (old_height - chat_log_geometry(layout).box_height) * layout.scale;
    }
    return clamp_chat_log_layout(layout);
}

std::string_view chat_display_name(const ChatLine& line, bool condense_names) {
    std::string_view name = line.sender;
    if (!condense_names) return name;
    name = name.substr(0, name.find(' '));
    if (name.size() <= 8) return name;
    // Steps back over continuation bytes so that no character is split: seven ASCII letters and a
    // two-byte one are cut to 7 bytes. The result points into the sender and lives no longer than
    // the line.
    std::size_t cut = 8;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return name.substr(0, cut);
}

ChatWrapMetrics chat_wrap_metrics(const ChatLogLayout& layout) {
    const ChatLogGeometry g = chat_log_geometry(layout);
    ChatWrapMetrics m;
    m.s = static_cast<float>(layout.font_size) / 16.0f;
    // Unscaled, so changing the window's scale alone does not rewrap anything.
    m.wrap_width = g.box_width - g.margin;
    m.timestamp_columns = layout.timestamps ? 8.5f : 0.0f;
    m.separator_columns = layout.experimental_window ? 2.0f : 1.0f;
    m.later_columns = row_columns(m.wrap_width, m.s, 0.0f);
    m.condense_names = layout.condense_names;
    return m;
}

std::vector<ChatRow> wrap_chat_line(const ChatLine& line, const ChatLogLayout& layout) {
    std::vector<ChatRow> rows;
    for_each_chat_row(line, chat_wrap_metrics(layout), layout.condense_names,
                      [&](std::size_t start, std::size_t end) { rows.push_back({start, end}); });
    return rows;
}

std::uint64_t chat_line_row_count(const ChatLine& line, const ChatWrapMetrics& metrics) {
    std::uint64_t rows = 0;
    for_each_chat_row(line, metrics, metrics.condense_names, [&](std::size_t, std::size_t) { ++rows; });
    return rows;
}

// Works out the metrics on every call; a loop over many lines should use the overload above.
std::uint64_t chat_line_row_count(const ChatLine& line, const ChatLogLayout& layout) {
    return chat_line_row_count(line, chat_wrap_metrics(layout));
}

}  // namespace ostwend::fieldui
