/*
 * Tests the enemy sound tables, whose directory holds start addresses but no lengths. A table ends
 * at the next higher start address, or at the directory itself for the highest one, so moving one
 * address can change the size of another table. Most tests go through the overlay loader and the
 * full reader. The last one drives the step-by-step reader with its own addresses and boundaries
 * over a small hand-made image.
 */
#include "data/tables/enemy_sounds.hpp"

#include "data/disc/exe.hpp"
#include "support/offline_tables_disc.hpp"
#include "support/program_memory.hpp"
#include "support/sound_disc.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace ostwend::data {
namespace {

const support::SoundDiscFiles& enemy_sound_disc() {
    static const support::SoundDiscFiles& files = support::default_sound_disc_files();
    return files;
}

// Load errors and read errors come back through the same type, so a case sees whichever happens
// first.
std::expected<std::vector<EnemySoundTable>, AssetError> sounds_of(const std::vector<std::uint8_t>& file) {
    auto overlay = load_program_overlay(file);
    if (!overlay) return std::unexpected(overlay.error());
    return read_enemy_sound_tables(overlay->image);
}

TEST(EnemySoundTables, ReadsEachTableUpToTheNextOne) {
    const auto& model = enemy_sound_disc().offline_tables;
    const auto tables = sounds_of(enemy_sound_disc().offline_overlay);
    ASSERT_TRUE(tables.has_value()) << tables.error().message;
    EXPECT_EQ(*tables, model.sound_tables);
    // Table 0 lies highest and ends at the directory; 7 and 12 share one address.
    EXPECT_EQ(model.sound_directory[0] + 8 * (*tables)[0].size(), ENEMY_SOUND_DIRECTORY_ADDRESS);
    EXPECT_EQ((*tables)[7], (*tables)[12]);
    // An id of -1 means that the entry has no sound, while 0xFFFF is the largest id accepted.
    EXPECT_FALSE((*tables)[0][0].has_sound);  // id -1
    EXPECT_EQ((*tables)[18][0], (EnemySoundEntry{true, 0xFFFF, 0, false}));
}

TEST(EnemySoundTables, RefusesOneChangedWord) {
    const auto& model = enemy_sound_disc().offline_tables;
    const std::uint32_t t5 = model.sound_directory[5];
    const std::uint32_t t4 = model.sound_directory[4];
    // Directory entries are 4 bytes apart and table entries 8 bytes, so t5 + 8 is the second entry
    // of table 5.
    const std::uint32_t entry3 = ENEMY_SOUND_DIRECTORY_ADDRESS + 4 * 3, entry4 = ENEMY_SOUND_DIRECTORY_ADDRESS + 4 * 4;
    // Moving only entry 3 to 0x634E58 leaves no higher address to end it. The case with 0x634E50
    // therefore moves entry 4 to 0x634E60 as well, which gives table 3 an end and lets the range
    // check be reached. Moving table 5 by 4 bytes leaves a length that is not a multiple of 8.
    const struct {
        const char* name;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> patches;  // address, word
        std::string text;
    } cases[] = {
        {"id 65536", {{t5 + 8, 0x10000}}, fmt::format("Lathrim enemy sound ID 65536 at 0x{:08x} is out of range", t5 + 8)},
        {"id 2^31 - 1", {{t5, 0x7FFFFFFF}}, fmt::format("Lathrim enemy sound ID 2147483647 at 0x{:08x} is out of range", t5)},
        {"table past every end", {{entry3, 0x634E58}}, "Lathrim enemy sound table at 0x00634e58 has no end"},
        {"table at the directory", {{entry3, 0x634E50}, {entry4, 0x634E60}},
         "Lathrim enemy sound table 0x00634e50..0x00634e60 is outside the authenticated directory"},
        {"table off the entry stride", {{ENEMY_SOUND_DIRECTORY_ADDRESS + 4 * 5, t5 + 4}},
         fmt::format("Lathrim enemy sound table 0x{:08x}..0x{:08x} is outside the authenticated directory", t5 + 4, t4)},
        {"unmapped table", {{ENEMY_SOUND_DIRECTORY_ADDRESS + 4 * 6, 0x1000}}, "Lathrim program: unmapped address 0x00001000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = enemy_sound_disc().offline_overlay;
        for (const auto& [address, word] : c.patches) support::patch_program_u32(file, address, word);
        const auto tables = sounds_of(file);
        ASSERT_FALSE(tables.has_value());
        EXPECT_EQ(tables.error().message, c.text);
    }
}

TEST(EnemySoundTables, TheReaderVisitsEveryAddressAndStopsAtAFault) {
    // Records at 0x634E30 (two) and 0x634E48 (one), below the directory.
    support::ProgramMemory memory;
    memory.segment(0x634D00, 0x200, 3);  // the header takes the first 64 bytes
    // Writes four 8-byte records, at 0x634E30, 38, 40 and 48. Each id is the low byte of its own
    // address, so an entry in a result shows where it was read.
    for (std::uint32_t at = 0x634E30; at < 0x634E50; at += 8) {
        memory.put_u32(at, at & 0xFF);
        memory.put_u32(at + 4, 0);
    }
    auto overlay = load_program_overlay(memory.mwo3(1, 0x100, "reader.prg"));
    ASSERT_TRUE(overlay.has_value()) << overlay.error().message;
    const EnemySoundEntry e30{true, 0x30, 0, false}, e38{true, 0x38, 0, false}, e40{true, 0x40, 0, false}, e48{true, 0x48, 0, false};
    struct Case {
        const char* what;
        std::vector<std::uint32_t> addresses;
        std::vector<std::uint32_t> boundaries;
        std::vector<EnemySoundTable> tables;
        std::string error;  // empty when the walk ends cleanly
    };
    // Lengths follow from the boundaries: 0x634E30 to 0x634E48 is 24 bytes or three entries, and a
    // boundary at 0x634E40 cuts that to two. Addresses are visited in the order given, and a
    // repeated one gives its table again.
    const Case cases[] = {
        {"twice the same address", {0x634E48, 0x634E30, 0x634E48}, {0x634E30, 0x634E48, 0x634E50},
         {{e48}, {e30, e38, e40}, {e48}}, ""},
        {"the start's end is the next higher boundary", {0x634E30}, {0x634E30, 0x634E40, 0x634E50}, {{e30, e38}}, ""},
        {"12 bytes apart", {0x634E30, 0x634E3C}, {0x634E30, 0x634E3C, 0x634E50}, {},
         "Lathrim enemy sound table 0x00634e30..0x00634e3c is outside the authenticated directory"},
        {"no end", {0x634E30, 0x634E50}, {0x634E30, 0x634E50}, {{e30, e38, e40, e48}},
         "Lathrim enemy sound table at 0x00634e50 has no end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<AssetError> error;
        // The reader reports a fault through this reference. Its next call returns nothing both at
        // the end of the list and at a fault, so the error has to be looked at after the loop.
        EnemySoundTableReader reader{c.addresses, c.boundaries, overlay->image, error};
        std::vector<EnemySoundTable> tables;
        while (auto table = reader.next_enemy_sound_table()) tables.push_back(std::move(*table));
        if (c.error.empty()) {
            EXPECT_FALSE(error.has_value());
            EXPECT_EQ(tables, c.tables);
        } else {
            ASSERT_TRUE(error.has_value());
            EXPECT_EQ(error->message, c.error);
            // Tables read before the fault are kept: the case without an end still yields the four
            // entries at 0x634E30.
            EXPECT_EQ(tables, c.tables);
        }
    }
}

}  // namespace
}  // namespace ostwend::data
