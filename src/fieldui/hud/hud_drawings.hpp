#pragma once

// The small fixed drawings of the field UI that are not windows: a bubble's frame, the field banners, the chat
// entry box and its caret, a line of desktop-font text.

#include "desktop/sprite_types.hpp"
#include "draw/draw_types.hpp"
#include "fieldui/cells/cell_batch.hpp"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::fieldui {

struct BannerState;
struct WindowSkins;

/// The six cells of a bubble's frame around an inner width, and the tail's cell with the tail flag 1.
std::vector<CellItem> draw_bubble_frame(std::int32_t x, std::int32_t y, std::int32_t w, std::uint32_t colour_index,
                                        std::uint8_t alpha, std::uint8_t tail, std::int32_t tail_offset);

/// The banner of a kind and argument: the steady strip (kind 1, argument 0) or the banner at frame 16..60;
/// nothing otherwise.
void draw_banner(const WindowSkins& skins, const BannerState& banner, std::int32_t kind, std::int32_t arg, float scale,
                 desktop::Layers& layers);

/// The slide of the animated banner at frame f: the sum of the easing terms past frame 45.
float banner_slide(std::int32_t f);
/// The animated banner's alpha at frame f (16..60).
std::int32_t banner_alpha(std::int32_t f);

/// The 44 cells of the chat entry box.
std::vector<CellItem> draw_chat_entry_box(std::uint8_t alpha);

/// The caret cell at the column during the second half of each blink second; nothing before.
std::vector<CellItem> draw_chat_caret(std::uint64_t column, std::int32_t blink);

/// One sprite per laid-out glyph over the text's glyph texture, in the GS state of the text style (above 8: 8);
/// the layout's shadow glyphs only with the shadow flag, a pixel further down and right, in dark grey.
std::vector<draw::Cmd> glyph_sprites(std::span<const desktop::GsSprite> spans, std::uint64_t scissor,
                                     std::uint32_t texture, std::uint64_t style, bool shadow);
/// One sprite per glyph in the ordinary alpha blend, shadow glyphs drawn as any other.
std::vector<draw::Cmd> glyph_sprites_plain(std::span<const desktop::GsSprite> spans, std::uint64_t scissor,
                                           std::uint32_t texture);

/// The text in the skins' small font at (x, y) as one group of the layer; a byte outside 32..126 shows as '?'.
/// Nothing when no glyph results.
void draw_font_text(const WindowSkins& skins, desktop::Layers& layers, float x, float y, std::string_view text,
                    std::uint32_t colour, bool shadow, std::int16_t layer);

}  // namespace ostwend::fieldui
