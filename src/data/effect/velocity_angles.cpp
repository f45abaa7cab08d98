#include "data/effect/velocity_angles.hpp"

#include "data/effect/coordinate_space.hpp"
#include "data/native/native_atan.hpp"

namespace ostwend::data {
namespace {

// The identity turned about z, then y, then x; every turn goes through the native rotation, a turn by 0.0
// too, since its rounding is part of the matrix.
NativeMat4 velocity_turn(NativeFloat z, NativeFloat y, NativeFloat x) {
    NativeMat4 r = vu_rotate_matrix(native_identity_matrix(), 2, z);
    r = vu_rotate_matrix(r, 1, y);
    return vu_rotate_matrix(r, 0, x);
}

}  // namespace

NativeVec3 velocity_angles(const NativeVec3& direction) {
    const NativeVec4 u = native_vec4_mul_mat4(velocity_turn(NATIVE_HALF_PI, NATIVE_ZERO, NATIVE_ZERO),
                                              {direction[0], direction[1], direction[2], NATIVE_ZERO});
    const NativeFloat a = normalize_yaw(native_minus(native_atan2(u[0], u[2]), NATIVE_HALF_PI));
    const NativeVec4 w = native_vec4_mul_mat4(velocity_turn(NATIVE_ZERO, native_negate(a), NATIVE_ZERO), u);
    const NativeFloat c = normalize_yaw(native_minus(native_atan2(w[1], w[0]), NATIVE_HALF_PI));
    return {a, NativeFloat{NATIVE_SIGN_BIT}, c};
}

}  // namespace ostwend::data
