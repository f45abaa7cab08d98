#pragma once

// The 56-byte skill records of enemies and bosses in console memory.

#include "data/core/asset_error.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <vector>

namespace ostwend::data {

struct ProgramImage;

inline constexpr std::uint32_t SKILL_RECORD_BYTES = 56;
inline constexpr std::uint32_t SHARED_SKILL_TABLE_ADDRESS = 0x3B14C0;   // QUIL_01.ELF
inline constexpr std::uint32_t OVERLAY_SKILL_TABLE_ADDRESS = 0x6388C0;  // DATA/GCMNF.PRG

struct LathrimSkillParam {
    std::uint32_t source_address = 0;  // the record's address; 0 for the empty parameter
    std::int16_t attack = 0;
    std::int16_t hit = 0;
    std::array<std::int16_t, 6> attributes{};
    std::int32_t condition = 0;
    std::uint32_t trigger_range = 0;
    std::uint32_t target_range = 0;
    std::int32_t target_type = 0;
    std::int32_t cost = 0;
    std::int32_t kind = -1;
    std::int16_t level = 0;
    std::int16_t damage_rate = 0;
    friend bool operator==(const LathrimSkillParam&, const LathrimSkillParam&) = default;
};

/// The record at address, or the empty parameter for address 0 (nothing read); program read errors pass through.
std::expected<LathrimSkillParam, AssetError> read_skill_param(const ProgramImage& image, std::uint32_t address);
/// Records first..=last of the overlay's skill table, in order (none when first > last); the first read error.
std::expected<std::vector<LathrimSkillParam>, AssetError> read_overlay_skill_rows(const ProgramImage& combined,
                                                                                  std::uint32_t first, std::uint32_t last);

}  // namespace ostwend::data
