/*
 * Gathers the names, skill texts and words that present one enemy. An enemy row may borrow its
 * presentation from another row, so read_enemy_presentation first settles which row is the source
 * and then draws on both. The enemy's own row gives its name, skill texts and word_a, while the
 * source row gives the source name, slot names, fixed name and remaining words.
 */
#include "data/tables/enemy_presentation.hpp"

#include "data/disc/program_words.hpp"
#include "data/tables/encounters.hpp"

#include <fmt/core.h>

#include <algorithm>

namespace ostwend::data {
namespace {

TableText cut_at_nul(std::vector<std::uint8_t> bytes) {
    // Drops the first NUL and everything after it; a slot without a NUL is kept at full length.
    bytes.erase(std::find(bytes.begin(), bytes.end(), std::uint8_t{0}), bytes.end());
    return bytes;
}

// The NUL-terminated text whose address the word at address holds; none for an address of 0.
TableText presentation_text_at(ProgramWords& w, std::uint32_t address) {
    const std::uint32_t text = w.u32(address);
    return text == 0 ? TableText{} : w.cstring(text);
}

}  // namespace

// Reads a whole fixed-size slot and then trims it, so the full slot must be readable even if the
// name is short.
std::expected<TableText, AssetError> read_motion_name(const ProgramImage& combined, std::uint32_t address) {
    auto bytes = read_program_bytes(combined, address, ENEMY_NAME_SLOT_BYTES);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return cut_at_nul(std::move(*bytes));
}

std::expected<std::array<TableText, ENEMY_SKILL_SLOTS>, AssetError> read_skill_text_group(const ProgramImage& combined,
                                                                                          const EnemyRow& row,
                                                                                          std::uint32_t offset) {
    std::array<TableText, ENEMY_SKILL_SLOTS> texts{};
    ProgramWords w{combined};
    // A skill whose source address is 0 leaves its text empty, which keeps positions matched to
    // the skill slots.
    for (std::size_t s = 0; s < ENEMY_SKILL_SLOTS; ++s)
        if (row.skills[s].source_address != 0) texts[s] = presentation_text_at(w, row.skills[s].source_address + offset);
    if (w.error()) return w.failure();
    return texts;
}

std::array<bool, ENEMY_SKILL_SLOTS> presentation_slot_flags(std::span<const TableText> names) {
    std::array<bool, ENEMY_SKILL_SLOTS> flags{};
    // Names beyond the last slot are ignored, and slots without a name stay false.
    for (std::size_t k = 0; k < flags.size() && k < names.size(); ++k) flags[k] = !names[k].empty();
    return flags;
}

std::expected<EnemyPresentation, AssetError> read_enemy_presentation(const ProgramImage& combined, std::uint32_t max_id,
                                                                     std::span<const EnemyRow> rows, std::uint32_t enemy_id) {
    const std::uint32_t r = enemy_row_address(enemy_id);
    EnemyPresentation out;
    ProgramWords w{combined};
    out.name = presentation_text_at(w, r);
    const std::uint32_t word_a = w.u32(r + 8);
    // The marker in word_a means the word at offset 20 holds the id of the row to borrow from;
    // otherwise the enemy is its own source.
    const std::uint32_t source = word_a == ENEMY_BORROWED_PRESENTATION ? w.u32(r + 20) : enemy_id;
    if (w.error()) return w.failure();
    // Must precede the use of source as a row number. Without borrowing, this tests enemy_id
    // itself.
    if (source > max_id)
        return std::unexpected(AssetError::format(fmt::format(
            "Lathrim enemyTbl row {} presentation source {} is outside the recovered table", enemy_id, source)));
    const std::uint32_t s = enemy_row_address(source);
    out.source_name = presentation_text_at(w, s + 172);
    const std::uint32_t slots = w.u32(s + 128);
    if (w.error()) return w.failure();
    // An address of 0 means no slot names: slot_names and slot6_copy keep their defaults.
    if (slots != 0) {
        for (std::uint32_t i = 0; i < ENEMY_NAME_SLOTS; ++i) {
            auto slot = read_motion_name(combined, slots + ENEMY_NAME_SLOT_BYTES * i);
            if (!slot) return std::unexpected(std::move(slot.error()));
            out.slot_names.push_back(std::move(*slot));
        }
        out.slot6_copy = out.slot_names[6];
    }
    // The fixed name lies inside the source row at offset 136, whereas offset 128 holds the
    // address of the slots.
    auto fixed = read_motion_name(combined, s + 136);
    if (!fixed) return std::unexpected(std::move(fixed.error()));
    out.fixed_name = std::move(*fixed);
    // Guards the rows[enemy_id] access below; max_id says nothing about the length of rows.
    if (enemy_id >= rows.size())
        return std::unexpected(AssetError::format(
            fmt::format("Lathrim enemyTbl row {} has no enemy row", enemy_id)));
    // Each skill source begins with two text addresses: offset 0 fills skill_texts_a, offset 4
    // fills skill_texts_b.
    for (const std::uint32_t offset : {0u, 4u}) {
        auto texts = read_skill_text_group(combined, rows[enemy_id], offset);
        if (!texts) return std::unexpected(std::move(texts.error()));
        (offset == 0 ? out.skill_texts_a : out.skill_texts_b) = std::move(*texts);
    }
    out.source_word_b = w.u32(s + 24);
    out.source_word_c = w.u32(s + 28);
    out.word_a = w.u32(r + 8);
    if (w.error()) return w.failure();
    return out;
}

}  // namespace ostwend::data
