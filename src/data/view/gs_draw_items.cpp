/*
 * Prepares GS drawing data: whole-pixel rectangles, packed quad corners and GIF packets, and in
 * the other direction float vertices read back from a strip. A quad is built from screen bounds
 * through a scale-and-turn matrix, and a textured picture then replaces only the texel half of
 * that result. Coordinates travel as fixed point with four fraction bits, hence the factors 8, 16
 * and 0.0625. What changes between calls lives in the caller's batch header and vertex vector.
 */
#include "data/view/gs_draw_items.hpp"

#include <cstdint>

#include "data/core/invariant.hpp"

namespace ostwend::data {
namespace {

constexpr NativeFloat GS_LEFT{0x44E00000u};  // 1792
constexpr NativeFloat GS_TOP{0x44E40000u};   // 1824

// Truncation to a 64-bit integer and back: the fraction bits cleared, positive values from 2^63 on held at
// 2^63; values not above 0 (and NaN patterns) give 0.
NativeFloat whole_positive(NativeFloat x) {
    const std::uint32_t e = native_exponent(x);
    if (native_sign(x) || e < 127) return NATIVE_ZERO;
    if (e == 255 && (x.bits & 0x7FFFFFu) != 0) return NATIVE_ZERO;
    if (e >= 127 + 63) return NativeFloat{0x5F000000u};
    // Of the 23 stored mantissa bits, 150 − e lie below the binary point. For 5.75 the exponent is
    // 129, so 21 bits are cleared and 5 remains; from exponent 150 up the value is already whole.
    const std::uint32_t fraction_bits = e >= 150 ? 0u : 150u - e;
    return NativeFloat{x.bits & ~((1u << fraction_bits) - 1u)};
}

constexpr NativeFloat GS_ITEMS_EIGHT{0x41000000u};
constexpr NativeFloat GS_ITEMS_SIXTEEN{0x41800000u};

// Each field is cut to 16 bits before the shift, or a negative coordinate would spill into its
// neighbour: x = -8 must become 0xFFF8 and leave Y alone.
PackedQuadVertex gs_items_pack(std::uint32_t u, std::uint32_t v, std::int32_t x, std::int32_t y) {
    return std::uint64_t{u & 0xFFFFu} | (std::uint64_t{v & 0xFFFFu} << 16) |
           (std::uint64_t{static_cast<std::uint32_t>(x) & 0xFFFFu} << 32) |
           (std::uint64_t{static_cast<std::uint32_t>(y) & 0xFFFFu} << 48);
}

// GS quadword pieces: VIF codes in the low words, GIF tags and A+D writes as (data, address).
constexpr std::uint64_t GS_ITEMS_VIF_FLUSH = 0x11000000u;
constexpr std::uint64_t GS_ITEMS_VIF_DIRECT = 0x50000000u;

GsQuadword gs_items_vif_prefix(std::uint32_t direct_quadwords) {
    // NOP, NOP, FLUSH, DIRECT n: the first two words are zero.
    return {0, GS_ITEMS_VIF_FLUSH | ((GS_ITEMS_VIF_DIRECT | direct_quadwords) << 32)};
}

GsQuadword gs_items_gif_tag(std::uint32_t nloop, bool pre, std::uint32_t prim, std::uint32_t nreg,
                            std::uint64_t regs) {
    // Bit 15 is EOP, so each tag built here ends its GIF packet; the format bits 58–59 stay zero,
    // which means PACKED, one quadword per listed register.
    const std::uint64_t low = std::uint64_t{nloop & 0x7FFFu} | (std::uint64_t{1} << 15) |
                              (std::uint64_t{pre ? 1u : 0u} << 46) | (std::uint64_t{prim & 0x7FFu} << 47) |
                              (std::uint64_t{nreg & 0xFu} << 60);
    return {low, regs};
}

}  // namespace

StretchedRect stretch_desktop_rect(NativeFloat x, NativeFloat y, NativeFloat width, NativeFloat height) {
    return {native_mul(x, NATIVE_ONE), native_mul(y, SEVEN_SIXTHS), native_mul(width, NATIVE_ONE),
            native_mul(height, SEVEN_SIXTHS)};
}

ScreenRect gs_rect_to_screen(NativeFloat x, NativeFloat y, NativeFloat width, NativeFloat height) {
    const StretchedRect s = stretch_desktop_rect(x, y, width, height);
    // The far edges are added up from the unrounded origin, so rounding the position does not
    // shift them. Row 100 with height 10 gives 1940.67 and 1952.33, which become top 1941 and
    // bottom 1952.
    const NativeFloat o = native_plus(s.x, GS_LEFT);
    const NativeFloat t = native_plus(s.y, GS_TOP);
    return ScreenRect{
        .left = whole_positive(native_plus(NATIVE_HALF, o)),
        .top = whole_positive(native_plus(NATIVE_HALF, t)),
        .right = whole_positive(native_plus(NATIVE_HALF, native_plus(o, s.width))),
        .bottom = whole_positive(native_plus(NATIVE_HALF, native_plus(t, s.height))),
    };
}

}  // namespace ostwend::data

namespace ostwend::data {

PackedQuad rotated_quad_corners(NativeFloat scale, NativeFloat angle, const ScreenRect& rect, std::uint64_t scissor) {
    // Half an extent times 16 is the whole extent times 8, so corners at ±1 reach the edges in
    // 12.4 units: width 100 at scale 1 gives 800, or 50 pixels.
    const NativeFloat w = native_mul(native_mul(scale, native_minus(rect.right, rect.left)), GS_ITEMS_EIGHT);
    const NativeFloat h = native_mul(native_mul(scale, native_minus(rect.bottom, rect.top)), GS_ITEMS_EIGHT);
    NativeMat4 m{};
    m[0][0] = w;
    m[1][1] = h;
    m[2][2] = NATIVE_ONE;
    m[3][3] = NATIVE_ONE;
    m = vu_rotate_matrix(m, 2, angle);
    // The centre goes in after the turn, so the quad rotates about its own middle and not about
    // the GS origin.
    m[3][0] = native_mul(native_plus(rect.left, rect.right), GS_ITEMS_EIGHT);
    m[3][1] = native_mul(native_plus(rect.top, rect.bottom), GS_ITEMS_EIGHT);

    const auto scissor_field = [scissor](unsigned shift) { return static_cast<std::uint32_t>((scissor >> shift) & 0x7FFu); };
    const std::uint32_t u0 = (scissor_field(0) * 16u) & 0x3FF0u;
    // SCISSOR stores the last column inside the area, so one is added to reach the far edge:
    // columns 0 to 511 give u1 = 8192, or 512 texels.
    const std::uint32_t u1 = ((scissor_field(16) + 1u) * 16u) & 0x3FF0u;
    const std::uint32_t v0 = (scissor_field(32) * 16u) & 0x3FF0u;
    const std::uint32_t v1 = ((scissor_field(48) + 1u) * 16u) & 0x3FF0u;
    const std::array<std::array<std::uint32_t, 2>, 4> texels{{{u0, v0}, {u1, v0}, {u0, v1}, {u1, v1}}};
    const std::array<NativeFloat, 2> signs{NATIVE_MINUS_ONE, NATIVE_ONE};

    PackedQuad out{};
    for (std::size_t k = 0; k < 4; ++k) {
        const NativeVec4 p = native_vec4_mul_mat4(m, {signs[k & 1], signs[k >> 1], NATIVE_ZERO, NATIVE_ONE});
        out[k] = gs_items_pack(texels[k][0], texels[k][1], native_f32_to_i32(p[0]) - 8, native_f32_to_i32(p[1]) - 8);
    }
    return out;
}

RotatedQuad textured_rotated_quad(const FieldImage& picture, const DesktopView& view) {
    RotatedQuad quad{.corners = rotated_quad_corners(picture.scale, picture.angle, view.screen, view.scissor)};
    if (picture.textured != 0) {
        // One texel is 16 units, so code 8 gives 4096 for 256 texels. The mask keeps ten
        // whole-texel bits, which makes 9 the largest code with a nonzero extent.
        const std::uint32_t u1 = (16u << (picture.u_code & 31u)) & 0x3FF0u;
        const std::uint32_t v1 = (16u << (picture.v_code & 31u)) & 0x3FF0u;
        const std::array<std::array<std::uint32_t, 2>, 4> texels{{{0, 0}, {u1, 0}, {0, v1}, {u1, v1}}};
        for (std::size_t k = 0; k < 4; ++k)
            quad.corners[k] = (quad.corners[k] & 0xFFFFFFFF00000000ull) | texels[k][0] | (texels[k][1] << 16);
    }
    const NativeVec4 p = native_vec4_mul_mat4(view.matrix, {NATIVE_ZERO, NATIVE_ZERO, picture.z, NATIVE_ONE});
    quad.depth = native_f32_to_i32(native_mul(native_div(p[2], p[3]), GS_ITEMS_SIXTEEN));
    return quad;
}

std::optional<TextureStatePacket> emit_texture_state_packet(SpriteBatchHeader& header, std::uint64_t tex0,
                                                            std::uint64_t tex1, std::uint64_t zbuf) {
    if (header.pending == 0) return std::nullopt;
    const bool changed = header.changed != 0;
    // The count is read before the reset because the draw header depends on it. pending itself
    // stays set: a second call in the same state finds changed cleared and returns nothing.
    const auto n = static_cast<std::uint32_t>(header.pending_count);
    header.pending_count = 0;
    header.changed = 0;
    if (!changed) return std::nullopt;

    // Each sprite takes six quadwords, one for each nibble of 0x535316 read from the lowest up,
    // and the GIF tag adds one: three sprites make DIRECT 19.
    TextureStatePacket packet{.tag = static_cast<std::uint8_t>(n > 0 ? 1 : 0)};
    // Sprites of TEX0_1, RGBAQ, UV, XYZ2, UV, XYZ2 with PRIM sprite, textured, blended, UV addressing.
    packet.draw_header = {gs_items_vif_prefix(6u * n + 1u), gs_items_gif_tag(n, true, 0x156, 6, 0x535316u)};
    packet.state[0] = gs_items_vif_prefix(8);
    packet.state[1] = gs_items_gif_tag(7, false, 0, 1, 0xEu);  // A+D
    const std::array<GsQuadword, 7> writes{{
        {0x30000u, 0x47u},                       // TEST_1: depth test on, ALWAYS
        {zbuf | (std::uint64_t{1} << 32), 0x4Eu},  // ZBUF_1 with depth writes masked
        {0, 0x3Fu},                              // TEXFLUSH
        {tex0, 0x06u},                           // TEX0_1
        {tex1 & ~std::uint64_t{0x1C}, 0x14u},    // TEX1_1, mip levels off
        {0, 0x08u},                              // CLAMP_1
        {0x44u, 0x42u},                          // ALPHA_1: (Cs − Cd)·As + Cd
    }};
    for (std::size_t i = 0; i < writes.size(); ++i) packet.state[2 + i] = writes[i];
    return packet;
}

void ui_strip_vertices(const UiStrip& strip, std::size_t first, std::size_t count, std::vector<StripVertex>& out) {
    for (std::size_t k = first; k < first + count; ++k) {
        // Quadwords 0 and 1 are the tag and TEX0_1. With a colour per vertex, vertex 2 reads 8, 9
        // and 10, and four vertices fit; with one shared colour five fit, the last at 11 and 12.
        const std::size_t colour_at = strip.colour_per_vertex ? 3 * k + 2 : 2;
        const std::size_t uv_at = strip.colour_per_vertex ? 3 * k + 3 : 2 * k + 3;
        const std::size_t xy_at = uv_at + 1;
        // The position has the highest of the three indices, so this one test covers all the reads
        // below.
        if (xy_at >= strip.quadwords.size()) invariant_failure("UI strip vertex outside its 14-quadword packet");
        const auto& rgbaq = strip.quadwords[colour_at];
        const auto& uv = strip.quadwords[uv_at];
        const auto& xy = strip.quadwords[xy_at];
        // 28672 and 29184 are the frame origin in sixteenths, so a stored x of 28832 comes out as
        // 160 / 16 = 10 pixels.
        out.push_back(StripVertex{
            // In 64 bits: a saturated corner sits at the 32-bit ends.
            .x = static_cast<float>(std::int64_t{static_cast<std::int32_t>(xy[0])} - 28672) * 0.0625f,
            .y = static_cast<float>(std::int64_t{static_cast<std::int32_t>(xy[1])} - 29184) * 0.0625f,
            .z = 0,
            .u = static_cast<float>(uv[0]) * 0.0625f,
            .v = static_cast<float>(uv[1]) * 0.0625f,
            .rgba = (rgbaq[0] & 0xFFu) | ((rgbaq[1] & 0xFFu) << 8) | ((rgbaq[2] & 0xFFu) << 16) |
                    ((rgbaq[3] & 0xFFu) << 24),
        });
    }
}

}  // namespace ostwend::data
