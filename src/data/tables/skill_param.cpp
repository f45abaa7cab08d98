/*
 * Decodes skill records field by field from fixed offsets, singly or as a run of consecutive table
 * rows. The run calls the single reader for each index and gives up at the first error, so a
 * caller gets all the rows or none.
 */
#include "data/tables/skill_param.hpp"

#include "data/disc/program_words.hpp"

namespace ostwend::data {

std::expected<LathrimSkillParam, AssetError> read_skill_param(const ProgramImage& image, std::uint32_t address) {
    LathrimSkillParam p;
    if (address == 0) return p;
    ProgramWords w{image};
    p.source_address = address;
    p.attack = w.i16(address + 8);
    p.hit = w.i16(address + 10);
    for (std::uint32_t k = 0; k < 6; ++k) p.attributes[k] = w.i16(address + 12 + 2 * k);
    p.condition = w.i32(address + 24);
    p.trigger_range = w.u32(address + 28);
    p.target_range = w.u32(address + 32);
    p.target_type = w.i32(address + 36);
    p.cost = w.i32(address + 40);
    p.kind = w.i32(address + 44);
    p.level = w.i16(address + 48);
    // This field ends at byte 52; the last four bytes of the 56-byte record are not read.
    p.damage_rate = w.i16(address + 50);
    if (w.error()) return w.failure();
    return p;
}

std::expected<std::vector<LathrimSkillParam>, AssetError> read_overlay_skill_rows(const ProgramImage& combined,
                                                                                  std::uint32_t first, std::uint32_t last) {
    std::vector<LathrimSkillParam> rows;
    // The counter is 64 bits wide so that last = 0xFFFFFFFF still ends the loop; a 32-bit one
    // would wrap to 0 and never pass it.
    for (std::uint64_t i = first; i <= last; ++i) {
        // Sums wrap at 32 bits as the console's would; the read then fails on the address it reaches.
        const auto address = static_cast<std::uint32_t>(OVERLAY_SKILL_TABLE_ADDRESS + SKILL_RECORD_BYTES * i);
        auto row = read_skill_param(combined, address);
        if (!row) return std::unexpected(std::move(row.error()));
        rows.push_back(*row);
    }
    return rows;
}

}  // namespace ostwend::data
