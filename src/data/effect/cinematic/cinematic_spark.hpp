#pragma once

// A spark the spell cinematics throw from a point: the particle and the two angles of its direction.

#include "data/native/native_matrix.hpp"

#include <cstdint>

namespace ostwend::data {

struct CinematicSpark {
    std::uint8_t tag = 0;  // 2 for the x406 sparks, 0 for the others
    std::uint32_t particle = 0;
    NativeVec4 point{};
    NativeFloat first;
    NativeFloat second;
    friend constexpr bool operator==(const CinematicSpark&, const CinematicSpark&) = default;
};

}  // namespace ostwend::data
