/*
 * Collects the data of one boss encounter from the program image into a Boss13Record, or returns
 * the first error met. read_boss13_record checks the task entry word before anything else, then
 * reads the three phase scripts, two ranges of skill rows and what the sub-readers for animations,
 * status, bindings, preload files and event 20 deliver. A part is stored only after its own read
 * succeeded, so the caller gets a complete record or an error, not a mixture. Apart from the phase
 * pointers, which must be known before the scripts they bound, the order decides only which error
 * is reported first.
 */
#include "data/tables/boss13_record.hpp"

#include "data/disc/exe.hpp"
#include "data/tables/lathrim_boss_script.hpp"

namespace ostwend::data {
namespace {

std::unexpected<AssetError> boss13_failure(AssetError& error) { return std::unexpected(std::move(error)); }

// Script words from start up to the first terminator within [start, end).
std::expected<BossPhaseScript, AssetError> read_boss13_phase(const ProgramImage& image, std::uint32_t start,
                                                             std::uint32_t end) {
    // The order test comes first because end - start is unsigned and would wrap for reversed
    // bounds. A whole number of words also makes the loop land exactly on end.
    if (end <= start || (end - start) % 4 != 0)
        return std::unexpected(AssetError::format("invalid Lathrim boss13 script bounds"));
    BossPhaseScript script{.address = start, .words = {}};
    for (std::uint32_t at = start; at < end; at += 4) {
        auto word = read_program_u32(image, at);
        if (!word) return boss13_failure(word.error());
        script.words.push_back(*word);
        if (*word == BOSS_SCRIPT_END) break;
    }
    // The bounds check guarantees at least one pass, so back() has an element. With start 0x100
    // and end 0x10C at most three words are read, and if none of them is the terminator the third
    // one fails here.
    if (script.words.back() != BOSS_SCRIPT_END)
        return std::unexpected(AssetError::format("unterminated Lathrim boss13 script"));
    // Decoding serves only as a check: its result is dropped and the raw words are returned.
    if (auto decoded = decode_boss_script(script.words); !decoded) return boss13_failure(decoded.error());
    return script;
}

template <std::size_t N>
std::expected<std::array<LathrimSkillParam, N>, AssetError> boss13_skill_rows(const ProgramImage& image,
                                                                              std::uint32_t first) {
    std::array<LathrimSkillParam, N> rows{};
    for (std::uint32_t k = 0; k < N; ++k) {
        auto row = read_skill_param(image, OVERLAY_SKILL_TABLE_ADDRESS + SKILL_RECORD_BYTES * (first + k));
        if (!row) return boss13_failure(row.error());
        rows[k] = *row;
    }
    return rows;
}

}  // namespace

std::expected<Boss13Record, AssetError> read_boss13_record(const ProgramImage& combined) {
    auto task = read_program_u32(combined, BOSS13_TASK_ENTRY_ADDRESS);
    if (!task) return boss13_failure(task.error());
    if (*task != BOSS13_TASK_ENTRY) return std::unexpected(AssetError::format("Lathrim boss13 task entry changed"));
    std::array<std::uint32_t, 4> bounds{};
    for (std::uint32_t i = 0; i < 3; ++i) {
        auto pointer = read_program_u32(combined, BOSS13_PHASE_POINTERS + 4 * i);
        if (!pointer) return boss13_failure(pointer.error());
        bounds[i] = *pointer;
    }
    // bounds[i + 1] closes phase i, so equal or descending pointers are refused in
    // read_boss13_phase.
    bounds[3] = BOSS13_PHASE_POINTERS;
    Boss13Record record;
    for (std::size_t i = 0; i < 3; ++i) {
        auto script = read_boss13_phase(combined, bounds[i], bounds[i + 1]);
        if (!script) return boss13_failure(script.error());
        record.phases[i] = std::move(*script);
    }
    auto attack = boss13_skill_rows<5>(combined, 84);
    if (!attack) return boss13_failure(attack.error());
    record.attack_rows = *attack;
    auto early = boss13_skill_rows<3>(combined, 0);
    if (!early) return boss13_failure(early.error());
    record.early_attack_rows = *early;
    auto animations = read_boss_animations(combined);
    if (!animations) return boss13_failure(animations.error());
    record.animations = std::move(*animations);
    auto status = read_boss_status(combined);
    if (!status) return boss13_failure(status.error());
    record.status = *status;
    auto expanding = read_expanding_effect_bindings(combined);
    if (!expanding) return boss13_failure(expanding.error());
    record.expanding_effect_bindings = std::move(*expanding);
    auto column = read_column_bindings(combined);
    if (!column) return boss13_failure(column.error());
    record.column_bindings = std::move(*column);
    auto ending = read_ending_effect_bindings(combined);
    if (!ending) return boss13_failure(ending.error());
    record.ending_effect_bindings = std::move(*ending);
    auto preload = read_boss_preload(combined);
    if (!preload) return boss13_failure(preload.error());
    record.preload = std::move(*preload);
    auto event = read_event20_condition(combined);
    if (!event) return boss13_failure(event.error());
    record.event20 = std::move(*event);
    // 0x441BCC is not one of them.
    for (std::size_t k = 0; k < BOSS13_TAIL_WORDS.size(); ++k) {
        // The first of these words lies directly behind the animation name table: 0x441B50 + 28 *
        // 4 = 0x441BC0.
        auto word = read_program_u32(combined, BOSS13_TAIL_WORDS[k]);
        if (!word) return boss13_failure(word.error());
        record.tail_words[k] = *word;
    }
    record.task_entry = BOSS13_TASK_ENTRY;
    // read_event20_condition has already refused scene requests with another template number, so
    // the constant agrees with the image.
    record.template_number = 17;
    return record;
}

}  // namespace ostwend::data
