// zlib streams (embedded images and deltas) on arbitrary bytes, with a small output limit.

#include "data/archive/zlib_stream.hpp"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ostwend::data::Bytes bytes{data, size};
    (void)ostwend::data::inflate_zlib_stream(bytes, 1u << 20);
    (void)ostwend::data::crc32_of(bytes);
    return 0;
}
