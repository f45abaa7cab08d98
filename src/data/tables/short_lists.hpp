#pragma once

// The short lists of QUIL_01.ELF (twenty 16-bit parameters and ten lists whose lengths follow from them) and the
// overlay's pointer row tables (rows of 130 words reached through a table of row addresses).

#include "data/core/asset_error.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <vector>

namespace ostwend::data {

struct ProgramImage;

inline constexpr std::uint32_t SHORT_LIST_PARAMETERS_ADDRESS = 0x344FE0;
inline constexpr std::uint32_t SHORT_LIST_ADDRESSES_ADDRESS = 0x3B06D0;
inline constexpr std::uint32_t POINTER_ROW_WORDS = 130;

struct ShortListTable {
    std::array<std::vector<std::int16_t>, 10> lists{};  // L0..L9
    std::array<std::int16_t, 20> parameters{};          // Q0..Q19
    friend bool operator==(const ShortListTable&, const ShortListTable&) = default;
};

using PointerRow = std::array<std::uint32_t, POINTER_ROW_WORDS>;

struct PointerRowTableSource {
    std::uint32_t base = 0;
    std::uint32_t rows = 0;
};

/// The six tables of the overlay, in the order `pointer_row_tables` holds them.
inline constexpr std::array<PointerRowTableSource, 6> POINTER_ROW_TABLES{{
    {0x68B380, 30}, {0x6B8D40, 30}, {0x6B9810, 5}, {0x6B4EE0, 30}, {0x68F1E0, 30}, {0x68FCB0, 5},
}};

/// The parameters and lists; list j has N + 1 entries, N the greatest of Q10..Q14 (Q15..Q19 for L2), none when
/// N < 0; program read errors pass through.
std::expected<ShortListTable, AssetError> read_short_list_table(const ProgramImage& base);
/// rows rows of 130 words, row r at the address the word at base + 4 r holds.
std::expected<std::vector<PointerRow>, AssetError> read_pointer_row_table(const ProgramImage& overlay, std::uint32_t base,
                                                                          std::uint32_t rows);
/// The six tables of POINTER_ROW_TABLES.
std::expected<std::vector<std::vector<PointerRow>>, AssetError> read_pointer_row_tables(const ProgramImage& overlay);

}  // namespace ostwend::data
