#include "data/effect/velocity_angles.hpp"

#include "data/core/invariant.hpp"
#include "data/effect/coordinate_space.hpp"
#include "data/native/native_atan.hpp"
#include "data/native/native_atan_lanes.hpp"
#include "data/native/native_unit_batch.hpp"
#include "data/native/native_unit_matrix.hpp"

#include <algorithm>
#include <array>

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

// An angle from its arctangent, a quarter turn back and brought into −π..π.
NativeFloat velocity_angle_of(const NativeHostUnit& unit, NativeFloat arctangent) {
    return normalize_yaw(unit.minus(arctangent, NATIVE_HALF_PI));
}
NativeFloat velocity_angle(const NativeHostUnit& unit, NativeFloat y, NativeFloat x) {
    return velocity_angle_of(unit, native_atan2(unit, y, x));
}

}  // namespace

NativeVec3 velocity_angles(const NativeVec3& direction) {
    const VelocityTurns& turns = velocity_turns();
    // One switch of the unit for the two arctangents, the turn velocity_turn(0, −a, 0) and the products.
    const NativeHostUnit unit;
    const NativeVec4 u = native_vec4_mul_mat4(unit, turns.first, {direction[0], direction[1], direction[2], NATIVE_ZERO});
    const NativeFloat a = velocity_angle(unit, u[0], u[2]);
    const NativeVec4 w = vu_turned_vector(unit, turns.z0, 1, native_negate(a), turns.x0, u);
    return {a, NativeFloat{NATIVE_SIGN_BIT}, velocity_angle(unit, w[1], w[0])};
}

void velocity_angles_of(std::span<const NativeVec3> directions, std::span<NativeVec3> out) {
    if (directions.size() != out.size()) invariant_failure("velocity angles asked for a batch of another size");
    const VelocityTurns& turns = velocity_turns();
    const NativeHostUnit unit;  // one switch for the whole batch
    constexpr std::size_t BLOCK = 32;
    std::array<NativeVec4, BLOCK> moved;
    std::array<NativeFloat, BLOCK> ys, xs, about_x, back, about_z;
    for (std::size_t start = 0; start < directions.size(); start += BLOCK) {
        const std::size_t n = std::min(BLOCK, directions.size() - start);
        const std::span<const NativeVec3> in = directions.subspan(start, n);
        // Every direction's words are read before any of this block is written, so out may be directions.
        const std::span<NativeVec4> block = std::span{moved}.first(n);
        for (std::size_t i = 0; i < n; ++i) moved[i] = {in[i][0], in[i][1], in[i][2], NATIVE_ZERO};
        native_vec4s_mul_mat4(unit, turns.first, block, block);
        for (std::size_t i = 0; i < n; ++i) {
            ys[i] = moved[i][0];
            xs[i] = moved[i][2];
        }
        native_atan2s(unit, std::span{ys}.first(n), std::span{xs}.first(n), std::span{about_x}.first(n));
        for (std::size_t i = 0; i < n; ++i) {
            about_x[i] = velocity_angle_of(unit, about_x[i]);
            back[i] = native_negate(about_x[i]);
        }
        vu_turned_vectors(unit, turns.z0, 1, std::span{back}.first(n), turns.x0, block, block);
        for (std::size_t i = 0; i < n; ++i) {
            ys[i] = moved[i][1];
            xs[i] = moved[i][0];
        }
        native_atan2s(unit, std::span{ys}.first(n), std::span{xs}.first(n), std::span{about_z}.first(n));
        for (std::size_t i = 0; i < n; ++i)
            out[start + i] = {about_x[i], NativeFloat{NATIVE_SIGN_BIT}, velocity_angle_of(unit, about_z[i])};
    }
}

}  // namespace ostwend::data
