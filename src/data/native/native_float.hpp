#pragma once

// The console's single-precision arithmetic, bit for bit: no infinities, NaNs or denormals (exponent 0 is
// zero, exponent 255 is an ordinary exponent), every result truncated toward zero, overflow clamped to the
// signed maximum, underflow flushed to a signed zero. The reference rules work on integer words only; the
// everyday forms compute in host double precision, or on a host single rounded toward zero by the instruction,
// where that gives the same bits, and neither reads or changes the host's floating-point environment. NativeHostUnit sets the host unit to truncate for a scoped batch.

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <utility>
#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace ostwend::data {

/// A single-precision bit pattern read by the console's rules. It deliberately has no conversion from or to
/// host floating point.
struct NativeFloat {
    std::uint32_t bits = 0;
    friend constexpr bool operator==(NativeFloat, NativeFloat) = default;
};

inline constexpr std::uint32_t NATIVE_SIGN_BIT = 0x80000000u;
inline constexpr std::uint32_t NATIVE_MAGNITUDE = 0x7FFFFFFFu;

/// The sign bit (0 or 1).
constexpr std::uint32_t native_sign(NativeFloat x) { return x.bits >> 31; }
/// The biased exponent field, 0 to 255.
constexpr std::uint32_t native_exponent(NativeFloat x) { return (x.bits >> 23) & 0xFFu; }
/// The 24-bit significand, or 0 when the exponent field is 0.
constexpr std::uint32_t native_significand(NativeFloat x) {
    return native_exponent(x) == 0 ? 0u : ((x.bits & 0x7FFFFFu) | 0x800000u);
}
/// The word with its sign bit flipped (not arithmetic).
constexpr NativeFloat native_negate(NativeFloat x) { return {x.bits ^ NATIVE_SIGN_BIT}; }
/// The word with its sign bit cleared (not arithmetic).
constexpr NativeFloat native_abs(NativeFloat x) { return {x.bits & NATIVE_MAGNITUDE}; }
/// The word without its sign bit.
constexpr std::uint32_t native_magnitude_bits(NativeFloat x) { return x.bits & NATIVE_MAGNITUDE; }

/// True when a is smaller than b as numbers; zero-exponent words are zeros, so +0, −0 and they compare equal.
constexpr bool native_less(NativeFloat a, NativeFloat b) {
    const auto key = [](NativeFloat x) {
        const std::int64_t magnitude = native_exponent(x) == 0 ? 0 : std::int64_t{x.bits & NATIVE_MAGNITUDE};
        return native_sign(x) ? -magnitude : magnitude;
    };
    return key(a) < key(b);
}

namespace native_detail {

constexpr NativeFloat signed_zero(std::uint32_t sign) { return {sign << 31}; }
constexpr NativeFloat signed_max(std::uint32_t sign) { return {(sign << 31) | NATIVE_MAGNITUDE}; }

/// Packs sign × magnitude × 2^scale (magnitude nonzero), truncating to 24 significant bits.
[[gnu::always_inline]] constexpr NativeFloat pack(std::uint32_t sign, std::uint64_t magnitude, int scale) {
    // Normalising the top bit to bit 63 keeps the fraction in bits 62..40 whichever side of 23 it started.
    const int leading = std::countl_zero(magnitude);
    const int exponent = scale + 63 - leading;
    const auto fraction = static_cast<std::uint32_t>((magnitude << leading) >> 40) & 0x7FFFFFu;
    if (static_cast<unsigned>(exponent + 126) > 254u) [[unlikely]]
        return exponent < -126 ? signed_zero(sign) : signed_max(sign);
    return {(sign << 31) | (static_cast<std::uint32_t>(exponent + 127) << 23) | fraction};
}

/// Starting estimates 2^39 / sqrt(n) for n in [i, i + 1) × 2^40, taken at the interval's midpoint.
constexpr std::array<std::uint16_t, 192> make_root_table() {
    // Built with a slow exact root so that the table needs no floating point at all.
    constexpr auto slow_root = [](std::uint64_t n) {
        std::uint64_t x = std::uint64_t{1} << ((64 - std::countl_zero(n) + 1) / 2);
        while (true) {
            const std::uint64_t y = (x + n / x) / 2;
            if (y >= x) return x;
            x = y;
        }
    };
    std::array<std::uint16_t, 192> table{};
    for (std::uint64_t i = 64; i < 256; ++i)
        table[i - 64] = static_cast<std::uint16_t>(slow_root((std::uint64_t{1} << 59) / (2 * i + 1)) >> 10);
    return table;
}
inline constexpr std::array<std::uint16_t, 192> ROOT_TABLE = make_root_table();

/// floor(sqrt(n)) for n in [2^46, 2^48), exact.
[[gnu::always_inline]] constexpr std::uint64_t significand_root(std::uint64_t n) {
    // Two corrections of the table estimate, each s + (n − s²) × y / 2, leave at most one unit of error
    // either way (checked over every significand); the last two lines remove it.
    const std::uint64_t y = ROOT_TABLE[(n >> 40) - 64];
    std::uint64_t s = (n * y) >> 39;
    std::int64_t d = static_cast<std::int64_t>(n - s * s);
    s = static_cast<std::uint64_t>(static_cast<std::int64_t>(s) + ((d * static_cast<std::int64_t>(y)) >> 40));
    d = static_cast<std::int64_t>(n - s * s);
    s = static_cast<std::uint64_t>(static_cast<std::int64_t>(s) + ((d * static_cast<std::int64_t>(y)) >> 40));
    s -= s * s > n ? 1 : 0;
    s += (s + 1) * (s + 1) <= n ? 1 : 0;
    return s;
}

}  // namespace native_detail

/// a + b, or a − b when negate_b is true, truncated toward zero, by integer steps alone (the reference rule).
[[gnu::always_inline]] constexpr NativeFloat native_add_exact(NativeFloat a, NativeFloat b, bool negate_b) {
    const std::uint32_t b_bits = b.bits ^ (negate_b ? NATIVE_SIGN_BIT : 0u);  // b with its effective sign
    // The sum is exact before truncation, so taking the operand of larger magnitude as the large one gives
    // the same bits as ordering by exponent, and keeps the aligned difference from going negative.
    // Masks rather than conditionals, which the compiler would turn into branches on random data.
    const std::uint32_t swap = 0u - static_cast<std::uint32_t>((b_bits & NATIVE_MAGNITUDE) > (a.bits & NATIVE_MAGNITUDE));
    const std::uint32_t large = a.bits ^ ((a.bits ^ b_bits) & swap);
    const std::uint32_t small = b_bits ^ ((a.bits ^ b_bits) & swap);
    const std::uint32_t e_large = (large >> 23) & 0xFFu;
    const std::uint32_t e_small = (small >> 23) & 0xFFu;
    if (e_small == 0) [[unlikely]] {
        // A zero adds nothing; two zeros give −0 only when both are negative.
        if (e_large == 0) return {a.bits & b_bits & NATIVE_SIGN_BIT};
        return {large};
    }
    // Past a gap of 25 the smaller term only decides whether the truncated sum steps one unit down, so any
    // gap from 26 on gives the bits of gap 26.
    const std::uint32_t gap = std::min(e_large - e_small, 26u);
    const std::uint64_t term_large = std::uint64_t{(large & 0x7FFFFFu) | 0x800000u} << gap;
    const std::uint64_t term_small = (small & 0x7FFFFFu) | 0x800000u;
    const std::uint64_t differ = 0u - std::uint64_t{(large ^ small) >> 31};
    const std::uint64_t sum = term_large + ((term_small ^ differ) - differ);
    const NativeFloat packed = native_detail::pack(large >> 31, sum | (sum == 0 ? 1u : 0u),
                                                   static_cast<int>(e_large - gap) - 150);
    return sum == 0 ? NativeFloat{0} : packed;
}

/// a × b, truncated toward zero, by integer steps alone (the reference rule).
[[gnu::always_inline]] constexpr NativeFloat native_mul_exact(NativeFloat a, NativeFloat b) {
    const std::uint32_t sign = native_sign(a) ^ native_sign(b);
    const std::uint32_t ea = native_exponent(a);
    const std::uint32_t eb = native_exponent(b);
    if (ea == 0 || eb == 0) [[unlikely]] return native_detail::signed_zero(sign);
    const std::uint64_t product = std::uint64_t{native_significand(a)} * native_significand(b);
    // The product of two significands has its top bit at 46 or 47.
    const auto carry = static_cast<std::uint32_t>(product >> 47);
    const int biased = static_cast<int>(ea + eb + carry) - 127;
    const auto fraction = static_cast<std::uint32_t>(product >> (23 + carry)) & 0x7FFFFFu;
    if (static_cast<unsigned>(biased - 1) > 254u) [[unlikely]]
        return biased < 1 ? native_detail::signed_zero(sign) : native_detail::signed_max(sign);
    return {(sign << 31) | (static_cast<std::uint32_t>(biased) << 23) | fraction};
}

/// a / b, truncated toward zero; division by zero (0/0 included) gives the signed maximum. Integer steps alone
/// (the reference rule).
[[gnu::always_inline]] constexpr NativeFloat native_div_exact(NativeFloat a, NativeFloat b) {
    const std::uint32_t sign = native_sign(a) ^ native_sign(b);
    const std::uint32_t ea = native_exponent(a);
    const std::uint32_t eb = native_exponent(b);
    if (eb == 0) return native_detail::signed_max(sign);
    if (ea == 0) return native_detail::signed_zero(sign);
    const std::uint32_t c = (a.bits & 0x7FFFFFu) < (b.bits & 0x7FFFFFu) ? 1u : 0u;
    const int exponent = static_cast<int>(ea) - static_cast<int>(eb) - static_cast<int>(c);
    if (exponent < -126) return native_detail::signed_zero(sign);
    if (exponent > 128) return native_detail::signed_max(sign);
    const std::uint64_t quotient = (std::uint64_t{native_significand(a)} << (23 + c)) / native_significand(b);
    return {(sign << 31) | (static_cast<std::uint32_t>(exponent + 127) << 23) |
            (static_cast<std::uint32_t>(quotient) & 0x7FFFFFu)};
}

/// The square root of |x|, truncated; a zero-exponent word gives its sign alone. Integer steps alone (the
/// reference rule).
[[gnu::always_inline]] constexpr NativeFloat native_sqrt_exact(NativeFloat x) {
    const std::uint32_t e = native_exponent(x);
    if (e == 0) return {x.bits & NATIVE_SIGN_BIT};
    const int unbiased = static_cast<int>(e) - 127;
    const int odd = unbiased & 1;
    const std::uint64_t n = std::uint64_t{native_significand(x)} << (23 + odd);
    const std::uint64_t root = native_detail::significand_root(n);
    const int half = unbiased >> 1;  // floor division
    return {(static_cast<std::uint32_t>(half + 127) << 23) | (static_cast<std::uint32_t>(root) & 0x7FFFFFu)};
}

namespace native_detail {

// Host double precision needs no rounding mode: a double holds every product of two singles exactly, and the
// root of a single rounded to a double still truncates to the single the exact root truncates to. The scalar
// sum, product and quotient take their double forms (below) where the host cannot round toward zero by
// instruction; the chains of native_host_chain.hpp carry doubles where operations follow each other.

/// True when the word's exponent is 1 to 254, where it reads the same as a host single.
[[gnu::always_inline]] constexpr bool host_normal(NativeFloat x) { return ((x.bits >> 23) & 0xFFu) - 1u < 254u; }
[[gnu::always_inline]] constexpr double host_double(NativeFloat x) { return std::bit_cast<float>(x.bits); }
/// The double truncated to a single by its bits: the sign, the exponent rebiased from 1023 to 127 and the top
/// 23 fraction bits. A value outside the single's exponents 1 to 254 gives a word of exponent 0 instead,
/// which host_normal rejects, so that the caller takes the integer rule.
[[gnu::always_inline]] constexpr std::uint32_t truncated_single(double d) {
    const std::uint64_t u = std::bit_cast<std::uint64_t>(d);
    const std::uint64_t magnitude = ((u & 0x7FFFFFFFFFFFFFFFull) >> 29) - (std::uint64_t{1023 - 127} << 23);
    const std::uint32_t word = magnitude - 0x00800000u < 0x7F000000u ? static_cast<std::uint32_t>(magnitude) : 0u;
    return (static_cast<std::uint32_t>(u >> 32) & NATIVE_SIGN_BIT) | word;
}

}  // namespace native_detail

namespace native_detail {

#if defined(__x86_64__)
/// True where the host can round one single-precision operation toward zero by itself and class its operands
/// (AVX-512 F and DQ), found at start-up. Until then it reads false, and the integer rules serve.
inline const bool host_rounds_toward_zero = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512dq") != 0;
}();

/// host_rounds_toward_zero read as a value of no memory the compiler knows of, so that it stays in a register
/// across a loop: the flag is set before main and never changes, and a plain read is repeated after every call
/// or memory clobber the compiler cannot see into.
[[gnu::always_inline]] inline bool host_rounds_toward_zero_held() {
    bool on;
    asm("movzbl (%1), %k0" : "=r"(on) : "r"(&host_rounds_toward_zero));
    return on;
}

/// One host single-precision operation rounded toward zero by the instruction, whatever mode the unit is in.
// Every form below is volatile: a plain asm counts as a pure computation the optimiser may run ahead of the
// host_rounds_toward_zero test guarding it, and on a host without AVX-512 the instruction faults.
template <char Op>
[[gnu::always_inline]] inline float host_rz_op(float x, float y) {
    float r;
    if constexpr (Op == '+') asm volatile("vaddss %{rz-sae%}, %2, %1, %0" : "=x"(r) : "x"(x), "x"(y));
    else if constexpr (Op == '-') asm volatile("vsubss %{rz-sae%}, %2, %1, %0" : "=x"(r) : "x"(x), "x"(y));
    else if constexpr (Op == '*') asm volatile("vmulss %{rz-sae%}, %2, %1, %0" : "=x"(r) : "x"(x), "x"(y));
    else asm volatile("vdivss %{rz-sae%}, %2, %1, %0" : "=x"(r) : "x"(x), "x"(y));
    return r;
}

/// The word with a zero exponent read as the signed zero it stands for.
[[gnu::always_inline]] constexpr std::uint32_t flushed_word(std::uint32_t x) {
    return (x & 0x7F800000u) != 0 ? x : x & NATIVE_SIGN_BIT;
}

// The mask registers the operand classes go to; only a build that lets the compiler use them must hear of it.
#if defined(__AVX512F__)
#define OSTWEND_HOST_RZ_MASKS : "k1", "k2"
#else
#define OSTWEND_HOST_RZ_MASKS
#endif

/// host_rz_op, and whether neither operand is a denormal (a zero-exponent word other than a zero, which the
/// host reads as a value where the console reads a zero). Zeros read alike on both.
template <char Op>
[[gnu::always_inline]] inline float host_rz_op_classed(float x, float y, bool& plain) {
    float r;
    if constexpr (Op == '+')
        asm volatile("vfpclassss $0x20, %[x], %%k1\n\tvfpclassss $0x20, %[y], %%k2\n\tkortestw %%k1, %%k2\n\t"
            "vaddss %{rz-sae%}, %[y], %[x], %[r]"
            : [r] "=x"(r), "=@ccz"(plain) : [x] "x"(x), [y] "x"(y) OSTWEND_HOST_RZ_MASKS);
    else if constexpr (Op == '*')
        asm volatile("vfpclassss $0x20, %[x], %%k1\n\tvfpclassss $0x20, %[y], %%k2\n\tkortestw %%k1, %%k2\n\t"
            "vmulss %{rz-sae%}, %[y], %[x], %[r]"
            : [r] "=x"(r), "=@ccz"(plain) : [x] "x"(x), [y] "x"(y) OSTWEND_HOST_RZ_MASKS);
    else
        asm volatile("vfpclassss $0x20, %[x], %%k1\n\tvfpclassss $0x20, %[y], %%k2\n\tkortestw %%k1, %%k2\n\t"
            "vdivss %{rz-sae%}, %[y], %[x], %[r]"
            : [r] "=x"(r), "=@ccz"(plain) : [x] "x"(x), [y] "x"(y) OSTWEND_HOST_RZ_MASKS);
    return r;
}
#undef OSTWEND_HOST_RZ_MASKS

/// a + b, a × b or a / b made on the host, rounded toward zero, with zero-exponent operands read as zeros and
/// results below the smallest normal made signed zeros. False where the integer rule must make the word again:
/// a result at the largest finite magnitude or beyond, infinite or NaN (an operand of exponent 255, a
/// saturating result, a quotient by zero). A quotient by a word of exponent 255 is the caller's to refuse.
template <char Op>
[[gnu::always_inline]] inline bool host_rz_floats(float x, float y, std::uint32_t& out) {
    bool plain = false;
    float r = host_rz_op_classed<Op>(x, y, plain);
    if (!plain) [[unlikely]]
        r = host_rz_op<Op>(std::bit_cast<float>(flushed_word(std::bit_cast<std::uint32_t>(x))),
                           std::bit_cast<float>(flushed_word(std::bit_cast<std::uint32_t>(y))));
    out = flushed_word(std::bit_cast<std::uint32_t>(r));
    return (out & NATIVE_MAGNITUDE) < 0x7F7FFFFFu;
}
#endif

#if defined(__x86_64__)
// The double forms of the scalar sum, product and quotient, for hosts that cannot round toward zero by
// instruction. Each computes a double that truncates to the same single as the exact result, whatever the
// unit's rounding mode, flush-to-zero and denormals-are-zero settings (no double here comes near the double's
// own denormals), and reads the single from its bits. False where the integer rule must make the word:
// a result of exponent 255 or beyond, infinite or NaN (an operand of exponent 255), and for the sum a zero or
// a result below the smallest normal, whose sign the rounding mode would decide.

/// The double's magnitude as a single's magnitude bits less 2^23, truncated: below 0x7F000000 exactly when the
/// magnitude is in [2^-126, 2^128), and then the word's exponent and fraction are the value plus 2^23.
[[gnu::always_inline]] inline std::uint64_t double_single_offset(std::uint64_t u) {
    return ((u << 1) >> 30) - (std::uint64_t{1023 - 126} << 23);
}

/// The words a and b in the two low lanes.
[[gnu::always_inline]] inline __m128i word_pair(std::uint32_t a, std::uint32_t b) {
    return _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(a)), _mm_cvtsi32_si128(static_cast<int>(b)));
}
[[gnu::always_inline]] inline std::uint32_t pair_word(__m128i pair, int lane) {
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(lane == 0 ? pair : _mm_shuffle_epi32(pair, 0x55)));
}

/// The low lane with the fraction bits below a single's cleared: a double that truncates to the same single.
[[gnu::always_inline]] inline __m128d truncated_double(__m128d value) {
    return _mm_and_pd(value, _mm_castsi128_pd(_mm_set1_epi64x(static_cast<long long>(0xFFFFFFFFE0000000ull))));
}

/// The bits of the low lane.
[[gnu::always_inline]] inline std::uint64_t double_bits(__m128d value) {
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_castpd_si128(value)));
}

/// The single a sum, product or quotient of two singles truncates to: the double's bits cleared below a single's
/// and converted by the host, exact in any mode inside the normal range. True for a magnitude from the smallest
/// normal up to 2^128, read from the double's own bits, so that the test waits neither for the conversion nor for
/// the move of its word.
[[gnu::always_inline]] inline bool ranged_single_word(__m128d value, std::uint32_t& out) {
    constexpr std::uint64_t SMALLEST_NORMAL = 0x3810000000000000ull;  // 2^-126
    constexpr std::uint64_t BELOW_2_128 = 0x47EFFFFFFFFFFFFFull;
    const std::uint64_t u = double_bits(value);
    // Written out so that the compiler keeps the double and converts into a register of its own.
    __m128 single;
    asm("cvtsd2ss %1, %0" : "=x"(single) : "x"(truncated_double(value)));
    out = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_castps_si128(single)));
    return ((u - SMALLEST_NORMAL) & 0x7FFFFFFFFFFFFFFFull) <= BELOW_2_128 - SMALLEST_NORMAL;
}

/// For a product or quotient that ranged_single_word refused: a magnitude below 2^-126 gives the zero of its
/// sign. False at 2^128 and beyond, infinite or NaN.
[[gnu::always_inline]] inline bool edge_single_or_zero(__m128d value, std::uint32_t& out) {
    const std::uint64_t u = double_bits(value);
    const std::uint64_t offset = double_single_offset(u);
    const std::uint32_t m = static_cast<std::int64_t>(offset) < 0 ? 0u : static_cast<std::uint32_t>(offset) + 0x00800000u;
    out = (static_cast<std::uint32_t>(u >> 32) & NATIVE_SIGN_BIT) | m;
    return static_cast<std::int64_t>(offset) < 0x7F000000;
}

/// The pair's lanes as doubles, a zero-exponent word read as the zero of its sign.
[[gnu::always_inline]] inline __m128d flushed_pair_doubles(__m128i pair) {
    const __m128i magnitude = _mm_and_si128(pair, _mm_set1_epi32(0x7FFFFFFF));
    const __m128i keep = _mm_or_si128(_mm_cmpgt_epi32(magnitude, _mm_set1_epi32(0x007FFFFF)),
                                      _mm_set1_epi32(static_cast<int>(NATIVE_SIGN_BIT)));
    return _mm_cvtps_pd(_mm_castsi128_ps(_mm_and_si128(pair, keep)));
}

/// The high lane of a pair of doubles in the low lane.
[[gnu::always_inline]] inline __m128d high_double(__m128d pair) {
    return _mm_castsi128_pd(_mm_shuffle_epi32(_mm_castpd_si128(pair), 0xEE));
}

/// The sum of the two low lanes by doubles, or their difference when negate is true. The sum of two singles is
/// exact in a double when their exponents differ by 28 or less; past that it truncates to the larger word or to
/// the word one step below it, which a double sum rounded onto the larger word would miss. So a term 30 or more
/// exponents below the other first has the top half of its word raised to the other's top half less 30
/// exponents (its sign and low half kept): the truncated sum stays the same, and the double sum, rounded in any
/// mode, stays clear of every single boundary. Zero-exponent operands read as zeros. The double truncated by its
/// bits is a single, which the conversion keeps exactly in any mode inside the normal range.
[[gnu::always_inline]] inline bool double_sum_pair(__m128i pair, bool negate, std::uint32_t& out) {
    const __m128i magnitude = _mm_and_si128(pair, _mm_set1_epi32(0x7FFFFFFF));
    // All ones in the lanes of exponent 1 up (magnitudes compare as integers).
    const __m128i nonzero = _mm_cmpgt_epi32(magnitude, _mm_set1_epi32(0x007FFFFF));
    // Each lane's floor: the other magnitude's top half less 30 exponents (zero where that leaves the
    // exponents) over a zero low half, by saturating 16-bit steps; the raise is added to the signed word.
    const __m128i floor = _mm_subs_epu16(_mm_shuffle_epi32(magnitude, 0xE1), _mm_set1_epi32(0x0F00FFFF));
    const __m128i raised = _mm_add_epi16(_mm_subs_epu16(floor, magnitude), pair);
    const __m128d terms = _mm_cvtps_pd(_mm_castsi128_ps(_mm_and_si128(raised, nonzero)));
    // Raising a term's magnitude under its own sign raises its negation's alike.
    const __m128d second = high_double(terms);
    const __m128d sum = negate ? _mm_sub_sd(terms, second) : _mm_add_sd(terms, second);
    return ranged_single_word(sum, out);
}

/// a + b by doubles (double_sum_pair). Zero-exponent operands read as zeros.
[[gnu::always_inline]] inline bool double_sum_word(std::uint32_t a, std::uint32_t b, std::uint32_t& out) {
    return double_sum_pair(word_pair(a, b), false, out);
}

/// a × b by doubles from a word_pair: the product of two singles is exact, and its sign that of the operands in
/// any mode, zeros included. A zero-exponent operand gives a signed zero, and so does a product below 2^-126.
[[gnu::always_inline]] inline bool double_product_pair(__m128i pair, std::uint32_t& out) {
    const __m128d terms = flushed_pair_doubles(pair);
    const __m128d product = _mm_mul_sd(terms, high_double(terms));
    if (ranged_single_word(product, out)) [[likely]] return true;
    return edge_single_or_zero(product, out);
}
[[gnu::always_inline]] inline bool double_product_word(std::uint32_t a, std::uint32_t b, std::uint32_t& out) {
    return double_product_pair(word_pair(a, b), out);
}

/// a / b by doubles from a word_pair, for a divisor of exponent 1 to 254: the quotient of two 24-bit significands
/// lies either on a single or at least 2^-48 of its size from every single, so the double quotient, rounded in
/// any mode, truncates to the same single. A zero-exponent dividend gives a signed zero, and so does a quotient
/// below 2^-126; a zero-exponent divisor reads as a zero, whose quotients are infinite or NaN.
[[gnu::always_inline]] inline bool double_quotient_pair(__m128i pair, std::uint32_t& out) {
    const __m128d terms = flushed_pair_doubles(pair);
    const __m128d quotient = _mm_div_sd(terms, high_double(terms));
    if (ranged_single_word(quotient, out)) [[likely]] return true;
    // The host reads a divisor of exponent 255 as infinity or NaN, whose quotients are zeros or NaNs: never in range.
    return edge_single_or_zero(quotient, out) && (pair_word(pair, 1) & 0x7F800000u) != 0x7F800000u;
}
[[gnu::always_inline]] inline bool double_quotient_word(std::uint32_t a, std::uint32_t b, std::uint32_t& out) {
    return double_quotient_pair(word_pair(a, b), out);
}
#endif

}  // namespace native_detail

namespace native_detail {

// The word rules out of line, for the rare words the fast forms leave to them: kept out of the callers so that a
// form stays a few instructions, inlines into long formulas and leaves the caller its registers.
#if defined(__x86_64__)
/// The sum or difference of a word_pair's lanes.
[[gnu::noinline, gnu::cold]] inline NativeFloat add_rule(__m128i pair, bool negate_b) {
    return native_add_exact(NativeFloat{pair_word(pair, 0)}, NativeFloat{pair_word(pair, 1)}, negate_b);
}
/// The product of a word_pair's lanes.
[[gnu::noinline, gnu::cold]] inline NativeFloat mul_rule(__m128i pair) {
    return native_mul_exact(NativeFloat{pair_word(pair, 0)}, NativeFloat{pair_word(pair, 1)});
}
/// The quotient of a word_pair's lanes.
[[gnu::noinline, gnu::cold]] inline NativeFloat div_rule(__m128i pair) {
    return native_div_exact(NativeFloat{pair_word(pair, 0)}, NativeFloat{pair_word(pair, 1)});
}

/// host_rz_floats on a word_pair's lanes, the second negated when negate is true.
template <char Op>
[[gnu::always_inline]] inline bool host_rz_pair(__m128i pair, bool negate, std::uint32_t& out) {
    const __m128 lanes = _mm_castsi128_ps(pair);
    __m128 second = _mm_shuffle_ps(lanes, lanes, 0x55);
    if (negate) second = _mm_xor_ps(second, _mm_set_ss(-0.0f));
    return host_rz_floats<Op>(_mm_cvtss_f32(lanes), _mm_cvtss_f32(second), out);
}
#endif
[[gnu::noinline, gnu::cold]] inline NativeFloat sqrt_rule(NativeFloat x) { return native_sqrt_exact(x); }

}  // namespace native_detail

// The scalar forms read both operands into one register pair straight from memory, and every path reads them
// from it. Where the host has no AVX-512 the double path is the one laid out in line.

/// a + b, or a − b when negate_b is true, truncated toward zero.
[[gnu::always_inline]] constexpr NativeFloat native_add(NativeFloat a, NativeFloat b, bool negate_b) {
#if defined(__x86_64__)
    if !consteval {
        const __m128i pair = native_detail::word_pair(a.bits, b.bits);
        std::uint32_t r = 0;
        if (!native_detail::host_rounds_toward_zero_held()) [[likely]] {
            if (native_detail::double_sum_pair(pair, negate_b, r)) [[likely]] return {r};
        } else if (native_detail::host_rz_pair<'+'>(pair, negate_b, r)) [[likely]] {
            return {r};
        }
        return native_detail::add_rule(pair, negate_b);
    }
#endif
    return native_add_exact(a, b, negate_b);
}

/// a + b.
[[gnu::always_inline]] constexpr NativeFloat native_plus(NativeFloat a, NativeFloat b) { return native_add(a, b, false); }
/// a − b.
[[gnu::always_inline]] constexpr NativeFloat native_minus(NativeFloat a, NativeFloat b) { return native_add(a, b, true); }

/// a × b, truncated toward zero.
[[gnu::always_inline]] constexpr NativeFloat native_mul(NativeFloat a, NativeFloat b) {
#if defined(__x86_64__)
    if !consteval {
        const __m128i pair = native_detail::word_pair(a.bits, b.bits);
        std::uint32_t r = 0;
        if (!native_detail::host_rounds_toward_zero_held()) [[likely]] {
            if (native_detail::double_product_pair(pair, r)) [[likely]] return {r};
        } else if (native_detail::host_rz_pair<'*'>(pair, false, r)) [[likely]] {
            return {r};
        }
        return native_detail::mul_rule(pair);
    }
#endif
    return native_mul_exact(a, b);
}

/// a / b, truncated toward zero; division by zero (0/0 included) gives the signed maximum.
[[gnu::always_inline]] constexpr NativeFloat native_div(NativeFloat a, NativeFloat b) {
#if defined(__x86_64__)
    if !consteval {
        const __m128i pair = native_detail::word_pair(a.bits, b.bits);
        std::uint32_t r = 0;
        if (!native_detail::host_rounds_toward_zero_held()) [[likely]] {
            if (native_detail::double_quotient_pair(pair, r)) [[likely]] return {r};
        } else if (native_exponent(b) != 0xFFu && native_detail::host_rz_pair<'/'>(pair, false, r)) [[likely]] {
            // The host reads a divisor of exponent 255 as infinity, and x / infinity is a zero in range.
            return {r};
        }
        return native_detail::div_rule(pair);
    }
#endif
    return native_div_exact(a, b);
}

/// The square root of |x|, truncated; a zero-exponent word gives its sign alone.
[[gnu::always_inline]] constexpr NativeFloat native_sqrt(NativeFloat x) {
    if (native_detail::host_normal(x)) [[likely]]
        return {native_detail::truncated_single(__builtin_sqrt(native_detail::host_double(native_abs(x))))};
    return native_sqrt_exact(x);
}

namespace native_detail {

#if defined(__x86_64__)
/// One host single-precision operation on the words' bits ('r': the root of y), in whatever mode the unit is
/// set to. Written as
/// assembly so that the compiler neither folds it at its own rounding nor moves it out of a scope.
template <char Op>
[[gnu::always_inline]] inline float host_unit_op(float x, float y) {
    if constexpr (Op == '+') asm volatile("addss %1, %0" : "+x"(x) : "x"(y));
    else if constexpr (Op == '-') asm volatile("subss %1, %0" : "+x"(x) : "x"(y));
    else if constexpr (Op == '*') asm volatile("mulss %1, %0" : "+x"(x) : "x"(y));
    else if constexpr (Op == '/') asm volatile("divss %1, %0" : "+x"(x) : "x"(y));
    else asm volatile("sqrtss %1, %0" : "=x"(x) : "x"(y));
    return x;
}
#endif

#if defined(__x86_64__)
/// The control word of a NativeHostUnit: exceptions masked, round toward zero (0x6000), flush to zero (0x8000),
/// denormals are zero (0x40).
inline constexpr std::uint32_t HOST_UNIT_CONTROL = 0xFFC0u;
/// The status flags of the control and status register, which the work sets and the scopes leave alone.
inline constexpr std::uint32_t HOST_UNIT_FLAGS = 0x3Fu;

[[gnu::always_inline]] inline std::uint32_t host_unit_csr() {
    std::uint32_t csr = 0;
    asm volatile("stmxcsr %0" : "=m"(csr) : : "memory");
    return csr;
}
#endif

/// True on this thread inside a NativeHostUnit scope (reading the control word is cheap; setting it is not).
[[gnu::always_inline]] inline bool host_unit_active() {
#if defined(__x86_64__)
    return (host_unit_csr() & ~HOST_UNIT_FLAGS) == HOST_UNIT_CONTROL;
#else
    return false;
#endif
}

/// A host result below the largest finite magnitude: no operand was infinite or NaN to the host and the host
/// did not saturate, so under a NativeHostUnit the word is the console's.
[[gnu::always_inline]] constexpr bool host_unit_ordinary(std::uint32_t r) { return (r & NATIVE_MAGNITUDE) < 0x7F7FFFFFu; }

}  // namespace native_detail

/// The host's single-precision unit set to the console's rules for a batch of work on this thread: rounding
/// toward zero, denormal operands read as zero and denormal results flushed. The control word in force before
/// returns when the scope ends, on every exit; a scope inside another (or under the same control word) changes
/// nothing, so the small forms can take one of their own and a batch around them pays the switch once. Inside the scope the members compute on the host unit, which
/// agrees with the integer rules wherever no operand has exponent 255 and the result does not saturate (zeros,
/// underflow and zero-exponent operands included); a result of exponent 255 or the largest finite word, and a
/// quotient by a word of exponent 255, are made again by the integer rule. Host floating point other than
/// these members must not run inside the scope, and the scope must not be handed to another thread. Where the
/// host is not x86-64, the members are the integer rules.
class NativeHostUnit {
public:
#if defined(__x86_64__)
    NativeHostUnit() : saved_(native_detail::host_unit_csr()) {
        if (!switched()) return;
        const std::uint32_t truncating = native_detail::HOST_UNIT_CONTROL;
        asm volatile("ldmxcsr %0" : : "m"(truncating) : "memory");
    }
    ~NativeHostUnit() {
        if (switched()) asm volatile("ldmxcsr %0" : : "m"(saved_) : "memory");
    }
#else
    NativeHostUnit() = default;
    ~NativeHostUnit() = default;
#endif
    NativeHostUnit(const NativeHostUnit&) = delete;
    NativeHostUnit& operator=(const NativeHostUnit&) = delete;

    /// a + b.
    [[gnu::always_inline]] NativeFloat plus(NativeFloat a, NativeFloat b) const {
#if defined(__x86_64__)
        const std::uint32_t r = host<'+'>(a, b);
        if (native_detail::host_unit_ordinary(r)) [[likely]] return {r};
#endif
        return native_add_exact(a, b, false);
    }
    /// a − b.
    [[gnu::always_inline]] NativeFloat minus(NativeFloat a, NativeFloat b) const {
#if defined(__x86_64__)
        const std::uint32_t r = host<'-'>(a, b);
        if (native_detail::host_unit_ordinary(r)) [[likely]] return {r};
#endif
        return native_add_exact(a, b, true);
    }
    /// a × b.
    [[gnu::always_inline]] NativeFloat mul(NativeFloat a, NativeFloat b) const {
#if defined(__x86_64__)
        const std::uint32_t r = host<'*'>(a, b);
        if (native_detail::host_unit_ordinary(r)) [[likely]] return {r};
#endif
        return native_mul_exact(a, b);
    }
    /// a / b; division by zero gives the signed maximum.
    [[gnu::always_inline]] NativeFloat div(NativeFloat a, NativeFloat b) const {
#if defined(__x86_64__)
        const std::uint32_t r = host<'/'>(a, b);
        // The host reads a divisor of exponent 255 as infinity, and x / infinity is a zero in range.
        if (int{native_detail::host_unit_ordinary(r)} & int{native_exponent(b) != 0xFFu}) [[likely]] return {r};
#endif
        return native_div_exact(a, b);
    }
    /// The square root of |x|; a zero-exponent word gives its sign alone.
    [[gnu::always_inline]] NativeFloat sqrt(NativeFloat x) const {
#if defined(__x86_64__)
        const std::uint32_t r = host<'r'>(NativeFloat{0}, native_abs(x));
        // A zero root may need the word's sign, which the host dropped with it.
        if (native_detail::host_unit_ordinary(r) & (r != 0)) [[likely]] return {r};
#endif
        return native_sqrt_exact(x);
    }

private:
#if defined(__x86_64__)
    template <char Op>
    [[gnu::always_inline]] static std::uint32_t host(NativeFloat a, NativeFloat b) {
        return std::bit_cast<std::uint32_t>(
            native_detail::host_unit_op<Op>(std::bit_cast<float>(a.bits), std::bit_cast<float>(b.bits)));
    }
    bool switched() const { return (saved_ & ~native_detail::HOST_UNIT_FLAGS) != native_detail::HOST_UNIT_CONTROL; }
    std::uint32_t saved_ = 0;
#endif
};

/// The value truncated toward zero and saturated to the signed 32-bit range.
[[gnu::always_inline]] constexpr std::int32_t native_f32_to_i32(NativeFloat x) {
    const std::uint32_t e = native_exponent(x);
    const std::uint32_t m = native_significand(x);
    if (e < 127) return 0;
    std::uint32_t magnitude = 0;
    if (e <= 149) {
        magnitude = m >> (150 - e);
    } else if (e >= 158) {
        return native_sign(x) ? INT32_MIN : INT32_MAX;
    } else {
        magnitude = m << (e - 150);  // below 2^31 for e up to 157
    }
    return native_sign(x) ? -static_cast<std::int32_t>(magnitude) : static_cast<std::int32_t>(magnitude);
}

/// The integer as a word, truncated to 24 significant bits.
[[gnu::always_inline]] constexpr NativeFloat native_i32_to_f32(std::int32_t n) {
    if (n == 0) return {0};
    const std::uint32_t sign = n < 0 ? 1u : 0u;
    const std::uint32_t magnitude = n < 0 ? 0u - static_cast<std::uint32_t>(n) : static_cast<std::uint32_t>(n);
    return native_detail::pack(sign, magnitude, 0);
}

inline constexpr NativeFloat NATIVE_ZERO{0x00000000u};
inline constexpr NativeFloat NATIVE_HALF{0x3F000000u};
inline constexpr NativeFloat NATIVE_ONE{0x3F800000u};
inline constexpr NativeFloat NATIVE_TWO{0x40000000u};
inline constexpr NativeFloat NATIVE_MINUS_ONE{0xBF800000u};
inline constexpr NativeFloat NATIVE_HALF_PI{0x3FC90FDBu};  // the word nearest pi/2
inline constexpr NativeFloat NATIVE_PI{0x40490FDBu};       // the word nearest pi
inline constexpr NativeFloat NATIVE_TWO_PI{0x40C90FDBu};   // the word nearest 2 pi

/// The draw alpha on the console's 128 scale from a, and b × 3 (character presentation).
constexpr std::pair<std::uint32_t, NativeFloat> native_fixed_pair(NativeFloat a, NativeFloat b) {
    const std::int32_t n = native_f32_to_i32(native_mul(a, NativeFloat{0x43800000u}));
    const std::uint32_t first = (static_cast<std::uint32_t>(n) + 1u) >> 1;
    return {first, native_plus(b, native_mul(b, NATIVE_TWO))};
}

/// ((a + 1) + 0.5, ((a + 1) × 1000) + 1000).
constexpr std::pair<NativeFloat, NativeFloat> native_shift_scale_pair(NativeFloat a) {
    const NativeFloat b = native_plus(a, NATIVE_ONE);
    constexpr NativeFloat thousand{0x447A0000u};
    return {native_plus(b, NATIVE_HALF), native_plus(native_mul(b, thousand), thousand)};
}

/// Moves value toward target by the fraction rate of the difference; a zero difference leaves it unchanged.
constexpr void native_approach(NativeFloat& value, NativeFloat target, NativeFloat rate) {
    const NativeFloat d = native_minus(target, value);
    if ((d.bits & NATIVE_MAGNITUDE) == 0) return;
    value = native_plus(value, native_mul(d, rate));
}

}  // namespace ostwend::data
