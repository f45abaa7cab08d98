/*
 * Pins native_atan, native_atan2, native_asin and native_libm_sqrt in three ways: exact words for
 * chosen inputs, bit equality of the root with the processor's own, and error bounds against the
 * double-precision library functions over generated words. The exact tables cover edge behaviour
 * that the bounds leave out, such as zero exponents, arguments outside the domain and words of
 * exponent 255.
 */
#include "data/native/native_atan.hpp"

#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <xmmintrin.h>

#include <fmt/format.h>

namespace ostwend::data {
namespace {

using support::native_value;
using support::w;

TEST(NativeArctangent, WorkedValues) {
    // Zero-exponent words count as zero whatever their fraction, so x = 0x80000001 gives -pi/2 for
    // y = -1.0. Pi comes out as 0x40490FDA, one word below the nearest float.
    const struct {
        std::uint32_t y, x, expected;
    } atan2[] = {
        {0x00000000, 0xBF800000, 0x40490FDA}, {0x80000000, 0xBF800000, 0xC0490FDA},
        {0x3F800000, 0x00000000, 0x3FC90FDA}, {0x3F800000, 0xBF800000, 0x4016CBE4},
        {0x80000000, 0x40000000, 0x80000000}, {0x00000000, 0x00000000, 0x00000000},
        {0x80000000, 0x80000000, 0xC0490FDA}, {0xBF800000, 0x80000001, 0xBFC90FDA},
        {0x3F800000, 0x3F800000, 0x3F490FDA},
    };
    for (const auto& c : atan2)
        EXPECT_EQ(native_atan2(w(c.y), w(c.x)).bits, c.expected) << fmt::format("atan2({:08X}, {:08X})", c.y, c.x);

    // An argument outside the domain gives 0x7FFFFFFF, as asin(1.5) and sqrt(-4.0) do, yet as an
    // input that word is a plain number near 2^129, whose root is about 2^64.5.
    const struct {
        NativeFloat (*op)(NativeFloat);
        const char* name;
        std::uint32_t x, expected;
    } single[] = {
        {native_atan, "atan", 0x7FFFFFFF, 0x3FC90FDA},     {native_atan, "atan", 0xFFFFFFFF, 0xBFC90FDA},
        {native_atan, "atan", 0x30FFFFFF, 0x30FFFFFF},     {native_asin, "asin", 0x3F800000, 0x3FC90FDA},
        {native_asin, "asin", 0xBF800000, 0xBFC90FDA},     {native_asin, "asin", 0x3FC00000, 0x7FFFFFFF},
        {native_asin, "asin", 0x3F000000, 0x3F060A92},     {native_asin, "asin", 0x31FFFFFF, 0x31FFFFFF},
        {native_libm_sqrt, "sqrt", 0x41200000, 0x404A62C2}, {native_libm_sqrt, "sqrt", 0xC0800000, 0x7FFFFFFF},
        {native_libm_sqrt, "sqrt", 0x80000005, 0x80000005}, {native_libm_sqrt, "sqrt", 0x7FFFFFFF, 0x5FB504F3},
    };
    for (const auto& c : single) EXPECT_EQ(c.op(w(c.x)).bits, c.expected) << fmt::format("{}({:08X})", c.name, c.x);
}

TEST(NativeArctangent, RoundedRootEqualsTheHostsNearestRoot) {
    // The host's square root in its default rounding is the correctly rounded one; exponents 127 and 128
    // cover every significand and both parities.
    int failures = 0;
    const auto check = [&](std::uint32_t x) {
        const std::uint32_t host = std::bit_cast<std::uint32_t>(_mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(std::bit_cast<float>(x)))));
        const std::uint32_t native = native_libm_sqrt(w(x)).bits;
        if (host != native && ++failures <= 5)
            ADD_FAILURE() << fmt::format("sqrt {:08X}: host {:08X}, native {:08X}", x, host, native);
    };
    // Multiplying by 4 only doubles a root, so the 2 * 2^23 = 16,777,216 inputs from 1.0 up to 4.0
    // stand for the other normal exponents.
    for (std::uint32_t exponent : {127u, 128u})
        for (std::uint32_t fraction = 0; fraction < (1u << 23); ++fraction) check((exponent << 23) | fraction);
    // The sign is masked off because the host answers a negative input with a NaN of its own, not
    // with the 0x7FFFFFFF seen above.
    for (const NativeFloat x : support::native_words(5, 200000, 1, 254)) check(x.bits & NATIVE_MAGNITUDE);
}

// A wrong constant or branch shows up as an error far beyond the few units that truncation costs.
TEST(NativeArctangent, StaysCloseToTheExactFunctions) {
    // This is 2^-21, about 4.8e-7, as an absolute bound for atan2: two units in the last place
    // near pi, looser for small angles. atan and asin are held to four units of the exact value
    // instead.
    const double tolerance = 8 * 0x1p-24;
    int failures = 0;
    const auto report = [&](bool ok, const std::string& what) {
        if (!ok && ++failures <= 8) ADD_FAILURE() << what;
    };
    for (const NativeFloat x : support::native_words(21, 60000, 100, 160)) {
        const double exact = std::atan(native_value(x));
        const double got = native_value(native_atan(x));
        report(std::fabs(got - exact) <= 4 * support::native_ulp(exact),
               fmt::format("atan {:08X}: {} against {}", x.bits, got, exact));
    }
    const auto ys = support::native_words(22, 60000, 110, 145);
    const auto xs = support::native_words(23, 60000, 110, 145);
    for (std::size_t i = 0; i < ys.size(); ++i) {
        const double exact = std::atan2(native_value(ys[i]), native_value(xs[i]));
        const double got = native_value(native_atan2(ys[i], xs[i]));
        report(std::fabs(got - exact) <= tolerance,
               fmt::format("atan2 {:08X} {:08X}: {} against {}", ys[i].bits, xs[i].bits, got, exact));
    }
    // Exponent 126 keeps the argument below 1.0, beyond which std::asin returns NaN and the
    // comparison would fail.
    for (const NativeFloat x : support::native_words(24, 60000, 100, 126)) {
        const double exact = std::asin(native_value(x));
        const double got = native_value(native_asin(x));
        report(std::fabs(got - exact) <= 4 * support::native_ulp(exact),
               fmt::format("asin {:08X}: {} against {}", x.bits, got, exact));
    }
}

}  // namespace
}  // namespace ostwend::data
