/*
 * Builds the matrices of a frame's camera from an eye and a target. The two points are first
 * shifted by the rig and moved next to the ring's reference, then become a world-to-camera matrix,
 * which is combined with the screen and clip matrices of a projection. Points are row vectors
 * here, with translation in the fourth row, and a matrix product names the transform applied last
 * first. Zero exponents are handled explicitly in several places, where the result is a signed
 * zero.
 */
#include "data/view/field_camera.hpp"

#include "data/effect/coordinate_space.hpp"
#include "data/native/native_operators.hpp"
#include "data/native/native_double.hpp"
#include "data/native/native_trig.hpp"
#include "data/native/native_vec3.hpp"

namespace ostwend::data {
namespace {

constexpr NativeFloat F0{0x00000000u};
constexpr NativeFloat F1{0x3F800000u};
constexpr NativeFloat TWO{0x40000000u};
constexpr NativeFloat F192{0x43400000u};
constexpr NativeFloat F256{0x43800000u};
constexpr NativeFloat F384{0x43C00000u};
constexpr NativeFloat F512{0x44000000u};
constexpr NativeFloat F2048{0x45000000u};
constexpr NativeFloat CAMERA_RIG_REACH{0x438C0000u};  // 280
constexpr NativeFloat FIELD_FOV{0x42340000u};         // 45 degrees
constexpr NativeFloat FIELD_ASPECT{0x3F955555u};      // 7/6 truncated
constexpr NativeFloat CAMERA_HALF_TURN{0xC0490FDBu};  // -pi

// Takes the row first, the reverse of the argument order of the call it wraps.
NativeVec4 camera_row_times(const NativeVec4& row, const NativeMat4& m) { return vu_vec4_mul_mat4(m, row); }

NativeFloat camera_halved(NativeFloat x) {
    // The exponent lowered by one; what leaves the range is a signed zero.
    if (native_exponent(x) <= 1) return {x.bits & NATIVE_SIGN_BIT};
    return {x.bits - 0x00800000u};
}

}  // namespace

std::pair<NativeVec4, NativeVec4> camera_eye_and_target(const CameraRig& rig, const NativeVec4& eye,
                                                        const NativeVec4& target, bool follow) {
    using namespace native_operators;
    if (!follow) return {eye, target};
    const NativeVec3 d{target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    // A zero dy still has its sign flipped, because the sign of a zero can matter to the angle
    // taken from it.
    const NativeFloat minus_dy = native_exponent(d[1]) == 0 ? NativeFloat{(d[1].bits ^ NATIVE_SIGN_BIT) & NATIVE_SIGN_BIT}
                                                            : native_negate(d[1]);
    const NativeFloat heading = camera_angle_operand(d[0], minus_dy);
    const NativeMat4 turn = vu_rotate_matrix(native_identity_matrix(), 2, heading);
    NativeMat4 turned{};
    // The rig's rows are turned by the view heading first, so the offset summed through them below
    // follows the direction of view.
    for (std::size_t k = 0; k < 4; ++k) turned[k] = camera_row_times(rig.rows[k], turn);
    NativeVec4 half{};
    for (std::size_t j = 0; j < 4; ++j) {
        // Keep the grouping of this sum: float addition is not associative, and another order can
        // change the low bits.
        const NativeFloat v = ((rig.offset[0] * turned[0][j] + rig.offset[1] * turned[1][j]) +
                               rig.offset[2] * turned[2][j]) +
                              rig.offset[3] * turned[3][j];
        half[j] = camera_halved(v);
    }
    const NativeFloat length = native_sqrt((d[0] * d[0] + d[1] * d[1]) + d[2] * d[2]);
    // Points 140 apart give a share of 0.5, so the target moves by three quarters of the turned
    // offset while the eye moves by half. From 280 on the share stays 1.
    const NativeFloat share = native_less(length, CAMERA_RIG_REACH) ? length / CAMERA_RIG_REACH : F1;
    NativeVec4 out_eye{};
    NativeVec4 out_target{};
    for (std::size_t j = 0; j < 4; ++j) {
        out_eye[j] = eye[j] + half[j];
        out_target[j] = (target[j] + half[j]) + half[j] * share;
    }
    return {out_eye, out_target};
}

NativeMat4 look_at_matrix(const NativeVec4& eye, const NativeVec4& target) {
    using namespace native_operators;
    const NativeVec3 f{target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    const NativeVec4 z4 = native_normalize3(f);
    // A vertical view is parallel to the usual up reference, and their cross product would be zero
    // and give no x axis, so another reference is used.
    const bool vertical = native_exponent(f[0]) == 0 && native_exponent(f[1]) == 0;
    const NativeVec3 up = vertical ? NativeVec3{F1, F0, F0} : NativeVec3{F0, F0, NATIVE_MINUS_ONE};
    // For a view along +y, up (0, 0, -1) crossed with it gives x = (1, 0, 0), and z cross x then
    // gives y = (0, 0, -1), which points down.
    const NativeVec4 x4 = native_normalize3(native_cross3(up, f));
    const NativeVec3 z{z4[0], z4[1], z4[2]};
    const NativeVec3 x{x4[0], x4[1], x4[2]};
    const NativeVec3 y = native_cross3(z, x);
    const NativeMat4 to_world{NativeVec4{x[0], x[1], x[2], F0}, NativeVec4{y[0], y[1], y[2], F0},
                              NativeVec4{z[0], z[1], z[2], F0},
                              NativeVec4{F0 + eye[0], F0 + eye[1], F0 + eye[2], F1}};
    // The matrix so far places the camera in the world. Its axes are perpendicular unit vectors,
    // so the rigid inverse is enough to reverse it.
    return native_invert_rigid_matrix(to_world);
}

ProjectionParams camera_projection(NativeFloat fov, NativeFloat aspect, std::uint16_t width, std::uint16_t height) {
    using namespace native_operators;
    const NativeFloat w = native_i32_to_f32(width);
    const NativeFloat h = native_i32_to_f32(height);
    return ProjectionParams{
        .ax = F1,
        .ay = native_exponent(aspect) == 0 ? NativeFloat{aspect.bits & NATIVE_SIGN_BIT} : aspect,
        .cx = (F0 + (F2048 - native_i32_to_f32(width / 2))) + (w / F512) * F256,
        .cy = (F0 + (F2048 - native_i32_to_f32(height / 2))) + (h / F384) * F192,
        .zmin = F1,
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
    // After the divide by z the depth is d32 + d22 / z, which is zmax at nearz and zmin at farz.
    // Nearer points therefore get larger depth values.
    const NativeFloat d22 = ((p.nearz * p.farz) * (p.zmax - p.zmin)) / depth_range;
    const NativeFloat d32 = ((-(p.nearz * p.zmax)) + p.farz * p.zmin) / depth_range;
    // Half the window's width and height, scaled from the screen plane back to the near plane.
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
    s[2][3] = F1;
    s[3][2] = d22;

    auto& c = m.camera_to_clip;
    c[0][0] = (TWO * p.nearz) / (r + r);
    c[1][1] = (TWO * p.nearz) / (t + t);
    // With the entry at [3][2] this takes nearz to -1 and farz to +1 after the divide.
    c[2][2] = (p.farz + p.nearz) / depth_range;
    c[2][3] = F1;
    c[3][2] = (-(TWO * (p.nearz * p.farz))) / depth_range;

    auto& clip = m.clip_to_screen;
    // This reduces to half_width * ax, so clip x of 1 lands 320 from the centre when ax is 1. The
    // axis scales enter here and are absent from the clip matrix.
    clip[0][0] = (r * (p.focal * p.ax)) / p.nearz;
    clip[1][1] = (t * (p.focal * p.ay)) / p.nearz;
    // The negative scale turns clip depth -1 into zmax and +1 into zmin, in agreement with the
    // direct camera-to-screen matrix.
    clip[2][2] = (p.zmin - p.zmax) / TWO;
    clip[3][0] = p.cx;
    clip[3][1] = p.cy;
    clip[3][2] = (p.zmax + p.zmin) / TWO;
    clip[3][3] = F1;
    return m;
}

CameraMatrices camera_matrices(const ProjectionParams& p, const NativeMat4& world_to_camera) {
    // The rigid inverse requires a matrix of rotation and translation alone, such as
    // look_at_matrix returns; a scaled one would give wrong axes.
    const NativeMat4 to_world = native_invert_rigid_matrix(world_to_camera);
    const NativeMat4 flip = vu_rotate_matrix(native_identity_matrix(), 0, CAMERA_HALF_TURN);
    CameraMatrices m;
    for (std::size_t k = 0; k < 3; ++k) m.rotation[k] = camera_row_times(flip[k], to_world);
    m.rotation[3] = NativeVec4{F0, F0, F0, F1};
    const ScreenMatrices screen = camera_screen_matrices(p);
    m.world_to_camera = world_to_camera;
    m.camera_to_screen = screen.camera_to_screen;
    m.world_to_screen = vu_mat4_mul(screen.camera_to_screen, world_to_camera);
    m.world_to_clip = vu_mat4_mul(screen.camera_to_clip, world_to_camera);
    m.clip_to_screen = screen.clip_to_screen;
    // The product's zero terms keep the signs of the entries they multiply.
    m.view_direction = native_vec4_mul_mat4(to_world, NativeVec4{F0, F0, NATIVE_MINUS_ONE, F0});
    return m;
}

CameraMatrices build_field_camera(const NativeVec4& eye, const NativeVec4& target, const FieldCameraRing& ring,
                                  std::int16_t mode, const CameraRig& rig) {
    auto [e, g] = camera_eye_and_target(rig, eye, target, mode == 1);
    // This has to come before look_at_matrix, which subtracts the coordinates directly and knows
    // nothing of the ring. Each point is rebuilt from its own ring delta to the reference.
    if (ring.flag == 1) {
        e = field_ring_offset(ring.reference, field_ring_delta(ring.reference, e));
        g = field_ring_offset(ring.reference, field_ring_delta(ring.reference, g));
    }
    return camera_matrices(camera_projection(FIELD_FOV, FIELD_ASPECT, 512, 448), look_at_matrix(e, g));
}

}  // namespace ostwend::data
