#pragma once

// The one crossing between console words and host single precision, for the few formulas that the console
// itself computes in IEEE single precision (pose products, light gathering, clump matrices and bounds).

#include "data/native/native_float.hpp"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace ostwend::data {

/// The word read as an IEEE single.
constexpr float host_single(NativeFloat x) { return std::bit_cast<float>(x.bits); }
/// The IEEE single's bits as a word.
constexpr NativeFloat native_word(float x) { return NativeFloat{std::bit_cast<std::uint32_t>(x)}; }

/// a x b of two row-major host matrices, each element summed left to right.
inline std::array<float, 16> host_mat4_mul(const std::array<float, 16>& a, const std::array<float, 16>& b) {
    std::array<float, 16> out;
    for (std::size_t r = 0; r < 4; ++r) {
        const float a0 = a[r * 4 + 0], a1 = a[r * 4 + 1], a2 = a[r * 4 + 2], a3 = a[r * 4 + 3];
        for (std::size_t c = 0; c < 4; ++c)
            out[r * 4 + c] = ((a0 * b[c] + a1 * b[4 + c]) + a2 * b[8 + c]) + a3 * b[12 + c];
    }
    return out;
}

}  // namespace ostwend::data
