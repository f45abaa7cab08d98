#pragma once

// A small PS-ADPCM encoder for test fixtures: 28 samples per 16-byte block, with the console's five filters.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ostwend::support {

struct AdpcmBlockChoice {
    std::optional<int> filter;  // force a filter 0..4, or search all
    std::optional<int> shift;   // force a shift 0..12, or search all
};

/// Encodes samples (padded with zeros to a multiple of 28) into blocks; flags[i] is block i's flag byte (0 when
/// absent). Prediction follows the console decoder with clamped history.
std::vector<std::uint8_t> encode_psx_adpcm(std::span<const std::int16_t> samples, std::span<const std::uint8_t> flags,
                                           AdpcmBlockChoice choice = {});

/// A mono Sony VAG file around the blocks: the 48-byte big-endian header, then the blocks.
std::vector<std::uint8_t> vag_file(std::span<const std::uint8_t> blocks, std::uint32_t sample_rate);

}  // namespace ostwend::support
