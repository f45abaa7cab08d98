#pragma once

// QUIL_00.ELF mapped by its own load segments, and DATA/GCMNF.PRG as one flat block at its load address: the two
// views through which the UI extractors read the game's code and data.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostwend::data {
struct DiscImage;
struct DiscRevision;
}  // namespace ostwend::data

namespace ostwend::gen {

inline constexpr std::string_view MAIN_PROGRAM_PATH = "QUIL_00.ELF";
inline constexpr std::string_view OFFLINE_OVERLAY_PATH = "DATA/GCMNF.PRG";
inline constexpr std::uint32_t OFFLINE_OVERLAY_BASE = 0x537600;

/// One PT_LOAD program header: file_size <= memory_size, the file image inside the file, the end below 2^32.
struct LoadSegment {
    std::uint32_t file_offset = 0;
    std::uint32_t load_address = 0;
    std::uint32_t file_size = 0;
    std::uint32_t memory_size = 0;
    friend bool operator==(const LoadSegment&, const LoadSegment&) = default;
};

struct MainProgram {
    std::vector<std::uint8_t> bytes;
    std::vector<LoadSegment> segments;  // in program-header order
};

/// The file's load segments; messages name the file: "{}: not a 32-bit little-endian MIPS ELF", "{}: invalid
/// program-header size {}", "{}: truncated program-header table", "{}: load segment {} has a file image larger than
/// memory", "{}: invalid load segment {}", "{}: no loadable segments".
std::expected<MainProgram, std::string> map_main_program(std::vector<std::uint8_t> bytes, std::string_view name);

/// QUIL_00.ELF of the disc, identified by the revision and mapped.
std::expected<MainProgram, std::string> open_main_program(const data::DiscImage& disc, const data::DiscRevision& revision);

/// Exactly length bytes at a PS2 address from the first segment that covers the whole range (its zero-filled tail
/// reads as zeros), or none.
std::optional<std::vector<std::uint8_t>> read_main_program(const MainProgram& program, std::uint32_t address,
                                                          std::uint64_t length);

/// The same, failing with "QUIL_00 {label} at {address:#010x} is outside a file-backed segment".
std::expected<std::vector<std::uint8_t>, std::string> read_main_program_labelled(const MainProgram& program,
                                                                                std::uint32_t address,
                                                                                std::uint64_t length,
                                                                                std::string_view label);

/// DATA/GCMNF.PRG whole; its offset 0 is PS2 address OFFLINE_OVERLAY_BASE.
struct OfflineOverlayView {
    std::vector<std::uint8_t> bytes;
};

/// The identified overlay, or its identity failures and "Lathrim offline GCMNF.PRG has an invalid overlay header".
std::expected<OfflineOverlayView, std::string> open_offline_overlay(const data::DiscImage& disc,
                                                                    const data::DiscRevision& revision);

/// The count bytes at a PS2 address (a view into the overlay), or "Lathrim offline {label} at {address:#010x} is
/// outside GCMNF.PRG"; the offset is taken modulo 2^32, so an address below the base is outside too.
std::expected<std::span<const std::uint8_t>, std::string> read_offline_overlay_slice(const OfflineOverlayView& view,
                                                                                   std::uint32_t address,
                                                                                   std::uint64_t count,
                                                                                   std::string_view label);

}  // namespace ostwend::gen
