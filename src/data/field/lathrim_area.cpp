/*
 * Rejects area types above 11 and reduces the rest to flag bytes, of which only the first can be
 * set.
 */
#include "data/field/lathrim_area.hpp"

namespace ostwend::data {

std::expected<std::array<std::uint8_t, 4>, AssetError> check_normal_area_type(std::uint32_t area_type) {
    if (area_type > 11) return std::unexpected(AssetError::format("invalid Lathrim normal area type"));
    return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(area_type == 4), 0, 0, 0};
}

}  // namespace ostwend::data
