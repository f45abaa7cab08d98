// One archive member, and a whole archive region scanned, over arbitrary bytes.
#include "data/archive/archive.hpp"
#include "data/archive/gzip_member.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// Feeds the same bytes to two readers in turn: first as one gzip member unpacked into a fixed 64
// KiB buffer, then, if they fill at least one sector, as an archive region read through a
// callback.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ostwend::data;
    const Bytes bytes{data, size};
    std::vector<std::uint8_t> output(1u << 16);
    (void)read_gzip_member(bytes, output);
    if (size >= ARCHIVE_SECTOR_BYTES) {
        const ReadAt read = [&](std::uint64_t offset, std::span<std::uint8_t> into) -> std::expected<std::size_t, AssetError> {
            if (offset >= size) return 0;
            // A read that crosses the end is cut short: with size 5000, offset 4096 and room for
            // 2048 bytes, 904 are copied and returned.
            const std::size_t n = std::min<std::size_t>(into.size(), size - static_cast<std::size_t>(offset));
            std::memcpy(into.data(), data + offset, n);
            return n;
        };
        (void)scan_member_table(read, 0, size / ARCHIVE_SECTOR_BYTES * ARCHIVE_SECTOR_BYTES);
    }
    return 0;
}
