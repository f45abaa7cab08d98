#pragma once

// The entry readers of the game's directory tables: name lists, 28-byte object rows, 52-byte background entries,
// the UTF-8 name lists and the u16 triples of an effect record. Each reads one entry; callers loop over indices and
// stop at the first failure.

#include "data/core/asset_error.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace ostwend::data {

struct ProgramImage;

using TableText = std::vector<std::uint8_t>;

inline constexpr std::uint32_t OBJECT_ROW_BYTES = 28;
inline constexpr std::uint32_t BACKGROUND_ENTRY_BYTES = 52;
inline constexpr std::uint32_t TYPE6_BACKGROUND_TABLE = 0x69A340;

struct ObjectRow {
    TableText name;
    std::optional<TableText> alternative_name;
    std::array<std::uint32_t, 5> values{};  // bounded 3, 20, 20, 10, 255
    friend bool operator==(const ObjectRow&, const ObjectRow&) = default;
};

struct BackgroundEntry {
    std::optional<TableText> own_name;  // entries listed with flag 0 only
    std::vector<TableText> names;       // four (flag 0) or five (flag 1)
    TableText t1;
    TableText t2;
    std::array<std::uint32_t, 6> z{};
    friend bool operator==(const BackgroundEntry&, const BackgroundEntry&) = default;
};

/// The text named by entry i of the list at base; "empty Lathrim name in row {row}, entry {i}" for an empty one.
std::expected<TableText, AssetError> read_name_list_entry(const ProgramImage& image, std::uint32_t base,
                                                          std::uint32_t row, std::uint32_t i);
/// Object row m at base; "invalid Lathrim object row at 0x…" for an empty name or a value over its bound.
std::expected<ObjectRow, AssetError> read_object_row(const ProgramImage& image, std::uint32_t base, std::uint32_t m);
/// Background entry m at base, its names laid out by flag (0 or 1); "invalid Lathrim background row at 0x…" for
/// an empty list name, T1 or T2.
std::expected<BackgroundEntry, AssetError> read_background_entry(const ProgramImage& image, std::uint32_t base,
                                                                 std::uint32_t m, std::uint32_t flag);
/// The text named by entry i of the type-6 background table (not checked here).
std::expected<TableText, AssetError> read_type6_background_name(const ProgramImage& image, std::uint32_t i);
/// The text named by entry i of an extra lighting table (not checked here).
std::expected<TableText, AssetError> read_extra_lighting_name(const ProgramImage& image, std::uint32_t base,
                                                              std::uint32_t i);
/// The text at address, which must be UTF-8 (the validator's messages); program read errors pass through.
std::expected<std::string, AssetError> read_program_text(const ProgramImage& image, std::uint32_t address);
/// The UTF-8 text named by entry i of the list at base.
std::expected<std::string, AssetError> read_utf8_name(const ProgramImage& image, std::uint32_t base, std::uint32_t i);
/// One list per (address, count) pair, each of count names.
std::expected<std::vector<std::vector<std::string>>, AssetError> read_utf8_name_groups(
    const ProgramImage& image, std::span<const std::pair<std::uint32_t, std::uint32_t>> groups);
/// start + 8 i + 36, where triple i of a record list at start lies; none when the triple would pass the
/// 64-bit range.
std::optional<std::uint64_t> u16_triple_offset(std::uint64_t start, std::uint64_t i);
/// The u16s at start + 8 i + 36, + 38 and + 40 of a buffer; the bounded read's message past its end, and
/// "read of 6 bytes at 0x{start} + 8 x 0x{i} + 36 runs past the end (0x{size})" when the offset passes the
/// 64-bit range.
std::expected<std::array<std::uint16_t, 3>, AssetError> read_u16_triple(std::span<const std::uint8_t> buffer,
                                                                        std::uint64_t start, std::uint64_t i);

}  // namespace ostwend::data
