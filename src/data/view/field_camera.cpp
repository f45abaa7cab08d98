#include "data/view/field_camera.hpp"

#include "data/native/native_operators.hpp"
#include "data/native/native_trig.hpp"

namespace ostwend::data {
namespace {

constexpr NativeFloat ZERO{0x00000000u};
constexpr NativeFloat ONE{0x3F800000u};
constexpr NativeFloat TWO{0x40000000u};
constexpr NativeFloat F192{0x43400000u};
constexpr NativeFloat F256{0x43800000u};
constexpr NativeFloat F384{0x43C00000u};
constexpr NativeFloat F512{0x44000000u};
constexpr NativeFloat F2048{0x45000000u};

}  // namespace

ProjectionParams camera_projection(NativeFloat fov, NativeFloat aspect, std::uint16_t width, std::uint16_t height) {
    using namespace native_operators;
    const NativeFloat w = native_i32_to_f32(width);
    const NativeFloat h = native_i32_to_f32(height);
    return ProjectionParams{
        .ax = ONE,
        .ay = native_exponent(aspect) == 0 ? NativeFloat{aspect.bits & NATIVE_SIGN_BIT} : aspect,
        .cx = (ZERO + (F2048 - native_i32_to_f32(width / 2))) + (w / F512) * F256,
        .cy = (ZERO + (F2048 - native_i32_to_f32(height / 2))) + (h / F384) * F192,
        .zmin = ONE,
        .zmax = NativeFloat{0x4D800000u},         // 2^28
        .nearz = NativeFloat{0x41000000u},        // 8
        .farz = NativeFloat{0x49800000u},         // 2^20
        .half_width = NativeFloat{0x43A00000u},   // 320
        .half_height = NativeFloat{0x43700000u},  // 240
        .focal = native_fov_distance(fov, width),
    };
}

ScreenMatrices camera_screen_matrices(const ProjectionParams& p) {
    using namespace native_operators;
    const NativeFloat depth_range = p.farz - p.nearz;
    const NativeFloat d22 = ((p.nearz * p.farz) * (p.zmax - p.zmin)) / depth_range;
    const NativeFloat d32 = ((-(p.nearz * p.zmax)) + p.farz * p.zmin) / depth_range;
    const NativeFloat r = (p.half_width * p.nearz) / p.focal;
    const NativeFloat t = (p.half_height * p.nearz) / p.focal;

    ScreenMatrices m;
    // S = K × D, K mapping (x, y, z) to (focal x, focal y, 1, z); the products of K's zeros add nothing.
    auto& s = m.camera_to_screen;
    s[0][0] = p.focal * p.ax;
    s[1][1] = p.focal * p.ay;
    s[2][0] = p.cx;
    s[2][1] = p.cy;
    s[2][2] = d32;
    s[2][3] = ONE;
    s[3][2] = d22;

    auto& c = m.camera_to_clip;
    c[0][0] = (TWO * p.nearz) / (r + r);
    c[1][1] = (TWO * p.nearz) / (t + t);
    c[2][2] = (p.farz + p.nearz) / depth_range;
    c[2][3] = ONE;
    c[3][2] = (-(TWO * (p.nearz * p.farz))) / depth_range;

    auto& clip = m.clip_to_screen;
    clip[0][0] = (r * (p.focal * p.ax)) / p.nearz;
    clip[1][1] = (t * (p.focal * p.ay)) / p.nearz;
    clip[2][2] = (p.zmin - p.zmax) / TWO;
    clip[3][0] = p.cx;
    clip[3][1] = p.cy;
    clip[3][2] = (p.zmax + p.zmin) / TWO;
    clip[3][3] = ONE;
    return m;
}

}  // namespace ostwend::data
