// The table reader lives apart from native_angle.cpp, which the table's generator is built from.
#include "data/native/angle16_sin_cos_table.hpp"
#include "data/native/native_angle.hpp"

namespace ostwend::data {

NativeSinCos angle16_sin_cos(std::int32_t a) {
    const std::uint64_t pair = native_detail::ANGLE16_SIN_COS_TABLE[static_cast<std::uint32_t>(a) & 0xFFFFu];
    return {NativeFloat{static_cast<std::uint32_t>(pair)}, NativeFloat{static_cast<std::uint32_t>(pair >> 32)}};
}

}  // namespace ostwend::data
