#pragma once

// Everything the game keeps of its boss13 encounter: the task entry, three phase scripts, the attack rows, the
// animations, status, bindings, preload files, event 20 and six tail words, read and checked in one pass.

#include "data/tables/boss_bindings.hpp"
#include "data/tables/boss_preload.hpp"
#include "data/tables/boss_status.hpp"
#include "data/tables/skill_param.hpp"

#include <vector>

namespace ostwend::data {

inline constexpr std::uint32_t BOSS13_TASK_ENTRY_ADDRESS = 0x651014;
inline constexpr std::uint32_t BOSS13_TASK_ENTRY = 0x1FC470;
inline constexpr std::uint32_t BOSS13_PHASE_POINTERS = 0x441B38;  // also where the last script's span ends
inline constexpr std::array<std::uint32_t, 6> BOSS13_TAIL_WORDS = {0x441BC0, 0x441BC4, 0x441BC8,
                                                                   0x441BD0, 0x441BD4, 0x441BD8};

struct BossPhaseScript {
    std::uint32_t address = 0;
    std::vector<std::uint32_t> words;  // up to and including the terminator
    friend bool operator==(const BossPhaseScript&, const BossPhaseScript&) = default;
};

struct Boss13Record {
    std::uint32_t task_entry = BOSS13_TASK_ENTRY;
    std::array<BossPhaseScript, 3> phases{};
    std::array<LathrimSkillParam, 5> attack_rows{};        // skill rows 84..88
    std::array<LathrimSkillParam, 3> early_attack_rows{};  // skill rows 0..2
    BossAnimationSet animations;
    BossStatus status;
    std::array<std::string, 3> expanding_effect_bindings{};
    std::array<std::string, 4> column_bindings{};
    std::array<std::string, 2> ending_effect_bindings{};
    BossPreloadSet preload;
    Event20Condition event20;
    std::array<std::uint32_t, 6> tail_words{};
    std::uint16_t template_number = 17;
    friend bool operator==(const Boss13Record&, const Boss13Record&) = default;
};

/// The record; "Lathrim boss13 task entry changed", "invalid Lathrim boss13 script bounds", "unterminated Lathrim
/// boss13 script", the script decoder's and the sub-readers' messages, program read errors.
std::expected<Boss13Record, AssetError> read_boss13_record(const ProgramImage& combined);

}  // namespace ostwend::data
