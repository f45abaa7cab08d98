#pragma once

// Speech bubbles of recent chat lines over the characters who spoke them: over the head of a speaker on screen,
// over the party panel of an off-screen party member, stacked so that no two of one frame overlap.

#include "data/native/native_matrix.hpp"

#include <array>
#include <string_view>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ostwend::data {
struct ScreenTransform;
}
namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::fieldui {

struct FieldUi;

inline constexpr std::size_t CHAT_BUBBLE_SLOTS = 4;

/// A bubble slot of the field UI: the line (absent: free), its speaker and its age in steps.
struct ChatBubbleSlot {
    std::optional<std::string> text;  // at most 40 bytes
    std::array<std::uint8_t, 16> speaker{};
    std::uint16_t age = 0;
    friend bool operator==(const ChatBubbleSlot&, const ChatBubbleSlot&) = default;
};

/// A character a bubble can stand over: its identity, its position (the third value the height) and body height.
struct SpeakerAnchor {
    std::array<std::uint8_t, 16> identity{};
    data::NativeVec4 position{};
    data::NativeFloat body_height;
};

inline constexpr std::int16_t CHAT_BUBBLE_TEXT_LAYER = 242;
inline constexpr std::uint32_t CHAT_BUBBLE_OWN_COLOUR = 18;
inline constexpr std::uint32_t CHAT_BUBBLE_OTHER_COLOUR = 23;

/// Puts the line over its speaker: the speaker's own slot, else a free one, else the oldest; at most 40 bytes.
void add_speech_bubble(FieldUi& ui, const std::array<std::uint8_t, 16>& speaker, std::string_view text);

/// The text alpha of a bubble of this age: it fades in over the first ten steps.
std::uint32_t chat_bubble_alpha(std::uint16_t age);

/// One bubble of a frame as it is drawn: the text at (x, y) and the frame around it.
struct ChatBubblePlacement {
    std::size_t slot = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::uint32_t colour_index = 0;
    std::uint8_t fade = 0;          // 0..72, the frame's alpha
    std::uint32_t text_colour = 0;  // grey with the fading alpha
    std::uint8_t head = 0;          // 1: the bubble points at the speaker's head
    std::int32_t tail_offset = 0;
    friend bool operator==(const ChatBubblePlacement&, const ChatBubblePlacement&) = default;
};

/// Where the bubbles of the filled slots go this frame, in slot order, freeing the slots whose speaker has no
/// anchor; empty (and nothing freed) while the chat log is off or hidden by an open window, or without skins.
std::vector<ChatBubblePlacement> place_chat_bubbles(FieldUi& ui, const data::ScreenTransform& view,
                                                    std::span<const SpeakerAnchor> anchors);

/// Draws the filled slots in slot order. A slot whose speaker has no anchor is freed; an off-screen speaker
/// outside the party keeps the slot without a bubble. Nothing happens while the chat log is off, while a window
/// is open and the layout hides the chat in menus, or without window skins.
void draw_chat_bubbles(FieldUi& ui, desktop::Layers& layers, const data::ScreenTransform& view,
                       std::span<const SpeakerAnchor> anchors);

}  // namespace ostwend::fieldui
