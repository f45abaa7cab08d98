/*
 * Checks the reader that builds the dungeon room catalog from a combined image of executable and
 * overlay. One test reads the untouched fixture and compares the result with the model the fixture
 * carries. The other patches a few bytes per case, rebuilds the images and expects the read to
 * fail with one exact message. Every case starts again from the same constant disc files, so no
 * patch reaches the next case.
 */
#include "data/tables/dungeon_room_catalog.hpp"

#include "data/disc/exe.hpp"
#include "support/offline_table_patches.hpp"

#include <gtest/gtest.h>

namespace ostwend::data {
namespace {

using support::OFFLINE_PATCH_SCRATCH;
using support::patch_text;
using support::patch_u32;

const support::SoundDiscFiles& room_disc() {
    static const support::SoundDiscFiles& files = support::default_sound_disc_files();
    return files;
}

TEST(DungeonRoomCatalog, ReadsEveryStyleAndTheAppearanceTables) {
    const auto images = support::offline_table_images(room_disc().offline_executable, room_disc().offline_overlay);
    const auto catalog = read_dungeon_room_catalog(images.combined);
    ASSERT_TRUE(catalog.has_value()) << catalog.error().message;
    EXPECT_EQ(*catalog, room_disc().offline_tables.room_catalog);
    EXPECT_EQ(catalog->room_lists[8], catalog->room_lists[9]);
    EXPECT_EQ(catalog->room_lists[4], catalog->room_lists[11]);
    EXPECT_EQ(catalog->room_lists[0][0][5].names.size(), DUNGEON_ROOM_MAX_NAMES);
    // Table 0x6B0070 is read with four and then five records; the map holds each address once.
    EXPECT_EQ(catalog->presentation_tables.records.size(), 29u);
}

// A replaced string is written to the scratch address first and the table's pointer is then aimed
// at it, so the original string stays untouched. Style names use a stride of 8 bytes, final-room
// names a stride of 4.
TEST(DungeonRoomCatalog, EachChangeFailsWithItsMessage) {
    const std::uint32_t text = OFFLINE_PATCH_SCRATCH;
    // Address of choice 4 in the second list of style source 2. The word at +4 holds its name
    // count, which the two count cases set to 33 and 0.
    const std::uint32_t choice = DUNGEON_STYLE_SOURCES[2].lists[1] + DUNGEON_ROOM_CHOICE_BYTES * 4;
    struct Case {
        const char* what;
        std::vector<support::OfflinePatch> patches;
        std::string message;
    };
    // The UTF-8 messages give the length and start of the bad sequence. In 's' 'd' F0 90 'x' the
    // bytes F0 90 begin a valid four-byte character that 'x' breaks, hence 2 bytes from index 2.
    // In 'K' E0 80 the 80 may not follow E0, hence 1 byte from index 1.
    const Case cases[] = {
        {"plain name", {patch_text(text, "sdc"), patch_u32(DUNGEON_STYLE_NAMES + 8 * 10, text)},
         "unexpected Lathrim dungeon resource"},
        {"style 9 alternate named sd9", {patch_text(text, "sd9"), patch_u32(DUNGEON_ALTERNATE_STYLE_NAMES + 8 * 9, text)},
         "unexpected Lathrim alternate dungeon resource"},
        {"alternate name of five bytes", {patch_text(text, "sd1ax"), patch_u32(DUNGEON_ALTERNATE_STYLE_NAMES, text)},
         "unexpected Lathrim alternate dungeon resource"},
        {"33 room names", {patch_u32(choice + 4, 33)}, "invalid Lathrim room mesh count"},
        {"no room names", {patch_u32(choice + 4, 0)}, "invalid Lathrim room mesh count"},
        {"final-room name not UTF-8",
         {{text, {'s', 'd', 0xF0, 0x90, 'x', 0}}, patch_u32(DUNGEON_FINAL_ROOM_NAMES + 4 * 3, text)},
         "invalid utf-8 sequence of 2 bytes from index 2"},
        {"presentation text not UTF-8", {{0x6FCAB0, {'K', 0xE0, 0x80, 0}}}, "invalid utf-8 sequence of 1 bytes from index 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto images = support::patched_offline_images(room_disc(), c.patches);
        const auto catalog = read_dungeon_room_catalog(images.combined);
        ASSERT_FALSE(catalog.has_value());
        EXPECT_EQ(catalog.error().message, c.message);
    }
}

}  // namespace
}  // namespace ostwend::data
