#pragma once

// One member of a gzip-member archive: header 1F 8B 08 08 with a name, raw DEFLATE data, CRC-32 and length, then
// uniform 00 or FF padding to the next 2,048-byte sector.

#include "data/archive/archive_index.hpp"
#include "data/core/asset_error.hpp"
#include "data/core/byte_read.hpp"

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace ostwend::data {

inline constexpr std::uint64_t ARCHIVE_SECTOR_BYTES = 2048;
inline constexpr std::uint64_t MAX_MEMBER_BYTES = 32ull << 20;         // decoded length of one member
inline constexpr std::uint64_t MAX_PACKED_MEMBER_BYTES = 64ull << 20;  // its gzip stream
inline constexpr std::uint64_t MAX_ARCHIVE_BYTES = 1ull << 30;         // one archive region
inline constexpr std::size_t MAX_MEMBER_NAME_BYTES = 4096;
inline constexpr std::uint64_t GZIP_FRAME_BYTES = 19;  // header, the name's zero byte and the trailer

/// `packed` rounded up to whole sectors.
constexpr std::uint64_t padded_member_length(std::uint64_t packed) {
    return (packed + ARCHIVE_SECTOR_BYTES - 1) / ARCHIVE_SECTOR_BYTES * ARCHIVE_SECTOR_BYTES;
}

/// Why a member could not be read. `short_input`: the bytes ended, and more of them might change the outcome.
/// `output_short`: the output span was smaller than the member cap and the member did not fit it.
/// A Format error whose text starts with "Lathrim archive: ".
AssetError archive_error(std::string_view message);

struct MemberFault {
    AssetError error;
    bool short_input = false;
    bool output_short = false;
};

/// Reads the member at the start of `bytes` (which may run on past it) and inflates it into `output`, whose
/// first `expanded` bytes then hold the member. An output of MAX_MEMBER_BYTES or more enforces the member cap.
std::expected<Record, MemberFault> read_gzip_member(Bytes bytes, std::span<std::uint8_t> output);

/// The key by which members are found: the name before its first '.', A to Z lowered, other characters kept.
std::string archive_member_stem(std::string_view name);

/// The decoded bytes of a whole gzip stream (any flags), at most MAX_MEMBER_BYTES, or an I/O or format error.
std::expected<std::vector<std::uint8_t>, AssetError> inflate_gzip_stream(Bytes stream);

}  // namespace ostwend::data
