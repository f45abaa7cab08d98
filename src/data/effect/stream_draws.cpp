#include "data/effect/stream_draws.hpp"

#include "data/effect/random_streams.hpp"
#include "data/native/native_narrow.hpp"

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

NativeFloat stream_heading_draw(Mt19937& stream) { return stream_scaled_value(mt19937_next_u32(stream), STREAM_PI); }

NativeFloat stream_scaled_draw(Mt19937& stream, double scale) {
    return stream_scaled_value(mt19937_next_u32(stream), scale);
}

NativeFloat stream_magnitude_draw(Mt19937& stream, double scale, double offset) {
    return stream_magnitude_value(mt19937_next_u32(stream), scale, offset);
}

}  // namespace ostwend::data
