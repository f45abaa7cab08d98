/*
 * Converts the register words of a 2D image packet into float screen vertices and one packed
 * colour. The caller picks the entries that form each corner and passes the colour in separately.
 */
#include "client/field/image_packet.hpp"

#include "data/core/invariant.hpp"

namespace ostwend::client {

namespace {

constexpr std::int32_t IMAGE_PACKET_X_OFFSET = 0x7000;
constexpr std::int32_t IMAGE_PACKET_Y_OFFSET = 0x7200;
constexpr float IMAGE_PACKET_SIXTEENTH = 0.0625f;

ImageVertex image_packet_vertex(const std::array<std::uint32_t, 4>& uv, const std::array<std::uint32_t, 4>& xyz,
                                std::uint32_t colour) {
    // Only the low 16 bits count, and the subtraction is signed, so a point left of the offset
    // goes negative. A word of 0x7018 leaves 24 sixteenths, which is 1.5 pixels.
    const auto x = static_cast<std::int32_t>(xyz[0] & 0xFFFFu) - IMAGE_PACKET_X_OFFSET;
    const auto y = static_cast<std::int32_t>(xyz[1] & 0xFFFFu) - IMAGE_PACKET_Y_OFFSET;
    return {.x = static_cast<float>(x) * IMAGE_PACKET_SIXTEENTH,
            .y = static_cast<float>(y) * IMAGE_PACKET_SIXTEENTH,
            .z = xyz[2],
            .u = static_cast<float>(uv[0] & 0x3FFFu) * IMAGE_PACKET_SIXTEENTH,
            .v = static_cast<float>(uv[1] & 0x3FFFu) * IMAGE_PACKET_SIXTEENTH,
            .colour = colour};
}

}  // namespace

std::uint32_t image_packet_colour(const ImagePacket& packet) {
    const auto& c = packet.entries[1];
    // Words 0x80, 0x40, 0x20 and 0xFF pack to 0xFF204080.
    return (c[0] & 0xFFu) | (c[1] & 0xFFu) << 8 | (c[2] & 0xFFu) << 16 | (c[3] & 0xFFu) << 24;
}

std::array<ImageVertex, 2> image_packet_segment(std::uint32_t uv1, std::uint32_t xyz1, std::uint32_t uv2,
                                                std::uint32_t xyz2, const ImagePacket& packet, std::uint32_t colour) {
    // The indices are unsigned, so the upper bound is the only one to test.
    if (uv1 > 5 || xyz1 > 5 || uv2 > 5 || xyz2 > 5) data::invariant_failure("image packet entry past the packet");
    return {image_packet_vertex(packet.entries[uv1], packet.entries[xyz1], colour),
            image_packet_vertex(packet.entries[uv2], packet.entries[xyz2], colour)};
}

}  // namespace ostwend::client
