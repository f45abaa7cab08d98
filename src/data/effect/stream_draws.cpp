#include "data/effect/stream_draws.hpp"

#include "data/effect/random_streams.hpp"
#include "data/native/native_narrow.hpp"

#include <bit>
#include <cmath>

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

void stream_scaled_values(std::span<const std::uint32_t> r, double scale, std::span<NativeFloat> out) {
    for (std::size_t i = 0; i < r.size(); ++i)
        out[i] = stream_narrowed(static_cast<double>(static_cast<std::int32_t>(r[i])) * scale * 0x1p-31);
}

void stream_magnitude_values(std::span<const std::uint32_t> r, double scale, double offset, std::span<NativeFloat> out) {
    for (std::size_t i = 0; i < r.size(); ++i) {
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
