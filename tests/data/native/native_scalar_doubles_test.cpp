// The double forms of the scalar sum, product and quotient (the path of hosts that cannot round toward zero by
// instruction) against the integer rules: the words they give, and which operands they hand back to the rule,
// in every rounding mode of the thread and inside a NativeHostUnit scope.

#include "data/native/native_float.hpp"
#include "support/host_modes.hpp"

#if defined(__x86_64__)

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace ostwend::data {
namespace {

using native_detail::double_product_word;
using native_detail::double_quotient_word;
using native_detail::double_sum_pair;
using native_detail::double_sum_word;
using native_detail::word_pair;
using support::in_every_mode;

constexpr std::uint32_t exponent_of(std::uint32_t x) { return (x >> 23) & 0xFFu; }

std::uint32_t exact_word(char op, std::uint32_t a, std::uint32_t b) {
    switch (op) {
        case '+': return native_add_exact(NativeFloat{a}, NativeFloat{b}, false).bits;
        case '-': return native_add_exact(NativeFloat{a}, NativeFloat{b}, true).bits;
        case '*': return native_mul_exact(NativeFloat{a}, NativeFloat{b}).bits;
        default: return native_div_exact(NativeFloat{a}, NativeFloat{b}).bits;
    }
}

bool double_form(char op, std::uint32_t a, std::uint32_t b, std::uint32_t& out) {
    switch (op) {
        case '+': return double_sum_word(a, b, out);
        case '-': return double_sum_pair(word_pair(a, b), true, out);
        case '*': return double_product_word(a, b, out);
        default: return double_quotient_word(a, b, out);
    }
}

/// Whether the double form must give the word itself: no operand of exponent 255 (the host reads it as infinity
/// or NaN), no divisor of exponent 0 and no result of exponent 255 or saturated; a sum also hands back a zero
/// and a result below the smallest normal.
bool form_takes(char op, std::uint32_t a, std::uint32_t b, std::uint32_t exact) {
    const bool operands = exponent_of(a) != 0xFFu && exponent_of(b) != 0xFFu && (op != '/' || exponent_of(b) != 0);
    const std::uint32_t e = exponent_of(exact);
    return operands && e != 0xFFu && ((op != '+' && op != '-') || e != 0);
}

class FormCheck {
public:
    void operator()(char op, std::uint32_t a, std::uint32_t b) {
        ++compared_;
        const std::uint32_t expected = exact_word(op, a, b);
        std::uint32_t got = 0;
        const bool took = double_form(op, a, b, got);
        if (took != form_takes(op, a, b, expected))
            fail(fmt::format("{:08X} {} {:08X}: the double form {} the operands", a, op, b, took ? "took" : "refused"));
        else if (took && got != expected)
            fail(fmt::format("{:08X} {} {:08X}: double form {:08X}, integer rule {:08X}", a, op, b, got, expected));
    }
    // Every operation the way the public forms call it: the sum both ways round and as a difference.
    void all(std::uint32_t a, std::uint32_t b) {
        (*this)('+', a, b);
        (*this)('+', b, a);
        (*this)('+', a, b ^ NATIVE_SIGN_BIT);
        (*this)('*', a, b);
        (*this)('/', a, b);
        (*this)('/', b, a);
    }
    std::int64_t compared() const { return compared_; }
    void report(const std::string& where) const {
        EXPECT_EQ(failures_, 0) << where << ":\n" << fmt::format("{}", fmt::join(shown_, "\n"));
    }

private:
    void fail(std::string&& what) {
        if (++failures_ <= 8) shown_.push_back(std::move(what));
    }
    std::int64_t compared_ = 0;
    int failures_ = 0;
    std::vector<std::string> shown_;
};

// Signed zeros, zero-exponent words, exponents 1, 254 and 255, the largest finite word, powers of two and full
// significands, and words whose sums, products and quotients cross 2^-126 and 2^128.
constexpr std::uint32_t EDGE_WORDS[] = {
    0x00000000, 0x80000000, 0x00000001, 0x807FFFFF, 0x00400000, 0x00800000, 0x80800000, 0x00800001, 0x80FFFFFF,
    0x01000000, 0x0D800000, 0x0E000000, 0x3F000000, 0x3F800000, 0xBF800000, 0x3F800001, 0xBF7FFFFF, 0x3FFFFFFF,
    0x40000000, 0x40400000, 0xC0490FDB, 0x4D800000, 0x4E000001, 0x5F800000, 0x7E800000, 0x7F000000, 0xFF000000,
    0x7F7FFFFE, 0x7F7FFFFF, 0xFF7FFFFF, 0x7F800000, 0xFF800000, 0x7F800001, 0x7FFFFFFF, 0xFFC00000,
};

TEST(NativeScalarDoubles, EdgeWordsInEveryMode) {
    in_every_mode([](const char* mode) {
        FormCheck check;
        for (const std::uint32_t a : EDGE_WORDS)
            for (const std::uint32_t b : EDGE_WORDS) check.all(a, b);
        check.report(mode);
    });
}

// The sum at every exponent gap from 0 to 60 between the edges of the exponent range, both signs, with the
// full significand, the power of two and random fractions on either side.
TEST(NativeScalarDoubles, SumsAtEveryGapInEveryMode) {
    in_every_mode([](const char* mode) {
        std::mt19937 engine{2027};
        const auto random = [&] { return static_cast<std::uint32_t>(engine()); };
        FormCheck check;
        for (std::uint32_t large_exponent : {1u, 2u, 29u, 30u, 33u, 61u, 127u, 200u, 253u, 254u})
            for (std::uint32_t gap = 0; gap <= 60 && gap < large_exponent; ++gap)
                for (int i = 0; i < 48; ++i) {
                    const std::uint32_t fractions[] = {0u, 0x7FFFFFu, 1u, random() & 0x7FFFFFu};
                    const std::uint32_t large = (random() & NATIVE_SIGN_BIT) | (large_exponent << 23) | fractions[i % 4];
                    const std::uint32_t small =
                        (random() & NATIVE_SIGN_BIT) | ((large_exponent - gap) << 23) | fractions[(i / 4) % 4];
                    check('+', large, small);
                    check('+', small, large);
                    check('+', large, small ^ NATIVE_SIGN_BIT);
                }
        EXPECT_GT(check.compared(), 50000);
        check.report(mode);
    });
}

// Pairs over every exponent, weighted toward the gaps around the exact range (27 to 33) and past a double's
// reach (50 to 56), cancellation, and products and quotients at either edge of the range.
TEST(NativeScalarDoubles, SeededPairsInEveryMode) {
    in_every_mode([](const char* mode) {
        std::mt19937 engine{60};
        const auto random = [&] { return static_cast<std::uint32_t>(engine()); };
        const auto with_exponent = [&](std::uint32_t e) { return (random() & 0x807FFFFFu) | ((e & 0xFFu) << 23); };
        FormCheck check;
        for (int i = 0; i < 300000; ++i) {
            const std::uint32_t a = i % 8 == 0 ? with_exponent(std::array<std::uint32_t, 4>{0, 1, 254, 255}[random() % 4])
                                               : (i % 8 == 1 ? random() & 0xFF800000u : random());
            const std::uint32_t ea = exponent_of(a);
            const std::uint32_t near = random() % 5 - 2;
            std::uint32_t b = random();
            switch (random() % 10) {
                case 0: b = with_exponent(ea - 27 - random() % 7); break;
                case 1: b = with_exponent(ea - 50 - random() % 7); break;
                case 2: b = (a ^ NATIVE_SIGN_BIT) ^ (random() & 7u); break;
                case 3: b = with_exponent(ea + near); break;
                case 4: b = with_exponent(128 - ea + near); break;  // a × b near 2^-126
                case 5: b = with_exponent(381 - ea + near); break;  // a × b near 2^128
                case 6: b = with_exponent(ea + 126 + near); break;  // a / b near 2^-126
                case 7: b = with_exponent(ea - 127 + near); break;  // a / b near 2^128
                default: break;
            }
            check.all(a, b);
        }
        check.report(mode);
    });
}

// Products and quotients whose truncated value lies a few units either side of the smallest normal and of the
// largest finite word, where the host's conversion of the truncated double may round up onto 2^-126 or saturate
// onto the largest finite word: the edge words times and over words a few units either side of one.
TEST(NativeScalarDoubles, ProductsAndQuotientsAtTheEdgesOfTheRangeInEveryMode) {
    in_every_mode([](const char* mode) {
        FormCheck check;
        for (const std::uint32_t edge : {0x00800000u, 0x7F7FFFFFu})
            for (std::uint32_t k = 0; k < 48; ++k)
                for (std::uint32_t j = 0; j < 48; ++j)
                    for (const std::uint32_t sign : {0u, NATIVE_SIGN_BIT}) {
                        const std::uint32_t a = edge == 0x00800000u ? edge + k : edge - k;
                        for (const std::uint32_t near_one : {0x3F800000u + j, 0x3F800000u - 1 - j}) {
                            check('*', a, near_one ^ sign);
                            check('/', a ^ sign, near_one);
                        }
                    }
        EXPECT_GT(check.compared(), 35000);
        check.report(mode);
    });
}

// Sums and differences whose value lies a few units either side of the smallest normal (an exponent-2 word less
// an exponent-1 word) and of the largest finite word and 2^128 (a word near the top plus one near its last
// place), both signs: the sum's range test reads the double's bits, and those at the edges go on to its exponent.
TEST(NativeScalarDoubles, SumsAndDifferencesAtTheEdgesOfTheRangeInEveryMode) {
    struct Edge {
        std::uint32_t large;
        std::uint32_t small;
        bool large_down;  // the large word steps below its start
    };
    const Edge edges[] = {
        {0x01000000u, 0x00800000u, false},  // 2^-125 less 2^-126 and a few units
        {0x01000000u, 0x00800000u, true},
        {0x7F7FFFFFu, 0x73800000u, true},   // the largest finite word plus about its last place
        {0x7F7FFFFFu, 0x73000000u, true},   // plus about half of it
        {0x7F000000u, 0x73000000u, false},  // 2^127 plus its last place, the top exponent's first words
    };
    in_every_mode([&](const char* mode) {
        FormCheck check;
        for (const Edge& edge : edges)
            for (std::uint32_t k = 0; k < 24; ++k)
                for (std::uint32_t j = 0; j < 24; ++j)
                    for (const std::uint32_t sign : {0u, NATIVE_SIGN_BIT}) {
                        const std::uint32_t a = (edge.large_down ? edge.large - k : edge.large + k) ^ sign;
                        const std::uint32_t b = (edge.small + j) ^ sign;
                        check('+', a, b);
                        check('+', b, a);
                        check('-', a, b);
                        check('-', a, b ^ NATIVE_SIGN_BIT);
                        check('-', b ^ NATIVE_SIGN_BIT, a);
                    }
        check.report(mode);
    });
}

// One operand through every significand at exponents where a form changes its reasoning, each sweep to nearest
// (where a double sum would absorb a small term) or inside a NativeHostUnit (rounding toward zero, denormals
// flushed).
struct Sweep {
    const char* name;
    std::uint32_t fixed;
    std::uint32_t swept_exponent;
    bool swept_first;
    bool scoped;
};

template <char Op>
void sweep_every_significand(const Sweep& sweep) {
    const auto run = [&] {
        FormCheck check;
        for (std::uint32_t fraction = 0; fraction < (1u << 23); ++fraction) {
            const std::uint32_t swept = (sweep.swept_exponent << 23) | fraction;
            if (sweep.swept_first) check(Op, swept, sweep.fixed);
            else check(Op, sweep.fixed, swept);
        }
        check.report(fmt::format("{}{}", sweep.name, sweep.scoped ? ", inside a NativeHostUnit" : ""));
    };
    if (sweep.scoped) {
        const NativeHostUnit unit;
        run();
    } else {
        run();
    }
}

// The exact range ends (gap 29), the floor starts (gap 32, where it compares fractions) and takes every small
// term (gap 33, the larger operand a power of two included), and cancellation.
TEST(NativeScalarDoubles, SumsOverEverySignificand) {
    const Sweep sweeps[] = {
        {"gap 29, opposite signs", 0xCD9A3C5Eu, 126, false, false},
        {"gap 32 about the floor, opposite signs", 0xCF9A3C5Eu, 127, false, false},
        {"gap 33, the larger swept", 0xBFFFFFFFu, 160, true, false},
        {"gap 33, the larger swept", 0xBFFFFFFFu, 160, true, true},
        {"cancellation", 0xBF9A3C5Eu, 127, true, true},
    };
    for (const Sweep& sweep : sweeps) sweep_every_significand<'+'>(sweep);
}

TEST(NativeScalarDoubles, ProductsOverEverySignificand) {
    const Sweep sweeps[] = {
        {"products across 2^-126", 0x1FC00001u, 63, true, true},
        {"products across 2^128", 0x5FB504F3u, 190, true, false},
    };
    for (const Sweep& sweep : sweeps) sweep_every_significand<'*'>(sweep);
}

// The quotients of significands close to each other come nearest to a single without lying on it.
TEST(NativeScalarDoubles, QuotientsOverEverySignificand) {
    const Sweep sweeps[] = {
        {"quotients by a near one", 0x3F800001u, 127, true, false},
        {"quotients of a near one", 0x3FD55555u, 127, false, true},
        {"quotients across 2^-126", 0x3F800003u, 1, true, true},
        {"quotients across 2^128", 0x3F7FFFFDu, 254, true, false},
    };
    for (const Sweep& sweep : sweeps) sweep_every_significand<'/'>(sweep);
}

// The difference form at every exponent gap from 0 to 60, with the edge words, both signs and fractions whose top
// seven bits tie, fall short of or pass the other's (the raise of a small term compares them 30 exponents down).
TEST(NativeScalarDoubles, DifferencesAtEveryGapInEveryMode) {
    in_every_mode([](const char* mode) {
        std::mt19937 engine{2038};
        const auto random = [&] { return static_cast<std::uint32_t>(engine()); };
        FormCheck check;
        for (const std::uint32_t a : EDGE_WORDS)
            for (const std::uint32_t b : EDGE_WORDS) check('-', a, b);
        for (std::uint32_t large_exponent : {1u, 2u, 30u, 31u, 54u, 127u, 200u, 254u})
            for (std::uint32_t gap = 0; gap <= 60 && gap < large_exponent; ++gap)
                for (int i = 0; i < 48; ++i) {
                    const std::uint32_t top = random() & 0x7F0000u;
                    const std::uint32_t fractions[] = {top, top | 0xFFFFu, (top + 0x10000u) & 0x7FFFFFu, random() & 0x7FFFFFu};
                    const std::uint32_t large = (random() & NATIVE_SIGN_BIT) | (large_exponent << 23) | fractions[i % 4];
                    const std::uint32_t small =
                        (random() & NATIVE_SIGN_BIT) | ((large_exponent - gap) << 23) | fractions[(i / 4) % 4];
                    check('-', large, small);
                    check('-', small, large);
                    check('+', large, small);
                }
        EXPECT_GT(check.compared(), 40000);
        check.report(mode);
    });
}

// A term exactly 30 exponents below the other through every significand, where the raise turns on at the top
// seven fraction bits, and terms a double sum would absorb (gap 54), as sums and differences of either sign.
TEST(NativeScalarDoubles, SumsAndDifferencesOverEverySignificandAtTheRaise) {
    const Sweep sweeps[] = {
        {"gap 30, the smaller swept", 0x4F1A3C5Eu, 128, false, false},
        {"gap 30, the smaller swept", 0xCF1A3C5Eu, 128, false, true},
        {"gap 54, the larger swept", 0x35000001u, 160, true, false},
    };
    for (const Sweep& sweep : sweeps) {
        sweep_every_significand<'+'>(sweep);
        sweep_every_significand<'-'>(sweep);
    }
}

}  // namespace
}  // namespace ostwend::data

#endif
