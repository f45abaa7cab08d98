#pragma once

// The game's message window: a framed box that fades in, shows up to four lines of game text, waits for the
// confirm button under a pulsing page marker, may offer a two-row choice, and fades out. Its panel layout is
// left-aligned with an optional title bar and a typewriter reveal.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "data/native/native_float.hpp"
#include "desktop/font_text.hpp"
#include "desktop/kanji.hpp"
#include "draw/draw_types.hpp"

namespace ostwend::desktop {

struct Layers;

using MessageLines = std::array<std::optional<std::vector<std::uint8_t>>, 4>;

inline constexpr std::uint16_t WINDOW_HIDDEN = 0;
inline constexpr std::uint16_t WINDOW_FADING_IN = 1;
inline constexpr std::uint16_t WINDOW_SHOWN = 2;
inline constexpr std::uint16_t WINDOW_FADING_OUT = 4;

inline constexpr std::uint16_t CLOSE_IDLE = 7;
inline constexpr std::uint16_t CLOSE_REQUESTED = 8;  // written by the owner
inline constexpr std::uint16_t CLOSE_NEXT_STEP = 9;

inline constexpr std::uint16_t WINDOW_KIND_PANEL = 5;
inline constexpr std::uint16_t WINDOW_KIND_MESSAGE = 6;

struct MessageWindow {
    MessageLines lines;
    std::array<std::int16_t, 4> reveal{};  // panel: half-width units shown; -1 the whole line
    std::array<std::int16_t, 4> widths{};  // half-width measure; 0 for an absent line
    std::uint32_t style = 0;  // low byte: answer style 0..3; bits 8..15: every line at once (bit 8: no typewriter)
    NativeFloat x;
    NativeFloat y;
    std::int32_t line_count = 0;
    std::int32_t rows = 0;  // panel: text rows of the frame body, set by the owner
    std::uint16_t text_state = WINDOW_HIDDEN;
    std::uint16_t frame_state = WINDOW_HIDDEN;
    std::uint16_t close_request = CLOSE_IDLE;
    std::uint16_t kind = WINDOW_KIND_MESSAGE;
    std::uint16_t response = 0;  // 1 or 2 waiting for confirm, 4 the choice
    std::uint16_t reveal_timer = 0;
    std::uint16_t reveal_line = 0;  // 4: all revealed
    std::int16_t text_alpha = 0;
    std::int16_t frame_alpha = 0;
    std::int16_t cursor = 0;
    std::int16_t delay = 0;
    std::int16_t confirm_delay = 0;
    std::int16_t marker_alpha = 0;
    std::int16_t marker_step = 0;
};

/// A sound the window queues for its owner: tag 0 and 18 for a confirm, 17 for a cursor move.
struct UiSound {
    std::uint8_t tag = 0;
    std::uint32_t number = 0;
    friend bool operator==(const UiSound&, const UiSound&) = default;
};

/// A block of the window-skin atlas: 14 × 16-texel cells from the origin (12.4 texels).
struct WindowAtlasBlock {
    std::uint32_t origin_u = 0;
    std::uint32_t origin_v = 0;
    std::uint32_t texel_width = 14;
    std::uint32_t texel_height = 16;
    std::uint32_t columns = 18;
    friend bool operator==(const WindowAtlasBlock&, const WindowAtlasBlock&) = default;
};
inline constexpr WindowAtlasBlock WINDOW_MAIN_BLOCK{0, 0, 14, 16, 18};
inline constexpr WindowAtlasBlock WINDOW_TITLE_BLOCK{2816, 1344, 14, 16, 4};

struct TextPiece {
    std::vector<std::uint8_t> bytes;
    std::int32_t column_limit = -1;  // -1: none
    NativeFloat x;
    NativeFloat y;
    std::array<std::uint8_t, 3> colour{};
    std::uint8_t alpha = 0;
    std::uint8_t centred = 0;
    friend bool operator==(const TextPiece&, const TextPiece&) = default;
};

struct CellPiece {
    NativeFloat x;
    NativeFloat y;
    NativeFloat width;
    NativeFloat height;
    WindowAtlasBlock block;
    std::uint8_t cell = 0;
    std::uint8_t alpha = 0;
    friend bool operator==(const CellPiece&, const CellPiece&) = default;
};

struct EndPiece {
    friend bool operator==(const EndPiece&, const EndPiece&) = default;
};

using WindowPiece = std::variant<TextPiece, CellPiece, EndPiece>;

/// The window-skin texture and its height in texels (a power of two).
struct WindowAtlas {
    draw::TextureRef texture;
    std::uint32_t height = 0;
};

/// Starts both fades of a window of the kind from nothing, with no close asked and the usual ten-frame delay.
void start_window_fade(MessageWindow& window, std::uint16_t kind);
/// Opens the centred message window, restarting the frame fade unless its frame is already up.
void open_message_window(MessageWindow& window, const MessageLines& lines, const NameSubstitution& names);
/// Opens the window of a modal confirm dialog, shown at once.
void open_confirm_window(MessageWindow& window, const MessageLines& lines, const NameSubstitution& names);
/// Stores the lines with their half-width measures; style 0, everything revealed.
void set_message_lines(MessageWindow& window, const MessageLines& lines, const NameSubstitution& names);
/// Stores the style and the lines for a fresh reveal; a line of 73 half-width units or more is dropped.
void set_message_text(MessageWindow& window, std::uint32_t style, const MessageLines& lines,
                      const NameSubstitution& names);

/// The frame's input: 1 when the window is closed, 1 or the chosen row + 1 when a confirm acts, else 0.
std::uint32_t message_window_input(MessageWindow& window, std::uint32_t pressed, std::uint32_t held,
                                   std::uint32_t confirm_mask, std::vector<UiSound>& sounds);

/// One step of the fades, the reveal and the page marker; the pieces to draw, closed by an end piece.
/// `colours`: bytes 0..2 the text colour, bytes 4..6 the highlighted choice colour.
std::vector<WindowPiece> step_message_window(MessageWindow& window, std::uint32_t fields_per_step,
                                             std::uint64_t colours, NativeFloat panel_x_offset);

/// Draws the pieces into layer 242: each text as its own group, then the frame cells and marker of the atlas
/// (none without one), so that the frame lies under its texts.
void render_message_window(std::span<const WindowPiece> pieces, Layers& layers, const FontBundle& font,
                           const NameSubstitution& names, const std::optional<WindowAtlas>& atlas, FontKind kind);

}  // namespace ostwend::desktop
