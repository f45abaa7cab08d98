/*
 * Builds one enemy row from two program images: the numeric fields come from the overlay, the six
 * skill records from the combined image. The controller lookup runs first and refuses an id it
 * does not know before any word is read. The two shared skill indexes come next, since they decide
 * where skill slots 2 and 3 lie. The remaining fields follow, and a failure at any stage returns
 * its error instead of a partly filled row.
 */
#include "data/tables/enemy_rows.hpp"

#include "data/disc/program_words.hpp"
#include "data/tables/encounters.hpp"

#include <fmt/core.h>

#include <algorithm>

namespace ostwend::data {
namespace {

// A shared skill index of 0 names no skill; a negative one reads record 0.
std::uint32_t shared_skill_address(std::uint32_t index) {
    // Index 0 maps to address 0, which the skill reader turns into an empty parameter, so record 0
    // is reachable through a negative index but not through 0.
    if (index == 0) return 0;
    const auto clamped = static_cast<std::uint32_t>(std::max(static_cast<std::int32_t>(index), 0));
    return SHARED_SKILL_TABLE_ADDRESS + SKILL_RECORD_BYTES * clamped;
}

}  // namespace

std::expected<std::array<LathrimSkillParam, ENEMY_SKILL_SLOTS>, AssetError> read_enemy_skill_slots(
    const ProgramImage& combined, const std::array<std::uint32_t, ENEMY_SKILL_SLOTS>& addresses) {
    std::array<LathrimSkillParam, ENEMY_SKILL_SLOTS> skills{};
    for (std::size_t s = 0; s < ENEMY_SKILL_SLOTS; ++s) {
        auto skill = read_skill_param(combined, addresses[s]);
        if (!skill) return std::unexpected(std::move(skill.error()));
        skills[s] = *skill;
    }
    return skills;
}

std::expected<EnemyRow, AssetError> read_enemy_row(const ProgramImage& overlay, const ProgramImage& combined,
                                                   std::uint32_t enemy_id) {
    const auto controller = enemy_controller_factory(enemy_id);
    if (!controller)
        return std::unexpected(AssetError::format(
            fmt::format("Lathrim enemy row {} has no authenticated controller factory", enemy_id)));
    const std::uint32_t r = enemy_row_address(enemy_id);
    EnemyRow row;
    row.controller = *controller;
    ProgramWords w{overlay};
    row.shared_skill_2 = w.u32(r + 328);
    row.shared_skill_3 = w.u32(r + 332);
    // Check here, before the indexes are turned into addresses: a failed read must not choose
    // which skill record is loaded.
    if (w.error()) return w.failure();
    auto skills = read_enemy_skill_slots(
        combined, {r + 216, r + 272, shared_skill_address(row.shared_skill_2), shared_skill_address(row.shared_skill_3),
                   r + 336, r + 392});
    if (!skills) return std::unexpected(std::move(skills.error()));
    row.skills = *skills;
    row.word_a = w.u32(r + 8);
    row.level = w.i16(r + 14);
    // Halfwords 36 to 54 run on from h into h_rest[0..6], but h_rest[7] lies apart at 100, behind
    // k (56 to 66) and p (68, 70).
    for (std::uint32_t i = 0; i < 3; ++i) row.h[i] = w.i16(r + 36 + 2 * i);
    for (std::uint32_t i = 0; i < 7; ++i) row.h_rest[i] = w.i16(r + 42 + 2 * i);
    for (std::uint32_t i = 0; i < 6; ++i) row.k[i] = w.i16(r + 56 + 2 * i);
    row.h_rest[7] = w.i16(r + 100);
    row.p[0] = w.i16(r + 68);
    row.p[1] = w.i16(r + 70);
    row.word_d = w.u32(r + 112);
    row.word_c = w.u32(r + 28);
    row.word_b = w.u32(r + 24);
    for (std::uint32_t i = 0; i < 10; ++i) row.e[i] = w.u32(r + 176 + 4 * i);
    if (w.error()) return w.failure();
    return row;
}

}  // namespace ostwend::data
