#pragma once

#include <cstdint>

namespace ostwend::fieldui {

struct Rgb8 {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;

    bool operator==(const Rgb8&) const = default;
};

/// Where the chat window stands: the window's own place, or the layout's x and y.
enum class ChatPosition : std::uint32_t { Default = 0, Custom = 1 };

/// The chat window's appearance and behaviour. Coordinates are units of the 512 x 448 field screen.
struct ChatLogLayout {
    ChatPosition position = ChatPosition::Default;
    float x = 0.0f;  // top-left of the window with the input row closed (custom position only)
    float y = 0.0f;
    bool show_say = true;
    bool show_party = true;
    bool show_world = true;
    bool show_tell = true;
    float opacity = 0.55f;
    float scale = 1.0f;
    std::uint16_t auto_hide_seconds = 15;
    bool enabled = true;
    bool system_tab = false;
    bool message_ping = false;
    bool timestamps = false;
    bool condense_names = false;
    bool direct_input = false;
    bool always_show_input = false;
    bool gradient_window = false;
    bool experimental_window = false;
    bool hide_in_menus = false;
    bool text_shadow = true;
    bool auto_hide = false;
    std::uint8_t font = 0;
    Rgb8 general_color{255, 255, 255};
    Rgb8 party_color{115, 185, 255};
    Rgb8 world_color{255, 110, 110};
    Rgb8 system_color{255, 255, 255};
    Rgb8 timestamp_color{255, 255, 0};
    std::uint8_t visible_lines = 9;
    std::uint8_t font_size = 11;

    bool operator==(const ChatLogLayout&) const = default;
};

/// The unscaled sizes that follow from a layout.
struct ChatLogGeometry {
    float margin = 0.0f;        // M
    float row_height = 0.0f;    // R
    float row_pitch = 0.0f;     // P
    float box_width = 0.0f;     // W
    float box_height = 0.0f;    // H
    float input_height = 0.0f;  // I: the input row, 0 without one
};

}  // namespace ostwend::fieldui
