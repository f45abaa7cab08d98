/*
 * Folds horizontal differences and sums on the field torus, one axis at a time, and measures
 * planar length. Both wrap functions pass on the height of their first argument unchanged, so the
 * third component of a delta is not a height difference.
 */
#include "data/field/field_torus.hpp"

#include "data/native/native_operators.hpp"

namespace ostwend::data {
namespace {

constexpr NativeFloat FIELD_TORUS_LENGTH{0x473B8000u};  // 48000
constexpr NativeFloat FIELD_TORUS_HALF{0x46BB8000u};    // 24000, the length with its exponent lowered by one
constexpr NativeFloat FIELD_TORUS_ZERO{0};

}  // namespace

namespace {

// One axis of each fold, kept to scalars so that the four words are put together once.
[[gnu::always_inline]] inline NativeFloat torus_delta(NativeFloat a, NativeFloat b) {
    using namespace native_operators;
    const NativeFloat d = a - b;
    // From b = 1000 to a = 47000 the difference 46000 becomes −2000, the short way round. Exactly
    // 24000 either way stays as it is.
    if (native_less(FIELD_TORUS_HALF, d)) return d + (FIELD_TORUS_ZERO - FIELD_TORUS_LENGTH);
    if (native_less(d, native_negate(FIELD_TORUS_HALF))) return d + (FIELD_TORUS_LENGTH - FIELD_TORUS_ZERO);
    return d;
}

[[gnu::always_inline]] inline NativeFloat torus_position(NativeFloat delta, NativeFloat base) {
    using namespace native_operators;
    const NativeFloat s = base + delta;
    // The test looks at base and delta, not at the sum: base 1000 with delta 30000 gives −17000,
    // but base 47000 with delta 2000 stays at 49000.
    if (native_less(base, FIELD_TORUS_HALF) && native_less(FIELD_TORUS_HALF, delta))
        return s + (FIELD_TORUS_ZERO - FIELD_TORUS_LENGTH);
    if (!native_less(base, FIELD_TORUS_HALF) && native_less(delta, native_negate(FIELD_TORUS_HALF)))
        return s + (FIELD_TORUS_LENGTH - FIELD_TORUS_ZERO);
    return s;
}

}  // namespace

NativeVec4 wrap_field_delta(const NativeVec4& a, const NativeVec4& b) {
    const NativeFloat x = torus_delta(a[0], b[0]);
    const NativeFloat y = torus_delta(a[1], b[1]);
    return {x, y, a[2], NATIVE_ONE};
}

NativeVec4 wrap_field_position(const NativeVec4& delta, const NativeVec4& base) {
    const NativeFloat x = torus_position(delta[0], base[0]);
    const NativeFloat y = torus_position(delta[1], base[1]);
    return {x, y, delta[2], NATIVE_ONE};
}

// Fold the offset first if the shortest way round is wanted.
NativeFloat field_planar_distance(const NativeVec4& delta) {
    return native_sqrt(native_plus(native_mul(delta[0], delta[0]), native_mul(delta[1], delta[1])));
}

}  // namespace ostwend::data
