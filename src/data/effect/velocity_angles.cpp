#include "data/effect/velocity_angles.hpp"

#include "data/effect/coordinate_space.hpp"
#include "data/native/native_atan.hpp"
#include "data/native/native_unit_batch.hpp"
#include "data/native/native_unit_matrix.hpp"

namespace ostwend::data {
namespace {

// The identity turned about z, then y, then x; every turn goes through the native rotation, a turn by 0.0
// too, since its rounding is part of the matrix.
NativeMat4 velocity_turn(NativeFloat z, NativeFloat y, NativeFloat x) {
    NativeMat4 r = vu_rotate_matrix(native_identity_matrix(), 2, z);
    r = vu_rotate_matrix(r, 1, y);
    return vu_rotate_matrix(r, 0, x);
}

// The turns by fixed angles depend on nothing else, so they are made once; a turn of m is the product of the
// turned identity with m.
struct VelocityTurns {
    NativeMat4 first = velocity_turn(NATIVE_HALF_PI, NATIVE_ZERO, NATIVE_ZERO);
    NativeMat4 z0 = vu_rotate_matrix(native_identity_matrix(), 2, NATIVE_ZERO);
    NativeMat4 x0 = vu_rotate_matrix(native_identity_matrix(), 0, NATIVE_ZERO);
};
const VelocityTurns& velocity_turns() {
    static const VelocityTurns turns;
    return turns;
}

}  // namespace

NativeVec3 velocity_angles(const NativeVec3& direction) {
    const VelocityTurns& turns = velocity_turns();
    // One switch of the unit for the two arctangents, the turn velocity_turn(0, −a, 0) and the products.
    const NativeHostUnit unit;
    const NativeVec4 u = native_vec4_mul_mat4(unit, turns.first, {direction[0], direction[1], direction[2], NATIVE_ZERO});
    const NativeFloat a = normalize_yaw(native_minus(native_atan2(unit, u[0], u[2]), NATIVE_HALF_PI));
    const NativeVec4 w = vu_turned_vector(unit, turns.z0, 1, native_negate(a), turns.x0, u);
    const NativeFloat c = normalize_yaw(native_minus(native_atan2(unit, w[1], w[0]), NATIVE_HALF_PI));
    return {a, NativeFloat{NATIVE_SIGN_BIT}, c};
}

}  // namespace ostwend::data
