/*
 * Tests the reader for a single enemy row, which takes two images: the row comes from the overlay
 * and the skill records from the combined image. The controller factory is looked up from the id
 * before any memory is read, and its result becomes part of the row. Cases that patch the shared
 * skill index work on a copy of the overlay file and rebuild both images.
 */
#include "data/tables/enemy_rows.hpp"

#include "data/tables/encounters.hpp"
#include "support/offline_tables_disc.hpp"
#include "support/sound_disc.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace ostwend::data {
namespace {

const support::SoundDiscFiles& enemy_disc() {
    static const support::SoundDiscFiles& files = support::default_sound_disc_files();
    return files;
}

// The controller is filled in from the factory function, so this comparison shows only that the
// row agrees with that function. It must not be called with an id that has no factory, since the
// optional is dereferenced unchecked.
EnemyRow expected_row(std::uint32_t id) {
    EnemyRow row = enemy_disc().offline_tables.enemy_rows[id];
    row.controller = *enemy_controller_factory(id);
    return row;
}

TEST(EnemyRows, ReadsEveryRowWithItsSkillSlots) {
    const auto images = support::offline_table_images(enemy_disc().offline_executable, enemy_disc().offline_overlay);
    for (std::uint32_t id = 0; id <= enemy_disc().offline_tables.max_id; ++id) {
        const auto row = read_enemy_row(images.overlay, images.combined, id);
        ASSERT_TRUE(row.has_value()) << id << ": " << row.error().message;
        EXPECT_EQ(*row, expected_row(id)) << id;
    }
}

// The signed index at +328 chooses skill slot 2: 0 leaves the slot empty, a negative index takes
// record 0, and 4 takes record 4. The row also keeps the raw word, so -7 is expected back as
// 0xFFFFFFF9.
TEST(EnemyRows, SharedSkillIndexesNameTheQuil01Table) {
    const auto& model = enemy_disc().offline_tables;
    const auto images = support::offline_table_images(enemy_disc().offline_executable, enemy_disc().offline_overlay);
    const struct {
        const char* name;
        std::int32_t index;
        LathrimSkillParam skill;
    } cases[] = {
        {"none", 0, LathrimSkillParam{}},
        {"negative", -7, model.shared_skills[0]},
        {"record 4", 4, model.shared_skills[4]},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = enemy_disc().offline_overlay;
        support::patch_program_u32(file, enemy_row_address(21) + 328, static_cast<std::uint32_t>(c.index));
        const auto patched = support::offline_table_images(enemy_disc().offline_executable, file);
        const auto row = read_enemy_row(patched.overlay, patched.combined, 21);
        ASSERT_TRUE(row.has_value()) << row.error().message;
        EXPECT_EQ(row->skills[2], c.skill);
        EXPECT_EQ(row->shared_skill_2, static_cast<std::uint32_t>(c.index));
    }
    // The row comes from the overlay alone; its shared slot only exists in the combined image.
    const auto alone = read_enemy_row(images.overlay, images.overlay, 21);
    ASSERT_FALSE(alone.has_value());
    EXPECT_EQ(alone.error().message, fmt::format("Lathrim program: unmapped address 0x{:08x}",
                                                 model.enemy_rows[21].skills[2].source_address + 8));
}

// With empty images any read fails, so the message shows which step came first. Id 307 stops at
// the factory lookup. Id 306 passes it and fails on the shared skill index at +328, the first word
// read.
TEST(EnemyRows, RefusesAnIdWithoutControllerFactoryBeforeReading) {
    const ProgramImage nothing;
    const auto row = read_enemy_row(nothing, nothing, 307);
    ASSERT_FALSE(row.has_value());
    EXPECT_EQ(row.error().message, "Lathrim enemy row 307 has no authenticated controller factory");
    const auto mapped = read_enemy_row(nothing, nothing, 306);
    ASSERT_FALSE(mapped.has_value());
    EXPECT_EQ(mapped.error().message, fmt::format("Lathrim program: unmapped address 0x{:08x}", enemy_row_address(306) + 328));
}

}  // namespace
}  // namespace ostwend::data
