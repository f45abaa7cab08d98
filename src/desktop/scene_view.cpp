/*
 * Maps desktop rectangles and points to GS fixed-point positions, and builds the default camera
 * with its projection. A rectangle is packed into a SCISSOR word by scissor_for_rect,
 * scissor_clip_rect derives scales and an origin from that word, and offset_clip_rect applies them
 * to a point. On the 3D side the viewport's centre goes into the projection parameters,
 * viewport_projection turns them into a matrix, and default_scene_view multiplies that with the
 * camera's view. The whole-desktop scissor and the default screen matrix are static values, built
 * on first use and shared afterwards.
 */
#include "desktop/scene_view.hpp"

#include "data/view/field_camera.hpp"
#include "data/native/native_operators.hpp"
#include "data/native/native_trig.hpp"

namespace ostwend::desktop {
namespace {

using data::native_add;
using data::native_div;
using data::native_f32_to_i32;
using data::native_i32_to_f32;
using data::native_mul;
using data::native_plus;
using data::NATIVE_HALF;
using data::NATIVE_ONE;
using data::NATIVE_TWO;

// Each name spells the value of its bit pattern. 8192 and 7168 are the 512 × 448 frame in
// sixteenths of a pixel; 1792 and 1824 are its top-left GS pixel.
constexpr NativeFloat F16{0x41800000u};
constexpr NativeFloat F384{0x43C00000u};
constexpr NativeFloat F448{0x43E00000u};
constexpr NativeFloat F512{0x44000000u};
constexpr NativeFloat F1792{0x44E00000u};
constexpr NativeFloat F1824{0x44E40000u};
constexpr NativeFloat F7168{0x45E00000u};
constexpr NativeFloat F8192{0x46000000u};

// Truncation toward zero to an unsigned word: values not above 0 (and NaN patterns) give 0, large ones
// saturate.
std::uint32_t truncate_unsigned(NativeFloat x) {
    const std::uint32_t e = data::native_exponent(x);
    if (data::native_sign(x) || e < 127) return 0;
    // Infinity has a zero mantissa, so it passes this test and saturates on the next line.
    if (e == 255 && (x.bits & 0x7FFFFFu) != 0) return 0;
    if (e >= 127 + 32) return 0xFFFFFFFFu;
    const std::uint64_t m = data::native_significand(x);
    // The significand counts steps of 2^(e - 150). For 3.75, e is 128 and the significand
    // 0xF00000, and a shift right by 22 leaves 3. Here e is at most 158, so a left shift is at
    // most 8 and the result fits 32 bits.
    return static_cast<std::uint32_t>(e >= 150 ? m << (e - 150) : m >> (150 - e));
}

// Each SCISSOR edge is 11 bits wide: X edges start at bits 0 and 16, Y edges at bits 32 and 48.
std::uint64_t field(std::uint64_t reg, int shift) { return (reg >> shift) & 0x7FFu; }

}  // namespace

Scissor scissor_for_rect(NativeFloat x, NativeFloat y, NativeFloat width, NativeFloat height, NativeFloat scale_x,
                         NativeFloat scale_y) {
    const data::StretchedRect s = data::stretch_desktop_rect(x, y, width, height);
    // The half added to the start edge also carries into the end edge, so the later truncation
    // rounds both to the nearest pixel.
    const NativeFloat x0 = native_plus(NATIVE_HALF, s.x);
    const NativeFloat x1 = native_plus(x0, s.width);
    const NativeFloat y0 = native_plus(NATIVE_HALF, s.y);
    const NativeFloat y1 = native_plus(y0, s.height);
    // An edge at or before 0 wraps to 2047 rather than giving an empty scissor.
    const std::uint64_t scax0 = truncate_unsigned(x0) & 0x7FFu;
    // The register holds the last pixel inside the window, hence the 1 taken off. A stretched span
    // from 0 to 512 gives 512.5, then 512, then 511.
    const std::uint64_t scax1 = (truncate_unsigned(x1) - 1u) & 0x7FFu;
    const std::uint64_t scay0 = truncate_unsigned(y0) & 0x7FFu;
    const std::uint64_t scay1 = (truncate_unsigned(y1) - 1u) & 0x7FFu;
    const std::uint64_t reg = scax0 | (scax1 << 16) | (scay0 << 32) | (scay1 << 48);
    return scissor_clip_rect(reg, scale_x, scale_y, data::NATIVE_ZERO, data::NATIVE_ZERO);
}

Scissor scissor_clip_rect(std::uint64_t gs_register, NativeFloat scale_x, NativeFloat scale_y, NativeFloat offset_x,
                          NativeFloat offset_y) {
    // The origin snaps to the GS pixel where the scissor starts; the bases (SCA0 × 16 + 28672.5 and
    // SCA0 × 16 + 29184.5) are exact.
    const auto scax0 = static_cast<std::int32_t>(field(gs_register, 0));
    const auto scay0 = static_cast<std::int32_t>(field(gs_register, 32));
    // Doubling the base keeps its half unit in an integer until the division: SCA0 = 0 gives 57345
    // / 2 = 28672.5, which is 1792 × 16 plus a half. For Y, 29184.5 is 1824 × 16 plus a half.
    const NativeFloat base_x = native_div(native_i32_to_f32(scax0 * 32 + 57345), NATIVE_TWO);
    const NativeFloat base_y = native_div(native_i32_to_f32(scay0 * 32 + 58369), NATIVE_TWO);
    // At scale 1 these come to 8192 / 512 = 16 and 7168 / 384 = 18.67 GS units per desktop unit.
    // The local offset is brought to the same units before it joins the origin, so it moves the
    // window's contents but not the register's edges.
    return Scissor{
        .gs_register = gs_register,
        .scale_x = native_div(native_mul(scale_x, F8192), F512),
        .scale_y = native_div(native_mul(scale_y, F7168), F384),
        .origin_x = native_plus(base_x, native_div(native_mul(native_mul(offset_x, F16), F512), F512)),
        .origin_y = native_plus(base_y, native_div(native_mul(native_mul(offset_y, F16), F448), F384)),
    };
}

std::pair<std::int32_t, std::int32_t> offset_clip_rect(const Scissor& scissor, NativeFloat x, NativeFloat y) {
    // With a register starting at 0, scales 1 and no offset, the desktop centre (256, 192) comes
    // to about 32768.5 on both axes before conversion, which is GS pixel 2048.
    return {native_f32_to_i32(native_plus(native_mul(x, scissor.scale_x), scissor.origin_x)),
            native_f32_to_i32(native_plus(native_mul(y, scissor.scale_y), scissor.origin_y))};
}

std::pair<NativeFloat, NativeFloat> viewport_gs_centre(const Viewport& v) {
    // For the default viewport this is 0 + 1792 + 256 = 2048 across and 0 + 1824 + 192 × 7/6 =
    // 2048 down. Only the position and the centre are read.
    return {native_plus(native_plus(native_mul(v.x, NATIVE_ONE), F1792), native_mul(v.centre_x, NATIVE_ONE)),
            native_plus(native_plus(native_mul(v.y, SEVEN_SIXTHS), F1824), native_mul(v.centre_y, SEVEN_SIXTHS))};
}

ProjectionParams default_projection_params() {
    const auto [cx, cy] = viewport_gs_centre(DEFAULT_VIEWPORT);
    return ProjectionParams{
        .centre_x = cx,
        .centre_y = cy,
        .scale_x = NATIVE_ONE,
        .scale_y = NATIVE_ONE,
        .depth_at_far = NATIVE_ONE,
        .depth_at_near = NativeFloat{0x4D800000u},  // 2^28
        .near_plane = NativeFloat{0x41000000u},     // 8
        .far_plane = NativeFloat{0x49800000u},      // 2^20
    };
}

NativeMat4 viewport_projection(NativeFloat fov, const ProjectionParams& p) {
    using namespace data::native_operators;
    const NativeFloat distance = data::native_fov_distance(fov, 512);
    const NativeFloat sy = p.scale_y * SEVEN_SIXTHS;
    // The two planes must differ, because this distance divides both depth terms.
    const NativeFloat d = (-p.near_plane) + p.far_plane;
    const NativeFloat h = ((p.near_plane * p.far_plane) * (p.depth_at_near - p.depth_at_far)) / d;
    const NativeFloat n = ((-(p.near_plane * p.depth_at_near)) + (p.depth_at_far * p.far_plane)) / d;
    const NativeFloat z{0};
    // Points are row vectors, so a acts first and takes (x, y, z, 1) to (P·x, P·y, 1, z): w
    // carries the view depth.
    const NativeMat4 a{{{distance, z, z, z}, {z, distance, z, z}, {z, z, z, NATIVE_ONE}, {z, z, NATIVE_ONE, z}}};
    // After b, the centre has been multiplied by w and so survives the division by w, and the
    // depth is (H + N·z) / z. That equals depth_at_near at the near plane and depth_at_far at the
    // far plane, so with the default parameters nearer points get larger values.
    const NativeMat4 b{{{p.scale_x, z, z, z}, {z, sy, z, z}, {z, z, h, z}, {p.centre_x, p.centre_y, n, NATIVE_ONE}}};
    return data::vu_mat4_mul(b, a);
}

Camera default_camera() {
    NativeMat4 m = data::vu_rotate_matrix(data::native_identity_matrix(), 0, data::NATIVE_PI);
    for (std::uint32_t axis = 0; axis < 3; ++axis) m = data::vu_rotate_matrix(m, axis, data::NATIVE_ZERO);
    for (std::size_t lane = 0; lane < 3; ++lane) m[3][lane] = native_plus(m[3][lane], data::NATIVE_ZERO);
    Camera camera;
    // Up to here m places the camera in the world; its inverse takes world points into view space.
    // The shortcut inverse needs m to hold nothing but rotation and translation.
    camera.view = data::native_invert_rigid_matrix(m);
    return camera;
}

SceneView default_scene_view() {
    SceneView view;
    view.projection = default_projection_params();
    view.camera = default_camera();
    const NativeMat4 projection = viewport_projection(view.camera.fov, view.projection);
    // The product is stored, not recomputed on reading, so whoever changes the camera or the
    // projection must rebuild it.
    view.view_projection = data::vu_mat4_mul(projection, view.camera.view);
    return view;
}

NativeFloat projected_depth(const NativeMat4& m, const std::optional<data::NativeVec3>& point) {
    if (!point) return native_div(m[2][3], m[3][3]);
    const auto& p = *point;
    const data::NativeVec4 out = data::vu_vec4_mul_mat4(m, {p[0], p[1], p[2], NATIVE_ONE});
    return native_div(out[2], out[3]);
}

draw::Matrix4 mul_matrix4(const draw::Matrix4& right, const draw::Matrix4& left) {
    draw::Matrix4 out{};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k) {
            float sum = 0.0f;
            // Both arrays are row-major. The first argument is the right-hand factor, so a row
            // vector times the result meets left first and right second.
            for (int j = 0; j < 4; ++j) sum += left[i * 4 + j] * right[j * 4 + k];
            out[i * 4 + k] = sum;
        }
    return out;
}

const ScreenScissor& full_screen_scissor() {
    static const ScreenScissor scissor = [] {
        // Only the register and scales are kept below; the origin of this scissor is dropped.
        const Scissor s = scissor_for_rect(data::NATIVE_ZERO, data::NATIVE_ZERO, F512, F384, NATIVE_ONE, NATIVE_ONE);
        return ScreenScissor{.screen = data::gs_rect_to_screen(data::NATIVE_ZERO, data::NATIVE_ZERO, F512, F384),
                             .gs_register = s.gs_register,
                             .scale_x = s.scale_x,
                             .scale_y = s.scale_y};
    }();
    return scissor;
}

const NativeMat4& default_screen_matrix() {
    static const NativeMat4 matrix =
        data::camera_screen_matrices(data::camera_projection(NativeFloat{0x42340000u}, SEVEN_SIXTHS, 512, 448))
            .camera_to_screen;
    return matrix;
}

}  // namespace ostwend::desktop
