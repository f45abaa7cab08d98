/*
 * Inflates a whole zlib stream with one libdeflate call into the caller's buffer, using a
 * decompressor allocated per call and freed on every path out.
 */
#include "data/archive/zlib_exact.hpp"

#include <libdeflate.h>

#include <memory>

namespace ostwend::data {

namespace {

struct ZlibExactDecompressorFree {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

}  // namespace

std::expected<std::size_t, AssetError> inflate_zlib_into(Bytes stream, std::span<std::uint8_t> out) {
    const std::unique_ptr<libdeflate_decompressor, ZlibExactDecompressorFree> inflater{libdeflate_alloc_decompressor()};
    if (!inflater) return std::unexpected(AssetError::format("inflater unavailable"));
    std::size_t length = 0;
    switch (libdeflate_zlib_decompress(inflater.get(), stream.data(), stream.size(), out.data(), out.size(), &length)) {
    case LIBDEFLATE_SUCCESS: return length;
    // Not an error: with 101 bytes of room for an expected 100, a result of 101 means too long.
    case LIBDEFLATE_INSUFFICIENT_SPACE: return out.size();
    default: return std::unexpected(AssetError::format("corrupt deflate stream"));
    }
}

}  // namespace ostwend::data
