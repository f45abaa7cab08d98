/*
 * Checks how skill parameters are read, singly by address and as rows of the overlay's table. The
 * images are built from the synthetic executable and overlay, and which image is passed decides
 * what memory is mapped: the base image serves the shared skills, the combined one the overlay
 * rows.
 */
#include "data/tables/skill_param.hpp"

#include "support/offline_tables_disc.hpp"
#include "support/sound_disc.hpp"

#include <gtest/gtest.h>

namespace ostwend::data {
namespace {

const support::SoundDiscFiles& skill_disc() {
    static const support::SoundDiscFiles& files = support::default_sound_disc_files();
    return files;
}

TEST(SkillParam, ReadsRecordsAndTheEmptyParameter) {
    const auto& model = skill_disc().offline_tables;
    const auto images = support::offline_table_images(skill_disc().offline_executable, skill_disc().offline_overlay);
    // Records are 56 bytes apart, so record 2 starts 112 bytes into the table.
    for (std::uint32_t i = 0; i < model.shared_skills.size(); ++i)
        EXPECT_EQ(read_skill_param(images.base, SHARED_SKILL_TABLE_ADDRESS + 56 * i), model.shared_skills[i]) << i;
    // Address 0 stands for no parameter: it gives the default value, with kind -1, instead of an
    // unmapped address error.
    const auto empty = read_skill_param(images.base, 0);
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->kind, -1);
    EXPECT_EQ(*empty, LathrimSkillParam{});

    const auto unmapped = read_skill_param(images.base, 0x1000);
    ASSERT_FALSE(unmapped.has_value());
    EXPECT_EQ(unmapped.error().message, "Lathrim program: unmapped address 0x00001008");  // the first field, attack
}

TEST(SkillParam, ReadsOverlayRowsByInclusiveRange) {
    const auto& model = skill_disc().offline_tables;
    const auto images = support::offline_table_images(skill_disc().offline_executable, skill_disc().offline_overlay);
    // Both ends are included, so 3 to 7 gives five rows and the model's range must end at begin +
    // 8.
    const auto rows = read_overlay_skill_rows(images.combined, 3, 7);
    ASSERT_TRUE(rows.has_value()) << rows.error().message;
    EXPECT_EQ(*rows, std::vector(model.overlay_skills.begin() + 3, model.overlay_skills.begin() + 8));
    EXPECT_EQ(read_overlay_skill_rows(images.combined, 5, 5)->size(), 1u);
    // A first row above the last gives an empty result, not an error.
    EXPECT_TRUE(read_overlay_skill_rows(images.combined, 6, 5)->empty());
    // The overlay's table is not part of QUIL_01.ELF alone.
    const auto outside = read_overlay_skill_rows(images.base, 0, 0);
    ASSERT_FALSE(outside.has_value());
    EXPECT_EQ(outside.error().message, "Lathrim program: unmapped address 0x006388c8");
}

}  // namespace
}  // namespace ostwend::data
