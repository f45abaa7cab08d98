#include "data/field/field_torus.hpp"

#include "data/native/native_operators.hpp"

namespace ostwend::data {
namespace {

constexpr NativeFloat FIELD_TORUS_LENGTH{0x473B8000u};  // 48000
constexpr NativeFloat FIELD_TORUS_HALF{0x46BB8000u};    // 24000, the length with its exponent lowered by one
constexpr NativeFloat FIELD_TORUS_ZERO{0};

}  // namespace

NativeVec4 wrap_field_delta(const NativeVec4& a, const NativeVec4& b) {
    using namespace native_operators;
    NativeVec4 out{FIELD_TORUS_ZERO, FIELD_TORUS_ZERO, a[2], NATIVE_ONE};
    for (std::size_t i = 0; i < 2; ++i) {
        NativeFloat d = a[i] - b[i];
        if (native_less(FIELD_TORUS_HALF, d))
            d = d + (FIELD_TORUS_ZERO - FIELD_TORUS_LENGTH);
        else if (native_less(d, native_negate(FIELD_TORUS_HALF)))
            d = d + (FIELD_TORUS_LENGTH - FIELD_TORUS_ZERO);
        out[i] = d;
    }
    return out;
}

NativeVec4 wrap_field_position(const NativeVec4& delta, const NativeVec4& base) {
    using namespace native_operators;
    NativeVec4 out{FIELD_TORUS_ZERO, FIELD_TORUS_ZERO, delta[2], NATIVE_ONE};
    for (std::size_t i = 0; i < 2; ++i) {
        NativeFloat s = base[i] + delta[i];
        if (native_less(base[i], FIELD_TORUS_HALF) && native_less(FIELD_TORUS_HALF, delta[i]))
            s = s + (FIELD_TORUS_ZERO - FIELD_TORUS_LENGTH);
        else if (!native_less(base[i], FIELD_TORUS_HALF) && native_less(delta[i], native_negate(FIELD_TORUS_HALF)))
            s = s + (FIELD_TORUS_LENGTH - FIELD_TORUS_ZERO);
        out[i] = s;
    }
    return out;
}

NativeFloat field_planar_distance(const NativeVec4& delta) {
    return native_sqrt(native_plus(native_mul(delta[0], delta[0]), native_mul(delta[1], delta[1])));
}

}  // namespace ostwend::data
