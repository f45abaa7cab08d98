#pragma once

// The game's 2D image packets: a GS sprite as six 16-byte register values, turned into screen vertices.

#include <array>
#include <cstdint>

namespace ostwend::client {

/// Six GS register values of four 32-bit words each: the tag, RGBAQ, then UV and XYZ of two corners.
struct ImagePacket {
    std::array<std::array<std::uint32_t, 4>, 6> entries{};
    friend constexpr bool operator==(const ImagePacket&, const ImagePacket&) = default;
};

struct ImageVertex {
    float x = 0.0f;  // pixels from the screen offset
    float y = 0.0f;
    std::uint32_t z = 0;  // the XYZ entry's third word
    float u = 0.0f;       // texels
    float v = 0.0f;
    std::uint32_t colour = 0;  // R | G << 8 | B << 16 | A << 24
    friend constexpr bool operator==(const ImageVertex&, const ImageVertex&) = default;
};

/// The colour of entry 1: the low byte of each of its four words, red first.
std::uint32_t image_packet_colour(const ImagePacket& packet);

/// The two vertices of the (uv, xyz) entry pairs; an index past 5 is fatal.
std::array<ImageVertex, 2> image_packet_segment(std::uint32_t uv1, std::uint32_t xyz1, std::uint32_t uv2,
                                                std::uint32_t xyz2, const ImagePacket& packet, std::uint32_t colour);

}  // namespace ostwend::client
