#pragma once

// The chat window of a town or field scene, drawn once a frame into layer 241: its fades and eased input row
// and scroll, the tab bar, history rows, the input row with its channel button and popup list, the scroll thumb
// and the frame, with the window and button rectangles recorded for pointer input and the whole scaled about
// its anchor.

#include "fieldui/chat/chat_types.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace ostwend::desktop {
struct Layers;
struct LayerMark;
}  // namespace ostwend::desktop

namespace ostwend::fieldui {

struct ChatLogLayout;
struct FieldUi;
struct WindowSkins;

inline constexpr std::int16_t CHAT_WINDOW_LAYER = 241;
inline constexpr Rgb8 CHAT_WINDOW_TELL_COLOUR{255, 235, 100};

/// The colour of a channel's lines and input: the layout's Area, Party or World colour, yellow for Tell.
Rgb8 chat_window_channel_colour(const ChatLogLayout& layout, ChatChannel channel);
/// An 8-bit settings colour on the GS's 0..0x80 scale ((128 v + 127) / 255 a component), the alpha on top.
std::uint32_t chat_window_text_word(Rgb8 colour, std::uint8_t alpha);

/// A clip rectangle of the field screen; whole units once applied.
struct ChatClip {
    float x0 = 0.0f;
    float y0 = 0.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;
};

/// One flat untextured rectangle (colour R in the low byte, GS alpha on top) as a group of layer 241.
void push_chat_rect(desktop::Layers& layers, float x0, float y0, float x1, float y1, std::uint32_t colour);

/// The text laid out at the origin in 16-unit metrics, then placed at (x, y) scaled by `size` and clipped;
/// nothing for an empty clip.
void draw_chat_label(const WindowSkins& skins, desktop::Layers& layers, std::string_view text, float x, float y,
                     float size, std::uint32_t colour, const ChatLogLayout& layout, const ChatClip& clip);

/// Every primitive since the mark scaled about the origin; a clip other than the full screen scaled outwards.
void scale_prims_about(desktop::Layers& layers, const desktop::LayerMark& mark, float origin_x, float origin_y,
                       float factor);

/// Every text primitive since the mark moved to p x size + position, its clip narrowed to `clip`.
void place_chat_text_since(desktop::Layers& layers, const desktop::LayerMark& mark, float x, float y, float size,
                           const ChatClip& clip);

/// A tab's borders and body (a colour ramp when selected with the gradient style).
void draw_chat_tab_frame(desktop::Layers& layers, float x0, float y0, float x1, float y1, bool selected,
                         bool gradient, std::uint8_t alpha);

/// The normal style's background of the history and input rows.
void draw_chat_body_fill(desktop::Layers& layers, float x0, float top, float x1, float bottom, float input_top,
                         std::uint8_t alpha, bool gradient);

/// Draws the chat window of the field UI for this frame, kept above the party panels' top edge when given.
void draw_chat_log(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers,
                   std::optional<std::array<float, 4>> party_panels);

}  // namespace ostwend::fieldui
