/*
 * Places a camera eye beside its target and turns an eye and target pair into view angles. Both
 * functions work on the difference of the two points with native float operations, z being the
 * height and the heading lying in the x-y plane.
 */
#include "data/view/camera_aim.hpp"

#include "data/native/host_single.hpp"
#include "data/native/native_atan.hpp"
#include "data/native/native_operators.hpp"

namespace ostwend::data {
namespace {

constexpr NativeFloat AIM_LIFT{0x42C80000u};         // 100
constexpr NativeFloat AIM_CEILING{0x44480000u};      // 800
constexpr NativeFloat AIM_TURN{0x3F32B8C2u};         // 40 degrees
constexpr NativeFloat AIM_DISTANCE{0x43700000u};     // 240

}  // namespace

// The parameters are target first, but the returned pair is eye first.
std::pair<NativeVec4, NativeVec4> offset_eye_from_target(NativeVec4& target, NativeVec4& eye) {
    using namespace native_operators;
    target[2] = target[2] + AIM_LIFT;
    if (native_exponent(target[2]) != 0) {
        if (native_less(target[2], NATIVE_ZERO)) target[2] = NATIVE_ZERO;
        else if (native_less(AIM_CEILING, target[2])) target[2] = AIM_CEILING;
    }
    // The eye gets the same lift as the target but no bounds.
    eye[2] = eye[2] + AIM_LIFT;
    NativeFloat a = native_atan2(eye[1] - target[1], eye[0] - target[0]) - AIM_TURN;
    // Compared as a double with the pi word widened.
    if (static_cast<double>(host_single(a)) < -static_cast<double>(host_single(NATIVE_PI))) a = a + NATIVE_TWO_PI;
    const NativeMat4 turn = vu_rotate_matrix(native_identity_matrix(), 2, a);
    const NativeVec4 r = native_vec4_mul_mat4(turn, NativeVec4{AIM_DISTANCE, NATIVE_ZERO, NATIVE_ZERO, NATIVE_ONE});
    // The 240-unit step is added to the eye's own position, so its old distance from the target
    // still counts.
    for (std::size_t i = 0; i < 4; ++i) eye[i] = eye[i] + r[i];
    return {eye, target};
}

NativeVec4 camera_view_angles(const NativeVec4& eye, const NativeVec4& target) {
    using namespace native_operators;
    const NativeFloat dx = target[0] - eye[0];
    const NativeFloat dy = target[1] - eye[1];
    const NativeFloat h = native_sqrt(dx * dx + dy * dy);
    // Positive when the eye is above the target: 100 up at a horizontal distance of 100 gives 45
    // degrees.
    const NativeFloat pitch = native_atan2(eye[2] - target[2], h);
    // The flipped sign goes through a product, which also makes a zero-exponent word a signed zero.
    const NativeFloat yaw = native_atan2(dx, native_negate(dy) * NATIVE_ONE);
    return {pitch, NATIVE_ZERO, yaw, NATIVE_ZERO};
}

}  // namespace ostwend::data
