/*
 * Samples four scalar curves at one shared time and projects a rectangle to four integer corners.
 * The two functions are independent and keep no state.
 */
#include "data/scene/light_channels.hpp"

#include "data/scene/animation_curve.hpp"

namespace ostwend::data {
namespace {

NativeFloat sample_channel(const ScalarCurve& curve, std::uint32_t time) {
    switch (curve.kind) {
        case CurveKind::Absent: return NativeFloat{0};
        case CurveKind::Constant: return curve.constant;
        case CurveKind::Keyed: return sample_scalar_curve(curve.keyed, time);
    }
    return NativeFloat{0};
}

// Adds as unsigned because signed overflow is undefined: 2147483647 + 1 wraps to -2147483648.
std::int32_t wrapping_add(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

}  // namespace

std::array<NativeFloat, 4> sample_light_channels(const ScalarCurve& a, const ScalarCurve& b, const ScalarCurve& c,
                                                 const ScalarCurve& d, std::uint32_t time) {
    return {sample_channel(a, time), sample_channel(b, time), sample_channel(c, time), sample_channel(d, time)};
}

std::array<ProjectedCorner, 4> native_project_rect(const NativeRect& rect, const NativeMat4& m) {
    const auto p = native_vec4_to_int(native_vec4_mul_mat4(m, {rect.x, rect.y, NativeFloat{0}, NativeFloat{0x3F800000}}));
    // Width and height use just the matrix diagonal, so the result stays axis-aligned even under a
    // rotating matrix. Origin (10, 20) with size 30 by 5 gives (10, 20), (10, 25), (40, 20), (40,
    // 25).
    const std::int32_t w = native_f32_to_i32(native_mul(m[0][0], rect.w));
    const std::int32_t h = native_f32_to_i32(native_mul(m[1][1], rect.h));
    return {ProjectedCorner{p[0], p[1]}, ProjectedCorner{p[0], wrapping_add(p[1], h)},
            ProjectedCorner{wrapping_add(p[0], w), p[1]}, ProjectedCorner{wrapping_add(p[0], w), wrapping_add(p[1], h)}};
}

}  // namespace ostwend::data
