#pragma once

// The opening records of a WBX scene container: the header record and the name table.

#include "data/core/asset_error.hpp"
#include "data/core/byte_read.hpp"
#include "data/scene/wbx_types.hpp"

#include <cstdint>
#include <expected>
#include <vector>

namespace ostwend::data {

inline constexpr std::uint64_t WBX_MIN_CONTAINER_BYTES = 72;
inline constexpr std::uint64_t WBX_MAX_CONTAINER_BYTES = 32ull << 20;

/// The parsed header and name table, keeping the shared member bytes; Format errors prefixed
/// "Lathrim asset index: ".
std::expected<WbxIndex, AssetError> parse_wbx_index(SharedBytes bytes);

/// The byte run as consecutive little-endian words; a trailing remainder of fewer than 4 bytes is ignored.
std::vector<std::uint32_t> collect_le_words(Bytes bytes);

}  // namespace ostwend::data
