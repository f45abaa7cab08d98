#pragma once

// The game's executables (ELF32) and MWo3 overlays mapped as the console's 32 MiB of main memory.

#include "data/core/asset_error.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ostwend::data {

inline constexpr std::uint32_t PROGRAM_MEMORY_BYTES = 32u << 20;

/// One stored segment: the shared stored bytes, mapped at [start, end).
struct LoadRecord {
    std::shared_ptr<const std::vector<std::uint8_t>> data;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
};

/// A sparse image of console memory; immutable, cheap to copy.
struct ProgramImage {
    std::vector<LoadRecord> records;                               // sorted by start
    std::vector<std::pair<std::uint32_t, std::uint32_t>> zero_regions;  // reserved, not readable
    std::optional<LoadRecord> overlay;
};

/// A parsed MWo3 overlay with its header values.
struct ProgramOverlay {
    std::string name;
    ProgramImage image;
    std::uint32_t slot = 0;
    std::uint32_t load_address = 0;
    std::uint32_t code_size = 0;
    std::uint32_t data_size = 0;
    std::uint32_t zero_fill_size = 0;
    std::uint32_t ctor_start = 0;
    std::uint32_t ctor_end = 0;
};

/// The image of an ELF32 little-endian MIPS executable; "Lathrim program: " Format errors.
std::expected<ProgramImage, AssetError> load_program_image(const std::vector<std::uint8_t>& file);
/// The overlay of an MWo3 file, which it takes over; "Lathrim program: " Format errors.
std::expected<ProgramOverlay, AssetError> load_program_overlay(std::vector<std::uint8_t> file);
/// The executable with the overlay placed into its reserved window.
std::expected<ProgramImage, AssetError> place_overlay(const ProgramImage& executable, const ProgramImage& overlay);

/// (start, start + size), refusing a 32-bit carry and ends above 32 MiB.
std::expected<std::pair<std::uint32_t, std::uint32_t>, AssetError> program_range(std::uint32_t start, std::uint32_t size);

/// count bytes at address; zero-fill tails read as zeros, unmapped addresses fail.
std::expected<std::vector<std::uint8_t>, AssetError> read_program_bytes(const ProgramImage& image, std::uint32_t address,
                                                                        std::uint64_t count);
std::expected<std::uint8_t, AssetError> read_program_u8(const ProgramImage& image, std::uint32_t address);
std::expected<std::uint16_t, AssetError> read_program_u16(const ProgramImage& image, std::uint32_t address);
std::expected<std::uint32_t, AssetError> read_program_u32(const ProgramImage& image, std::uint32_t address);
/// The bytes before the first zero byte at address (at most 65,535).
std::expected<std::vector<std::uint8_t>, AssetError> read_program_cstring(const ProgramImage& image, std::uint32_t address);

}  // namespace ostwend::data
