#pragma once

// Byte builders for HD bank records.

#include <cstdint>
#include <vector>

namespace ostwend::support {

/// A program record: the 36-byte head (volume 100, LFO cycles 500 and 600), zero padding up to split_offset, and
/// split_count splits whose sample-set index is their position; the slice is then cut or padded to total bytes.
inline std::vector<std::uint8_t> program_record(std::uint32_t split_offset, std::uint8_t split_count,
                                                std::size_t total, std::uint8_t split_size = 20) {
    std::vector<std::uint8_t> b(36, 0);
    for (int i = 0; i < 4; ++i) b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(split_offset >> (8 * i));
    b[4] = split_count;
    b[5] = split_size;
    b[6] = 100;
    b[20] = 500 & 0xFF, b[21] = 500 >> 8;
    b[22] = 600 & 0xFF, b[23] = 600 >> 8;
    b.resize(split_offset < 36 ? 36 : split_offset, 0);
    for (std::uint8_t s = 0; s < split_count; ++s) {
        std::vector<std::uint8_t> split(20, 0);
        split[0] = s;
        split[2] = 0;
        split[4] = 127;
        b.insert(b.end(), split.begin(), split.end());
    }
    b.resize(total, 0);
    return b;
}

}  // namespace ostwend::support
