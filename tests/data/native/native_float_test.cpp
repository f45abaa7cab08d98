/*
 * Holds the single-precision native operations to exact result words. Tables pin chosen edge
 * cases, and seeded random sweeps compare the operations with plain integer references written
 * here, with the native exact forms and with the processor's own SSE results. The format under
 * test reads exponent 0 as zero whatever the fraction, reads exponent 255 as ordinary numbers, and
 * truncates, so the direct SSE comparisons keep to operands and results with exponents 1 to 254.
 * Several tests change the SSE control register, which is state of the whole thread, and have to
 * put it back before they end.
 */
#include "data/native/native_float.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>
#include <xmmintrin.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace ostwend::data {
namespace {

using support::w;

TEST(NativeScalar, TwoOperandEdgeCases) {
    using Op = NativeFloat (*)(NativeFloat, NativeFloat);
    // The gap in the row names is the difference of the two exponents. For 1 - 2^-25 it is 127 -
    // 102 = 25, and the exact result lies between 0x3F7FFFFF and 1, so truncation steps one word
    // down. Overflow ends at 0x7FFFFFFF with the result's sign, not at an infinity. Products and
    // quotients that underflow keep their sign on the zero.
    const struct {
        const char* name;
        Op op;
        std::uint32_t a, b, expected;
    } cases[] = {
        {"1 + 2^-24 truncates", native_plus, 0x3F800000, 0x33800000, 0x3F800000},
        {"1 - 2^-25, gap 25 steps down", native_minus, 0x3F800000, 0x33000000, 0x3F7FFFFF},
        {"1 - 2^-24, gap 24", native_minus, 0x3F800000, 0x33800000, 0x3F7FFFFF},
        {"power of two minus a full significand, gap 25", native_minus, 0x3F800000, 0x337FFFFF, 0x3F7FFFFF},
        {"power of two minus a full significand, gap 40", native_plus, 0xC2000000, 0x2BFFFFFF, 0xC1FFFFFF},
        {"1 + -1", native_plus, 0x3F800000, 0xBF800000, 0x00000000},
        {"-0 + -0", native_plus, 0x80000000, 0x80000000, 0x80000000},
        {"-0 + +0", native_plus, 0x80000000, 0x00000000, 0x00000000},
        {"-0 - +0", native_minus, 0x80000000, 0x00000000, 0x80000000},
        {"+0 - +0", native_minus, 0x00000000, 0x00000000, 0x00000000},
        {"zero-exponent pattern + 1", native_plus, 0x00000001, 0x3F800000, 0x3F800000},
        {"zero-exponent pattern - 1 flips b", native_minus, 0x00000001, 0x3F800000, 0xBF800000},
        {"b zero returns a bit for bit", native_minus, 0xC0490FDB, 0x807FFFFF, 0xC0490FDB},
        {"overflowing sum", native_plus, 0x7F7FFFFF, 0x7F7FFFFF, 0x7FFFFFFF},
        {"exponent 255 is ordinary", native_minus, 0x7FFFFFFF, 0x7F800000, 0x7F7FFFFE},
        {"difference below the range", native_minus, 0x00800001, 0x00800000, 0x00000000},
        {"power of two minus tiny", native_minus, 0x40000000, 0x00800000, 0x3FFFFFFF},
        {"larger second operand", native_plus, 0x3F800000, 0xC0000000, 0xBF800000},
        {"carry into a new exponent", native_plus, 0x3FFFFFFF, 0x34000000, 0x40000000},
        {"mul into exponent 255", native_mul, 0x7F000000, 0x40000000, 0x7F800000},
        {"mul overflow", native_mul, 0x7F800000, 0x40000000, 0x7FFFFFFF},
        {"mul zero keeps the sign", native_mul, 0x00000000, 0xC0A00000, 0x80000000},
        {"mul underflow", native_mul, 0x80800000, 0x3F000000, 0x80000000},
        {"mul truncates", native_mul, 0x3EAAAAAB, 0x40400000, 0x3F800000},
        {"mul is not rounded", native_mul, 0x3F800001, 0x3F800001, 0x3F800002},
        {"1/3", native_div, 0x3F800000, 0x40400000, 0x3EAAAAAA},
        {"1/0", native_div, 0x3F800000, 0x00000000, 0x7FFFFFFF},
        {"-1/0", native_div, 0xBF800000, 0x00000000, 0xFFFFFFFF},
        {"0/0", native_div, 0x00000000, 0x00000000, 0x7FFFFFFF},
        {"1/-0", native_div, 0x3F800000, 0x80000000, 0xFFFFFFFF},
        {"-0/2", native_div, 0x80000000, 0x40000000, 0x80000000},
        {"div overflow", native_div, 0x7F000000, 0x00800000, 0x7FFFFFFF},
        {"div underflow", native_div, 0x80800000, 0x7F000000, 0x80000000},
        {"div into exponent 255", native_div, 0x7F000000, 0x3F000000, 0x7F800000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.op(w(c.a), w(c.b)).bits, c.expected) << fmt::format("{:08X} op {:08X}", c.a, c.b);
    }
}

TEST(NativeScalar, PlusAndMulAreCommutative) {
    std::mt19937 engine{7};
    // The engine's result type may be wider than 32 bits although its values are not, hence the
    // cast. The standard fixes the sequence for a given seed, so a failing pair comes back on the
    // next run.
    const auto random = [&] { return static_cast<std::uint32_t>(engine()); };
    for (int i = 0; i < 100000; ++i) {
        const NativeFloat a{random()};
        const NativeFloat b{random()};
        // Random words include exponents 0 and 255, so the swap has to hold for zeros and
        // saturated results as well. The first failing pair ends the test.
        ASSERT_EQ(native_plus(a, b), native_plus(b, a)) << fmt::format("{:08X} {:08X}", a.bits, b.bits);
        ASSERT_EQ(native_mul(a, b), native_mul(b, a)) << fmt::format("{:08X} {:08X}", a.bits, b.bits);
    }
}

TEST(NativeScalar, SquareRootEdgeCases) {
    // The sign is ignored for a nonzero operand, so -4 (0xC0800000) gives 2, while a zero keeps
    // its sign: 0x807FFFFF counts as -0 and gives 0x80000000. The smallest nonzero magnitude,
    // 2^-126, has the root 2^-63, word 0x20000000.
    const struct {
        std::uint32_t x, expected;
    } cases[] = {
        {0x40000000, 0x3FB504F3}, {0xC0800000, 0x40000000}, {0x80000000, 0x80000000}, {0x7FFFFFFF, 0x5FB504F2},
        {0x807FFFFF, 0x80000000}, {0x00000005, 0x00000000}, {0x3E800000, 0x3F000000}, {0x00800000, 0x20000000},
        {0x3F7FFFFF, 0x3F7FFFFF},
    };
    for (const auto& c : cases) EXPECT_EQ(native_sqrt(w(c.x)).bits, c.expected) << fmt::format("{:08X}", c.x);
}

TEST(NativeScalar, ConversionEdgeCases) {
    // Conversion drops the fraction toward zero, so 0xC0490FDB (about -3.14) gives -3, and values
    // outside the integer range stop at its ends. 0x4F000000 is 2^31, one past INT32_MAX, and
    // therefore saturates.
    const struct {
        std::uint32_t x;
        std::int32_t expected;
    } to_int[] = {
        {0x4F000000, INT32_MAX}, {0xCF000000, INT32_MIN}, {0xCF000001, INT32_MIN}, {0xBF7FFFFF, 0},
        {0xC0490FDB, -3},        {0x7FFFFFFF, INT32_MAX}, {0xFFFFFFFF, INT32_MIN}, {0x4EFFFFFF, 2147483520},
        {0x00000007, 0},         {0x3F800000, 1},         {0x4B7FFFFF, 16777215},
    };
    for (const auto& c : to_int) EXPECT_EQ(native_f32_to_i32(w(c.x)), c.expected) << fmt::format("{:08X}", c.x);

    // Integers beyond 24 significant bits are truncated: 16777219 lies halfway between 16777218
    // and 16777220 and becomes the lower one, 0x4B800001, where nearest-even would take the upper.
    const struct {
        std::int32_t n;
        std::uint32_t expected;
    } to_float[] = {
        {16777217, 0x4B800000}, {INT32_MIN, 0xCF000000}, {-1, 0xBF800000}, {INT32_MAX, 0x4EFFFFFF},
        {0, 0x00000000},        {16777219, 0x4B800001},  {-3, 0xC0400000},
    };
    for (const auto& c : to_float) EXPECT_EQ(native_i32_to_f32(c.n).bits, c.expected) << c.n;
}

TEST(NativeScalar, Compositions) {
    // The first result fits n = 256 times the operand, truncated, then (n + 1) >> 1 on the
    // unsigned word: 1.0 gives n = 256 and 257 >> 1 = 128.
    const auto [alpha, tripled] = native_fixed_pair(w(0x3F800000), w(0x3F800000));
    EXPECT_EQ(alpha, 128u);
    EXPECT_EQ(tripled.bits, 0x40400000u);
    // A negative product: n = -1 gives (0 >> 1) = 0; n = -2 wraps to 0x7FFFFFFF.
    EXPECT_EQ(native_fixed_pair(w(0xBB800000), w(0)).first, 0u);
    // Here -2^-7 gives n = -2, so n + 1 is 0xFFFFFFFF and the unsigned shift leaves 0x7FFFFFFF.
    EXPECT_EQ(native_fixed_pair(w(0xBC000000), w(0)).first, 0x7FFFFFFFu);

    const auto [shifted, scaled] = native_shift_scale_pair(w(0x3F800000));
    EXPECT_EQ(shifted.bits, 0x40200000u);  // 2.5
    EXPECT_EQ(scaled.bits, 0x453B8000u);   // 3000

    // Negative zero is the one start value that shows whether the update is skipped: adding a
    // computed step of +0 to it would give +0, as the "-0 + +0" row above requires.
    NativeFloat value = w(0x80000000);
    native_approach(value, w(0x00000000), w(0x3F000000));
    EXPECT_EQ(value.bits, 0x80000000u) << "a zero difference leaves even -0 alone";
    value = w(0x3F800000);
    native_approach(value, w(0x40400000), w(0x3E800000));
    EXPECT_EQ(value.bits, 0x3FC00000u);  // 1 + (3 - 1) / 4
}

TEST(NativeScalar, ValueOrder) {
    // The words can't be compared as plain integers. -2 (0xC0000000) is the larger word but the
    // smaller value than -1 (0xBF800000), and patterns with exponent 0 compare equal to zero
    // whatever their sign or fraction.
    const struct {
        std::uint32_t a, b;
        bool less;
    } cases[] = {
        {0xBF800000, 0x3F800000, true}, {0x3F800000, 0xBF800000, false}, {0xC0000000, 0xBF800000, true},
        {0x80000000, 0x00000000, false}, {0x00000001, 0x00000000, false}, {0x807FFFFF, 0x00800000, true},
        {0x40490FDB, 0x40490FDC, true},
    };
    for (const auto& c : cases) EXPECT_EQ(native_less(w(c.a), w(c.b)), c.less) << fmt::format("{:08X} {:08X}", c.a, c.b);
}

// The rules written out plainly: operands ordered by exponent, the wide gap taken as its own case, and the
// exact sum packed by its highest bit. The inline operations reorder and merge these steps for speed, so
// they are held to this form over every exponent, 0 and 255 included.
std::uint32_t pack_reference(std::uint32_t sign, std::uint64_t magnitude, int scale) {
    // The value packed is magnitude x 2^scale. The magnitude must not be zero, because the search
    // for the highest bit has no lower bound; both callers return before this for a zero result.
    int top = 63;
    while (((magnitude >> top) & 1) == 0) --top;
    const int exponent = scale + top;
    // Exponents -126 to 128 map to the stored fields 1 to 255, so 128 is still in range and only
    // 129 and up saturate. Below -126 there are no subnormals, just a signed zero.
    if (exponent < -126) return sign << 31;
    if (exponent > 128) return (sign << 31) | 0x7FFFFFFF;
    // Shifting right drops the low bits of an unsigned magnitude whose sign is held apart, which
    // is truncation toward zero for both signs.
    const std::uint64_t fraction = top >= 23 ? magnitude >> (top - 23) : magnitude << (23 - top);
    return (sign << 31) | (static_cast<std::uint32_t>(exponent + 127) << 23) | (static_cast<std::uint32_t>(fraction) & 0x7FFFFF);
}

std::uint32_t add_reference(std::uint32_t a, std::uint32_t b, bool negate_b) {
    // Subtraction is addition with b's sign flipped, and the flip has to come before the zero
    // cases: with a = 0, a - 1 returns -1 through the sign computed here.
    const std::uint32_t sa = a >> 31, sb = (b >> 31) ^ (negate_b ? 1 : 0);
    const std::uint32_t ea = (a >> 23) & 0xFF, eb = (b >> 23) & 0xFF;
    // Two zeros give -0 only when both effective signs are negative. A single zero returns the
    // other operand unchanged, and its own fraction bits are never used.
    if (ea == 0 && eb == 0) return (sa & sb) << 31;
    if (ea == 0) return (sb << 31) | (b & 0x7FFFFFFF);
    if (eb == 0) return a;
    // The order is by exponent alone. With equal exponents the first operand may be the smaller
    // magnitude, which does no harm because d is then 0 and the signed sum below finds the sign.
    const bool a_large = ea >= eb;
    const std::uint32_t l = a_large ? a : b, m = a_large ? b : a;
    const std::uint32_t sl = a_large ? sa : sb, sm = a_large ? sb : sa;
    const std::uint32_t el = (l >> 23) & 0xFF, em = (m >> 23) & 0xFF;
    const std::uint32_t d = el - em;
    // At a gap of 25 the smaller operand is below 2^(e-24), where e is the larger one's exponent,
    // and that is the spacing just under a power of two. With unlike signs the exact result
    // therefore lies less than one step below the larger word, and truncation takes the next word
    // down, even across an exponent boundary. With like signs the larger word stands.
    if (d >= 25) return (sl << 31) | ((l & 0x7FFFFFFF) - (sl != sm ? 1 : 0));
    // Here d is at most 24, so a 24-bit significand stays below 2^48 and the 64-bit signed sum is
    // exact.
    const auto ml = static_cast<std::int64_t>((l & 0x7FFFFF) | 0x800000) << d;
    const auto mm = static_cast<std::int64_t>((m & 0x7FFFFF) | 0x800000);
    const std::int64_t sum = (sl ? -ml : ml) + (sm ? -mm : mm);
    // Exact cancellation gives +0 whichever operand was negative, and it must be caught before the
    // search for the highest bit.
    if (sum == 0) return 0;
    return pack_reference(sum < 0 ? 1 : 0, static_cast<std::uint64_t>(sum < 0 ? -sum : sum), static_cast<int>(em) - 150);
}

std::uint32_t mul_reference(std::uint32_t a, std::uint32_t b) {
    const std::uint32_t sign = (a ^ b) >> 31;
    const std::uint32_t ea = (a >> 23) & 0xFF, eb = (b >> 23) & 0xFF;
    if (ea == 0 || eb == 0) return sign << 31;
    const std::uint64_t p = std::uint64_t{(a & 0x7FFFFF) | 0x800000} * ((b & 0x7FFFFF) | 0x800000);
    // Each significand carries a scale of its exponent minus 150, that is bias 127 plus 23
    // fraction bits, so two of them give -300. For 1 x 1 the product is 2^46 and the scale 254 -
    // 300 = -46, so the exponent comes out as 0.
    return pack_reference(sign, p, static_cast<int>(ea + eb) - 300);
}

TEST(NativeScalar, MatchesThePlainRulesOverEveryExponent) {
    std::mt19937 engine{31337};
    const auto random = [&] { return static_cast<std::uint32_t>(engine()); };
    // Exponents 0, 1, 254 and 255 and close pairs come up often, so that every branch is visited.
    const auto pick = [&](std::uint32_t other) {
        const std::uint32_t word = random();
        // One word supplies the sign and fraction, and the case replaces only the exponent, except
        // in case 1, which sets it to 255, and the default, which keeps the word whole.
        switch (random() % 6) {
            case 0: return word & 0x807FFFFFu;
            case 1: return word | 0x7F800000u;
            case 2: return (word & 0x807FFFFFu) | ((1u + random() % 2 * 253u) << 23);
            case 3: return (word & 0x807FFFFFu) | (other & 0x7F800000u);
            // The offset runs from -26 to 25 and so reaches both sides of the gap of 25 where the
            // reference changes method. The mask wraps an exponent that leaves 0 to 255, which
            // keeps it out of the sign bit.
            case 4: return (word & 0x807FFFFFu) | ((((other >> 23) & 0xFFu) + random() % 52u - 26u) & 0xFFu) << 23;
            default: return word;
        }
    };
    int failures = 0;
    for (int i = 0; i < 1000000; ++i) {
        // Powers of two as the larger operand meet the one-unit step across an exponent boundary.
        const std::uint32_t a = i % 5 == 0 ? random() & 0xFF800000u : random();
        const std::uint32_t b = pick(a);
        const struct {
            char op;
            std::uint32_t got, expected;
        } results[] = {
            {'+', native_plus(w(a), w(b)).bits, add_reference(a, b, false)},
            {'-', native_minus(w(a), w(b)).bits, add_reference(a, b, true)},
            {'*', native_mul(w(a), w(b)).bits, mul_reference(a, b)},
        };
        // The counter rises on every mismatch, but only the first eight are reported, so a broken
        // rule does not print a million lines. Any report fails the test.
        for (const auto& r : results)
            if (r.got != r.expected && ++failures <= 8)
                ADD_FAILURE() << fmt::format("{:08X} {} {:08X}: {:08X}, rules give {:08X}", a, r.op, b, r.got, r.expected);
    }
}

// The double-precision forms against the integer rules they stand in for, over the inputs they take (both
// exponents 1 to 254) and the ones they hand back: results that leave the range, zeros and exponent 255.
TEST(NativeScalar, FastFormsMatchTheIntegerRules) {
    std::mt19937 engine{1812};
    const auto random = [&] { return static_cast<std::uint32_t>(engine()); };
    // The mask makes unsigned wraparound in the callers' exponent arithmetic harmless: an exponent
    // below 0 comes back at the top of the range.
    const auto with_exponent = [&](std::uint32_t exponent) { return (random() & 0x807FFFFFu) | ((exponent & 0xFFu) << 23); };
    // The second operand: a gap around 29 and beyond 52 (a term the double sum absorbs), a close one, a power
    // of two, a word at the edges of the range or outside it, products and quotients at either edge of the
    // range, or anything.
    const auto second = [&](std::uint32_t a) {
        const std::uint32_t ea = (a >> 23) & 0xFFu;
        // Unsigned wraparound gives -2 to 2, enough to land just inside and just outside a range
        // limit.
        const std::uint32_t near = random() % 5 - 2;
        switch (random() % 11) {
            // The gap is 27 to 31 here and 53 to 92 in the next case. When a's exponent is too
            // small for that, the wrapped result is simply another operand.
            case 0: return with_exponent(ea - 27 - random() % 5);
            case 1: return with_exponent(ea - 53 - random() % 40);
            case 2: return with_exponent(ea + near);
            case 3: return random() & 0xFF800000u;
            case 4: return with_exponent(std::array<std::uint32_t, 4>{0, 1, 254, 255}[random() % 4]);
            // A product's exponent is the sum of the two fields minus 254, plus a possible carry.
            // With ea = 100 and near = 0, b gets 28, and 100 + 28 - 254 = -126, the smallest
            // exponent kept.
            case 5: return with_exponent(128 - ea + near);  // a × b near 2^-126
            case 6: return with_exponent(381 - ea + near);  // a × b near 2^128
            case 7: return with_exponent(ea + 126 + near);  // a / b near 2^-126
            case 8: return with_exponent(ea - 127 + near);  // a / b near 2^128
            default: return random();
        }
    };
    int failures = 0;
    const auto check = [&](char op, std::uint32_t a, std::uint32_t b, NativeFloat got, NativeFloat expected) {
        if (got != expected && ++failures <= 8)
            ADD_FAILURE() << fmt::format("{:08X} {} {:08X}: {:08X}, integer rule {:08X}", a, op, b, got.bits, expected.bits);
    };
    for (int i = 0; i < 1000000; ++i) {
        // Words from the first branch may also carry exponent 0 or 255, so the first operand
        // leaves 1 to 254 now and then.
        const std::uint32_t a = i % 7 == 0 ? random() & 0xFF800000u : with_exponent(1 + random() % 254);
        const std::uint32_t b = second(a);
        check('+', a, b, native_plus(w(a), w(b)), native_add_exact(w(a), w(b), false));
        check('-', a, b, native_minus(w(a), w(b)), native_add_exact(w(a), w(b), true));
        // The second operand often has the lower exponent, so the swapped calls put the larger one
        // second. For division the swap also makes a zero or exponent-255 word the dividend as
        // well as the divisor.
        check('+', b, a, native_plus(w(b), w(a)), native_add_exact(w(b), w(a), false));
        check('*', a, b, native_mul(w(a), w(b)), native_mul_exact(w(a), w(b)));
        check('/', a, b, native_div(w(a), w(b)), native_div_exact(w(a), w(b)));
        check('/', b, a, native_div(w(b), w(a)), native_div_exact(w(b), w(a)));
        check('r', a, 0, native_sqrt(w(a)), native_sqrt_exact(w(a)));
        check('r', b, 0, native_sqrt(w(b)), native_sqrt_exact(w(b)));
    }
}

// Operand pairs over every exponent (0 and 255 included, with or without fraction bits), weighted toward
// the pairs whose sums, products and quotients land at either edge of the range or cancel.
class EdgeOperands {
public:
    explicit EdgeOperands(std::uint32_t seed) : engine_(seed) {}

    // The second operand is built from the first, so a is drawn before it. Successive calls
    // continue one engine sequence, and a test that sweeps several times gets new pairs in each
    // sweep.
    std::pair<std::uint32_t, std::uint32_t> next() {
        const std::uint32_t a = first();
        return {a, second(a)};
    }

private:
    std::uint32_t random() { return static_cast<std::uint32_t>(engine_()); }
    std::uint32_t with_exponent(std::uint32_t exponent) { return (random() & 0x807FFFFFu) | ((exponent & 0xFFu) << 23); }
    std::uint32_t first() {
        // Half the draws are arbitrary words; the others sit at the range's end exponents or are
        // signed powers of two, whose fraction is zero.
        switch (random() % 4) {
            case 0: return with_exponent(std::array<std::uint32_t, 4>{0, 1, 254, 255}[random() % 4]);
            case 1: return random() & 0xFF800000u;
            default: return random();
        }
    }
    std::uint32_t second(std::uint32_t a) {
        const std::uint32_t ea = (a >> 23) & 0xFFu;
        const std::uint32_t near = random() % 5 - 2;
        switch (random() % 10) {
            // The gap of 20 to 59 spans the change at 25, below which the smaller operand still
            // needs an exact sum.
            case 0: return with_exponent(ea - 20 - random() % 40);  // absorbed or one unit down
            case 1: return with_exponent(ea + near);
            // Flipping the sign and disturbing the two lowest bits gives a sum of zero, one time
            // in four, or of at most three units of a's last place.
            case 2: return (a ^ NATIVE_SIGN_BIT) ^ (random() & 3u);  // cancels to zero or a few units
            case 3: return with_exponent(std::array<std::uint32_t, 4>{0, 1, 254, 255}[random() % 4]);
            case 4: return with_exponent(128 - ea + near);  // a × b near 2^-126
            case 5: return with_exponent(381 - ea + near);  // a × b near 2^128
            case 6: return with_exponent(ea + 126 + near);  // a / b near 2^-126
            case 7: return with_exponent(ea - 127 + near);  // a / b near 2^128
            default: return random();
        }
    }
    std::mt19937 engine_;
};

// The host unit's forms against the integer rules over every operand they take.
TEST(NativeScalar, HostUnitMatchesTheIntegerRules) {
    EdgeOperands operands{2718};
    int failures = 0;
    const auto check = [&](char op, std::uint32_t a, std::uint32_t b, NativeFloat got, NativeFloat expected) {
        if (got != expected && ++failures <= 8)
            ADD_FAILURE() << fmt::format("{:08X} {} {:08X}: {:08X}, integer rule {:08X}", a, op, b, got.bits, expected.bits);
    };
    // The scope has to outlive the loop, because its forms depend on the control word that it sets
    // and hands back when it ends.
    const NativeHostUnit unit;
    for (int i = 0; i < 1000000; ++i) {
        const auto [a, b] = operands.next();
        check('+', a, b, unit.plus(w(a), w(b)), native_add_exact(w(a), w(b), false));
        check('+', b, a, unit.plus(w(b), w(a)), native_add_exact(w(b), w(a), false));
        check('-', a, b, unit.minus(w(a), w(b)), native_add_exact(w(a), w(b), true));
        check('*', a, b, unit.mul(w(a), w(b)), native_mul_exact(w(a), w(b)));
        check('/', a, b, unit.div(w(a), w(b)), native_div_exact(w(a), w(b)));
        check('/', b, a, unit.div(w(b), w(a)), native_div_exact(w(b), w(a)));
        check('r', a, 0, unit.sqrt(w(a)), native_sqrt_exact(w(a)));
        check('r', b, 0, unit.sqrt(w(b)), native_sqrt_exact(w(b)));
    }
}

// The scalar sum, difference, product and quotient against the integer rules over every operand, in the host
// unit's default mode, rounding upward, and under a NativeHostUnit scope (which flushes denormals): where the
// host rounds by instruction, these are its forms; elsewhere they are the integer rules themselves.
TEST(NativeScalar, ScalarFormsMatchTheIntegerRulesInEveryMode) {
    // This is only logged; the sweeps still run on such a host.
    if (!native_detail::host_rounds_toward_zero) GTEST_LOG_(INFO) << "no rounding by instruction on this host";
    EdgeOperands operands{4096};
    int failures = 0;
    const auto check = [&](char op, std::uint32_t a, std::uint32_t b, NativeFloat got, NativeFloat expected) {
        if (got != expected && ++failures <= 8)
            ADD_FAILURE() << fmt::format("{:08X} {} {:08X}: {:08X}, integer rule {:08X}", a, op, b, got.bits, expected.bits);
    };
    // The lambda holds the operand source by reference, so the three calls below see different
    // pairs while adding to one failure count.
    const auto sweep = [&](int count) {
        for (int i = 0; i < count; ++i) {
            const auto [a, b] = operands.next();
            check('+', a, b, native_plus(w(a), w(b)), native_add_exact(w(a), w(b), false));
            check('+', b, a, native_plus(w(b), w(a)), native_add_exact(w(b), w(a), false));
            check('-', a, b, native_minus(w(a), w(b)), native_add_exact(w(a), w(b), true));
            check('-', b, a, native_minus(w(b), w(a)), native_add_exact(w(b), w(a), true));
            check('*', a, b, native_mul(w(a), w(b)), native_mul_exact(w(a), w(b)));
            check('/', a, b, native_div(w(a), w(b)), native_div_exact(w(a), w(b)));
            check('/', b, a, native_div(w(b), w(a)), native_div_exact(w(b), w(a)));
        }
    };
    sweep(2000000);
    // Saved before the mode changes, since an upward mode left set would reach every later
    // computation on this thread.
    const unsigned outer = _mm_getcsr();
    ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
    // A form that relied on the ambient mode would fail here: an inexact positive sum comes out
    // one unit high when rounded upward.
    sweep(500000);
    // Put back before the scope opens, so that the scope saves the original word and the last
    // check can compare against it.
    _mm_setcsr(outer);
    {
        const NativeHostUnit unit;
        sweep(500000);
    }
    // This compares the whole register. It holds sticky exception flags beside the rounding bits,
    // so the flags raised by the sweep must be gone too.
    EXPECT_EQ(_mm_getcsr(), outer);
}

// The scope truncates whatever mode it meets, and hands that mode back when it ends, by any exit.
TEST(NativeScalar, HostUnitRestoresTheControlWord) {
    using support::ONE;
    using support::THREE;
    using support::ZERO;
    const unsigned outer = _mm_getcsr();
    const NativeFloat third_up{0x3EAAAAABu};
    const NativeFloat third_truncated{0x3EAAAAAAu};
    // 1/3 becomes 0x3EAAAAAB both to nearest and upward, so one constant serves both modes, and it
    // differs from the truncated 0x3EAAAAAA.
    for (const int mode : {FE_TONEAREST, FE_UPWARD}) {
        ASSERT_EQ(std::fesetround(mode), 0);
        const unsigned before = _mm_getcsr();
        try {
            const NativeHostUnit unit;
            EXPECT_EQ(unit.div(ONE, THREE), third_truncated);
            EXPECT_EQ(unit.minus(ZERO, unit.div(ONE, THREE)), native_negate(third_truncated));
            // Leaving by exception makes unwinding run the scope's destructor, the exit that a
            // plain end of block does not exercise.
            throw 1;
        } catch (int) {
        }
        EXPECT_EQ(_mm_getcsr(), before);
        // This has to follow the register comparison: the inexact quotient may raise a sticky flag
        // in that same register. It shows that the restored mode really governs new arithmetic.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(_mm_cvtss_f32(_mm_div_ss(_mm_set_ss(1.0f), _mm_set_ss(3.0f)))),
                  third_up.bits)
            << "mode " << mode;
    }
    _mm_setcsr(outer);
}

// The host's IEEE single precision rounding toward zero, with denormals flushed on input and output, agrees
// with the console wherever operands and result are ordinary numbers (exponents 1 to 254).
class HostTruncatingFloat : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(std::fegetenv(&saved_env_), 0);
        saved_csr_ = _mm_getcsr();
        ASSERT_EQ(std::fesetround(FE_TOWARDZERO), 0);
        _mm_setcsr(_mm_getcsr() | 0x8040u);  // flush to zero, denormals are zero
        // Probes the mode with a quotient that nearest rounding would end in AB. A fatal failure
        // here keeps the test body from running in the wrong mode.
        const __m128 third = _mm_div_ss(_mm_set_ss(1.0f), _mm_set_ss(3.0f));
        ASSERT_EQ(bits(third), 0x3EAAAAAAu) << "the host does not round toward zero";
    }
    // GoogleTest calls this even after a fatal failure in the body, so truncation and flushing do
    // not leak into later tests.
    void TearDown() override {
        _mm_setcsr(saved_csr_);
        std::fesetenv(&saved_env_);
    }

    static float host(std::uint32_t bits) { return std::bit_cast<float>(bits); }
    static std::uint32_t bits(__m128 v) { return std::bit_cast<std::uint32_t>(_mm_cvtss_f32(v)); }
    // Exponent 0 is left out because the host can hold subnormals there, and 255 because the host
    // reads it as infinity or NaN where the native format has numbers.
    static bool ordinary(std::uint32_t bits) {
        const std::uint32_t e = (bits >> 23) & 0xFF;
        return e >= 1 && e <= 254;
    }

    std::fenv_t saved_env_{};
    unsigned saved_csr_ = 0;
};

// Counts the comparisons and keeps the first eight failures, their text made only for those.
struct SweepReport {
    // Counts matches as well as failures, so a test can show that its filters left enough to
    // compare.
    std::int64_t compared = 0;
    std::vector<std::string> failures;
    template <class Describe>
    void check(bool same, Describe&& describe) {
        ++compared;
        if (!same && failures.size() < 8) failures.push_back(describe());
    }
};

TEST_F(HostTruncatingFloat, AgreesWithArithmeticOnOrdinaryNumbers) {
    std::mt19937 engine{20261215};
    const auto random = [&] { return static_cast<std::uint32_t>(engine()); };
    // Operands near each other's exponent exercise cancellation and the alignment shifts.
    const auto near = [&](std::uint32_t of) {
        // The offset is -30 to 30, taken in signed arithmetic so that the clamp sees values below
        // 1. Clamping keeps the operand ordinary, and the pair is not lost to the filter below.
        const int e = static_cast<int>((of >> 23) & 0xFF) + static_cast<int>(random() % 61) - 30;
        const std::uint32_t exponent = static_cast<std::uint32_t>(std::clamp(e, 1, 254));
        return (random() & 0x807FFFFFu) | (exponent << 23);
    };
    SweepReport add, sub, mul, div;
    for (int i = 0; i < 600000; ++i) {
        const std::uint32_t a = random();
        const std::uint32_t b = i % 2 == 0 ? near(a) : random();
        if (!ordinary(a) || !ordinary(b)) continue;
        const __m128 ha = _mm_set_ss(host(a));
        const __m128 hb = _mm_set_ss(host(b));
        const struct {
            // A reference, so the counts from each pass add up in the four reports declared
            // outside the loop.
            SweepReport& report;
            std::uint32_t host, native;
            char op;
        } results[] = {
            {add, bits(_mm_add_ss(ha, hb)), native_plus(w(a), w(b)).bits, '+'},
            {sub, bits(_mm_sub_ss(ha, hb)), native_minus(w(a), w(b)).bits, '-'},
            {mul, bits(_mm_mul_ss(ha, hb)), native_mul(w(a), w(b)).bits, '*'},
            {div, bits(_mm_div_ss(ha, hb)), native_div(w(a), w(b)).bits, '/'},
        };
        for (const auto& r : results) {
            // Both results need the test. For 2^127 x 2 the truncating host stops at 0x7F7FFFFF,
            // which looks ordinary, while the native product is 0x7F800000 with exponent 255.
            if (!ordinary(r.host) || !ordinary(r.native)) continue;
            r.report.check(r.host == r.native, [&] {
                return fmt::format("{:08X} {} {:08X}: host {:08X}, native {:08X}", a, r.op, b, r.host, r.native);
            });
        }
    }
    for (const auto* report : {&add, &sub, &mul, &div}) {
        // Guards against a sweep that passes because nearly every pair was filtered out.
        EXPECT_GT(report->compared, 200000);
        EXPECT_TRUE(report->failures.empty()) << fmt::format("{}", fmt::join(report->failures, "\n"));
    }
}

TEST_F(HostTruncatingFloat, AgreesWithSquareRootOnEverySignificand) {
    // Exponents 127 and 128 give the two parities; together they cover every input of the integer root.
    SweepReport report;
    for (std::uint32_t exponent : {127u, 128u}) {
        for (std::uint32_t fraction = 0; fraction < (1u << 23); ++fraction) {
            const std::uint32_t x = (exponent << 23) | fraction;
            const std::uint32_t host_root = bits(_mm_sqrt_ss(_mm_set_ss(host(x))));
            const std::uint32_t native_root = native_sqrt(w(x)).bits;
            // Only mismatches are passed on in this loop, so the report's count of comparisons
            // says nothing about coverage here; the loop bounds do, with 2 x 2^23 inputs.
            if (host_root != native_root)
                report.check(false, [&] {
                    return fmt::format("sqrt {:08X}: host {:08X}, native {:08X}", x, host_root, native_root);
                });
        }
    }
    EXPECT_TRUE(report.failures.empty()) << fmt::format("{}", fmt::join(report.failures, "\n"));

    std::mt19937 engine{99};
    const auto random = [&] { return static_cast<std::uint32_t>(engine()); };
    SweepReport sweep;
    for (int i = 0; i < 300000; ++i) {
        const std::uint32_t x = random();
        if (!ordinary(x)) continue;
        // The host gets the operand without its sign, since an IEEE root of a negative number is
        // NaN, while the native root ignores the sign.
        const std::uint32_t host_root = bits(_mm_sqrt_ss(_mm_set_ss(host(x & 0x7FFFFFFFu))));
        const std::uint32_t native_root = native_sqrt(w(x)).bits;
        sweep.check(host_root == native_root, [&] {
            return fmt::format("sqrt {:08X}: host {:08X}, native {:08X}", x, host_root, native_root);
        });
    }
    EXPECT_TRUE(sweep.failures.empty()) << fmt::format("{}", fmt::join(sweep.failures, "\n"));
}

TEST_F(HostTruncatingFloat, AgreesWithConversions) {
    std::mt19937 engine{4242};
    const auto random = [&] { return static_cast<std::uint32_t>(engine()); };
    SweepReport to_int, to_float;
    for (int i = 0; i < 400000; ++i) {
        // Words around the integer range, so that most convert without saturating.
        const std::uint32_t x = (random() & 0x807FFFFFu) | ((100u + random() % 60u) << 23);
        // Exponent 158 means 2^31 or more in magnitude. The host answers an out-of-range value
        // with 0x80000000 for either sign, while the native conversion saturates by sign, so such
        // words are not compared.
        if (((x >> 23) & 0xFF) < 158) {
            const std::int32_t host_int = _mm_cvttss_si32(_mm_set_ss(host(x)));
            const std::int32_t native_int = native_f32_to_i32(w(x));
            to_int.check(host_int == native_int,
                         [&] { return fmt::format("int {:08X}: host {}, native {}", x, host_int, native_int); });
        }
        // An arithmetic shift by 0 to 31 spreads the magnitudes, from small integers that convert
        // exactly to wide ones that must be truncated.
        const std::int32_t signed_n = static_cast<std::int32_t>(random()) >> (random() % 32);
        // This conversion follows the rounding mode that the fixture sets, unlike the
        // float-to-integer one above, which truncates in any mode.
        const std::uint32_t host_float = bits(_mm_cvtsi32_ss(_mm_setzero_ps(), signed_n));
        const std::uint32_t native_float = native_i32_to_f32(signed_n).bits;
        to_float.check(host_float == native_float, [&] {
            return fmt::format("float {}: host {:08X}, native {:08X}", signed_n, host_float, native_float);
        });
    }
    EXPECT_TRUE(to_int.failures.empty()) << fmt::format("{}", fmt::join(to_int.failures, "\n"));
    EXPECT_TRUE(to_float.failures.empty()) << fmt::format("{}", fmt::join(to_float.failures, "\n"));
}

}  // namespace
}  // namespace ostwend::data
