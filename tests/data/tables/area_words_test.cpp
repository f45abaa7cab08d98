/*
 * Checks the readers of three area-word sources: the word rows and the dungeon-size table inside
 * the offline executable, and the list of names in a release JSON file. Each reader is compared
 * with the fixture's expected values and then given changed data that must fail with an exact
 * message. Changes to the program go into a fresh copy of the executable that is loaded again, so
 * the shared fixture stays as it is.
 */
#include "data/tables/area_words.hpp"

#include "data/tables/tables_release.hpp"
#include "data/disc/release_data.hpp"
#include "support/archive_fixture.hpp"
#include "support/offline_tables_disc.hpp"
#include "support/sound_disc.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace ostwend::data {
namespace {

const support::SoundDiscFiles& word_disc() {
    static const support::SoundDiscFiles& files = support::default_sound_disc_files();
    return files;
}

// A failed load is recorded as a test failure and an empty image is returned, because GoogleTest's
// ASSERT macros can't be used in a function that returns a value.
ProgramImage word_base(const std::vector<std::uint8_t>& file) {
    auto image = load_program_image(file);
    EXPECT_TRUE(image.has_value()) << image.error().message;
    return image.value_or(ProgramImage{});
}

std::uint32_t word_row(std::uint32_t n) { return WORD_ROWS_ADDRESS + WORD_ROW_BYTES * n; }

TEST(WordRows, ReadsTheRunsWithTheirSlotsAndGroups) {
    const auto rows = read_word_rows(word_base(word_disc().offline_executable));
    ASSERT_TRUE(rows.has_value()) << rows.error().message;
    EXPECT_EQ(*rows, word_disc().offline_tables.words);
    ASSERT_EQ(rows->size(), WORD_ROW_COUNT);
    EXPECT_EQ((*rows)[28].slot, 0u);
    EXPECT_EQ((*rows)[29].slot, 1u);  // run 1 starts after the 29 rows of run 0
    // Rows 84 and 85 stand on either side of a group change, so a boundary that is off by one
    // shows here.
    EXPECT_EQ((*rows)[84].group, 1);
    EXPECT_EQ((*rows)[85].group, 2);
    EXPECT_EQ((*rows)[361].slot, 2u);
    EXPECT_EQ((*rows)[361].group, 4);
}

TEST(WordRows, RefusesOneChangedField) {
    const std::uint32_t row = 40;
    const auto& model = word_disc().offline_tables.words[row];
    // The first word of a row points at its text. The empty-text case needs that target address,
    // since it changes the string and leaves the pointer alone.
    const auto text_address = [&] {
        const auto image = word_base(word_disc().offline_executable);
        return *read_program_u32(image, word_row(row));
    }();
    // Builds the expected message from the fixture's row with one attribute replaced. The order of
    // the pointers must follow the row layout: attribute n sits at row offset 12 + 4 * n, so area
    // level, index 5, is patched at offset 32.
    const auto attrs_with = [&](std::size_t field, std::int32_t value) {
        LathrimWordAttrs a = model.attrs;
        std::int32_t* const fields[] = {&a.field_type, &a.dungeon_size, &a.weather,   &a.ground,    &a.object,
                                        &a.area_level, &a.enemy_ofs,    &a.item_ofs, &a.circle_ofs};
        *fields[field] = value;
        return fmt::format("Lathrim word row 40 has invalid attributes {}", format_word_attrs(a));
    };
    // Several values lie one step outside an accepted range, such as area levels 0 and 6 around 1
    // to 5. The next test accepts 255 for field type, area level and item offset, but a dungeon
    // size of 255 is refused here, so the fields can't share one rule.
    const struct {
        const char* name;
        std::uint32_t address;
        std::uint32_t value;
        std::string text;
    } cases[] = {
        {"empty text", text_address, 0, fmt::format("Lathrim word row 40 has an empty text at 0x{:08x}", text_address)},
        {"text outside memory", word_row(row), 0x10, "Lathrim program: unmapped address 0x00000010"},
        {"field type 12", word_row(row) + 12, 12, attrs_with(0, 12)},
        {"dungeon size 255", word_row(row) + 16, 255, attrs_with(1, 255)},
        {"dungeon size 11", word_row(row) + 16, 11, attrs_with(1, 11)},
        {"weather 10", word_row(row) + 20, 10, attrs_with(2, 10)},
        {"ground 3", word_row(row) + 24, 3, attrs_with(3, 3)},
        {"object -1", word_row(row) + 28, 0xFFFFFFFF, attrs_with(4, -1)},
        {"area level 0", word_row(row) + 32, 0, attrs_with(5, 0)},
        {"area level 6", word_row(row) + 32, 6, attrs_with(5, 6)},
        {"enemy offset -11", word_row(row) + 36, static_cast<std::uint32_t>(-11), attrs_with(6, -11)},
        {"item offset 11", word_row(row) + 40, 11, attrs_with(7, 11)},
        {"circle offset 254", word_row(row) + 44, 254, attrs_with(8, 254)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = word_disc().offline_executable;
        // Only the first byte of the string is cleared. A four-byte patch would also zero the next
        // three bytes, which may belong to something else when the text is short.
        if (std::string_view{c.name} == "empty text") {
            const std::uint8_t nul[] = {0};
            support::patch_program(file, c.address, nul);
        } else {
            support::patch_program_u32(file, c.address, c.value);
        }
        const auto rows = read_word_rows(word_base(file));
        ASSERT_FALSE(rows.has_value());
        EXPECT_EQ(rows.error().message, c.text);
    }
}

TEST(WordRows, AcceptsTheBoundsOfEveryField) {
    // Each pair is a byte offset within row 7 and the value to store there, tried alone with the
    // rest of the row unchanged. Negative values are written as their unsigned bit pattern, so -10
    // becomes 0xFFFFFFF6.
    const struct {
        std::uint32_t offset;
        std::int32_t value;
    } cases[] = {{12, 11}, {12, 255}, {16, 0}, {16, 10}, {32, 1}, {32, 5}, {32, 255}, {36, -10}, {36, 10}, {40, 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("offset {} value {}", c.offset, c.value));
        auto file = word_disc().offline_executable;
        support::patch_program_u32(file, word_row(7) + c.offset, static_cast<std::uint32_t>(c.value));
        const auto rows = read_word_rows(word_base(file));
        ASSERT_TRUE(rows.has_value()) << rows.error().message;
    }
}

TEST(WordAttrs, FormatsEveryField) {
    EXPECT_EQ(format_word_attrs({12, 0, 3, 255, 1, 5, -10, 10, 2}),
              "LathrimWordAttrs { field_type: 12, dungeon_size: 0, weather: 3, ground: 255, object: 1, area_level: 5, "
              "enemy_ofs: -10, item_ofs: 10, circle_ofs: 2 }");
}

TEST(DungeonSizeTable, ReadsTheRecoveredPairsAndRefusesAChange) {
    const auto table = read_dungeon_size_table(word_base(word_disc().offline_executable));
    ASSERT_TRUE(table.has_value()) << table.error().message;
    EXPECT_EQ(*table, word_disc().offline_tables.dungeon_sizes);
    auto file = word_disc().offline_executable;
    // Changes the second word of pair 10; the expected message speaks of the whole table and names
    // no pair.
    support::patch_program_u32(file, DUNGEON_SIZE_TABLE_ADDRESS + 8 * 10 + 4, 12);
    const auto changed = read_dungeon_size_table(word_base(file));
    ASSERT_FALSE(changed.has_value());
    EXPECT_EQ(changed.error().message, "Lathrim dungeon-size table does not match the recovered QUIL_01 table");
}

TEST(WordNames, ReadsTheReleaseList) {
    const auto release = support::TestRelease{}.add("word_names.json", support::word_names_json(word_disc().offline_tables));
    const auto names = load_word_names(release.data());
    ASSERT_TRUE(names.has_value()) << names.error().message;
    EXPECT_EQ(*names, word_disc().offline_tables.word_names);
    EXPECT_EQ((*names)[0], "Bursting");
    EXPECT_EQ((*names)[5], "Quiet");
}

TEST(WordNames, RefusesAMalformedList) {
    std::string names_361 = "[";
    // Yields n0 to n360, which is 361 names. The longer variant has to be copied before the
    // closing bracket is added; its last, empty name then has index 361, as in the message.
    for (int i = 0; i < 361; ++i) names_361 += fmt::format("{}\"n{}\"", i ? "," : "", i);
    const std::string names_362_empty = names_361 + ",\"\"]";
    names_361 += "]";
    const struct {
        const char* name;
        // Without a value the file is not added to the release at all, which differs from adding
        // an empty one.
        std::optional<std::string> text;
        std::string message;
    } cases[] = {
        {"absent", std::nullopt, "Lathrim release: word_names.json: not in this release"},
        {"short", names_361, "Lathrim release: word_names.json: expected 362 names, found 361"},
        {"empty name", names_362_empty, "Lathrim release: word_names.json: name 361 is empty"},
        {"not a list", "{}", "Lathrim release: word_names.json: invalid type: map, expected a sequence"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        support::TestRelease release;
        if (c.text) release.add("word_names.json", *c.text);
        const auto names = load_word_names(release.data());
        ASSERT_FALSE(names.has_value());
        EXPECT_EQ(names.error().message, c.message);
    }
}

}  // namespace
}  // namespace ostwend::data
