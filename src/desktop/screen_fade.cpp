/*
 * Pushes a flat coloured rectangle for one step of a colour fade. The colour is mixed byte by
 * byte, the rectangle goes through the whole-desktop scissor into GS fixed point, and its corners
 * come back as frame pixels in a four-vertex strip. Nothing is remembered between calls, so the
 * caller passes the step and the fade's length each time.
 */
#include "desktop/screen_fade.hpp"

#include <algorithm>

#include "desktop/layers.hpp"
#include "desktop/scene_view.hpp"

namespace ostwend::desktop {
namespace {

constexpr NativeFloat DESKTOP_HEIGHT{0x43C00000u};
constexpr NativeFloat DESKTOP_WIDTH{0x44000000u};

draw::Vertex fade_vertex(std::int32_t gs_x, std::int32_t gs_y, std::uint32_t colour) {
    // 28672 and 29184 are the frame's top-left pixel in sixteenths, so GS X 28680 becomes pixel
    // 0.5. The subtraction is done in 64 bits because a wrapped corner may lie near the lowest
    // 32-bit value.
    return draw::Vertex{
        .x = static_cast<float>(std::int64_t{gs_x} - 28672) / 16.0f,
        .y = static_cast<float>(std::int64_t{gs_y} - 29184) / 16.0f,
        .rgba = {static_cast<std::uint8_t>(colour), static_cast<std::uint8_t>(colour >> 8),
                 static_cast<std::uint8_t>(colour >> 16), static_cast<std::uint8_t>(colour >> 24)},
    };
}

}  // namespace

std::uint32_t fade_step_colour(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    // With d = 0 the step is held to 0 and the result is colour a.
    const std::int64_t t = std::min(c, d);
    const std::int64_t n = d == 0 ? 1 : d;
    std::uint32_t out = 0;
    for (int k = 0; k < 4; ++k) {
        const std::int64_t ak = (a >> (8 * k)) & 0xFF;
        const std::int64_t bk = (b >> (8 * k)) & 0xFF;
        // Signed arithmetic lets a channel fall: from 200 to 50 at step 1 of 4, -150 / 4 gives -37
        // and the value 163. The result stays between the two ends, so the mask below cuts nothing
        // off.
        const std::int64_t value = ak + ((bk - ak) * t) / n;  // C++ division truncates toward zero
        out |= (static_cast<std::uint32_t>(value) & 0xFFu) << (8 * k);
    }
    return out;
}

void push_screen_fade(Layers& layers, std::int32_t key, NativeFloat x, NativeFloat y, NativeFloat width,
                      NativeFloat height, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    const std::uint32_t colour = fade_step_colour(a, b, c, d);
    const Scissor s = scissor_for_rect(data::NATIVE_ZERO, data::NATIVE_ZERO, DESKTOP_WIDTH, DESKTOP_HEIGHT, data::NATIVE_ONE,
                                       data::NATIVE_ONE);
    const auto [x0, y0] = offset_clip_rect(s, x, y);
    // The size is scaled without the origin, whose half unit therefore enters the far corner only
    // through x0 and y0.
    const std::int32_t w = data::native_f32_to_i32(data::native_mul(width, s.scale_x));
    const std::int32_t h = data::native_f32_to_i32(data::native_mul(height, s.scale_y));
    // Wrapping sums: a corner far outside the drawing area is still a position, never a fault.
    const auto x1 = static_cast<std::int32_t>(static_cast<std::uint32_t>(x0) + static_cast<std::uint32_t>(w));
    const auto y1 = static_cast<std::int32_t>(static_cast<std::uint32_t>(y0) + static_cast<std::uint32_t>(h));

    draw::Prim prim;
    prim.kind = draw::PrimKind::TriangleStrip;
    prim.gouraud = false;
    // Top left, bottom left, top right, bottom right: the strip's two triangles share the diagonal
    // between the middle two.
    prim.vertices.push_back(fade_vertex(x0, y0, colour));
    prim.vertices.push_back(fade_vertex(x0, y1, colour));
    prim.vertices.push_back(fade_vertex(x1, y0, colour));
    prim.vertices.push_back(fade_vertex(x1, y1, colour));
    prim.state.scissor = draw::FULL_FRAME_SCISSOR;
    prim.state.depth = draw::Depth::NONE;
    prim.state.blend = draw::Blend::ALPHA;
    // The exponent test accepts a zero of either sign.
    const bool whole_desktop = data::native_exponent(x) == 0 && data::native_exponent(y) == 0 && width == DESKTOP_WIDTH && height == DESKTOP_HEIGHT;
    prim.state.scale_class = whole_desktop ? draw::ScaleClass::Fixed : draw::ScaleClass::Centre;
    push_layer_group(layers, static_cast<std::int16_t>(key), draw::Cmd{std::move(prim)});
}

}  // namespace ostwend::desktop
