/*
 * Turns console float words into doubles, makes repeatable random words, and gives the step
 * between neighbouring values at a magnitude.
 */
#include "support/native_words.hpp"

#include <cmath>
#include <random>

namespace ostwend::support {

double native_value(data::NativeFloat x) {
    const std::uint32_t e = data::native_exponent(x);
    if (e == 0) return data::native_sign(x) ? -0.0 : 0.0;
    // 150 is the bias 127 plus 23 fraction bits: exponent 127 scales a significand of 0x800000 to
    // 1.0.
    const double magnitude = std::ldexp(static_cast<double>(data::native_significand(x)), static_cast<int>(e) - 150);
    return data::native_sign(x) ? -magnitude : magnitude;
}

std::vector<data::NativeFloat> native_words(std::uint32_t seed, std::size_t count, std::uint32_t min_exponent,
                                            std::uint32_t max_exponent) {
    std::mt19937 engine{seed};
    std::uniform_int_distribution<std::uint32_t> exponent{min_exponent, max_exponent};
    std::vector<data::NativeFloat> words;
    words.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // The mask clears the exponent field. max_exponent may be 255 at most, or the shift
        // reaches the sign bit.
        const auto bits = static_cast<std::uint32_t>(engine()) & 0x807FFFFFu;
        words.push_back(data::NativeFloat{bits | (exponent(engine) << 23)});
    }
    return words;
}

double native_ulp(double value) {
    const double magnitude = std::fabs(value);
    if (magnitude < 0x1p-126) return 0x1p-149;
    int exponent = 0;
    std::frexp(magnitude, &exponent);
    // frexp puts 1.0 at 0.5 * 2^1, hence 2^-23.
    return std::ldexp(1.0, exponent - 24);
}

}  // namespace ostwend::support
