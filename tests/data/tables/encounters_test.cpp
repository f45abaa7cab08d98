/*
 * Tests the encounter directory and the enemy levels, both read from the overlay image alone. The
 * directory is read first, its largest enemy id is taken, and that id then tells the level reader
 * how far to go. Failure cases change one word in a copy of the overlay file, load it again and
 * compare the exact message.
 */
#include "data/tables/encounters.hpp"

#include "support/offline_tables_disc.hpp"
#include "support/sound_disc.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace ostwend::data {
namespace {

const support::SoundDiscFiles& encounter_disc() {
    static const support::SoundDiscFiles& files = support::default_sound_disc_files();
    return files;
}

// A helper that returns a value cannot use ASSERT, so a failed load is recorded with EXPECT and an
// empty image is returned.
ProgramImage encounter_overlay(const std::vector<std::uint8_t>& file) {
    auto overlay = load_program_overlay(file);
    EXPECT_TRUE(overlay.has_value()) << overlay.error().message;
    return overlay ? overlay->image : ProgramImage{};
}

TEST(EncounterDirectory, ReadsRowsMaxIdAndLevels) {
    const auto& model = encounter_disc().offline_tables;
    const auto overlay = encounter_overlay(encounter_disc().offline_overlay);
    const auto rows = read_encounter_directory(overlay);
    ASSERT_TRUE(rows.has_value()) << rows.error().message;
    EXPECT_EQ(*rows, model.encounters);
    // Row 34 is 4 * 7 + 6, which fits seven columns to a group.
    EXPECT_EQ((*rows)[34].group, 4);
    EXPECT_EQ((*rows)[34].column, 6);
    EXPECT_EQ(max_encounter_enemy_id(*rows), model.max_id);
    const auto levels = read_enemy_levels(overlay, model.max_id);
    ASSERT_TRUE(levels.has_value()) << levels.error().message;
    EXPECT_EQ(*levels, model.enemy_levels);
}

TEST(EncounterDirectory, ChecksEachRowsCount) {
    const struct {
        std::uint32_t count;
        std::string text;  // empty: accepted
    } cases[] = {
        {0, "Lathrim encounter directory row 9 has invalid count 0"},
        {1025, "Lathrim encounter directory row 9 has invalid count 1025"},
        {0xFFFFFFFF, "Lathrim encounter directory row 9 has invalid count 4294967295"},
        {1, ""},
        {1024, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        auto file = encounter_disc().offline_overlay;
        // A directory row takes 8 bytes, with the list address at +0 and the count at +4. Row 9
        // accepts 1 to 1024 ids, and the count is printed unsigned, so 0xFFFFFFFF shows as
        // 4294967295.
        support::patch_program_u32(file, ENCOUNTER_DIRECTORY_ADDRESS + 8 * 9 + 4, c.count);
        const auto rows = read_encounter_directory(encounter_overlay(file));
        if (c.text.empty()) {
            ASSERT_TRUE(rows.has_value()) << rows.error().message;
            EXPECT_EQ((*rows)[9].ids.size(), c.count);
        } else {
            ASSERT_FALSE(rows.has_value());
            EXPECT_EQ(rows.error().message, c.text);
        }
    }
}

// Row 2 gets an unmapped list address, and the image's own error must come back without a row
// prefix.
TEST(EncounterDirectory, PassesAListReadErrorThrough) {
    auto file = encounter_disc().offline_overlay;
    support::patch_program_u32(file, ENCOUNTER_DIRECTORY_ADDRESS + 8 * 2, 0x00002000);
    const auto rows = read_encounter_directory(encounter_overlay(file));
    ASSERT_FALSE(rows.has_value());
    EXPECT_EQ(rows.error().message, "Lathrim program: unmapped address 0x00002000");
}

// Compared as signed numbers, 0x80000000 and 0xFFFFFFFE would be negative and 7 would win.
TEST(EncounterDirectory, ComparesIdsUnsigned) {
    const std::vector<EncounterRow> rows{{.ids = {3, 0x80000000u, 7}}, {.ids = {0xFFFFFFFEu}}};
    EXPECT_EQ(max_encounter_enemy_id(rows), 0xFFFFFFFEu);
}

}  // namespace
}  // namespace ostwend::data
