/*
 * Inflates zlib streams under an output limit, either into a growing vector or into the caller's
 * span, and computes CRC-32. Both inflaters drive a ZlibInflater in a loop and sort zlib's status
 * into corrupt, incomplete or over limit; inflate_zlib_stream wraps the vector form and keeps only
 * the AssetError.
 */
#include "data/archive/zlib_stream.hpp"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <utility>

namespace ostwend::data {

namespace {

constexpr std::size_t ZLIB_STREAM_CHUNK = 64 * 1024;

// Owns an inflate state over one input; inflateEnd runs on every path out.
class ZlibInflater {
public:
    // The zeroed stream_ selects zlib's default allocators. The cast of the size needs an input
    // that fits uInt, which both callers check first.
    explicit ZlibInflater(Bytes input) {
        ok_ = inflateInit(&stream_) == Z_OK;
        // zlib never writes through next_in.
        stream_.next_in = const_cast<Bytef*>(input.data());
        stream_.avail_in = static_cast<uInt>(input.size());
    }
    // A copy would make two destructors end the same inflate state.
    ZlibInflater(const ZlibInflater&) = delete;
    ZlibInflater& operator=(const ZlibInflater&) = delete;
    ~ZlibInflater() {
        if (ok_) inflateEnd(&stream_);
    }
    bool ok() const { return ok_; }
    z_stream& stream() { return stream_; }

private:
    z_stream stream_{};
    bool ok_ = false;
};

using InflateKind = ZlibInflateError::Kind;

ZlibInflateError zlib_stream_corrupt() { return {InflateKind::Corrupt, AssetError::format("corrupt deflate stream")}; }
// Shares the Corrupt kind; only the message tells it apart.
ZlibInflateError zlib_inflater_unavailable() {
    return {InflateKind::Corrupt, AssetError::format("inflater unavailable")};
}
ZlibInflateError zlib_stream_over_limit() {
    return {InflateKind::OverLimit, AssetError::format("inflated stream exceeds its limit")};
}
ZlibInflateError zlib_stream_incomplete() {
    return {InflateKind::Incomplete, AssetError::format("incomplete deflate stream")};
}

}  // namespace

std::expected<std::vector<std::uint8_t>, AssetError> inflate_zlib_stream(Bytes input, std::uint64_t max_bytes) {
    auto inflated = inflate_zlib_stream_kind(input, max_bytes);
    if (!inflated) return std::unexpected(std::move(inflated.error().error));
    return std::move(*inflated);
}

std::expected<std::vector<std::uint8_t>, ZlibInflateError> inflate_zlib_stream_kind(Bytes input,
                                                                                    std::uint64_t max_bytes) {
    // zlib counts input in a uInt, so a larger size would be cut short by the cast.
    if (input.size() > std::numeric_limits<uInt>::max()) return std::unexpected(zlib_stream_corrupt());
    ZlibInflater inflater{input};
    if (!inflater.ok()) return std::unexpected(zlib_inflater_unavailable());
    z_stream& z = inflater.stream();
    std::vector<std::uint8_t> out;
    for (;;) {
        // With max_bytes 100 and 100 bytes already out, room is 1: a stream that ends there writes
        // nothing more, a longer one makes 101 and is refused.
        const std::uint64_t room = max_bytes + 1 - out.size();  // one byte past the limit tells an overrun
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(ZLIB_STREAM_CHUNK, room));
        const std::size_t at = out.size();
        out.resize(at + chunk);
        z.next_out = out.data() + at;
        z.avail_out = static_cast<uInt>(chunk);
        const int status = inflate(&z, Z_NO_FLUSH);
        // Drops the part of the chunk that inflate left unwritten, so out.size() is the true
        // output length for the checks below.
        out.resize(at + chunk - z.avail_out);
        if (out.size() > max_bytes) return std::unexpected(zlib_stream_over_limit());
        if (status == Z_STREAM_END) {
            // Input left after the end of the stream makes it corrupt.
            if (z.avail_in != 0) return std::unexpected(zlib_stream_corrupt());
            return out;
        }
        // Z_BUF_ERROR means no progress was possible; with no input left, the stream was cut off.
        if (status == Z_BUF_ERROR && z.avail_in == 0) return std::unexpected(zlib_stream_incomplete());
        if (status != Z_OK && status != Z_BUF_ERROR) return std::unexpected(zlib_stream_corrupt());
    }
}

std::expected<std::size_t, ZlibInflateError> inflate_zlib_stream_into(Bytes input, std::span<std::uint8_t> out) {
    if (input.size() > std::numeric_limits<uInt>::max() || out.size() > std::numeric_limits<uInt>::max())
        return std::unexpected(zlib_stream_corrupt());
    ZlibInflater inflater{input};
    if (!inflater.ok()) return std::unexpected(zlib_inflater_unavailable());
    z_stream& z = inflater.stream();
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    for (;;) {
        const int status = inflate(&z, Z_NO_FLUSH);
        if (status == Z_STREAM_END) {
            if (z.avail_in != 0) return std::unexpected(zlib_stream_corrupt());
            return out.size() - z.avail_out;
        }
        // Must follow the end check, so that a stream ending exactly on the last byte of out
        // succeeds.
        if (z.avail_out == 0) return std::unexpected(zlib_stream_over_limit());
        if (status == Z_BUF_ERROR && z.avail_in == 0) return std::unexpected(zlib_stream_incomplete());
        if (status != Z_OK && status != Z_BUF_ERROR) return std::unexpected(zlib_stream_corrupt());
    }
}

// The first call, with a null buffer, yields the starting value. crc32_z takes a size_t length, so
// long inputs need no splitting. Empty input gives 0; the text "123456789" gives 0xCBF43926.
std::uint32_t crc32_of(Bytes bytes) {
    uLong crc = crc32_z(0, Z_NULL, 0);
    crc = crc32_z(crc, bytes.data(), bytes.size());
    return static_cast<std::uint32_t>(crc);
}

}  // namespace ostwend::data
