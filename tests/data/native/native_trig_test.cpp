#include "data/native/native_trig.hpp"

#include "support/host_modes.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include <fmt/format.h>

namespace ostwend::data {
namespace {

using support::native_value;
using support::w;

TEST(NativeTrigTables, HoldTheListedEntries) {
    using namespace native_reduction;
    EXPECT_EQ(npio2_hw[0], 0x3FC90F00u);
    EXPECT_EQ(npio2_hw[1], 0x40490F00u);
    EXPECT_EQ(npio2_hw[2], 0x4096CB00u);
    EXPECT_EQ(npio2_hw[30], 0x4242C700u);
    EXPECT_EQ(two_over_pi[0], 0xA2);
    EXPECT_EQ(two_over_pi[1], 0xF9);
    EXPECT_EQ(two_over_pi[2], 0x83);
    EXPECT_EQ(two_over_pi[3], 0x6E);
    EXPECT_EQ(two_over_pi[38], 0xD2);
    EXPECT_EQ(two_over_pi[39], 0xE0);
}

TEST(NativeTrigTables, MultiplesOfHalfPiAgreeWithTwoOverPi) {
    // Each npio2_hw word W must bracket n·π/2: W ≤ n·π/2 < W + 256 units. With T = floor(2^64·2/π) that is
    // M·(T + 1) ≤ n·2^(64−k) and n·2^(64−k) < (M + 256)·T, for W = M·2^k; exact in 128 bits.
    unsigned __int128 t = 0;
    for (int i = 0; i < 8; ++i) t = (t << 8) | static_cast<unsigned>(native_reduction::two_over_pi[i]);
    for (std::uint32_t n = 1; n <= 31; ++n) {
        const std::uint32_t word = native_reduction::npio2_hw[n - 1];
        const unsigned __int128 m = (word & 0x7FFFFFu) | 0x800000u;
        const int k = static_cast<int>((word >> 23) & 0xFF) - 150;
        const unsigned __int128 scaled_n = static_cast<unsigned __int128>(n) << (64 - k);
        EXPECT_LE(m * (t + 1), scaled_n) << n;
        EXPECT_LT(scaled_n, (m + 256) * t) << n;
    }
}

TEST(NativeTrig, WorkedValues) {
    const struct {
        std::uint32_t x, sin, cos;
    } sin_cos[] = {
        {0x80000000, 0x80000000, 0x3F800000},  // -0
        {0x3FC90FDB, 0x3F7FFFFF, 0xB33BBE2E},  // π/2
        {0x40490FDB, 0xB3BBBE2E, 0xBF7FFFFF},  // π
        {0x501502F9, 0xBEF99A63, 0x3F5F84C4},  // 10^10, the large reduction
        {0x7FFFFFFF, 0xBF63ED89, 0x3EE91BBE},  // exponent 255 is an ordinary number
    };
    for (const auto& c : sin_cos) {
        const NativeSinCos r = native_sin_cos(w(c.x));
        EXPECT_EQ(r.sin.bits, c.sin) << fmt::format("sin {:08X}", c.x);
        EXPECT_EQ(r.cos.bits, c.cos) << fmt::format("cos {:08X}", c.x);
    }

    const NativeRemPio2 hundred = native_rem_pio2(w(0x42C80000));
    EXPECT_EQ(hundred.n, 64);
    EXPECT_EQ(hundred.y0.bits, 0xBF07ED51u);
    EXPECT_EQ(hundred.y1.bits, 0xB1840000u);
    const NativeRemPio2 minus_hundred = native_rem_pio2(w(0xC2C80000));
    EXPECT_EQ(minus_hundred, (NativeRemPio2{-64, w(0x3F07ED51), w(0x31840000)}));

    EXPECT_EQ(native_kernel_tan(w(0x3F490FDA), w(0), 1).bits, 0x3F7FFFFEu);
    EXPECT_EQ(native_kernel_tan(w(0x00000000), w(0), -1).bits, 0x7FFFFFFFu);
    EXPECT_EQ(native_kernel_tan(w(0x80000000), w(0), -1).bits, 0x7FFFFFFFu);
    EXPECT_EQ(native_kernel_tan(w(0x80000001), w(0), -1).bits, 0x7FFFFFFFu) << "-1 / -zero";

    EXPECT_EQ(native_fov_distance(w(0x42700000), 512).bits, 0x43DDB3D9u);  // 60 degrees
    EXPECT_EQ(native_fov_distance(w(0x00000000), 512).bits, 0x7FFFFFFFu);
}

// The truncating arithmetic costs a few units against the exact functions, never more; a wrong constant,
// branch or table chunk shows up as a large error.
// The kernels as host chains against their word-by-word rules: arguments up to π/4 (tiny ones included),
// and tails of every size, zero and zero-exponent words among them, so that chains leaving the range are seen.
TEST(NativeTrig, KernelChainsMatchTheWordRules) {
    std::mt19937 engine{4711};
    const auto random = [&] { return static_cast<std::uint32_t>(engine()); };
    int failures = 0;
    for (int i = 0; i < 400000; ++i) {
        const std::uint32_t x = i % 3 == 0 ? (random() % 0x3F490FDBu) | (random() & 0x80000000u)
                                           : (random() & 0x807FFFFFu) | ((100 + random() % 27) << 23);
        // Now and then a tail near the top of the range or of exponent 255, where the chains saturate.
        const std::uint32_t tail_exponent = random() % 4 == 0 ? 0 : random() % 8 == 0 ? 200 + random() % 56 : random() % 130;
        const std::uint32_t y = (random() & 0x807FFFFFu) | (tail_exponent << 23);
        const bool iy = (random() & 1) != 0;
        const NativeFloat sin = native_kernel_sin(w(x), w(y), iy), sin_rule = native_kernel_sin_exact(w(x), w(y), iy);
        const NativeFloat cos = native_kernel_cos(w(x), w(y)), cos_rule = native_kernel_cos_exact(w(x), w(y));
        const NativeSinCos unit = native_kernel_sin_cos(w(x), w(y), iy);
        if ((sin != sin_rule || cos != cos_rule || unit.sin != sin_rule || unit.cos != cos_rule) && ++failures <= 8)
            ADD_FAILURE() << fmt::format("x {:08X} y {:08X} iy {}: sin {:08X} {:08X} / {:08X}, cos {:08X} {:08X} / {:08X}",
                                         x, y, iy, sin.bits, unit.sin.bits, sin_rule.bits, cos.bits, unit.cos.bits,
                                         cos_rule.bits);
    }
}

// The edge words of the reductions and kernels: zeros and zero-exponent words, the bounds of each reduction
// step, words near multiples of π/2 (long cancellations, tiny remainders with tails of every size), exponents
// around the large reduction's start, and exponent 255.
std::vector<std::uint32_t> reduction_edge_words() {
    std::vector<std::uint32_t> words{0x00000000, 0x80000000, 0x00000001, 0x007FFFFF, 0x807FFFFF, 0x32000000,
                                     0x31FFFFFF, 0x39800000, 0x397FFFFF, 0x3F490FD8, 0x3F490FD9, 0x3F490FDA,
                                     0x3F7FFFFF, 0x3F800000, 0x4016CBE3, 0x4016CBE4, 0x43490F80, 0x43490F81,
                                     0x437FFFFF, 0x43800000, 0x7F800000, 0x7FFFFFFF, 0x7F7FFFFF};
    for (std::uint32_t m = 0x3FC90FC0; m <= 0x3FC90FE0; ++m) words.push_back(m);  // about π/2
    for (const std::uint32_t hw : native_reduction::npio2_hw)
        for (std::uint32_t d = 0; d < 0x200; d += 3) words.push_back(hw + d);
    for (std::uint32_t exponent = 133; exponent <= 137; ++exponent)
        for (const std::uint32_t fraction : {0x000000u, 0x000001u, 0x400000u, 0x7FFFFFu})
            words.push_back((exponent << 23) | fraction);
    // Large words whose reduction needs more chunks of 2/π: two or more at once, a lowest chunk weight
    // below 2^-96, more than 12 chunks.
    for (const std::uint32_t x : {0x43800517u, 0x4380CE27u, 0x50000006u, 0x5C801A65u, 0x6900007Fu, 0x7580003Au,
                                  0x43914C75u, 0x44114C75u, 0x508FFD14u, 0x5C869C66u, 0x6902216Fu, 0x758156B2u,
                                  0x474D246Fu, 0x47CD246Fu, 0x48157C22u, 0x4A2562AEu, 0x500FFD14u, 0x5FD31992u,
                                  0x6A1976F1u, 0x6B1976F1u, 0x6C1976F1u, 0x77BE3688u})
        words.push_back(x);
    const std::size_t count = words.size();
    for (std::size_t i = 0; i < count; ++i) words.push_back(words[i] ^ 0x80000000u);
    return words;
}

// Seeded words of every exponent (many of each large-reduction exponent, 135 to 255), words just around
// n·π/2 for n up to 2^8 (the remainders' tails, and the kernels' tails with them, come in every size) and the
// edge words: the fast reduction and sine/cosine give the word rules' bits.
TEST(NativeTrig, ReductionAndSinCosMatchTheWordRules) {
    std::vector<std::uint32_t> inputs = reduction_edge_words();
    for (const NativeFloat x : support::native_words(21, 60000, 0, 255)) inputs.push_back(x.bits);
    for (const NativeFloat x : support::native_words(22, 120000, 135, 255)) inputs.push_back(x.bits);
    std::mt19937 engine{2024};
    for (int i = 0; i < 60000; ++i) {
        const double near = static_cast<double>(1 + engine() % 256) * (std::numbers::pi / 2);
        const auto bits = std::bit_cast<std::uint32_t>(static_cast<float>(near));
        const auto offset = static_cast<std::uint32_t>(engine() % 64) - 32u;
        inputs.push_back((bits + offset) | (static_cast<std::uint32_t>(engine()) & 0x80000000u));
    }
    int failures = 0;
    for (const std::uint32_t x : inputs) {
        const NativeRemPio2 r = native_rem_pio2(w(x)), r_rule = native_rem_pio2_exact(w(x));
        const NativeSinCos sc = native_sin_cos(w(x)), sc_rule = native_sin_cos_exact(w(x));
        if ((r != r_rule || sc != sc_rule) && ++failures <= 8)
            ADD_FAILURE() << fmt::format("{:08X}: n {} / {}, y0 {:08X} / {:08X}, y1 {:08X} / {:08X}, sin {:08X} / "
                                         "{:08X}, cos {:08X} / {:08X}",
                                         x, r.n, r_rule.n, r.y0.bits, r_rule.y0.bits, r.y1.bits, r_rule.y1.bits,
                                         sc.sin.bits, sc_rule.sin.bits, sc.cos.bits, sc_rule.cos.bits);
    }
}

// The forms hosts without AVX-512 take (the host unit under one scope, each step unchecked where shown to stay
// in range), on any host, over the same kinds of inputs as above, and the edge words inside a caller's scope.
TEST(NativeTrig, UnitFormsMatchTheWordRules) {
    std::vector<std::uint32_t> inputs = reduction_edge_words();
    // Large words whose tail y1 takes a unit from the last piece of π/2 in the smallest sum (one word in
    // millions does).
    for (const std::uint32_t x : {0xDEDA12C8u, 0xCD1FC9ABu, 0x79C85A21u, 0xF9CF8A99u}) inputs.push_back(x);
    for (const NativeFloat x : support::native_words(31, 60000, 0, 255)) inputs.push_back(x.bits);
    for (const NativeFloat x : support::native_words(32, 120000, 135, 255)) inputs.push_back(x.bits);
    std::mt19937 engine{2025};
    for (int i = 0; i < 60000; ++i) {
        const double near = static_cast<double>(1 + engine() % 256) * (std::numbers::pi / 2);
        const auto bits = std::bit_cast<std::uint32_t>(static_cast<float>(near));
        const auto offset = static_cast<std::uint32_t>(engine() % 64) - 32u;
        inputs.push_back((bits + offset) | (static_cast<std::uint32_t>(engine()) & 0x80000000u));
    }
    int failures = 0;
    const auto sweep = [&](const char* where, const std::vector<std::uint32_t>& words) {
        for (const std::uint32_t x : words) {
            const NativeRemPio2 r = native_rem_pio2_on_unit(w(x)), r_rule = native_rem_pio2_exact(w(x));
            const NativeSinCos sc = native_sin_cos_on_unit(w(x)), sc_rule = native_sin_cos_exact(w(x));
            if ((r != r_rule || sc != sc_rule) && ++failures <= 8)
                ADD_FAILURE() << fmt::format("{} {:08X}: n {} / {}, y0 {:08X} / {:08X}, y1 {:08X} / {:08X}, sin "
                                             "{:08X} / {:08X}, cos {:08X} / {:08X}",
                                             where, x, r.n, r_rule.n, r.y0.bits, r_rule.y0.bits, r.y1.bits,
                                             r_rule.y1.bits, sc.sin.bits, sc_rule.sin.bits, sc.cos.bits, sc_rule.cos.bits);
        }
    };
    sweep("alone", inputs);
    {
        const NativeHostUnit unit;
        sweep("in a scope", reduction_edge_words());
    }
}

TEST(NativeTrig, UnitKernelsMatchTheWordRules) {
    std::mt19937 engine{78};
    int failures = 0;
    const auto check = [&](std::uint32_t x, std::uint32_t y, bool iy) {
        const NativeSinCos k = native_kernel_sin_cos_on_unit(w(x), w(y), iy);
        const NativeSinCos rule{native_kernel_sin_exact(w(x), w(y), iy), native_kernel_cos_exact(w(x), w(y))};
        if (k != rule && ++failures <= 8)
            ADD_FAILURE() << fmt::format("x {:08X} y {:08X} iy {}: {:08X} {:08X} / {:08X} {:08X}", x, y, iy, k.sin.bits,
                                         k.cos.bits, rule.sin.bits, rule.cos.bits);
    };
    // Both sides of the bounds where every step stays in range, and tails of every exponent (255 included).
    for (const std::uint32_t ex : {0u, 1u, 99u, 100u, 101u, 114u, 115u, 116u, 125u, 126u})
        for (const std::uint32_t ey : {0u, 1u, 26u, 27u, 28u, ex - 11, ex - 10, ex - 9, ex, 200u, 255u})
            for (int i = 0; i < 300; ++i) {
                const std::uint32_t x = (ex << 23) | (engine() & 0x807FFFFFu);
                const std::uint32_t y = ey == 0 ? engine() & 0x80000000u : ((ey & 0xFFu) << 23) | (engine() & 0x807FFFFFu);
                check(x, y, false);
                check(x, y, true);
            }
    for (const std::uint32_t x : {0x3F7FFFFFu, 0x3F800000u, 0x3F490FDBu, 0xBF7FFFFFu, 0x31FFFFFFu, 0x32000000u})
        for (const std::uint32_t y : {0x00000000u, 0x80000000u, 0x33000000u, 0x35000001u, 0xB4FFFFFFu, 0x7F7FFFFFu})
            check(x, y, true);
}

// The kernels on both sides of the bounds where every step can be shown to stay in range: arguments of
// exponent 99 to 101, 114 to 116 and up to 1, tails of exponent 26 to 28 and within 9 to 11 of the argument's.
TEST(NativeTrig, KernelsMatchTheWordRulesAtTheRangeBounds) {
    std::mt19937 engine{77};
    int failures = 0;
    for (const std::uint32_t ex : {99u, 100u, 101u, 114u, 115u, 116u, 125u, 126u})
        for (const std::uint32_t ey : {0u, 1u, 26u, 27u, 28u, ex - 11, ex - 10, ex - 9, ex})
            for (int i = 0; i < 400; ++i) {
                const std::uint32_t x = (ex << 23) | (engine() & 0x807FFFFFu);
                const std::uint32_t y = ey == 0 ? engine() & 0x80000000u : (ey << 23) | (engine() & 0x807FFFFFu);
                for (const bool iy : {false, true}) {
                    const NativeSinCos k = native_kernel_sin_cos(w(x), w(y), iy);
                    const NativeSinCos rule{native_kernel_sin_exact(w(x), w(y), iy), native_kernel_cos_exact(w(x), w(y))};
                    if (k != rule && ++failures <= 8)
                        ADD_FAILURE() << fmt::format("x {:08X} y {:08X} iy {}: {:08X} {:08X} / {:08X} {:08X}", x, y,
                                                     iy, k.sin.bits, k.cos.bits, rule.sin.bits, rule.cos.bits);
                }
            }
    for (const std::uint32_t x : {0x3F7FFFFFu, 0x3F800000u, 0x3F490FDBu, 0xBF7FFFFFu})
        for (const std::uint32_t y : {0x00000000u, 0x80000000u, 0x33000000u, 0x35000001u, 0xB4FFFFFFu}) {
            const NativeSinCos k = native_kernel_sin_cos(w(x), w(y), true);
            EXPECT_EQ(k.sin, native_kernel_sin_exact(w(x), w(y), true)) << fmt::format("{:08X} {:08X}", x, y);
            EXPECT_EQ(k.cos, native_kernel_cos_exact(w(x), w(y))) << fmt::format("{:08X} {:08X}", x, y);
        }
}

#if defined(__x86_64__)
// The forms in host doubles, without a scope, against the word rules in every rounding and flush mode of the
// thread: the reduction and sine/cosine (in both instruction forms) over the inputs of the checks above (seeded
// words of every exponent, words around n·π/2, the edge words).
TEST(NativeTrig, DoubleFormsMatchTheWordRulesInEveryMode) {
    std::vector<std::uint32_t> inputs = reduction_edge_words();
    for (const NativeFloat x : support::native_words(41, 40000, 0, 255)) inputs.push_back(x.bits);
    for (const NativeFloat x : support::native_words(42, 40000, 100, 134)) inputs.push_back(x.bits);
    std::mt19937 engine{2026};
    for (int i = 0; i < 40000; ++i) {
        const double near = static_cast<double>(1 + engine() % 256) * (std::numbers::pi / 2);
        const auto bits = std::bit_cast<std::uint32_t>(static_cast<float>(near));
        const auto offset = static_cast<std::uint32_t>(engine() % 64) - 32u;
        inputs.push_back((bits + offset) | (static_cast<std::uint32_t>(engine()) & 0x80000000u));
    }
    support::in_every_mode([&](const char* mode) {
        int failures = 0;
        for (const std::uint32_t x : inputs) {
            const NativeRemPio2 r = native_rem_pio2_in_doubles(w(x)), r_rule = native_rem_pio2_exact(w(x));
            const NativeSinCos sc_rule = native_sin_cos_exact(w(x));
            const NativeSinCos two = native_sin_cos_in_doubles_as(w(x), DoubleForm::two_operand);
            const NativeSinCos three = native_sin_cos_in_doubles_as(w(x), DoubleForm::three_operand);
            if ((r != r_rule || two != sc_rule || three != sc_rule) && ++failures <= 8)
                ADD_FAILURE() << fmt::format("{} {:08X}: n {} / {}, y0 {:08X} / {:08X}, y1 {:08X} / {:08X}, sin "
                                             "{:08X} {:08X} / {:08X}, cos {:08X} {:08X} / {:08X}",
                                             mode, x, r.n, r_rule.n, r.y0.bits, r_rule.y0.bits, r.y1.bits,
                                             r_rule.y1.bits, two.sin.bits, three.sin.bits, sc_rule.sin.bits,
                                             two.cos.bits, three.cos.bits, sc_rule.cos.bits);
        }
    });
}

// The kernels in doubles at the edges of where they run: arguments either side of 2^-27, 2^-20, 2^-12, 2^-10,
// the cosine's splits at 0x3E99999A and 0x3F480001 and 1; tails of every size, around the bounds (exponent 27,
// 35 and 10 below the argument's) and between, zeros of both signs; and tails made to cancel a sum of the series (y near
// 2x³/120, x³/24, x³/6 and x⁵/120), where a difference leaves only its last bits to the sums after it.
// Every case in each rounding and flush mode of the thread.
TEST(NativeTrig, DoubleKernelsMatchTheWordRulesInEveryMode) {
    std::mt19937 engine{79};
    const auto random = [&] { return static_cast<std::uint32_t>(engine()); };
    struct Case {
        std::uint32_t x, y;
    };
    std::vector<Case> cases;
    const auto near = [&](std::uint32_t at) { return at + (random() % 5) - 2; };
    std::vector<std::uint32_t> arguments;
    for (const std::uint32_t ex : {99u, 100u, 101u, 106u, 107u, 108u, 114u, 115u, 116u, 117u, 118u, 124u, 125u, 126u})
        for (int i = 0; i < 40; ++i) arguments.push_back((ex << 23) | (random() & 0x7FFFFFu));
    for (const std::uint32_t at : {0x32000000u, 0x35800000u, 0x39800000u, 0x3A800000u, 0x3E99999Au, 0x3F480001u,
                                   0x3F000000u, 0x3F7FFFFFu, 0x3F800000u})
        for (int i = 0; i < 8; ++i) arguments.push_back(near(at));
    for (const std::uint32_t x : arguments) {
        const std::uint32_t ex = x >> 23;
        const auto tail = [&](std::uint32_t ey) {
            const std::uint32_t y = ey == 0 ? random() & 0x80000000u : ((ey & 0xFFu) << 23) | (random() & 0x807FFFFFu);
            cases.push_back({x | (random() & 0x80000000u), y});
        };
        for (const std::uint32_t ey : {0u, 1u, 26u, 27u, 28u, ex - 36, ex - 35, ex - 34, ex - 11, ex - 10, ex - 9, ex})
            tail(ey);
        for (int i = 0; i < 40; ++i) tail(27 + random() % (ex - 26));
        // Tails that cancel a term of the series to its last bits, either sign of argument.
        const double v = native_value(w(x));
        for (const double target : {2 * v * v * v / 120, v * v * v / 24, v * v * v / 6, v * v * v * v * v / 120})
            for (int i = 0; i < 6; ++i) {
                const auto y = std::bit_cast<std::uint32_t>(static_cast<float>(target)) + (random() % 9) - 4;
                const std::uint32_t sign = random() & 0x80000000u;
                cases.push_back({x | sign, y | sign});
                cases.push_back({x | sign, y | (sign ^ 0x80000000u)});
            }
    }
    // Arguments above 0.6 with tails too small to move a double sum: only the truncation sees them.
    for (int i = 0; i < 8000; ++i)
        cases.push_back({(0x3F19999Au + random() % 0x666666u) | (random() & 0x80000000u),
                         ((27 + random() % 47) << 23) | (random() & 0x807FFFFFu)});
    support::in_every_mode([&](const char* mode) {
        int failures = 0;
        for (const Case& c : cases)
            for (const bool iy : {false, true}) {
                const NativeSinCos k = native_kernel_sin_cos_in_doubles(w(c.x), w(c.y), iy);
                const NativeSinCos rule{native_kernel_sin_exact(w(c.x), w(c.y), iy), native_kernel_cos_exact(w(c.x), w(c.y))};
                if (k != rule && ++failures <= 8)
                    ADD_FAILURE() << fmt::format("{}: x {:08X} y {:08X} iy {}: {:08X} {:08X} / {:08X} {:08X}", mode, c.x,
                                                 c.y, iy, k.sin.bits, k.cos.bits, rule.sin.bits, rule.cos.bits);
            }
    });
}
#endif

TEST(NativeTrig, StaysCloseToTheExactFunctions) {
    const struct {
        const char* name;
        std::uint32_t min_exponent, max_exponent;
    } ranges[] = {
        {"small", 90, 126}, {"one step", 126, 128}, {"medium", 128, 134}, {"large", 134, 170}, {"huge", 170, 255},
    };
    for (const auto& range : ranges) {
        SCOPED_TRACE(range.name);
        int failures = 0;
        for (const NativeFloat x : support::native_words(11, 20000, range.min_exponent, range.max_exponent)) {
            const double v = native_value(x);
            const NativeSinCos r = native_sin_cos(x);
            const double tolerance = 8 * 0x1p-24;  // a few units of 1.0, as the results lie in [-1, 1]
            const bool sin_ok = std::fabs(native_value(r.sin) - std::sin(v)) <= tolerance;
            const bool cos_ok = std::fabs(native_value(r.cos) - std::cos(v)) <= tolerance;
            const double tan_exact = std::tan(v);
            const double tan_error = std::fabs(native_value(native_tan(x)) - tan_exact);
            const bool tan_ok = tan_error <= 8 * support::native_ulp(tan_exact) + tolerance * (1 + tan_exact * tan_exact);
            if ((!sin_ok || !cos_ok || !tan_ok) && ++failures <= 5)
                ADD_FAILURE() << fmt::format("{:08X}: sin {:08X} ({}), cos {:08X} ({}), tan {}", x.bits, r.sin.bits,
                                             std::sin(v), r.cos.bits, std::cos(v), tan_ok);
        }
    }
}

}  // namespace
}  // namespace ostwend::data
