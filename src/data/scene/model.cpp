#include "data/scene/model.hpp"

namespace ostwend::data {

std::vector<std::array<std::uint32_t, 3>> strip_triangles(std::span<const std::uint8_t> strip_flags) {
    std::vector<std::array<std::uint32_t, 3>> triangles;
    triangles.reserve(strip_flags.size());
    std::uint32_t start = 0;
    for (std::uint32_t j = 0; j < strip_flags.size(); ++j) {
        if (strip_flags[j] != 0) {
            // A run of flagged vertices starts the strip at its first vertex.
            if (j == 0) start = 0;
            else if (strip_flags[j - 1] == 0) start = j;
            continue;
        }
        if (j < 2) continue;
        // Alternate the winding so every triangle of a strip faces the same way.
        if ((j - start) % 2 == 0) triangles.push_back({j - 1, j - 2, j});
        else triangles.push_back({j - 2, j - 1, j});
    }
    return triangles;
}

}  // namespace ostwend::data
