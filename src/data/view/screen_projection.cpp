/*
 * Projects world points to frame pixels and decides whether a label there may be shown. Both label
 * functions go through project_to_screen, which moves the caller's point in place, so a point
 * passed twice is offset twice.
 */
#include "data/view/screen_projection.hpp"

#include "data/native/native_operators.hpp"

#include <algorithm>

namespace ostwend::data {
namespace {

constexpr NativeFloat SIXTEEN{0x41800000u};
constexpr NativeFloat GS_CENTRE{0x45000000u};  // 2048
constexpr NativeFloat LABEL_LIFT{0x3F666666u};  // 0.9 of the height
constexpr std::int32_t SCREEN_TOP = 0x7200;     // (2048 - 224) x 16
constexpr std::int32_t MAX_DEPTH = 0xFFFFFFE;

/// The label margins: a little past the frame's left and top edges.
bool within_label_margins(std::int32_t x, std::int32_t y) { return x >= -127 && x <= 639 && y >= -31 && y <= 479; }

}  // namespace

std::int32_t screen_fixed16(NativeFloat value) { return native_f32_to_i32(native_mul(value, SIXTEEN)); }

ScreenPoint project_to_screen(const ScreenTransform& transform, NativeVec4& point, const NativeVec3& offset) {
    using namespace native_operators;
    point[0] = point[0] + offset[0];
    point[1] = point[1] + offset[1];
    point[2] = point[2] + offset[2];
    point[3] = NATIVE_ONE;
    const NativeVec4 s = native_vec4_mul_mat4(transform.world_to_screen, point);
    const NativeFloat q = NATIVE_ONE / s[3];
    ScreenPoint out{.x = screen_fixed16(s[0] * q),
                    .y = screen_fixed16(s[1] * q),
                    .depth = screen_fixed16(s[2] * q),
                    .w = screen_fixed16(s[3])};
    if (out.depth <= 0 || out.depth > MAX_DEPTH) return out;
    out.valid = 1;
    // With a width of 512 the left edge is (2048 − 256) × 16 = 28672, and a raw x of 28832 gives
    // pixel 10. The division truncates toward zero, so up to 15 sixteenths left of the frame still
    // give pixel 0.
    const NativeFloat left = (GS_CENTRE - transform.width * NATIVE_HALF) * SIXTEEN;
    out.x = native_f32_to_i32(native_i32_to_f32(out.x) - left) / 16;
    out.y = (out.y - SCREEN_TOP) / 16;
    return out;
}

LabelAnchor project_label_anchor(const ScreenTransform& transform, NativeVec4& point, NativeFloat height) {
    const ScreenPoint p =
        project_to_screen(transform, point, NativeVec3{NATIVE_ZERO, NATIVE_ZERO, native_mul(height, LABEL_LIFT)});
    // The margins are tested before clamping: x = -100 passes and is pulled to 16, while -128 is
    // refused.
    if (p.valid == 0 || !within_label_margins(p.x, p.y)) return {};
    return {true, std::clamp(p.x, 16, 496), std::clamp(p.y, 16, 440)};
}

std::uint8_t place_target_label(const ScreenTransform& transform, NativeVec4& point, const NativeVec3& offset,
                                std::int32_t mode, std::int32_t (&out)[2]) {
    const ScreenPoint p = project_to_screen(transform, point, offset);
    // An invalid point leaves out unwritten; otherwise it is filled, even when the result says the
    // label is not shown.
    if (p.valid == 0) return 0;
    out[0] = p.x;
    out[1] = p.y;
    switch (mode) {
        case 0: return within_label_margins(p.x, p.y) ? 1 : 0;
        case 2: return p.x >= -19 && p.x <= 471 && p.y > 48 && p.y < 280 ? 1 : 2;
        default: return p.x >= -19 && p.x <= 531 && p.y >= -15 && p.y < 464 ? 1 : 2;
    }
}

}  // namespace ostwend::data
