/*
 * Works out the chat window's unscaled sizes from its layout and uses them to limit its scale and
 * position. Both limits start from chat_log_geometry, so a change to a size there moves them too.
 * A full clamp settles the plain values first, then the scale, then the position, since the later
 * steps read the earlier results.
 */
#include "fieldui/chat_log.hpp"

#include <algorithm>
#include <cmath>

namespace ostwend::fieldui {

namespace {

bool has_input_row(const ChatLogLayout& layout) { return layout.direct_input || layout.experimental_window; }

}  // namespace

ChatLogGeometry chat_log_geometry(const ChatLogLayout& layout) {
    const bool experimental = layout.experimental_window;
    const float font_size = static_cast<float>(layout.font_size);
    const float s = font_size / 16.0f;
    ChatLogGeometry g;
    g.margin = experimental ? 8.0f : 3.0f;
    g.row_height = 18.875f * s;
    g.row_pitch = experimental ? font_size + 3.0f : font_size + 1.5f;
    const float columns = 40.0f + (layout.condense_names ? 8.0f : 16.0f) + (layout.timestamps ? 8.5f : 0.0f) +
                          (experimental ? 2.0f : 1.0f);
    const float content_width = 7.0f * s * columns + 2.875f * s;
    const float tab_count = 1.0f + static_cast<float>(layout.show_say) + static_cast<float>(layout.show_party) +
                            static_cast<float>(layout.show_world) + static_cast<float>(layout.system_tab);
    const float tab_width = 49.0f * s + (experimental ? 8.0f : 10.0f);
    const float tab_bar_width = (experimental ? 14.0f : 0.0f) + tab_count * tab_width;
    const bool backdrop = layout.opacity > 0.0f;
    g.box_width = backdrop ? std::max(content_width + g.margin, tab_bar_width) : content_width + g.margin;
    const float tab_bar_height = backdrop ? g.row_height + g.margin : 0.0f;
    // The first history row counts in full and each further one by the pitch: 9 lines at font size
    // 11 in the normal style add 8 x 12.5 = 100.
    g.box_height = g.margin + g.row_height + tab_bar_height +
                   (static_cast<float>(layout.visible_lines) - 1.0f) * g.row_pitch;
    g.input_height = has_input_row(layout) ? g.row_height + g.margin : 0.0f;
    return g;
}

float chat_log_scale_limit(const ChatLogLayout& layout) {
    const ChatLogGeometry g = chat_log_geometry(layout);
    // The default layout is about 279.3 wide and 132.0 high, so the width decides: 508 / 279.3
    // gives about 1.82.
    return std::min({2.0f, 508.0f / g.box_width, 444.0f / (g.box_height + g.input_height)});
}

void clamp_chat_log_position(const ChatLogLayout& layout, float& x, float& y) {
    const ChatLogGeometry g = chat_log_geometry(layout);
    const float x_max = 510.5f - g.box_width * layout.scale;
    // Leaves room above y for the input row, which the box height does not include.
    const float y_min = has_input_row(layout) ? (g.row_height + g.margin) * layout.scale + 1.5f : 1.5f;
    const float y_max = 446.5f - g.box_height * layout.scale;
    // When the scale is over its limit the bounds can cross; the upper one then wins, whereas
    // std::clamp requires them in order.
    x = std::min(std::max(x, 1.5f), x_max);
    y = std::min(std::max(y, y_min), y_max);
}

ChatLogLayout clamp_chat_log_layout(ChatLogLayout layout) {
    layout.font = std::min<std::uint8_t>(layout.font, 2);
    layout.auto_hide_seconds = std::clamp<std::uint16_t>(layout.auto_hide_seconds, 5, 120);
    // std::clamp would hand a NaN straight back, so non-finite values take the defaults instead.
    layout.opacity = std::isfinite(layout.opacity) ? std::clamp(layout.opacity, 0.0f, 1.0f) : 0.55f;
    layout.scale = std::isfinite(layout.scale) ? std::clamp(layout.scale, 0.5f, 2.0f) : 1.0f;
    layout.visible_lines = std::clamp<std::uint8_t>(layout.visible_lines, 4, 20);
    layout.font_size = std::clamp<std::uint8_t>(layout.font_size, 4, 14);
    // Opacity, line count and font size all feed the geometry, so they are clamped before the
    // limit is taken.
    const float limit = chat_log_scale_limit(layout);
    if (std::isfinite(limit)) layout.scale = std::min(layout.scale, limit);
    if (layout.position == ChatPosition::Custom && std::isfinite(layout.x) && std::isfinite(layout.y)) {
        clamp_chat_log_position(layout, layout.x, layout.y);
    } else {
        layout.position = ChatPosition::Default;
    }
    return layout;
}

}  // namespace ostwend::fieldui
