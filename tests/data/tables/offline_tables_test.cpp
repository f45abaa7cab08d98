/*
 * Checks that the offline tables are read from a synthetic disc, and that program files which
 * don't fit the revision are refused. The tests take or alter a set of disc files, derive a
 * revision and call load_from, which opens the disc image and runs the loader. The source of the
 * revision decides which check is reached: one derived from the altered files lets them pass the
 * identity checks, while one derived from the original files makes the loader report the
 * difference.
 */
#include "data/tables/offline_tables.hpp"

#include "data/core/fnv1a.hpp"
#include "data/core/sha256.hpp"
#include "data/disc/disc_revision.hpp"
#include "data/tables/enemy_controller.hpp"
#include "support/sound_disc.hpp"
#include "support/sound_release.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace ostwend::data {
namespace {

// The static reference is bound once, so the tests share one set of files. A test that alters them
// must copy them first.
const support::SoundDiscFiles& offline_load_disc() {
    static const support::SoundDiscFiles& files = support::default_sound_disc_files();
    return files;
}

// The record locations come from the default disc even when the files were altered, so a changed
// program file is the only difference the loader sees. Each caller names its own directory.
std::expected<OfflineTables, AssetError> load_from(const support::SoundDiscFiles& files, const DiscRevision& revision,
                                                   const std::string& dir) {
    const DiscImage disc = support::open_sound_disc(files, dir);
    return load_offline_tables(disc, revision, offline_load_disc().offline_tables.record_locations);
}

TEST(OfflineTables, ReadsEveryTableOfTheSyntheticDisc) {
    const auto& files = offline_load_disc();
    const auto& model = files.offline_tables;
    const auto tables = load_from(files, support::sound_revision(files), "offline_tables_whole");
    ASSERT_TRUE(tables.has_value()) << tables.error().message;
    EXPECT_EQ(tables->words, model.words);
    EXPECT_EQ(tables->offline_word_progression, model.word_progression);
    EXPECT_EQ(tables->dungeon_size_table, model.dungeon_sizes);
    EXPECT_EQ(tables->encounter_directory, model.encounters);
    EXPECT_EQ(tables->enemy_levels, model.enemy_levels);
    EXPECT_EQ(tables->enemy_sound_tables, model.sound_tables);
    // The rows carry the flags of the presentation at the same position.
    ASSERT_EQ(tables->enemy_rows.size(), model.enemy_rows.size());
    for (std::size_t k = 0; k < model.enemy_rows.size(); ++k) {
        // The model row lacks the controller and the presentation flags, which the loader fills in
        // from other sources. Both are looked up by the row's position, so row k needs
        // presentation k.
        EnemyRow expected = model.enemy_rows[k];
        expected.controller = *enemy_controller_factory(static_cast<std::uint32_t>(k));
        expected.presentation_flags = presentation_slot_flags(model.presentations[k].slot_names);
        EXPECT_EQ(tables->enemy_rows[k], expected) << "enemy " << k;
    }
    EXPECT_EQ(tables->pointer_row_tables, model.pointer_rows);
    EXPECT_EQ(tables->area_directories, model.area_directories);
    EXPECT_EQ(tables->enemy_presentations, model.presentations);
    EXPECT_EQ(tables->dungeon_resources, model.room_catalog);
    EXPECT_EQ(tables->short_lists, model.short_lists);
    EXPECT_EQ(tables->boss13, model.boss13);
    EXPECT_EQ(tables->boss_banners, model.boss_banners);
    EXPECT_EQ(tables->enemy_trails, model.trails);
    EXPECT_EQ(tables->enemy_point_records, model.points);
}

TEST(OfflineTables, RefusesAFileOneByteAwayFromTheRevision) {
    const auto& original = offline_load_disc();
    // Pointers to members let one loop body pick the file to change and the identity that must
    // refuse it.
    struct Case {
        const char* path;
        std::vector<std::uint8_t> support::SoundDiscFiles::*file;
        FileIdentity DiscRevision::*identity;
        std::uint32_t address;  // a table byte the file stores
    };
    const Case cases[] = {
        {"QUIL_01.ELF", &support::SoundDiscFiles::offline_executable, &DiscRevision::offline_executable, 0x3331C4},
        {"DATA/GCMNF.PRG", &support::SoundDiscFiles::offline_overlay, &DiscRevision::offline_overlay, 0x63FF04},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        support::SoundDiscFiles files = original;
        auto& bytes = files.*c.file;
        const auto old = support::program_file_bytes(bytes, c.address, 1);
        // Flipping the lowest bit is certain to change the byte and keeps the file size, so only
        // the hash can tell the files apart.
        const std::uint8_t changed[] = {static_cast<std::uint8_t>(old[0] ^ 0x01)};
        support::patch_program(bytes, c.address, changed);
        DiscRevision revision = support::sound_revision(original);
        // The overlay's SHA-256 gate is the changed file's, so that the loader's own identity check is the one left.
        revision.gcmnf = ExpectedFile{files.offline_overlay.size(), sha256_hex(files.offline_overlay)};
        const FileIdentity expected = revision.*c.identity;
        const auto tables = load_from(files, revision, "offline_tables_changed");
        ASSERT_FALSE(tables.has_value());
        // The message gives the changed file's size and hash first, then the expected ones, which
        // come from the unaltered disc.
        EXPECT_EQ(tables.error(), AssetError::format(fmt::format(
                                      "unsupported Lathrim {}: {} bytes, FNV-1a 0x{:016x}; expected {} bytes, 0x{:016x}",
                                      c.path, bytes.size(), fnv1a_64(bytes), expected.size, expected.fnv1a)));
    }
}

TEST(OfflineTables, RefusesAnOverlayLoadedElsewhere) {
    support::SoundDiscFiles files = offline_load_disc();
    support::ProgramMemory moved;
    // The segment starts at 0x537800, which is 0x200 above the address the loader expects.
    moved.segment(0x537800, 0x2000, 5);
    files.offline_overlay = moved.mwo3(1, 0x800, "gcmnf.prg");
    // Derived from the moved overlay, so its size and hashes match and the load address is what
    // remains to be refused.
    DiscRevision revision = support::sound_revision(files);
    const auto tables = load_from(files, revision, "offline_tables_moved");
    ASSERT_FALSE(tables.has_value());
    EXPECT_EQ(tables.error().message, "DATA/GCMNF.PRG load address is 0x00537800, expected 0x00537600");
}

TEST(OfflineTables, TheOverlayGateComesFirst) {
    const auto& files = offline_load_disc();
    DiscRevision revision = support::sound_revision(files);
    // The files are unaltered and only this size is one too large, so the error must come from the
    // gate on the disc file and not from the loader's FNV-1a check.
    revision.gcmnf->size += 1;
    const auto tables = load_from(files, revision, "offline_tables_gate");
    ASSERT_FALSE(tables.has_value());
    EXPECT_EQ(tables.error(), AssetError::format("Lathrim disc: unrecognized DATA/GCMNF.PRG size"));
}

}  // namespace
}  // namespace ostwend::data
