/*
 * Tests how an enemy's names and skill texts are collected from the combined image. The reader
 * needs the enemy rows and the largest valid id as well as the image, because a row can take its
 * presentation from another row. Whole results are compared with the fixture's model, and patched
 * copies show when a source row is refused. Two smaller functions are tested on their own: slot
 * flags from slot names, and the texts of a group of skills.
 */
#include "data/tables/enemy_presentation.hpp"

#include "data/tables/encounters.hpp"
#include "support/offline_tables_disc.hpp"
#include "support/sound_disc.hpp"

#include <gtest/gtest.h>

namespace ostwend::data {
namespace {

const support::SoundDiscFiles& presentation_disc() {
    static const support::SoundDiscFiles& files = support::default_sound_disc_files();
    return files;
}

// Table texts are compared as raw bytes, so no character decoding takes part.
TableText presentation_bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(EnemyPresentation, ReadsEveryEnemysNamesAndSkillTexts) {
    const auto& model = presentation_disc().offline_tables;
    const auto images = support::offline_table_images(presentation_disc().offline_executable, presentation_disc().offline_overlay);
    for (std::uint32_t id = 0; id <= model.max_id; ++id) {
        const auto p = read_enemy_presentation(images.combined, model.max_id, model.enemy_rows, id);
        ASSERT_TRUE(p.has_value()) << id << ": " << p.error().message;
        EXPECT_EQ(*p, model.presentations[id]) << id;
    }
    // Row 13 borrows from itself; row 23 from row 22.
    EXPECT_EQ(model.presentations[13].fixed_name, presentation_bytes("Fixed 13"));
    EXPECT_EQ(model.presentations[23].fixed_name, presentation_bytes("Fixed 22"));
    // Row 23 keeps its own marker word although its name comes from row 22.
    EXPECT_EQ(model.presentations[23].word_a, ENEMY_BORROWED_PRESENTATION);
    EXPECT_EQ(model.presentations[27].slot_names[15], TableText(30, 'x'));  // a full slot has no NUL
}

// The word at +20 of row 23 names the source row. The same image is read twice with source 306: a
// maximum of 306 accepts it, and 305 refuses it, although the first read has shown that the data
// is there.
TEST(EnemyPresentation, RefusesASourceAboveTheMaxIdEvenWhenReadable) {
    const auto& model = presentation_disc().offline_tables;
    auto file = presentation_disc().offline_overlay;
    support::patch_program_u32(file, enemy_row_address(23) + 20, 306);
    const auto images = support::offline_table_images(presentation_disc().offline_executable, file);
    const auto readable = read_enemy_presentation(images.combined, 306, model.enemy_rows, 23);
    ASSERT_TRUE(readable.has_value()) << readable.error().message;
    EXPECT_EQ(readable->fixed_name, presentation_bytes("Fixed 306"));
    const auto outside = read_enemy_presentation(images.combined, 305, model.enemy_rows, 23);
    ASSERT_FALSE(outside.has_value());
    EXPECT_EQ(outside.error().message, "Lathrim enemyTbl row 23 presentation source 306 is outside the recovered table");
}

// The result has six flags whatever the number of names. A flag is set for a name that is present
// and not empty, so two names give two set flags and four clear ones.
TEST(EnemyPresentation, SlotFlagsFollowTheSlotNames) {
    const auto& model = presentation_disc().offline_tables;
    // Row 7 has an empty slot 2; row 4 has no slot table.
    EXPECT_EQ(presentation_slot_flags(model.presentations[7].slot_names),
              (std::array<bool, 6>{true, true, false, true, true, true}));
    EXPECT_EQ(presentation_slot_flags(model.presentations[4].slot_names), (std::array<bool, 6>{}));
    const std::vector<TableText> two{presentation_bytes("a"), presentation_bytes("b")};
    EXPECT_EQ(presentation_slot_flags(two), (std::array<bool, 6>{true, true, false, false, false, false}));
}

TEST(EnemyPresentation, SkillTextsNeedARecordAndAWord) {
    const auto& model = presentation_disc().offline_tables;
    const auto images = support::offline_table_images(presentation_disc().offline_executable, presentation_disc().offline_overlay);
    EnemyRow row = model.enemy_rows[10];
    // A default skill has no record, and its text must come back empty without an error.
    row.skills[1] = LathrimSkillParam{};
    const auto a = read_skill_text_group(images.combined, row, 0);
    ASSERT_TRUE(a.has_value()) << a.error().message;
    EXPECT_EQ((*a)[0], presentation_bytes("Skill 10.0"));
    EXPECT_TRUE((*a)[1].empty());
    // The text word lies at +4 of the skill record, so a record at 0x2000 faults at 0x2004.
    row.skills[4].source_address = 0x2000;
    const auto unmapped = read_skill_text_group(images.combined, row, 4);
    ASSERT_FALSE(unmapped.has_value());
    EXPECT_EQ(unmapped.error().message, "Lathrim program: unmapped address 0x00002004");
}

}  // namespace
}  // namespace ostwend::data
