/*
 * Checks the loader that reads the field-type directories from the combined image of the offline
 * executable and overlay: names, object and background rows, field resources, minimap and lighting
 * tables. One test compares a full load with the fixture's expected values, and another breaks
 * rows and expects the exact message. Two more call row readers directly at their limits. The
 * unchanged images are built once and shared, while tests that need a change build patched ones.
 */
#include "data/tables/area_directories.hpp"

#include "data/disc/exe.hpp"
#include "support/offline_table_patches.hpp"

#include <gtest/gtest.h>

namespace ostwend::data {
namespace {

using support::OFFLINE_PATCH_SCRATCH;
using support::patch_text;
using support::patch_u32;

const support::SoundDiscFiles& directory_disc() {
    static const support::SoundDiscFiles& files = support::default_sound_disc_files();
    return files;
}

const support::OfflineTableImages& directory_images() {
    static const support::OfflineTableImages images =
        support::offline_table_images(directory_disc().offline_executable, directory_disc().offline_overlay);
    return images;
}

// The word the unchanged combined image holds at address.
std::uint32_t directory_word(std::uint32_t address) { return read_program_u32(directory_images().combined, address).value(); }

TEST(AreaDirectories, ReadsEveryDirectoryInItsOrder) {
    const auto directories = load_area_directories(directory_images().combined);
    ASSERT_TRUE(directories.has_value()) << directories.error().message;
    EXPECT_EQ(*directories, directory_disc().offline_tables.area_directories);
    // The object lists are kept in their own order, not in the order of their addresses.
    EXPECT_EQ(directories->lake_rows.base, 0x698E90u);
    EXPECT_EQ(directories->key_rows.base, 0x698E30u);
    // Only field types 2 and 7 have extra lighting names, three each; the other types must come
    // out as empty lists.
    for (std::size_t t = 0; t < FIELD_TYPE_COUNT; ++t)
        EXPECT_EQ(directories->extra_lighting[t].size(), t == 2 || t == 7 ? 3u : 0u) << t;
    // A zero minimap list address gives no entries although key list 4 has rows.
    EXPECT_EQ(directory_word(MINIMAP_POINTER_TABLES[0] + 4 * 4), 0u);
    EXPECT_FALSE(directories->key_rows.lists[4].empty());
    EXPECT_TRUE(directories->minimap.object_entries[0][4].empty());
    EXPECT_EQ(directories->constants, FIELD_GENERATION_CONSTANTS);
}

TEST(AreaDirectories, FieldGenerationConstants) {
    const auto& c = FIELD_GENERATION_CONSTANTS;
    // Two 16-bit values share each word from word 8 on, the even index in the low half. Type 5,
    // weather 3 gives h = 53, so word 8 + 26 = 34 and, as 53 is odd, its high half: 721. Type 11,
    // weather 9 gives h = 119, the high half of word 67.
    const auto draws = [&](std::size_t type, std::size_t weather) {
        const std::size_t h = type * 10 + weather;
        return (c[8 + h / 2] >> (16 * (h % 2))) & 0xFFFF;
    };
    EXPECT_EQ(draws(0, 9), 112u);
    EXPECT_EQ(draws(3, 0), 21u);
    EXPECT_EQ(draws(5, 3), 721u);
    EXPECT_EQ(draws(6, 4), 1621u);
    EXPECT_EQ(draws(11, 9), 0u);
    EXPECT_EQ(c[0], 20u);
    EXPECT_EQ(c[7], 17u);
    EXPECT_EQ(c[72], 8u);
    EXPECT_EQ(c[78], 5u);
    EXPECT_EQ(c[79], 0x3F4CCCCDu);  // 0.8f
    EXPECT_EQ(c[82], 0x09080302u);  // the lake field types 2, 3, 8, 9
    EXPECT_EQ(c[83], 0x0000010Au);  // 10, then 1, 0, 0
}

TEST(AreaDirectories, EachBrokenRowFailsWithItsMessage) {
    // Replacement strings go to this scratch address and the row's pointer is then aimed at it,
    // which leaves the original text as it was for other rows that may share it.
    const std::uint32_t empty_text = OFFLINE_PATCH_SCRATCH;
    // A directory row is 8 bytes, with the list address first and the entry count at +4, so the
    // word at 8 * 2 is the list of type 2. Within the lists a name takes 4 bytes, an object row 28
    // and a background row 52, which is how the cases below reach entry 1.
    const std::uint32_t name_list = directory_word(0x698B30 + 8 * 2);  // base mesh names, field type 2
    const std::uint32_t object_list = directory_word(0x698F50 + 8 * 1);  // base rows, field type 1
    const std::uint32_t background_list = directory_word(0x698CB0 + 8 * 2);
    struct Case {
        const char* what;
        std::vector<support::OfflinePatch> patches;
        std::string message;
    };
    // The object case writes 21 to the second value of row 1, one above the 20 that
    // RowsAtTheirBounds accepts. Field resource rows are 12 bytes, so row 5 lies at 0x338370 + 60
    // = 0x3383ac, the address in its message. The lighting case empties a name in two tables and
    // expects the one at 0x69a230 to be reported.
    const Case cases[] = {
        {"name row without entries but with a list", {patch_u32(0x698B30 + 4, 0)},
         "empty Lathrim name directory row 0 at 0x00698b30"},
        {"name row over 64", {patch_u32(0x698BF0 + 8 * 3 + 4, 65)}, "Lathrim name directory row 3 has invalid count 65"},
        {"empty name", {patch_text(empty_text, ""), patch_u32(name_list + 4, empty_text)},
         "empty Lathrim name in row 2, entry 1"},
        {"object row without entries", {patch_u32(0x698E30 + 8 * 4, 0), patch_u32(0x698E30 + 8 * 4 + 4, 0)},
         "Lathrim object directory 0x00698e30 type 4 has invalid count 0"},
        {"object row over 64", {patch_u32(0x698FB0 + 8 * 11 + 4, 65)},
         "Lathrim object directory 0x00698fb0 type 11 has invalid count 65"},
        {"object value over its bound", {patch_u32(object_list + 28 + 12, 21)},
         fmt::format("invalid Lathrim object row at {:#010x}", object_list + 28)},
        {"object without a name", {patch_text(empty_text, ""), patch_u32(object_list + 4, empty_text)},
         fmt::format("invalid Lathrim object row at {:#010x}", object_list)},
        {"empty background row where none is allowed", {patch_u32(0x698CB0 + 8 * 3, 0), patch_u32(0x698CB0 + 8 * 3 + 4, 0)},
         "empty Lathrim background directory 0x00698cb0 type 3"},
        {"empty background row with a list", {patch_u32(0x698D10 + 4, 0)},
         "empty Lathrim background directory 0x00698d10 type 0"},
        {"background row over 10", {patch_u32(0x698D70 + 8 + 4, 11)},
         "Lathrim background directory 0x00698d70 type 1 has invalid count 11"},
        {"background entry without T1", {patch_text(empty_text, ""), patch_u32(background_list + 52 + 20, empty_text)},
         fmt::format("invalid Lathrim background row at {:#010x}", background_list + 52)},
        {"field resource value 0", {patch_u32(0x338370 + 12 * 5 + 8, 0)},
         "invalid Lathrim field resource row 5 at 0x003383ac"},
        {"field resource value 11", {patch_u32(0x338400 + 8, 11)}, "invalid Lathrim field resource row 0 at 0x00338400"},
        {"field resource without its second name", {patch_text(empty_text, ""), patch_u32(0x338400 + 12 + 4, empty_text)},
         "invalid Lathrim field resource row 1 at 0x0033840c"},
        {"empty minimap texture name", {patch_text(empty_text, ""), patch_u32(0x698B00 + 4 * 3, empty_text)},
         "empty Lathrim minimap texture name for field type 3 at 0x00698b00"},
        {"empty type-6 background", {patch_text(empty_text, ""), patch_u32(0x69A340 + 4 * 3, empty_text)},
         "Lathrim type-6 background table at 0x0069a340 contains an empty name"},
        {"empty extra lighting names in both tables",
         {patch_text(empty_text, ""), patch_u32(0x69A240, empty_text), patch_u32(0x69A230 + 8, empty_text)},
         "Lathrim extra lighting table at 0x0069a230 contains an empty name"},
        {"minimap name pointer outside memory", {patch_u32(0x49CB64, 0x01FFFFF0)}, "Lathrim program: unmapped address 0x01fffff0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto images = support::patched_offline_images(directory_disc(), c.patches);
        const auto directories = load_area_directories(images.combined);
        ASSERT_FALSE(directories.has_value());
        EXPECT_EQ(directories.error().message, c.message);
    }
}

TEST(AreaDirectories, RowsAtTheirBounds) {
    const std::uint32_t object_list = directory_word(0x698DD0);
    // An object row holds the alternative name at +0, the name at +4 and five values from +8 on. A
    // zero alternative name is allowed and gives an empty optional. The value at +16 is not
    // patched and is compared with itself, so the check holds whatever the fixture stores there.
    const auto images = support::patched_offline_images(
        directory_disc(), {patch_u32(object_list, 0), patch_u32(object_list + 8, 3), patch_u32(object_list + 12, 20),
                           patch_u32(object_list + 20, 10), patch_u32(object_list + 24, 255)});
    const auto row = read_object_row(images.combined, object_list, 0);
    ASSERT_TRUE(row.has_value()) << row.error().message;
    EXPECT_FALSE(row->alternative_name.has_value());
    EXPECT_EQ(row->values, (std::array<std::uint32_t, 5>{3, 20, row->values[2], 10, 255}));
}

TEST(TableRows, U16TriplesStopAtTheBufferEnd) {
    // An entry lies at start + 8 * i + 36. Entry 0 reads offsets 36, 38 and 40, low byte first, so
    // the 3 at 41 becomes 0x300. Entry 1 reads 44 and 46, then fails at 48, the end of the buffer.
    std::vector<std::uint8_t> buffer(48);
    buffer[36] = 1;
    buffer[38] = 2;
    buffer[41] = 3;
    EXPECT_EQ(read_u16_triple(buffer, 0, 0).value(), (std::array<std::uint16_t, 3>{1, 2, 0x300}));
    const auto past = read_u16_triple(buffer, 0, 1);
    ASSERT_FALSE(past.has_value());
    EXPECT_EQ(past.error().message, "read of 2 bytes at 0x30 runs past the end (0x30)");

    // Offsets that pass the 64-bit range fail; wrapped, they would land inside the buffer.
    const struct {
        // The first start plus 36 is exactly 2^64, and so is 8 times 2^61, so wrapped sums would
        // give offsets 0 and 36. The third start plus 36 still fits, at 2^64 - 6, but its six
        // bytes end at 2^64, so the end of the read needs the overflow check as well.
        std::uint64_t start, i;
        const char* error;
    } huge[] = {
        {0xFFFFFFFFFFFFFFDCu, 0, "read of 6 bytes at 0xffffffffffffffdc + 8 x 0x0 + 36 runs past the end (0x30)"},
        {0, std::uint64_t{1} << 61, "read of 6 bytes at 0x0 + 8 x 0x2000000000000000 + 36 runs past the end (0x30)"},
        {0xFFFFFFFFFFFFFFD6u, 0, "read of 6 bytes at 0xffffffffffffffd6 + 8 x 0x0 + 36 runs past the end (0x30)"},
    };
    for (const auto& c : huge) {
        const auto read = read_u16_triple(buffer, c.start, c.i);
        ASSERT_FALSE(read.has_value()) << c.error;
        EXPECT_EQ(read.error().message, c.error);
    }
}

}  // namespace
}  // namespace ostwend::data
