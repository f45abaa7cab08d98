#pragma once

// zlib streams (deflate with the zlib header and Adler-32 trailer) and the CRC-32 of IEEE 802.3 and zlib.

#include "data/core/asset_error.hpp"
#include "data/core/byte_read.hpp"

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

namespace ostwend::data {

/// The whole stream inflated; Format errors "corrupt deflate stream" (bad data, a bad check, bytes after the
/// end), "incomplete deflate stream" (the input ends inside it) or "inflated stream exceeds its limit" (more than
/// max_bytes of output).
std::expected<std::vector<std::uint8_t>, AssetError> inflate_zlib_stream(Bytes stream, std::uint64_t max_bytes);

/// Why a stream did not inflate, for a caller that acts on the kind; `error` is inflate_zlib_stream's.
struct ZlibInflateError {
    enum class Kind : std::uint8_t { Corrupt, Incomplete, OverLimit };
    Kind kind = Kind::Corrupt;
    AssetError error;
};

/// inflate_zlib_stream with the kind of its failure.
std::expected<std::vector<std::uint8_t>, ZlibInflateError> inflate_zlib_stream_kind(Bytes stream,
                                                                                    std::uint64_t max_bytes);

/// The stream inflated into `out`: the length it took, or inflate_zlib_stream_kind's errors with `out.size()`
/// as the limit (a stream that fills `out` before its end is over the limit).
std::expected<std::size_t, ZlibInflateError> inflate_zlib_stream_into(Bytes stream, std::span<std::uint8_t> out);

/// The CRC-32 of the bytes (reflected polynomial 0xEDB88320, pre- and post-inverted).
std::uint32_t crc32_of(Bytes bytes);

}  // namespace ostwend::data
