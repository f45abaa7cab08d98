#pragma once

// The boss13 status row: sixteen stats, five availability fields and the further words, behind two template words.

#include "data/core/asset_error.hpp"

#include <array>
#include <cstdint>
#include <expected>

namespace ostwend::data {

struct ProgramImage;

inline constexpr std::uint32_t BOSS_STATUS_ADDRESS = 0x637A88;
inline constexpr std::uint32_t BOSS_TEMPLATE_WORD = 128;
inline constexpr std::uint16_t BOSS_TEMPLATE_NUMBER = 17;

struct BossStatus {
    std::array<std::uint16_t, 16> stats{};
    std::array<std::uint16_t, 5> availability{};
    std::uint32_t address = BOSS_STATUS_ADDRESS;
    std::uint32_t template_word = BOSS_TEMPLATE_WORD;
    std::array<std::uint32_t, 2> words{};      // offsets 24 and 28
    std::uint16_t template_number = BOSS_TEMPLATE_NUMBER;
    std::array<std::uint16_t, 3> halfwords{};  // offsets 36, 38 and 82
    friend bool operator==(const BossStatus&, const BossStatus&) = default;
};

/// The row; "Lathrim boss13 template binding changed" unless the words at offsets 8 and 12 are 128 and 17.
std::expected<BossStatus, AssetError> read_boss_status(const ProgramImage& image);

}  // namespace ostwend::data
