#pragma once

// The input form of the program fuzz targets: a little-endian u32 n, then n bytes of an executable, and the rest
// as an overlay.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

struct ProgramPairInput {
    std::vector<std::uint8_t> executable;
    std::vector<std::uint8_t> overlay;
};

inline std::optional<ProgramPairInput> split_program_pair(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return std::nullopt;
    const std::size_t n =
        std::min<std::size_t>(size - 4, data[0] | (data[1] << 8) | (data[2] << 16) | (std::size_t{data[3]} << 24));
    return ProgramPairInput{{data + 4, data + 4 + n}, {data + 4 + n, data + size}};
}
