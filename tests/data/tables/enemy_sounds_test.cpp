#include "data/tables/enemy_sounds.hpp"

#include "support/offline_tables_disc.hpp"
#include "support/sound_disc.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace ostwend::data {
namespace {

const support::SoundDiscFiles& enemy_sound_disc() {
    static const support::SoundDiscFiles files = support::build_sound_disc_files();
    return files;
}

std::expected<std::vector<EnemySoundTable>, AssetError> sounds_of(const std::vector<std::uint8_t>& file) {
    auto overlay = load_program_overlay(file);
    if (!overlay) return std::unexpected(overlay.error());
    return read_enemy_sound_tables(overlay->image);
}

TEST(EnemySoundTables, ReadsEachTableUpToTheNextOne) {
    const auto& model = enemy_sound_disc().offline_tables;
    const auto tables = sounds_of(enemy_sound_disc().offline_overlay);
    ASSERT_TRUE(tables.has_value()) << tables.error().message;
    EXPECT_EQ(*tables, model.sound_tables);
    // Table 0 lies highest and ends at the directory; 7 and 12 share one address.
    EXPECT_EQ(model.sound_directory[0] + 8 * (*tables)[0].size(), ENEMY_SOUND_DIRECTORY_ADDRESS);
    EXPECT_EQ((*tables)[7], (*tables)[12]);
    EXPECT_FALSE((*tables)[0][0].has_sound);  // id -1
    EXPECT_EQ((*tables)[18][0], (EnemySoundEntry{true, 0xFFFF, 0, false}));
}

TEST(EnemySoundTables, RefusesOneChangedWord) {
    const auto& model = enemy_sound_disc().offline_tables;
    const std::uint32_t t5 = model.sound_directory[5];
    const std::uint32_t t4 = model.sound_directory[4];
    const std::uint32_t entry3 = ENEMY_SOUND_DIRECTORY_ADDRESS + 4 * 3, entry4 = ENEMY_SOUND_DIRECTORY_ADDRESS + 4 * 4;
    const struct {
        const char* name;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> patches;  // address, word
        std::string text;
    } cases[] = {
        {"id 65536", {{t5 + 8, 0x10000}}, fmt::format("Lathrim enemy sound ID 65536 at 0x{:08x} is out of range", t5 + 8)},
        {"id 2^31 - 1", {{t5, 0x7FFFFFFF}}, fmt::format("Lathrim enemy sound ID 2147483647 at 0x{:08x} is out of range", t5)},
        {"table past every end", {{entry3, 0x634E58}}, "Lathrim enemy sound table at 0x00634e58 has no end"},
        {"table at the directory", {{entry3, 0x634E50}, {entry4, 0x634E60}},
         "Lathrim enemy sound table 0x00634e50..0x00634e60 is outside the authenticated directory"},
        {"table off the entry stride", {{ENEMY_SOUND_DIRECTORY_ADDRESS + 4 * 5, t5 + 4}},
         fmt::format("Lathrim enemy sound table 0x{:08x}..0x{:08x} is outside the authenticated directory", t5 + 4, t4)},
        {"unmapped table", {{ENEMY_SOUND_DIRECTORY_ADDRESS + 4 * 6, 0x1000}}, "Lathrim program: unmapped address 0x00001000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = enemy_sound_disc().offline_overlay;
        for (const auto& [address, word] : c.patches) support::patch_program_u32(file, address, word);
        const auto tables = sounds_of(file);
        ASSERT_FALSE(tables.has_value());
        EXPECT_EQ(tables.error().message, c.text);
    }
}

}  // namespace
}  // namespace ostwend::data
