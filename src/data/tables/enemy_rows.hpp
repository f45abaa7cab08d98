#pragma once

// The rows of the overlay's enemy table (enemyTbl, 448 bytes per enemy id) with their six skill slots.

#include "data/core/asset_error.hpp"
#include "data/tables/enemy_controller.hpp"
#include "data/tables/skill_param.hpp"

#include <array>
#include <cstdint>
#include <expected>

namespace ostwend::data {

struct ProgramImage;

inline constexpr std::size_t ENEMY_SKILL_SLOTS = 6;

struct EnemyRow {
    std::array<LathrimSkillParam, ENEMY_SKILL_SLOTS> skills{};
    std::array<std::uint32_t, 10> e{};  // E0..E9
    std::uint32_t shared_skill_2 = 0;   // as read
    std::uint32_t shared_skill_3 = 0;
    std::uint32_t word_a = 0;
    std::array<std::int16_t, 6> k{};  // K0..K5
    std::array<std::int16_t, 2> p{};  // P0, P1
    std::uint32_t word_d = 0;
    std::uint32_t word_c = 0;
    std::uint32_t word_b = 0;
    std::int16_t level = 0;
    std::array<std::int16_t, 3> h{};       // H0..H2
    std::array<std::int16_t, 8> h_rest{};  // H3..H9, H10
    ControllerFactory controller;
    std::array<bool, ENEMY_SKILL_SLOTS> presentation_flags{};
    friend bool operator==(const EnemyRow&, const EnemyRow&) = default;
};

/// The row of id from the overlay image, its skill records from the combined image; "Lathrim enemy row {n} has no
/// authenticated controller factory" above id 306, before anything is read; program read errors pass through.
std::expected<EnemyRow, AssetError> read_enemy_row(const ProgramImage& overlay, const ProgramImage& combined,
                                                   std::uint32_t enemy_id);
/// The six skill records at the addresses, in slot order (0 gives the empty parameter).
std::expected<std::array<LathrimSkillParam, ENEMY_SKILL_SLOTS>, AssetError> read_enemy_skill_slots(
    const ProgramImage& combined, const std::array<std::uint32_t, ENEMY_SKILL_SLOTS>& addresses);

}  // namespace ostwend::data
