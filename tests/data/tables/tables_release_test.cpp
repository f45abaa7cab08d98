#include "data/tables/tables_release.hpp"

#include "data/disc/release_data.hpp"
#include "support/iso_builder.hpp"
#include "support/offline_tables_disc.hpp"
#include "support/sound_disc.hpp"
#include "support/test_paths.hpp"

#include <gtest/gtest.h>

namespace ostwend::data {
namespace {

// When the synthetic tables change, the expected files are written to the named folder, to put into
// tests/support/release/.
TEST(TablesRelease, SyntheticReleaseMatchesTheSyntheticDisc) {
    const auto release = embedded_release();
    if (!release.text(WORD_NAMES_RELEASE_FILE)) GTEST_SKIP() << "this build embeds no game-table release files";
    const auto files = support::build_sound_disc_files();
    const auto dir = support::scratch_dir("tables_release");
    const std::pair<std::string_view, std::string> expected[] = {
        {WORD_NAMES_RELEASE_FILE, support::word_names_json(files.offline_tables)},
        {ENEMY_RECORDS_RELEASE_FILE, support::enemy_records_json(files.offline_tables)},
    };
    for (const auto& [name, text] : expected) {
        const auto embedded = release.text(name);
        support::write_file((dir / name).string(), {text.begin(), text.end()});
        ASSERT_TRUE(embedded.has_value()) << name;
        EXPECT_EQ(*embedded, text) << "expected " << name << " written to " << dir.string();
    }
    const auto names = load_word_names(release);
    ASSERT_TRUE(names.has_value()) << names.error().message;
    EXPECT_EQ(*names, files.offline_tables.word_names);
    const auto locations = load_enemy_record_locations(release);
    ASSERT_TRUE(locations.has_value()) << locations.error().message;
    EXPECT_EQ(*locations, files.offline_tables.record_locations);
}

}  // namespace
}  // namespace ostwend::data
