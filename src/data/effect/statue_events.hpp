#pragma once

// Statue event records and the small helpers beside them.

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

namespace ostwend::data {

/// Each id replaced by its entry in the table, or kept when the table has none; the order stays.
std::vector<std::uint32_t> remap_ids(std::span<const std::uint32_t> ids,
                                     const std::unordered_map<std::uint32_t, std::uint32_t>& table);

}  // namespace ostwend::data
