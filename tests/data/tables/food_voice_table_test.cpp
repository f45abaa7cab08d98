/*
 * Loads the food voice table from a test sound disc and reads byte ranges of a file on it. The
 * loader is given a revision along with the disc, and the two have to agree, which one test breaks
 * by altering a byte. The range test fixes what happens at the end of a file and beyond it.
 */
#include "data/tables/food_voice_table.hpp"

#include "data/disc/disc_revision.hpp"
#include "data/disc/iso.hpp"
#include "support/sound_disc.hpp"
#include "support/sound_release.hpp"

#include <gtest/gtest.h>

namespace ostwend::data {
namespace {

TEST(FoodVoiceTable, ReadsTheSixteenEntries) {
    const auto& files = support::default_sound_disc_files();
    const auto table = load_food_voice_table(support::open_sound_disc(files, "food-table"), support::sound_revision(files));
    ASSERT_TRUE(table.has_value()) << table.error().text();
    EXPECT_EQ(*table, files.food_table);
    // A stored offset may be -1, so the field has to stay signed all the way through the loader.
    EXPECT_EQ((*table)[5].offset, -1);
    EXPECT_EQ((*table)[15].size, 1000u + 700 * 15) << "the last word read";
}

TEST(FoodVoiceTable, RefusesAChangedOverlay) {
    // Taken from the unchanged files, so it no longer describes the overlay once the top bit of
    // its last byte is flipped below.
    const auto revision = support::sound_revision(support::default_sound_disc_files());
    auto files = support::default_sound_disc_files();
    files.offline_overlay[files.offline_overlay.size() - 1] ^= 0x80;
    const auto table = load_food_voice_table(support::open_sound_disc(files, "food-table-changed"), revision);
    ASSERT_FALSE(table.has_value());
    EXPECT_EQ(table.error(), AssetError::format("food voice table requires authenticated Lathrim GCMNF"));
}

TEST(DiscFileRange, ReadsUpToTheEndOfTheFile) {
    const auto& files = support::default_sound_disc_files();
    const auto disc = support::open_sound_disc(files, "food-range");
    const std::uint64_t size = files.food_voices.size();
    // A count that runs past the end is cut to what is left: 32768 bytes asked for at size - 1000
    // give 1000. An offset equal to the size succeeds with an empty result, whereas size + 1
    // further down is an error.
    const struct {
        std::uint64_t offset;
        std::uint64_t count;
        std::uint64_t got;
    } cases[] = {{size - 1000, 32768, 1000}, {size, 32768, 0}, {0, 2048, 2048}, {size - 1, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        const auto bytes = read_disc_file_range(disc, "VOICE/FOOD.BIN", c.offset, c.count);
        ASSERT_TRUE(bytes.has_value()) << bytes.error().text();
        const auto from = files.food_voices.begin() + static_cast<std::ptrdiff_t>(c.offset);
        EXPECT_EQ(*bytes, std::vector<std::uint8_t>(from, from + static_cast<std::ptrdiff_t>(c.got)));
    }
    const auto past = read_disc_file_range(disc, "VOICE/FOOD.BIN", size + 1, 16);
    ASSERT_FALSE(past.has_value());
    EXPECT_EQ(past.error(), AssetError::format("VOICE/FOOD.BIN: offset " + std::to_string(size + 1) + " is past the end"));
    const auto missing = read_disc_file_range(disc, "VOICE/NONE.BIN", 0, 16);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), AssetError::not_found("VOICE/NONE.BIN"));
}

}  // namespace
}  // namespace ostwend::data
