#pragma once

// Triangles of strip-coded meshes.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace ostwend::data {

/// The triangle list of a mesh whose vertices carry strip flags (non-zero restarts the strip).
std::vector<std::array<std::uint32_t, 3>> strip_triangles(std::span<const std::uint8_t> strip_flags);

}  // namespace ostwend::data
