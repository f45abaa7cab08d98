/*
 * Checks the reader that takes music and sound tables out of two executables and an overlay, using
 * a fixture disc whose expected tables are known. A good build must equal those tables. A changed
 * input must be refused, either because the revision no longer identifies the file or because a
 * guard value differs. The last test covers the record kept for the whole process: the first
 * successful read fills it, and later reads return it whatever they are given.
 */
#include "data/sound/sound_tables.hpp"

#include "data/disc/disc_revision.hpp"
#include "support/sound_disc.hpp"
#include "support/sound_release.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace ostwend::data::sound {
namespace {

std::expected<SoundTables, AssetError> build(const support::SoundDiscFiles& files, const DiscRevision& revision) {
    return build_sound_tables(files.main_executable, files.offline_executable, files.matching_overlay, revision);
}

TEST(SoundTables, ReadsEveryTableAtItsAddress) {
    const auto& files = support::default_sound_disc_files();
    const auto tables = build(files, support::sound_revision(files));
    ASSERT_TRUE(tables.has_value()) << tables.error().text();
    EXPECT_EQ(*tables, files.tables);
    // Tables 0 to 10 hold eight descriptors each and table 11 holds one; the index is streamed so
    // that a failure names the table.
    for (std::size_t g = 0; g < 12; ++g) EXPECT_EQ(tables->music_tables[g].descriptors.size(), g < 11 ? 8u : 1u) << g;
    // Table 17 begins with sixteen placeholders, marked by offset -1 and flag 0xFF. The reader
    // must keep them, since dropping them would move the one other entry from index 16 to 0.
    const MusicBankTable& placeholders = tables->music_tables[17];
    ASSERT_EQ(placeholders.descriptors.size(), 17u);
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(placeholders.descriptors[i].offset, -1);
        EXPECT_EQ(placeholders.flags[i], 0xFF);
    }
    EXPECT_NE(placeholders.descriptors[16].offset, -1);
    EXPECT_TRUE(tables->music_tables[18].descriptors.empty());
    for (std::size_t t = 13; t <= 16; ++t)
        for (const std::uint8_t flag : tables->music_tables[t].flags) EXPECT_EQ(flag, 0) << t;
    EXPECT_EQ(tables->music_cues[FILE_SELECTION_CUE].parameter, 1036u) << "read from row offset 16";
}

TEST(SoundTables, RefusesChangedProgramsAndGuards) {
    using Edit = std::function<void(support::SoundDiscFiles&)>;
    // The pointer to member selects which file to patch. The inner lambda captures by value
    // because it runs in the loop below, after the arguments of this call are gone.
    const auto poke = [](std::vector<std::uint8_t> support::SoundDiscFiles::*file, std::uint32_t address, std::uint32_t value) -> Edit {
        return [=](support::SoundDiscFiles& f) { support::patch_program_u32(f.*file, address, value); };
    };
    using F = support::SoundDiscFiles;
    const struct {
        const char* name;
        Edit edit;
        bool identified;  // the release identifies the changed files, so only the guard values differ
        std::string_view text;
    } cases[] = {
        {"QUIL_00.ELF changed", [](F& f) { f.main_executable.back() ^= 1; }, false,
         "QUIL_00.ELF does not match the authenticated Lathrim executable"},
        {"QUIL_00.ELF one byte longer", [](F& f) { f.main_executable.push_back(0); }, false,
         "QUIL_00.ELF does not match the authenticated Lathrim executable"},
        {"QUIL_01.ELF changed", [](F& f) { f.offline_executable[100] ^= 1; }, false,
         "QUIL_01.ELF does not match the authenticated Lathrim executable"},
        {"MATCHING.PRG changed", [](F& f) { f.matching_overlay[70] ^= 1; }, false,
         "MATCHING.PRG does not match the authenticated Lathrim overlay"},
        {"common effects body size", poke(&F::main_executable, 0x4A0F68, 1), true, "Lathrim common sound bank guard changed"},
        {"default desktop track", poke(&F::main_executable, 0x64246C, 18), true, "Lathrim default desktop track changed"},
        {"file-selection cue", poke(&F::matching_overlay, 0x908904 + 24 * 36 + 16, 1), true,
         "Lathrim file-selection music cue changed"},
        {"cue row copy", poke(&F::offline_executable, 0x4560F4 + 8, 1), true, "Lathrim file-selection music cue changed"},
        {"descriptor row copy", poke(&F::offline_executable, 0x39F1F8 + 20, 1), true,
         "Lathrim file-selection music cue changed"},
        {"sequence row copy's last bytes", poke(&F::main_executable, 0x4A384C + 32, 0xFFFFFFFF), true,
         "Lathrim file-selection music cue changed"},
        {"group pointer to unmapped memory", poke(&F::offline_executable, 0x39EEE0 + 4 * 3, 0x00700000), true,
         "Lathrim program: unmapped address 0x00700000"},
        {"MATCHING.PRG not an overlay", [](F& f) { f.matching_overlay[0] = 'X'; }, true,
         "Lathrim program: expected a Lathrim MWo3 overlay"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto files = support::default_sound_disc_files();
        c.edit(files);
        // An identified case builds the revision from the edited files, so the identity check
        // passes and the run reaches the guards, which still come from the unchanged disc. In the
        // other cases the revision describes the unchanged files, so the edit itself breaks the
        // match.
        const auto revision = support::sound_revision(c.identified ? files : support::default_sound_disc_files(), support::default_sound_disc_files().guards);
        const auto tables = build(files, revision);
        ASSERT_FALSE(tables.has_value());
        EXPECT_EQ(tables.error(), AssetError::format(std::string(c.text)));
    }
}

TEST(SoundTables, TheProcessKeepsTheFirstRecord) {
    const auto& files = support::default_sound_disc_files();
    const auto first = read_sound_tables(files.main_executable, files.offline_executable, files.matching_overlay,
                                         support::sound_revision(files));
    ASSERT_TRUE(first.has_value()) << first.error().text();
    EXPECT_EQ(**first, files.tables);
    // Empty files and a default revision can't yield these tables, so success here means the
    // stored record was returned without a new build. Comparing the pointers rules out an equal
    // copy.
    const auto again = read_sound_tables({}, {}, {}, DiscRevision{});
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->get(), first->get());
}

}  // namespace
}  // namespace ostwend::data::sound
