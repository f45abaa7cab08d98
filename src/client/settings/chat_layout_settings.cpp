/*
 * Converts the chat log's settings to the layout the UI works with, and back. Loading copies the
 * values as stored, while storing passes sizes, colours and position through
 * `clamp_chat_log_layout` first, so limits are applied on the way out. Both directions also retire
 * the experimental window flag, which lives on as two ordinary flags.
 */
#include "client/settings/chat_layout_settings.hpp"

#include "client/settings/settings.hpp"
#include "fieldui/chat/chat_layout.hpp"

#include <algorithm>

namespace ostwend::client {

namespace {

// Splits 0xRRGGBB into its channels; each cast keeps the low 8 bits, so a set top byte is dropped.
// 0x123456 gives r 0x12, g 0x34, b 0x56.
fieldui::Rgb8 colour_bytes(std::uint32_t value) {
    return fieldui::Rgb8{.r = static_cast<std::uint8_t>(value >> 16),
                         .g = static_cast<std::uint8_t>(value >> 8),
                         .b = static_cast<std::uint8_t>(value)};
}

// The inverse of `colour_bytes`. Channels are widened to 32 bits before the multiplication: 0x12,
// 0x34, 0x56 give 1179648 + 13312 + 86 = 0x123456.
std::uint32_t colour_value(fieldui::Rgb8 c) {
    return std::uint32_t{c.r} * 65536u + std::uint32_t{c.g} * 256u + std::uint32_t{c.b};
}

}  // namespace

fieldui::ChatLogLayout chat_log_layout_from_settings(const Settings& s) {
    fieldui::ChatLogLayout layout;
    // A custom position needs both coordinates; with only one stored, that one is ignored and the
    // default position is used.
    const bool custom = s.chat_log_x.has_value() && s.chat_log_y.has_value();
    layout.position = custom ? fieldui::ChatPosition::Custom : fieldui::ChatPosition::Default;
    layout.x = custom ? *s.chat_log_x : 0.0f;
    layout.y = custom ? *s.chat_log_y : 0.0f;
    layout.show_say = s.chat_log_show_say;
    layout.show_party = s.chat_log_show_party;
    layout.show_world = s.chat_log_show_world;
    layout.show_tell = s.chat_log_show_tell;
    layout.opacity = s.chat_log_opacity;
    layout.scale = s.chat_log_scale;
    layout.auto_hide_seconds = s.chat_log_auto_hide_seconds;
    layout.enabled = s.chat_log_enabled;
    layout.system_tab = s.chat_log_system_tab;
    layout.message_ping = s.chat_log_message_ping;
    layout.timestamps = s.chat_log_timestamps;
    layout.condense_names = s.chat_log_condense_names;
    // The retired experimental window looked like direct input on a gradient window.
    layout.direct_input = s.chat_log_direct_input || s.chat_log_experimental_window;
    layout.always_show_input = s.chat_log_always_show_input;
    layout.gradient_window = s.chat_log_gradient_window || s.chat_log_experimental_window;
    // Cleared here because the two flags above already express it. Storing this layout then writes
    // those two as set, and the next load gives the same result without the old flag.
    layout.experimental_window = false;
    layout.hide_in_menus = s.chat_log_hide_in_menus;
    layout.text_shadow = s.chat_log_text_shadow;
    layout.auto_hide = s.chat_log_auto_hide;
    layout.font = s.chat_log_font;
    layout.general_color = colour_bytes(s.chat_log_general_color);
    layout.party_color = colour_bytes(s.chat_log_party_color);
    layout.world_color = colour_bytes(s.chat_log_world_color);
    layout.system_color = colour_bytes(s.chat_log_system_color);
    layout.timestamp_color = colour_bytes(s.chat_log_timestamp_color);
    layout.visible_lines = s.chat_log_visible_lines;
    layout.font_size = s.chat_log_font_size;
    return layout;
}

void apply_chat_log_layout(Settings& s, const fieldui::ChatLogLayout& layout) {
    // Must be switched off in the record: loading ORs it into direct input and the gradient
    // window, so a user who turned those off would get them back.
    s.chat_log_experimental_window = false;
    // Fonts are numbered 0 to 2, so a 7 is stored as 2. This limit is applied here, to the layout
    // as given.
    s.chat_log_font = std::min<std::uint8_t>(layout.font, 2);
    s.chat_log_show_say = layout.show_say;
    s.chat_log_show_party = layout.show_party;
    s.chat_log_show_world = layout.show_world;
    s.chat_log_show_tell = layout.show_tell;
    s.chat_log_system_tab = layout.system_tab;
    s.chat_log_message_ping = layout.message_ping;
    s.chat_log_condense_names = layout.condense_names;
    s.chat_log_direct_input = layout.direct_input;
    s.chat_log_always_show_input = layout.always_show_input;
    s.chat_log_gradient_window = layout.gradient_window;
    s.chat_log_hide_in_menus = layout.hide_in_menus;
    s.chat_log_text_shadow = layout.text_shadow;
    // From here on values come from the clamped copy `n`, not from `layout`; a new setting with a
    // range belongs below this line.
    const fieldui::ChatLogLayout n = fieldui::clamp_chat_log_layout(layout);
    s.chat_log_opacity = n.opacity;
    s.chat_log_scale = n.scale;
    s.chat_log_auto_hide_seconds = n.auto_hide_seconds;
    s.chat_log_enabled = n.enabled;
    s.chat_log_timestamps = n.timestamps;
    s.chat_log_auto_hide = n.auto_hide;
    s.chat_log_general_color = colour_value(n.general_color);
    s.chat_log_party_color = colour_value(n.party_color);
    s.chat_log_world_color = colour_value(n.world_color);
    s.chat_log_system_color = colour_value(n.system_color);
    s.chat_log_timestamp_color = colour_value(n.timestamp_color);
    s.chat_log_visible_lines = n.visible_lines;
    s.chat_log_font_size = n.font_size;
    if (n.position == fieldui::ChatPosition::Custom) {
        s.chat_log_x = n.x;
        s.chat_log_y = n.y;
    } else {
        // Both are emptied together, so the next load finds no custom position.
        s.chat_log_x.reset();
        s.chat_log_y.reset();
    }
}

}  // namespace ostwend::client
