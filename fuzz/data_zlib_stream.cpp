// zlib streams (embedded images and deltas) on arbitrary bytes, with a small output limit.

#include "data/archive/zlib_stream.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ostwend::data::Bytes bytes{data, size};
    (void)ostwend::data::inflate_zlib_stream(bytes, 1u << 20);
    // Into a fixed buffer, as the cutout's images are: the stream's end and the buffer's met in either order.
    std::vector<std::uint8_t> out(size > 0 ? data[0] * 1024u + 1 : 1);
    (void)ostwend::data::inflate_zlib_stream_into(bytes, out);
    (void)ostwend::data::crc32_of(bytes);
    return 0;
}
