#pragma once

// The 64-bit FNV-1a digest with which the readers of the game's files identify the supported revision.

#include "data/core/byte_read.hpp"

#include <cstdint>

namespace ostwend::data {

inline constexpr std::uint64_t FNV1A_64_OFFSET_BASIS = 0xCBF29CE484222325ull;
inline constexpr std::uint64_t FNV1A_64_PRIME = 0x100000001B3ull;

/// The digest of bytes, one byte at a time from the standard offset basis.
std::uint64_t fnv1a_64(Bytes bytes);

}  // namespace ostwend::data
