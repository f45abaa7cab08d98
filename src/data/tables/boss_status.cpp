/*
 * Reads the boss's status row at a fixed address. The template word and number are checked first,
 * so fields are taken only from a row that still belongs to the expected template. The remaining
 * reads share one error check at the end, which must stay ahead of returning the status.
 */
#include "data/tables/boss_status.hpp"

#include "data/disc/program_words.hpp"

namespace ostwend::data {

std::expected<BossStatus, AssetError> read_boss_status(const ProgramImage& image) {
    constexpr std::uint32_t row = BOSS_STATUS_ADDRESS;
    ProgramWords words{image};
    const std::uint32_t template_word = words.u32(row + 8);
    const std::uint16_t template_number = words.u16(row + 12);
    if (words.error()) return words.failure();
    if (template_word != BOSS_TEMPLATE_WORD || template_number != BOSS_TEMPLATE_NUMBER)
        return std::unexpected(AssetError::format("Lathrim boss13 template binding changed"));
    BossStatus status;
    for (std::uint32_t i = 0; i < status.stats.size(); ++i) status.stats[i] = words.u16(row + 40 + 2 * i);
    for (std::uint32_t i = 0; i < status.availability.size(); ++i) status.availability[i] = words.u16(row + 72 + 2 * i);
    status.words = {words.u32(row + 24), words.u32(row + 28)};
    status.halfwords[0] = words.u16(row + 36);
    status.halfwords[1] = words.u16(row + 38);
    // The third halfword lies apart from the other two, at offset 82 and not at 40, where the
    // stats begin.
    status.halfwords[2] = words.u16(row + 82);
    if (words.error()) return words.failure();
    return status;
}

}  // namespace ostwend::data
