#pragma once

// The (sin, cos) words of every 16-bit angle, sin in the low word, made at build time by
// tools/gen_angle16_sin_cos_table.cpp from the exact rule.

#include <array>
#include <cstdint>

namespace ostwend::data::native_detail {

extern const std::array<std::uint64_t, 65536> ANGLE16_SIN_COS_TABLE;

}  // namespace ostwend::data::native_detail
