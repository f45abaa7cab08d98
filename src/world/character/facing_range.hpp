#pragma once

// Whether a character is turned towards another character or object: near enough on the ground, close in
// height, and, beyond the near radius, within a cone around its facing.

#include "data/native/native_matrix.hpp"

#include <cstdint>

namespace ostwend::world {

/// The geometry selector's first word of the towns' plain ground; any other word is the fields' 48000-unit ring.
inline constexpr std::uint32_t FACING_PLAIN_GROUND = 1;

/// True when `other` is within 150 in height and within 150 on the ground, or within 390 and at most 1.2 rad off
/// the facing direction (sin facing, -cos facing).
bool within_facing_range(std::uint32_t selector, const data::NativeVec4& own, float facing,
                         const data::NativeVec4& other);

}  // namespace ostwend::world
