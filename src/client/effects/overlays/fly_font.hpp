#pragma once

// Rising numbers: each character owns a ring of 16 short texts anchored at a screen point. A new text pushes the
// one before it up; texts fade after their life runs out and as they rise far from the anchor. Offsets and
// rises are 12.4 fixed point (1/16 pixel).

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "data/native/native_float.hpp"
#include "desktop/sprite.hpp"

namespace ostwend::client {

struct FlyFontSlot {
    std::array<std::uint8_t, 16> text{};  // glyph codes, 0-terminated, at most 15
    data::NativeFloat scale_x = data::NATIVE_ONE;
    data::NativeFloat scale_y = data::NATIVE_ONE;
    std::int32_t colour_index = 2;  // entry of the field UI colour table
    std::int32_t life = 0;          // steps left at full alpha
    std::uint16_t alpha = 0;        // 0..128
    std::int16_t x_offset = 0;      // centres the text on the anchor
    std::int16_t rise = 0;          // height above the slot pushed after this one
    std::uint16_t pending_rise = 0;
    std::uint16_t style = 0;        // low four bits 0..3 pick the fly font
};

struct FlyFontRing {
    std::array<FlyFontSlot, 16> slots{};
    std::int16_t anchor_x = 0;  // screen pixels
    std::int16_t anchor_y = 0;
    std::uint16_t live = 0;     // slots still shown, from the newest
    std::uint16_t newest = 0;
    std::uint8_t enabled = 0;
};

struct FlyText {
    std::vector<std::uint8_t> glyphs;
    std::array<data::NativeFloat, 2> scale{data::NATIVE_ONE, data::NATIVE_ONE};
    std::int32_t style = 0;
    std::int32_t kind = 3;
};

/// Glyph codes of the texts: digit d is d + 33, 55 is the minus sign.
inline constexpr std::uint8_t FLY_DIGIT_ZERO = 33;
inline constexpr std::uint8_t FLY_MINUS = 55;

FlyFontRing new_fly_font_ring();

/// The glyphs of a value; −1 shows a short word instead. With `flag` 1 the element word remaps the style.
FlyText format_fly_number(std::int32_t style, std::int32_t value, std::int32_t flag, std::int32_t element);

/// Loads fly font 0..3 into the pen; other numbers keep the pen's font.
void load_fly_font(desktop::SpriteCursor& pen, std::uint16_t style);

/// Pushes a text as the ring's newest slot. Error: "unbound Lathrim fly-font ring index".
std::expected<void, std::string> fly_font_ring_slot(FlyFontRing& ring, std::span<const std::uint8_t> text,
                                                    std::int32_t colour_index, std::uint16_t style,
                                                    std::uint64_t scale, desktop::SpriteCursor& pen);

/// One step: pending rises move in, lives run down, far-risen texts fade.
void step_fly_font_ring(FlyFontRing& ring);

}  // namespace ostwend::client
