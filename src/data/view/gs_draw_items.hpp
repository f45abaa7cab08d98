#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "data/native/native_float.hpp"
#include "data/native/native_matrix.hpp"

namespace ostwend::data {

/// The single-precision value nearest to 7/6 (448 GS lines over 384 desktop rows).
inline constexpr NativeFloat SEVEN_SIXTHS{0x3F955555u};

/// A desktop rectangle in GS units: x and width times 1, y and height times 7/6.
struct StretchedRect {
    NativeFloat x;
    NativeFloat y;
    NativeFloat width;
    NativeFloat height;
};
StretchedRect stretch_desktop_rect(NativeFloat x, NativeFloat y, NativeFloat width, NativeFloat height);

/// A rectangle in GS pixels: the frame's top-left pixel is (1792, 1824), 448 lines tall.
struct ScreenRect {
    NativeFloat left;
    NativeFloat top;
    NativeFloat right;
    NativeFloat bottom;
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

/// The GS pixel bounds of a desktop rectangle (desktop rows stretched by 7/6), each edge a whole number; an
/// edge that does not come out above 0 becomes 0.
ScreenRect gs_rect_to_screen(NativeFloat x, NativeFloat y, NativeFloat width, NativeFloat height);

/// GS UV and XYZ2 side by side: U bits 0–15, V 16–31 (10.4 texels), X 32–47, Y 48–63 (12.4 GS units).
using PackedQuadVertex = std::uint64_t;
/// Four corners in strip order: top-left, top-right, bottom-left, bottom-right of the unturned quad.
using PackedQuad = std::array<PackedQuadVertex, 4>;

constexpr std::uint16_t packed_u(PackedQuadVertex v) { return static_cast<std::uint16_t>(v); }
constexpr std::uint16_t packed_v(PackedQuadVertex v) { return static_cast<std::uint16_t>(v >> 16); }
constexpr std::uint16_t packed_x(PackedQuadVertex v) { return static_cast<std::uint16_t>(v >> 32); }
constexpr std::uint16_t packed_y(PackedQuadVertex v) { return static_cast<std::uint16_t>(v >> 48); }

/// A screen-copy quad: the rectangle scaled and turned by the angle (radians) about its centre, half a pixel
/// up and left, sampling the scissored area of the SCISSOR word.
PackedQuad rotated_quad_corners(NativeFloat scale, NativeFloat angle, const ScreenRect& rect, std::uint64_t scissor);

/// An image the field presentation draws: what the quad builders read of it.
struct FieldImage {
    std::uint32_t kind = 0;
    NativeFloat x{};
    NativeFloat y{};
    NativeFloat z{};  // the depth of the quad
    NativeFloat scale{};
    NativeFloat angle{};                 // radians
    std::array<std::uint8_t, 4> colour{};  // R, G, B, A
    std::uint8_t frame = 0;               // 1: the whole frame is the texture
    std::uint8_t textured = 0;            // nonzero: the whole texture, 2^u_code × 2^v_code texels
    std::uint8_t u_code = 0;
    std::uint8_t v_code = 0;
    friend bool operator==(const FieldImage&, const FieldImage&) = default;
};

/// The desktop as a picture target: its view matrix, its screen rectangle and its SCISSOR word.
struct DesktopView {
    NativeMat4 matrix{};
    ScreenRect screen;
    std::uint64_t scissor = 0;
};

struct RotatedQuad {
    PackedQuad corners{};
    std::int32_t depth = 0;
    friend bool operator==(const RotatedQuad&, const RotatedQuad&) = default;
};

/// The picture's quad on the view (the whole texture when it is textured) and its depth: z / w of (0, 0, z, 1)
/// through the view matrix, times 16, truncated.
RotatedQuad textured_rotated_quad(const FieldImage& picture, const DesktopView& view);

/// What a sprite layer keeps of its open GS batch.
struct SpriteBatchHeader {
    std::int32_t pending_count = 0;
    std::uint8_t pending = 0;  // a batch is open
    std::uint8_t changed = 0;  // its header is still to be sent
};

/// A GS quadword, low 64 bits first.
using GsQuadword = std::array<std::uint64_t, 2>;

/// The packets that close a sprite batch: the draw header of its sprites and the texture state they use.
struct TextureStatePacket {
    std::uint8_t tag = 0;                    // 1 with sprites, 0 without
    std::array<GsQuadword, 2> draw_header{};  // VIF NOP, NOP, FLUSH, DIRECT 6n + 1; the GIF tag
    std::array<GsQuadword, 9> state{};        // VIF NOP, NOP, FLUSH, DIRECT 8; the GIF tag; seven A+D writes
    friend bool operator==(const TextureStatePacket&, const TextureStatePacket&) = default;
};

/// Closes the open batch: nothing when none is open or its header was already sent; otherwise the packets.
/// An open batch always loses its count and changed flag.
std::optional<TextureStatePacket> emit_texture_state_packet(SpriteBatchHeader& header, std::uint64_t tex0,
                                                            std::uint64_t tex1, std::uint64_t zbuf);

/// A UI strip packet: the GIF tag, TEX0_1, then RGBAQ, UV, XYZ2 per vertex (colour per vertex) or one RGBAQ and
/// UV, XYZ2 per vertex; each quadword as four 32-bit words.
struct UiStrip {
    std::array<std::array<std::uint32_t, 4>, 14> quadwords{};
    bool colour_per_vertex = false;
};

/// A strip vertex in frame pixels and texels; R in the low byte of rgba.
struct StripVertex {
    float x = 0.0f;
    float y = 0.0f;
    std::uint32_t z = 0;
    float u = 0.0f;
    float v = 0.0f;
    std::uint32_t rgba = 0;
    friend bool operator==(const StripVertex&, const StripVertex&) = default;
};

/// Appends vertices first .. first + count − 1 of the strip; a register past the strip's 14 quadwords is an
/// invariant failure.
void ui_strip_vertices(const UiStrip& strip, std::size_t first, std::size_t count, std::vector<StripVertex>& out);

}  // namespace ostwend::data
