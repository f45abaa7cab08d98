/*
 * Tests enemy trails and point records, whose places in memory come from a release file,
 * enemy_records.json, and not from a table in the program. That file is loaded and checked first,
 * giving an address and a record count per enemy id. The two readers then follow those locations
 * through the combined image. Further tests compare converted texts with iconv, patch single
 * fields of a trail record, and feed the loader lists with one wrong entry.
 */
#include "data/tables/enemy_trails.hpp"

#include "data/disc/release_data.hpp"
#include "data/tables/tables_release.hpp"
#include "support/archive_fixture.hpp"
#include "support/iso_builder.hpp"
#include "support/offline_tables_disc.hpp"
#include "support/sound_disc.hpp"
#include "support/test_paths.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace ostwend::data {
namespace {

const support::SoundDiscFiles& trail_disc() {
    static const support::SoundDiscFiles& files = support::default_sound_disc_files();
    return files;
}

// Builds a release that holds only the locations file made from the model, then loads it the
// normal way. If the load fails, the test is marked as failed and empty lists are returned.
EnemyRecordLocations trail_locations() {
    const auto release = support::TestRelease{}.add("enemy_records.json", support::enemy_records_json(trail_disc().offline_tables));
    auto locations = load_enemy_record_locations(release.data());
    EXPECT_TRUE(locations.has_value()) << locations.error().message;
    return locations.value_or(EnemyRecordLocations{});
}

TEST(EnemyTrails, ReadsEveryEnemysRecordsThroughTheReleaseLists) {
    const auto& model = trail_disc().offline_tables;
    const auto images = support::offline_table_images(trail_disc().offline_executable, trail_disc().offline_overlay);
    const auto locations = trail_locations();
    EXPECT_EQ(locations, model.record_locations);
    // The position in the list is the enemy id, so the result has the same order as the locations.
    const auto trails = read_enemy_trails(images.combined, locations.trails);
    ASSERT_TRUE(trails.has_value()) << trails.error().message;
    EXPECT_EQ(*trails, model.trails);
    const auto points = read_enemy_point_records(images.combined, locations.points);
    ASSERT_TRUE(points.has_value()) << points.error().message;
    EXPECT_EQ(*points, model.points);
    // Ids 2 and 3 share one entry and get equal lists; ids 0 and 1 have no point records.
    EXPECT_EQ(locations.trails[3], locations.trails[2]);
    EXPECT_EQ((*trails)[3], (*trails)[2]);
    EXPECT_TRUE((*points)[0].empty());
    // For points, address 0 with count 0 means that the enemy has no records. Trails have no such
    // form.
    EXPECT_EQ(locations.points[0], (RecordLocation{0, 0}));
}

// Program strings are Latin-1 and the record's texts are UTF-8, so an independent converter is
// used to check the result. The test is skipped where iconv is not installed.
TEST(EnemyTrails, TextsAgreeWithIconv) {
    if (!support::have_program("iconv")) GTEST_SKIP() << "iconv is not installed";
    const auto images = support::offline_table_images(trail_disc().offline_executable, trail_disc().offline_overlay);
    const std::uint32_t trail = trail_disc().offline_tables.record_locations.trails[10].address;
    const auto record = read_enemy_trail(images.combined, trail);
    ASSERT_TRUE(record.has_value()) << record.error().message;
    const auto dir = support::scratch_dir("trail_iconv");
    // The first two words of a trail record point to its texts: text_a through the word at +0 and
    // text_b through the word at +4.
    for (const auto& [word, text] : {std::pair{trail, record->text_a}, std::pair{trail + 4, record->text_b}}) {
        const auto latin1 = read_program_cstring(images.combined, *read_program_u32(images.combined, word));
        ASSERT_TRUE(latin1.has_value());
        // Plain ASCII is the same in both encodings and would pass without any conversion. At
        // least one byte from 0x80 up is needed, such as 0xE9, which becomes C3 A9.
        ASSERT_TRUE(std::any_of(latin1->begin(), latin1->end(), [](std::uint8_t b) { return b >= 0x80; }));
        support::write_file((dir / "latin1.txt").string(), *latin1);
        // The path is put in single quotes for the shell, so the scratch directory must not
        // contain a quote.
        const auto converted = support::run_capture(fmt::format("iconv -f LATIN1 -t UTF-8 '{}'", (dir / "latin1.txt").string()));
        ASSERT_EQ(converted.status, 0);
        EXPECT_EQ(text, converted.output);
    }
}

TEST(EnemyTrails, RefusesAPointCountOutsideOneToFour) {
    const auto& model = trail_disc().offline_tables;
    const std::uint32_t trail = model.record_locations.trails[5].address;
    // Both ends of the range 1 to 4 are tried along with their neighbours. 0xFFFF is reported as
    // 65535, which shows that the field is read as unsigned.
    const struct {
        std::uint16_t count;
        bool accepted;
    } cases[] = {{0, false}, {1, true}, {4, true}, {5, false}, {0xFFFF, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        auto file = trail_disc().offline_overlay;
        // The count is a 16-bit little-endian field at +24. Only its two bytes are written,
        // because patching a whole word would also change the field after it.
        const std::uint8_t bytes[] = {static_cast<std::uint8_t>(c.count), static_cast<std::uint8_t>(c.count >> 8)};
        support::patch_program(file, trail + 24, bytes);
        const auto images = support::offline_table_images(trail_disc().offline_executable, file);
        // The whole list is read although only enemy 5 is patched, so one bad record makes the
        // entire read fail.
        const auto trails = read_enemy_trails(images.combined, model.record_locations.trails);
        if (c.accepted) {
            ASSERT_TRUE(trails.has_value()) << trails.error().message;
            EXPECT_EQ((*trails)[5][0].point_count, c.count);
        } else {
            ASSERT_FALSE(trails.has_value());
            EXPECT_EQ(trails.error().message, fmt::format("Lathrim trail {:08x}: invalid point count {}", trail, c.count));
        }
    }
    auto file = trail_disc().offline_overlay;
    // A null text pointer is not taken as an empty text. It is followed like any other address and
    // fails as unmapped address 0.
    support::patch_program_u32(file, trail + 4, 0);
    const auto images = support::offline_table_images(trail_disc().offline_executable, file);
    const auto no_text = read_enemy_trail(images.combined, trail);
    ASSERT_FALSE(no_text.has_value());
    EXPECT_EQ(no_text.error().message, "Lathrim program: unmapped address 0x00000000");
}

// A location is checked by its start address and count, before any program image is involved.
// Trails need 1 to 6 records. Points allow up to 8, but address and count must be both zero or
// both set, so an address with count 0 and a count with address 0 are both refused.
TEST(EnemyRecordLocations, RefusesAMalformedList) {
    const auto& model = trail_disc().offline_tables;
    // Returns the JSON text with one location replaced, in the trail list when the first argument
    // is true and in the point list otherwise. The model is copied for each call, so the changes
    // do not add up.
    const auto with = [&](bool trails, std::size_t id, RecordLocation at) {
        support::OfflineTablesModel changed;
        changed.record_locations = model.record_locations;
        (trails ? changed.record_locations.trails : changed.record_locations.points)[id] = at;
        return support::enemy_records_json(changed);
    };
    support::OfflineTablesModel short_model;
    short_model.record_locations = model.record_locations;
    // Dropping the last point leaves 306 entries, one fewer than the loader demands.
    short_model.record_locations.points.pop_back();
    const std::string prefix = "Lathrim release: enemy_records.json: ";
    // Addresses 4 bytes outside the range are used on either side: 0x640A9C lies just below the
    // first trail address and 0x650CF4 just above the last. The message repeats the id, address
    // and count of the refused entry.
    const struct {
        const char* name;
        std::string text;
        std::string message;
    } cases[] = {
        {"trail count 0", with(true, 9, {0x640AA0, 0}),
         "trail location 9 (0x00640aa0, 0) is outside 0x00640aa0..0x00650cf0 with 1..6 records"},
        {"no trail", with(true, 9, {0, 0}), "trail location 9 (0x00000000, 0) is outside 0x00640aa0..0x00650cf0 with 1..6 records"},
        {"trail count 7", with(true, 9, {0x640AA0, 7}),
         "trail location 9 (0x00640aa0, 7) is outside 0x00640aa0..0x00650cf0 with 1..6 records"},
        {"trail below", with(true, 0, {0x640A9C, 1}),
         "trail location 0 (0x00640a9c, 1) is outside 0x00640aa0..0x00650cf0 with 1..6 records"},
        {"trail above", with(true, 306, {0x650CF4, 1}),
         "trail location 306 (0x00650cf4, 1) is outside 0x00640aa0..0x00650cf0 with 1..6 records"},
        {"point count 9", with(false, 9, {0x640F80, 9}),
         "point location 9 (0x00640f80, 9) is outside 0x00640f80..0x00650eb0 with 0..8 records"},
        {"point address without records", with(false, 9, {0x640F80, 0}),
         "point location 9 (0x00640f80, 0) is outside 0x00640f80..0x00650eb0 with 0..8 records"},
        {"points without address", with(false, 9, {0, 2}),
         "point location 9 (0x00000000, 2) is outside 0x00640f80..0x00650eb0 with 0..8 records"},
        {"306 points", support::enemy_records_json(short_model), "expected 307 point locations, found 306"},
        {"absent", "", "not in this release"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        support::TestRelease release;
        // An empty text stands for a release without the file, which gives a message of its own.
        if (!c.text.empty()) release.add("enemy_records.json", c.text);
        const auto locations = load_enemy_record_locations(release.data());
        ASSERT_FALSE(locations.has_value());
        EXPECT_EQ(locations.error().message, prefix + c.message);
    }
    // The upper bound is inclusive and applies to the start address alone: 0x650EB0 is accepted
    // with the full 8 records, even though those reach past it.
    const auto accepted = with(false, 9, {0x650EB0, 8});
    EXPECT_TRUE(load_enemy_record_locations(support::TestRelease{}.add("enemy_records.json", accepted).data()).has_value());
}

}  // namespace
}  // namespace ostwend::data
