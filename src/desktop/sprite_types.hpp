#pragma once

// Sprite records of the desktop text and windows, in GS coordinates (12.4 fixed point).

#include <cstdint>

namespace ostwend::desktop {

/// One sprite of a text layout: window corners, texel corners, colour (R in the low byte), shadow flag.
struct GsSprite {
    std::int32_t x0 = 0;
    std::int32_t y0 = 0;
    std::int32_t x1 = 0;
    std::int32_t y1 = 0;
    std::int32_t u0 = 0;
    std::int32_t v0 = 0;
    std::int32_t u1 = 0;
    std::int32_t v1 = 0;
    std::uint32_t colour = 0;
    std::uint8_t shadow = 0;  // 1 for a shadow sprite
    friend bool operator==(const GsSprite&, const GsSprite&) = default;
};

/// A window sprite as its six PACKED quadwords carry it: TEX0, RGBAQ, UV, XYZ2, UV, XYZ2.
struct GsSpritePacket {
    std::uint64_t texture_word = 0;
    std::uint32_t r = 0;
    std::uint32_t g = 0;
    std::uint32_t b = 0;
    std::uint32_t a = 0;
    std::int32_t u0 = 0;
    std::int32_t v0 = 0;
    std::int32_t x0 = 0;
    std::int32_t y0 = 0;
    std::int32_t u1 = 0;
    std::int32_t v1 = 0;
    std::int32_t x1 = 0;
    std::int32_t y1 = 0;
    friend bool operator==(const GsSpritePacket&, const GsSpritePacket&) = default;
};

}  // namespace ostwend::desktop
