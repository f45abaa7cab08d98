/*
 * Encodes an RGBA image as a PNG in memory: signature, IHDR, IDAT chunks, IEND. Rows run through a
 * single deflate stream, each behind its filter byte, and PngIdatWriter appends the compressed
 * bytes to the output as its buffer fills. finish has to follow the last row and precede IEND. Bad
 * sizes and compressor failures end the program through gs_fatal.
 */
#include "gs/png_writer.hpp"

#include <array>
#include <limits>

#include <zlib.h>

#include "gs/gs_fatal.hpp"

namespace ostwend::gs {
namespace {

constexpr std::uint64_t PNG_MAX_PIXELS = 67'108'864;  // 256 MiB of RGBA
constexpr std::size_t PNG_DEFLATE_BUFFER = 32 * 1024;
constexpr std::size_t PNG_MAX_IDAT = 65'536;

// PNG stores integers with the high byte first: 512 becomes 00 00 02 00.
void put_png_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.insert(out.end(), {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                           static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
}

// The length counts the data alone, while the CRC covers type and data. The type array has five
// elements because of its terminating zero, of which four are written. The data must not lie
// inside out, which may reallocate while growing.
void put_png_chunk(std::vector<std::uint8_t>& out, const char (&type)[5], std::span<const std::uint8_t> data) {
    put_png_u32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t type_at = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32_z(crc32_z(0, nullptr, 0), out.data() + type_at, out.size() - type_at);
    put_png_u32(out, static_cast<std::uint32_t>(crc));
}

// The compressor's output buffer; each emptying becomes IDAT chunks of at most 65,536 bytes.
class PngIdatWriter {
public:
    // Window bits of 15 select the zlib wrapper that PNG requires, not raw deflate. Copying is
    // deleted because the stream points into this object's own buffer.
    explicit PngIdatWriter(std::vector<std::uint8_t>& out) : out_(out) {
        stream_.zalloc = Z_NULL;
        stream_.zfree = Z_NULL;
        stream_.opaque = Z_NULL;
        if (deflateInit2(&stream_, 1, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            gs_fatal("in-memory PNG compression");
        reset_output();
    }
    ~PngIdatWriter() { deflateEnd(&stream_); }
    PngIdatWriter(const PngIdatWriter&) = delete;
    PngIdatWriter& operator=(const PngIdatWriter&) = delete;

    // False only if the compressor refused the input, which writing to memory never does.
    bool write(std::span<const std::uint8_t> bytes) {
        // zlib's byte counts are 32-bit; rows are fed in pieces that fit.
        while (!bytes.empty()) {
            const std::size_t piece = std::min<std::size_t>(bytes.size(), std::numeric_limits<uInt>::max());
            stream_.next_in = const_cast<Bytef*>(bytes.data());
            stream_.avail_in = static_cast<uInt>(piece);
            while (stream_.avail_in > 0) {
                // Room is made first, because deflate returns Z_BUF_ERROR when it has no output
                // space, and that would count as a refusal here.
                if (stream_.avail_out == 0) empty_output();
                if (deflate(&stream_, Z_NO_FLUSH) != Z_OK) return false;
            }
            bytes = bytes.subspan(piece);
        }
        return true;
    }

    // Compressed data can remain inside zlib after all input is taken. Z_OK or Z_BUF_ERROR here
    // means more output space is needed, so the loop empties the buffer and calls again until the
    // stream ends.
    void finish() {
        for (;;) {
            if (stream_.avail_out == 0) empty_output();
            const int status = deflate(&stream_, Z_FINISH);
            if (status == Z_STREAM_END) break;
            if (status != Z_OK && status != Z_BUF_ERROR) gs_fatal("in-memory PNG compression");
        }
        empty_output();
    }

private:
    void reset_output() {
        stream_.next_out = buffer_.data();
        stream_.avail_out = static_cast<uInt>(buffer_.size());
    }

    // The 32 KiB buffer gives at most one chunk per call; the loop keeps the limit if the buffer
    // grows past it. An empty buffer writes no chunk.
    void empty_output() {
        const std::size_t used = buffer_.size() - stream_.avail_out;
        for (std::size_t at = 0; at < used; at += PNG_MAX_IDAT)
            put_png_chunk(out_, "IDAT", std::span{buffer_}.subspan(at, std::min(PNG_MAX_IDAT, used - at)));
        reset_output();
    }

    std::vector<std::uint8_t>& out_;
    z_stream stream_{};
    std::array<std::uint8_t, PNG_DEFLATE_BUFFER> buffer_{};
};

}  // namespace

std::vector<std::uint8_t> write_png_rgba(std::uint32_t width, std::uint32_t height,
                                         std::span<const std::uint8_t> rgba) {
    // The signed view rejects zero and everything from 2^31 up, which PNG does not allow as a
    // dimension.
    if (static_cast<std::int32_t>(width) < 1) gs_fatal("invalid PNG width");
    if (static_cast<std::int32_t>(height) < 1) gs_fatal("invalid PNG height");
    // In 64 bits: a product taken in 32 bits wraps (65536 x 65536 is 0) and would pass both checks.
    const std::uint64_t pixels = std::uint64_t{width} * height;
    if (pixels > PNG_MAX_PIXELS) gs_fatal("RGBA export exceeds 256 MiB");
    // The pixel limit has already been checked, so the multiplication by 4 cannot overflow.
    if (rgba.size() != pixels * 4) gs_fatal("incorrect RGBA buffer length");

    std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    put_png_u32(header, width);
    put_png_u32(header, height);
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, filter method 0, no interlace
    put_png_chunk(out, "IHDR", header);
    {
        PngIdatWriter idat{out};
        const std::size_t row_bytes = std::size_t{width} * 4;
        constexpr std::array<std::uint8_t, 1> FILTER_NONE{0};
        // A 2 x 2 image feeds the compressor 2 x (1 + 8) = 18 bytes.
        for (std::uint32_t y = 0; y < height; ++y) {
            if (!idat.write(FILTER_NONE)) gs_fatal("in-memory PNG filter write");
            if (!idat.write(rgba.subspan(std::size_t{y} * row_bytes, row_bytes))) gs_fatal("in-memory PNG row write");
        }
        idat.finish();
    }
    put_png_chunk(out, "IEND", {});
    return out;
}

}  // namespace ostwend::gs
