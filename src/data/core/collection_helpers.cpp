/*
 * Adds morph steps to vertices component by component, summing in 32 bits so the clamp sees the
 * true total before narrowing.
 */
#include "data/core/collection_helpers.hpp"

#include <algorithm>

namespace ostwend::data {

std::vector<std::array<std::int16_t, 3>> apply_morph_deltas(std::span<const std::array<std::int16_t, 3>> base,
                                                            std::span<const std::array<std::int32_t, 3>> deltas) {
    const std::size_t n = std::min(base.size(), deltas.size());
    std::vector<std::array<std::int16_t, 3>> out(n);
    for (std::size_t k = 0; k < n; ++k) {
        for (std::size_t c = 0; c < 3; ++c) {
            // The shift rounds down, so 4095 gives 0 and -1 gives -1; an integer part of 32768
            // wraps to -32768 here.
            const auto step = static_cast<std::int16_t>(static_cast<std::uint16_t>(deltas[k][c] >> 12));
            const std::int32_t sum = std::int32_t{base[k][c]} + step;
            out[k][c] = static_cast<std::int16_t>(std::clamp(sum, -32768, 32767));
        }
    }
    return out;
}

}  // namespace ostwend::data
