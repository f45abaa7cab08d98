#pragma once

// The chat's three faces: the desktop font (font 0) and two embedded monospaced TrueType faces (fonts 1 and 2)
// drawn from a glyph atlas built once per process. Glyphs are 8 x 16 text units and advance 7.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::fieldui {

struct ChatLogLayout;
struct WindowSkins;

inline constexpr std::uint32_t CHAT_FONT_ATLAS_SIZE = 512;
inline constexpr std::uint32_t CHAT_FONT_CELL_WIDTH = 32;
inline constexpr std::uint32_t CHAT_FONT_CELL_HEIGHT = 64;
inline constexpr std::size_t CHAT_FONT_GLYPHS = 95;  // codes 32..126

/// A glyph's inked extent in text units: min x, min y, max x, max y (infinite for a glyph without ink).
using ChatGlyphBox = std::array<float, 4>;

struct ChatFont {
    std::vector<std::uint8_t> atlas;  // 512 x 512 RGBA, row-major; alpha 128 = fully covered
    std::array<ChatGlyphBox, CHAT_FONT_GLYPHS> boxes{};
    float ink_top = 0.0f;     // S: the first cell row with ink, less one
    float ink_height = 0.0f;  // U: the inked band's height in atlas pixels
    float pixel_size = 0.0f;  // K: the size at which 'M' advances 26 pixels
    float baseline = 0.0f;    // b: down from a cell's top
    std::uint32_t signature_row = 0;  // the atlas row with the most ink, which tells this atlas from any other
    std::uint64_t generation = 0;     // distinct for every build; the atlas stays as built
};

/// The embedded file of font 1 (Cousine Regular) or 2 (Roboto Mono Regular).
std::span<const std::uint8_t> chat_font_file(std::uint8_t font);

/// The atlas of a TrueType face; a face that does not parse stops the program with "bundled licensed chat font".
ChatFont build_chat_font(std::span<const std::uint8_t> font_data);

/// The position of the font's atlas in the frame's textures, added on the frame's first use.
std::uint32_t chat_font_texture(desktop::Layers& layers, const ChatFont& font);

/// Font 1 or 2, built on its first use and shared read-only for the rest of the process.
const ChatFont& chat_font(std::uint8_t font);

/// The text as the chat fonts draw it: every byte outside 32..126 becomes one '?'.
std::string chat_printable(std::string_view text);

/// How far to move the text so that its ink sits in the middle of its nominal width (7 units a character); 0 for
/// font 0 and for a text without ink.
float chat_text_center_offset(std::string_view text, std::uint8_t font);

/// Draws the text at (x, y) in the layout's font and shadow setting as one group of the layer. Font 0 goes
/// through the desktop font (the skins' small font) with linear filtering; fonts 1 and 2 add their atlas to the
/// layers once a frame.
void draw_chat_text(const WindowSkins& skins, desktop::Layers& layers, float x, float y, std::string_view text,
                    std::uint32_t colour, const ChatLogLayout& layout, std::int16_t layer);

}  // namespace ostwend::fieldui
