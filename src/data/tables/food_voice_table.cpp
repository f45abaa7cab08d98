/*
 * Loads the offsets and sizes of the food voice clips from the offline overlay. The table is read
 * at a fixed address, so the file is first matched against the given revision; another build could
 * hold different data there.
 */
#include "data/tables/food_voice_table.hpp"

#include "data/disc/disc_revision.hpp"
#include "data/disc/exe.hpp"
#include "data/disc/iso.hpp"

namespace ostwend::data {
namespace {

constexpr std::uint32_t FOOD_VOICE_TABLE_ADDRESS = 0x633580;

}  // namespace

std::expected<FoodVoiceTable, AssetError> load_food_voice_table(const DiscImage& disc, const DiscRevision& revision) {
    auto file = read_disc_file(disc, "DATA/GCMNF.PRG");
    if (!file) return std::unexpected(std::move(file.error()));
    if (!file_matches(*file, revision.offline_overlay))
        return std::unexpected(AssetError::format("food voice table requires authenticated Lathrim GCMNF"));
    auto overlay = load_program_overlay(std::move(*file));
    if (!overlay) return std::unexpected(std::move(overlay.error()));
    FoodVoiceTable table;
    for (std::uint32_t k = 0; k < FOOD_VOICE_COUNT; ++k) {
        auto offset = read_program_u32(overlay->image, FOOD_VOICE_TABLE_ADDRESS + 8 * k);
        if (!offset) return std::unexpected(std::move(offset.error()));
        auto size = read_program_u32(overlay->image, FOOD_VOICE_TABLE_ADDRESS + 8 * k + 4);
        if (!size) return std::unexpected(std::move(size.error()));
        // The offset is stored signed, so a word of 0xFFFFFFFF becomes -1, the mark for no clip.
        // Entries are 8 bytes, offset first, which puts the last one at 120.
        table[k] = FoodVoiceEntry{static_cast<std::int32_t>(*offset), *size};
    }
    return table;
}

}  // namespace ostwend::data
