#pragma once

// Three-component vector helpers in native arithmetic, each sum taken left to right as written.

#include "data/native/native_matrix.hpp"

namespace ostwend::data {

// Like the vector helpers of native_matrix.hpp, each takes host doubles where all its words are wide.

namespace native_detail {

// The word rules of the helpers below, kept out of line so that the double forms inline small.
[[gnu::noinline]] constexpr NativeFloat dot3_words(const NativeVec3& a, const NativeVec3& b) {
    return native_plus(native_plus(native_mul(a[0], b[0]), native_mul(a[1], b[1])), native_mul(a[2], b[2]));
}
[[gnu::noinline]] constexpr NativeVec3 cross3_words(const NativeVec3& a, const NativeVec3& b) {
    return {native_minus(native_mul(a[1], b[2]), native_mul(a[2], b[1])),
            native_minus(native_mul(a[2], b[0]), native_mul(a[0], b[2])),
            native_minus(native_mul(a[0], b[1]), native_mul(a[1], b[0]))};
}
[[gnu::noinline]] constexpr NativeVec3 add_vec3_words(const NativeVec3& a, const NativeVec3& b) {
    return {native_plus(a[0], b[0]), native_plus(a[1], b[1]), native_plus(a[2], b[2])};
}

}  // namespace native_detail

/// (a.x × b.x + a.y × b.y) + a.z × b.z.
[[gnu::always_inline]] constexpr NativeFloat native_dot3(const NativeVec3& a, const NativeVec3& b) {
    if !consteval {
        using namespace native_detail;
        if (host_chain_wide3(a, b)) [[likely]]
            return host_chain_out({host_chain_add(
                host_chain_add(host_chain_mul(host_double(a[0]), host_double(b[0])),
                               host_chain_mul(host_double(a[1]), host_double(b[1]))),
                host_chain_mul(host_double(a[2]), host_double(b[2])))});
    }
    return native_detail::dot3_words(a, b);
}

/// a × b.
[[gnu::always_inline]] constexpr NativeVec3 native_cross3(const NativeVec3& a, const NativeVec3& b) {
    if !consteval {
        using namespace native_detail;
        if (host_chain_wide3(a, b)) [[likely]] {
            const double a0 = host_double(a[0]), a1 = host_double(a[1]), a2 = host_double(a[2]);
            const double b0 = host_double(b[0]), b1 = host_double(b[1]), b2 = host_double(b[2]);
            return host_chain_out3(host_chain_add(host_chain_mul(a1, b2), -host_chain_mul(a2, b1)),
                                   host_chain_add(host_chain_mul(a2, b0), -host_chain_mul(a0, b2)),
                                   host_chain_add(host_chain_mul(a0, b1), -host_chain_mul(a1, b0)));
        }
    }
    return native_detail::cross3_words(a, b);
}

/// v scaled to unit length; the reciprocal of a zero length is the signed maximum, so a zero vector stays zero.
constexpr NativeVec3 native_length3(const NativeVec3& v) {
    return native_vec3_scale(v, native_div(NATIVE_ONE, native_sqrt(native_dot3(v, v))));
}

/// a + b.
[[gnu::always_inline]] constexpr NativeVec3 native_add_vec3(const NativeVec3& a, const NativeVec3& b) {
    if !consteval {
        using namespace native_detail;
        if (host_chain_wide3(a, b)) [[likely]]
            return host_chain_out3(host_chain_add(host_double(a[0]), host_double(b[0])),
                                   host_chain_add(host_double(a[1]), host_double(b[1])),
                                   host_chain_add(host_double(a[2]), host_double(b[2])));
    }
    return native_detail::add_vec3_words(a, b);
}

/// (x × x, y × y, z × z).
constexpr NativeVec3 native_vec3_square(const NativeVec3& v) {
    return {native_mul(v[0], v[0]), native_mul(v[1], v[1]), native_mul(v[2], v[2])};
}

/// (0 − x, 0 − y, 0 − z): a subtraction, so a zero-exponent word comes back as +0, not a flipped sign bit.
constexpr NativeVec3 native_vec3_negate(const NativeVec3& v) {
    return {native_minus(NATIVE_ZERO, v[0]), native_minus(NATIVE_ZERO, v[1]), native_minus(NATIVE_ZERO, v[2])};
}

/// Each product normalised by adding 0.0, which turns a negative zero into +0.
constexpr NativeVec3 native_vec3_mul(const NativeVec3& v, const NativeVec3& w) {
    return {native_plus(native_mul(v[0], w[0]), NATIVE_ZERO), native_plus(native_mul(v[1], w[1]), NATIVE_ZERO),
            native_plus(native_mul(v[2], w[2]), NATIVE_ZERO)};
}

}  // namespace ostwend::data
