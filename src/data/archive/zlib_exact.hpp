#pragma once

// A zlib stream inflated whole into a buffer the caller sized, for embedded data of a known length: a buffer
// one byte longer than expected tells a stream that is too long without inflating all of it.

#include "data/core/asset_error.hpp"
#include "data/core/byte_read.hpp"

#include <cstdint>
#include <expected>
#include <span>

namespace ostwend::data {

/// The inflated length, or out.size() when the stream inflates to more than out holds; Format errors
/// "corrupt deflate stream" (bad data, a bad check or an input that ends inside the stream) and
/// "inflater unavailable".
std::expected<std::size_t, AssetError> inflate_zlib_into(Bytes stream, std::span<std::uint8_t> out);

}  // namespace ostwend::data
