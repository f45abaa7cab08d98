#include "data/effect/stream_draws.hpp"

#include "data/effect/random_streams.hpp"
#include "data/native/native_lanes.hpp"
#include "data/native/native_narrow.hpp"

#include <bit>
#include <cmath>
#include <cstddef>

namespace ostwend::data {

NativeFloat stream_scaled_value(std::uint32_t r, double scale) {
    // The product by 2^−31 is exact, so the order of the two products does not change the result.
    return native_narrow_toward_zero(static_cast<double>(static_cast<std::int32_t>(r)) * scale * 0x1p-31);
}

NativeFloat stream_magnitude_value(std::uint32_t r, double scale, double offset) {
    const NativeFloat t = stream_scaled_value(r, scale);
    return native_narrow_toward_zero(std::fabs(native_widen_flushed(t)) + offset);
}

namespace {

/// native_narrow_toward_zero by the double's bits where the single is a normal word or a zero, which is every
/// draw's but those of tiny or huge scales.
[[gnu::always_inline]] inline NativeFloat stream_narrowed(double d) {
    const std::uint32_t word = native_detail::truncated_single(d);
    if ((word & NATIVE_MAGNITUDE) != 0 || d == 0.0) [[likely]] return {word};
    return native_narrow_toward_zero(d);
}

}  // namespace

#if defined(__x86_64__)
#define OSTWEND_DRAWS4 __attribute__((target("avx2"), always_inline)) inline
/// truncated_single of four doubles, the words in the low 32 bits of each 64-bit lane, and all ones in the lanes
/// that stream_narrowed makes by native_narrow_toward_zero (not a normal single, and not a zero).
OSTWEND_DRAWS4 __m256i draws_truncated(__m256d d, __m256i& odd) {
    const __m256i u = _mm256_castpd_si256(d);
    const __m256i magnitude = _mm256_sub_epi64(_mm256_srli_epi64(_mm256_and_si256(u, _mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFll)), 29),
                                               _mm256_set1_epi64x(std::int64_t{1023 - 127} << 23));
    const __m256i x = _mm256_sub_epi64(magnitude, _mm256_set1_epi64x(0x00800000));
    const __m256i normal = _mm256_andnot_si256(_mm256_cmpgt_epi64(_mm256_setzero_si256(), x),
                                               _mm256_cmpgt_epi64(_mm256_set1_epi64x(0x7F000000), x));
    const __m256i word = _mm256_and_si256(magnitude, normal);
    odd = _mm256_andnot_si256(normal, _mm256_castpd_si256(_mm256_cmp_pd(d, _mm256_setzero_pd(), _CMP_NEQ_UQ)));
    return _mm256_or_si256(word, _mm256_and_si256(_mm256_srli_epi64(u, 32), _mm256_set1_epi64x(0x80000000ll)));
}
/// The low words of the four lanes.
OSTWEND_DRAWS4 __m128i draws_words(__m256i w) {
    return _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(w, _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7)));
}
/// int32(r) × scale × 2^−31 of four words.
OSTWEND_DRAWS4 __m256d draws_scaled(const std::uint32_t* r, __m256d scale) {
    const __m256d v = _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r)));
    return _mm256_mul_pd(_mm256_mul_pd(v, scale), _mm256_set1_pd(0x1p-31));
}
#undef OSTWEND_DRAWS4

/// stream_scaled_values four words at a time (AVX2) in host doubles; a group with a value that is not a normal
/// single or a zero by the one-word form. Gives how many words it made.
__attribute__((target("avx2"))) std::size_t scaled_values_four(std::span<const std::uint32_t> r, double scale, std::span<NativeFloat> out) {
    std::size_t i = 0;
    for (; i + 4 <= r.size(); i += 4) {
        __m256i odd;
        const __m256i w = draws_truncated(draws_scaled(&r[i], _mm256_set1_pd(scale)), odd);
        if (!_mm256_testz_si256(odd, odd)) [[unlikely]] {
            for (std::size_t k = i; k < i + 4; ++k) out[k] = stream_scaled_value(r[k], scale);
            continue;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&out[i]), draws_words(w));
    }
    return i;
}

/// stream_magnitude_values four words at a time (AVX2), as scaled_values_four.
__attribute__((target("avx2"))) std::size_t magnitude_values_four(std::span<const std::uint32_t> r, double scale, double offset,
                                                                  std::span<NativeFloat> out) {
    std::size_t i = 0;
    for (; i + 4 <= r.size(); i += 4) {
        __m256i odd, odd_sum;
        const __m128i t = draws_words(draws_truncated(draws_scaled(&r[i], _mm256_set1_pd(scale)), odd));
        // A zero-exponent word reads as zero.
        const __m128i exponent = _mm_and_si128(t, _mm_set1_epi32(0x7F800000));
        const __m128i magnitude = _mm_andnot_si128(_mm_cmpeq_epi32(exponent, _mm_setzero_si128()),
                                                   _mm_and_si128(t, _mm_set1_epi32(0x7FFFFFFF)));
        const __m256d sum = _mm256_add_pd(_mm256_cvtps_pd(_mm_castsi128_ps(magnitude)), _mm256_set1_pd(offset));
        const __m256i w = draws_truncated(sum, odd_sum);
        const __m256i any = _mm256_or_si256(odd, odd_sum);
        if (!_mm256_testz_si256(any, any)) [[unlikely]] {
            for (std::size_t k = i; k < i + 4; ++k) out[k] = stream_magnitude_value(r[k], scale, offset);
            continue;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&out[i]), draws_words(w));
    }
    return i;
}
#endif

void stream_scaled_values(std::span<const std::uint32_t> r, double scale, std::span<NativeFloat> out) {
    std::size_t i = 0;
#if defined(__x86_64__)
    if (native_detail::host_eight_lanes) i = scaled_values_four(r, scale, out);
#endif
    for (; i < r.size(); ++i)
        out[i] = stream_narrowed(static_cast<double>(static_cast<std::int32_t>(r[i])) * scale * 0x1p-31);
}

void stream_magnitude_values(std::span<const std::uint32_t> r, double scale, double offset, std::span<NativeFloat> out) {
    std::size_t i = 0;
#if defined(__x86_64__)
    if (native_detail::host_eight_lanes) i = magnitude_values_four(r, scale, offset, out);
#endif
    for (; i < r.size(); ++i) {
        const NativeFloat t = stream_narrowed(static_cast<double>(static_cast<std::int32_t>(r[i])) * scale * 0x1p-31);
        // A zero-exponent word reads as zero.
        const double magnitude = native_exponent(t) == 0 ? 0.0 : static_cast<double>(std::bit_cast<float>(t.bits & NATIVE_MAGNITUDE));
        out[i] = stream_narrowed(magnitude + offset);
    }
}

NativeFloat stream_heading_draw(Mt19937& stream) { return stream_scaled_value(mt19937_next_u32(stream), STREAM_PI); }

NativeFloat stream_scaled_draw(Mt19937& stream, double scale) {
    return stream_scaled_value(mt19937_next_u32(stream), scale);
}

NativeFloat stream_magnitude_draw(Mt19937& stream, double scale, double offset) {
    return stream_magnitude_value(mt19937_next_u32(stream), scale, offset);
}

}  // namespace ostwend::data
