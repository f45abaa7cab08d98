/*
 * Finishes a field frame's draw list once the scene has been recorded. A viewport equal to the
 * default adds nothing of its own; with a different one the picture is drawn back into the
 * viewport's rectangle, and the area its scissor leaves out is painted black. The caller's two
 * lists go in last, so they lie over both the scaled picture and the black bars.
 */
#include "client/field/viewport_overlay.hpp"

#include "data/native/host_single.hpp"
#include "data/native/native_float.hpp"

namespace ostwend::client {

namespace {

constexpr data::NativeFloat OVERLAY_FRAME_LEFT{0x44E00000u};  // 1792, the frame's left GS pixel
constexpr data::NativeFloat OVERLAY_FRAME_TOP{0x44E40000u};   // 1824
constexpr data::NativeFloat OVERLAY_HALF_WIDTH{0x43800000u};  // 256
constexpr data::NativeFloat OVERLAY_HALF_HEIGHT{0x43600000u}; // 224
constexpr data::NativeFloat OVERLAY_WIDTH{0x44000000u};       // 512
constexpr data::NativeFloat OVERLAY_HEIGHT{0x43E00000u};      // 448
constexpr std::array<std::uint8_t, 4> OVERLAY_VIEW_COLOUR{0x80, 0x80, 0x80, 0x80};
constexpr std::array<std::uint8_t, 4> OVERLAY_BLACK{0x00, 0x00, 0x00, 0x80};

draw::Prim overlay_sprite(float x0, float y0, float x1, float y1, std::array<std::uint8_t, 4> colour,
                          std::uint64_t scissor) {
    draw::Prim prim;
    prim.kind = draw::PrimKind::Sprites;
    prim.state.scissor = scissor;
    prim.vertices.push_back({.x = x0, .y = y0, .rgba = colour});
    prim.vertices.push_back({.x = x1, .y = y1, .rgba = colour});
    return prim;
}

}  // namespace

void push_viewport_overlay(const FieldOverlayFrame& frame, draw::DrawList& list) {
    if (frame.black_clear) list.clear_colour = {0, 0, 0};
    const desktop::Viewport& v = frame.viewport;
    if (!(v == desktop::DEFAULT_VIEWPORT)) {
        using data::native_minus, data::native_mul, data::native_plus;
        const desktop::Scissor scissor = desktop::scissor_for_rect(v.x, v.y, v.width, v.height, v.scale_x, v.scale_y);
        const auto [cx, cy] = desktop::viewport_gs_centre(v);
        // The centre is in GS coordinates, so the frame's corner is taken off before half the
        // scaled size. A centre of 2048, 2048 at scale 0.5 gives x0 = 256 - 128 = 128 and y0 = 224
        // - 112 = 112, and the far corner lands at 384, 336.
        const data::NativeFloat x0 = native_minus(native_minus(cx, OVERLAY_FRAME_LEFT), native_mul(OVERLAY_HALF_WIDTH, v.scale_x));
        const data::NativeFloat y0 = native_minus(native_minus(cy, OVERLAY_FRAME_TOP), native_mul(OVERLAY_HALF_HEIGHT, v.scale_y));
        const data::NativeFloat x1 = native_plus(x0, native_mul(OVERLAY_WIDTH, v.scale_x));
        const data::NativeFloat y1 = native_plus(y0, native_mul(OVERLAY_HEIGHT, v.scale_y));
        draw::Prim view = overlay_sprite(data::host_single(x0), data::host_single(y0), data::host_single(x1),
                                         data::host_single(y1), OVERLAY_VIEW_COLOUR, scissor.gs_register);
        view.vertices[1].u = 512.0f;
        view.vertices[1].v = 448.0f;
        view.state.texture = draw::FrameTexture{};
        list.cmds.emplace_back(std::move(view));

        // The frame pixels the scissor keeps: columns sx0..sx1 and rows sy0..sy1, both ends included.
        const auto sx0 = static_cast<float>(scissor.gs_register & 0x7FFu);
        // The register's upper limits are inclusive while a sprite's far edge is not, so one is
        // added: a last column of 383 makes the right bar start at 384.
        const auto sx1 = static_cast<float>((scissor.gs_register >> 16 & 0x7FFu) + 1);
        const auto sy0 = static_cast<float>(scissor.gs_register >> 32 & 0x7FFu);
        const auto sy1 = static_cast<float>((scissor.gs_register >> 48 & 0x7FFu) + 1);
        const std::uint64_t whole = draw::FULL_FRAME_SCISSOR;
        // The top and bottom bars span the full width and the side bars only the rows between
        // them, so no pixel is covered twice. They need the full-frame scissor, since the
        // viewport's own would clip them away.
        list.cmds.emplace_back(overlay_sprite(0.0f, 0.0f, 512.0f, sy0, OVERLAY_BLACK, whole));
        list.cmds.emplace_back(overlay_sprite(0.0f, sy1, 512.0f, 448.0f, OVERLAY_BLACK, whole));
        list.cmds.emplace_back(overlay_sprite(0.0f, sy0, sx0, sy1, OVERLAY_BLACK, whole));
        list.cmds.emplace_back(overlay_sprite(sx1, sy0, 512.0f, sy1, OVERLAY_BLACK, whole));
    }
    list.cmds.insert(list.cmds.end(), frame.first_overlay.begin(), frame.first_overlay.end());
    list.cmds.insert(list.cmds.end(), frame.second_overlay.begin(), frame.second_overlay.end());
}

}  // namespace ostwend::client
