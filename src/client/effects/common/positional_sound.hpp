#pragma once

// The sound record effect steps and spawners append to the combat frame's sound list.

#include "data/native/native_matrix.hpp"

#include <cstdint>

namespace ostwend::client {

/// A sound an effect asks for at a point of the field.
struct PositionalSound {
    std::uint64_t code = 0;
    data::NativeVec4 point{};
    bool has_parameter = false;
    std::uint8_t parameter = 0;  // meaningful only with has_parameter
    std::uint8_t last = 0;
    friend constexpr bool operator==(const PositionalSound&, const PositionalSound&) = default;
};

}  // namespace ostwend::client
