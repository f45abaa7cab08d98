#pragma once

// Three-component vector helpers in native arithmetic, each sum taken left to right as written.

#include "data/native/native_matrix.hpp"

namespace ostwend::data {

/// (a.x × b.x + a.y × b.y) + a.z × b.z.
constexpr NativeFloat native_dot3(const NativeVec3& a, const NativeVec3& b) {
    return native_plus(native_plus(native_mul(a[0], b[0]), native_mul(a[1], b[1])), native_mul(a[2], b[2]));
}

/// a × b.
constexpr NativeVec3 native_cross3(const NativeVec3& a, const NativeVec3& b) {
    return {native_minus(native_mul(a[1], b[2]), native_mul(a[2], b[1])),
            native_minus(native_mul(a[2], b[0]), native_mul(a[0], b[2])),
            native_minus(native_mul(a[0], b[1]), native_mul(a[1], b[0]))};
}

/// v scaled to unit length; the reciprocal of a zero length is the signed maximum, so a zero vector stays zero.
constexpr NativeVec3 native_length3(const NativeVec3& v) {
    return native_vec3_scale(v, native_div(NATIVE_ONE, native_sqrt(native_dot3(v, v))));
}

/// a + b.
constexpr NativeVec3 native_add_vec3(const NativeVec3& a, const NativeVec3& b) {
    return {native_plus(a[0], b[0]), native_plus(a[1], b[1]), native_plus(a[2], b[2])};
}

}  // namespace ostwend::data
