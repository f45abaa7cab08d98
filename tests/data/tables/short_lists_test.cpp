/*
 * Checks two readers that follow addresses stored in a program image: one for the short lists,
 * whose lengths come from parameters, and one for the pointer row tables. Each test first compares
 * the unaltered synthetic disc with its model, or patches a copy of a program file, builds the
 * image again and looks at the changed result or the error.
 */
#include "data/tables/short_lists.hpp"

#include "support/offline_tables_disc.hpp"
#include "support/sound_disc.hpp"

#include <gtest/gtest.h>

namespace ostwend::data {
namespace {

const support::SoundDiscFiles& short_list_disc() {
    static const support::SoundDiscFiles& files = support::default_sound_disc_files();
    return files;
}

// An error from loading the image is passed on as it is, so a caller sees one error type for both
// steps.
std::expected<ShortListTable, AssetError> short_lists_of(const std::vector<std::uint8_t>& file) {
    auto image = load_program_image(file);
    if (!image) return std::unexpected(image.error());
    return read_short_list_table(*image);
}

// Writes consecutive 16-bit parameters from index first, low byte first: -2 is stored as FE FF.
// The file is changed in place, so callers pass a copy.
void put_parameters(std::vector<std::uint8_t>& file, std::uint32_t first, std::initializer_list<std::int16_t> values) {
    for (const std::int16_t v : values) {
        const std::uint8_t b[] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8)};
        support::patch_program(file, SHORT_LIST_PARAMETERS_ADDRESS + 2 * first++, b);
    }
}

TEST(ShortLists, TakeTheirLengthsFromTheParameters) {
    const auto table = short_lists_of(short_list_disc().offline_executable);
    ASSERT_TRUE(table.has_value()) << table.error().message;
    EXPECT_EQ(*table, short_list_disc().offline_tables.short_lists);
    EXPECT_EQ(table->lists[0].size(), 6u);  // the greatest of Q10..Q14 is 5
    EXPECT_EQ(table->lists[2].size(), 8u);  // the greatest of Q15..Q19 is 7
}

TEST(ShortLists, NegativeLengthsGiveEmptyListsButAddressesAreStillRead) {
    auto file = short_list_disc().offline_executable;
    // The greatest of these five is -1, and a length is the greatest plus one, so it comes to 0.
    // List 2 uses Q15..Q19 and keeps its 8 entries.
    put_parameters(file, 10, {-1, -2, -32768, -1, -5});
    const auto table = short_lists_of(file);
    ASSERT_TRUE(table.has_value()) << table.error().message;
    for (std::size_t j = 0; j < 10; ++j) EXPECT_EQ(table->lists[j].empty(), j != 2) << j;
    EXPECT_EQ(table->parameters[12], -32768);

    // List 9 is empty here, so its zero address is read but never followed.
    support::patch_program_u32(file, SHORT_LIST_ADDRESSES_ADDRESS + 4 * 9, 0);
    EXPECT_TRUE(short_lists_of(file).has_value());
    // An address word outside memory fails even for an empty list.
    auto image = load_program_image(file);
    ASSERT_TRUE(image.has_value());
    // Drops the load record that holds the start of the address words. The end of a record is
    // exclusive.
    image->records.erase(std::remove_if(image->records.begin(), image->records.end(),
                                        [](const LoadRecord& r) { return r.start <= SHORT_LIST_ADDRESSES_ADDRESS &&
                                                                         SHORT_LIST_ADDRESSES_ADDRESS < r.end; }),
                         image->records.end());
    const auto unmapped = read_short_list_table(*image);
    ASSERT_FALSE(unmapped.has_value());
    EXPECT_EQ(unmapped.error().message, "Lathrim program: unmapped address 0x003b06d0");
}

TEST(PointerRowTables, ReadRowsThroughTheirAddresses) {
    const auto& model = short_list_disc().offline_tables;
    const auto images = support::offline_table_images(short_list_disc().offline_executable, short_list_disc().offline_overlay);
    const auto tables = read_pointer_row_tables(images.overlay);
    ASSERT_TRUE(tables.has_value()) << tables.error().message;
    EXPECT_EQ(*tables, model.pointer_rows);
    ASSERT_EQ(tables->size(), 6u);
    EXPECT_EQ((*tables)[2].size(), 5u);
    EXPECT_EQ((*tables)[2][1], (*tables)[2][0]);  // one row address listed twice

    auto file = short_list_disc().offline_overlay;
    // Replaces entry 29 of table 3, at byte offset 116, with an address that no segment covers.
    support::patch_program_u32(file, POINTER_ROW_TABLES[3].base + 4 * 29, 0x7FF000);
    const auto patched = support::offline_table_images(short_list_disc().offline_executable, file);
    const auto unmapped = read_pointer_row_tables(patched.overlay);
    ASSERT_FALSE(unmapped.has_value());
    EXPECT_EQ(unmapped.error().message, "Lathrim program: unmapped address 0x007ff000");
}

}  // namespace
}  // namespace ostwend::data
