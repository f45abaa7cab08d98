#pragma once

// The HD header that opens every sound bank: the Vers and Head chunks, then four record chunks (Prog, Sset, Smpl,
// Vagi) whose entry tables are decoded into one optional record per index.

#include "data/core/asset_error.hpp"
#include "data/core/byte_read.hpp"
#include "data/sound/hd_bank.hpp"

#include <cstdint>
#include <expected>
#include <string_view>

namespace ostwend::data::sound {

/// Bytes 16..24 of an HD header (creator and Head tag as stored).
inline constexpr std::string_view HEAD_CHUNK_TAG = "IECSdaeH";
inline constexpr std::uint32_t HD_HEAD_BYTES = 80;
inline constexpr std::uint32_t HD_HEADER_BUDGET = 1u << 20;
/// The most record bytes one chunk's entry table may make the readers decode, aliases counted again.
inline constexpr std::uint64_t HD_CHUNK_DECODE_BUDGET = 1u << 20;

/// The parsed header of one bank (only its first `header_size` bytes are looked at), or a "Lathrim sound bank: "
/// Format error: "unsupported Lathrim bank header", "header size exceeds the bank budget", "truncated bank", the chunk
/// and entry-table errors, or a record reader's error.
std::expected<HdBank, AssetError> parse_hd_bank_header(Bytes header);

}  // namespace ostwend::data::sound
