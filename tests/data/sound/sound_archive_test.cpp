/*
 * Tests how banks are found in the sound archive, from the census of a whole disc down to the
 * arithmetic on one extent. The disc census is compared with the files the synthetic disc was
 * built from; the scan runs on small archives of one bank, and the extent check on hand-written
 * numbers. A bank is its HD header, then up to three SQ files back to back, then the body at the
 * next 2048-byte boundary, and the expected offsets follow from that layout.
 */
#include "data/sound/sound_archive.hpp"

#include "data/core/sha256.hpp"
#include "data/disc/disc_revision.hpp"
#include "data/sound/sound_tables.hpp"
#include "support/sound_bank_builder.hpp"
#include "support/sound_disc.hpp"
#include "support/sound_release.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace ostwend::data::sound {
namespace {

std::string bank_text(std::string_view message) { return "Lathrim sound bank: " + std::string(message); }

TEST(SoundCensus, FindsEveryBankOfTheDisc) {
    const auto& files = support::default_sound_disc_files();
    const auto disc = support::open_sound_disc(files, "sound-census");
    const auto archive = census_sound_banks(disc, support::sound_revision(files));
    ASSERT_TRUE(archive.has_value()) << archive.error().text();
    EXPECT_EQ(archive->banks, files.banks);
    EXPECT_EQ(archive->data, files.sound_archive);
    ASSERT_NE(archive->tables, nullptr);
    EXPECT_EQ(*archive->tables, files.tables);
}

TEST(SoundCensus, RefusesAChangedOverlayOrArchive) {
    auto files = support::default_sound_disc_files();
    // The revision is taken before the bit is flipped, so it describes the unchanged files. Taken
    // afterwards, it would describe the changed overlay and there would be no mismatch to find.
    const auto revision = support::sound_revision(files);
    files.offline_overlay[5000] ^= 1;
    const auto overlay = census_sound_banks(support::open_sound_disc(files, "sound-census-overlay"), revision);
    ASSERT_FALSE(overlay.has_value());
    EXPECT_EQ(overlay.error(), AssetError::format("Lathrim disc: unrecognized DATA/GCMNF.PRG SHA-256 " +
                                                  sha256_hex(files.offline_overlay)));

    // The files are restored first, so the overlay matches again and the archive is the only
    // difference left.
    files = support::default_sound_disc_files();
    files.sound_archive[files.sound_archive.size() / 2] ^= 1;
    const auto archive = census_sound_banks(support::open_sound_disc(files, "sound-census-archive"), revision);
    ASSERT_FALSE(archive.has_value());
    EXPECT_EQ(archive.error(), AssetError::format(bank_text("SNDDATA identity mismatch")));
}

TEST(SoundCensus, RequiresExactly79Banks) {
    auto spec = support::default_sound_disc_spec();
    spec.banks.pop_back();
    const auto files = support::build_sound_disc_files(spec);
    // The identity is computed from the shortened archive itself, so it matches and the bank count
    // is what fails.
    const auto archive =
        take_sound_census(files.sound_archive, nullptr, identify_file(files.sound_archive));
    ASSERT_FALSE(archive.has_value());
    EXPECT_EQ(archive.error(), AssetError::format(bank_text("unexpected physical bank census")));
}

// One bank with the given SQ files, its body ending exactly at the end of the archive.
std::vector<std::uint8_t> one_bank_archive(const support::SyntheticBank& bank, support::PlacedBank* placed = nullptr) {
    std::vector<std::uint8_t> archive;
    // The bank lands at offset 0 of the empty archive, so positions within the header are also
    // positions within the archive.
    const auto at = support::append_bank(archive, bank);
    if (placed != nullptr) *placed = at;
    return archive;
}

TEST(SoundCensus, ScanRecordsSequencesUntilTheFirstMissingOne) {
    support::PlacedBank placed;
    const auto two = one_bank_archive(support::small_bank({10, 20}, 64, 3), &placed);
    const auto banks = scan_bank_census(two);
    ASSERT_TRUE(banks.has_value()) << banks.error().text();
    ASSERT_EQ(banks->size(), 1u);
    // The numbers given to small_bank come on top of 74 fixed bytes: 74 + 10 = 84 and 74 + 20 =
    // 94. A size of 0 marks the missing third file.
    EXPECT_EQ((*banks)[0], (BankExtent{0, 0, placed.hd_size, {84, 94, 0}, 64}));
    const auto ranges = check_bank_extents((*banks)[0], two.size());
    ASSERT_TRUE(ranges.has_value());
    // A missing file yields an empty range where the previous one ended, here 84 + 94 = 178 bytes
    // past the header.
    EXPECT_EQ(ranges->sq[2], (std::pair{placed.hd_size + 178, placed.hd_size + 178}));
    EXPECT_EQ(ranges->body, (std::pair<std::uint64_t, std::uint64_t>{2048, 2048 + 64}));

    // A file with the Vers tag but another second tag is no sequence.
    auto bank = support::small_bank({10}, 64, 3);
    // Byte 20 lies in the second tag. Spoiling it ends the search for sequences without an error,
    // so the sizes stay 0. The body is still found, because the end of the header rounds up to
    // 2048 as well.
    bank.sequences[0][20] = 'X';
    const auto none = scan_bank_census(one_bank_archive(bank));
    ASSERT_TRUE(none.has_value()) << none.error().text();
    EXPECT_EQ((*none)[0].sq_sizes, (std::array<std::uint64_t, 3>{}));
}

TEST(SoundCensus, BodyStartsAtTheBoundaryItselfWhenTheSequencesEndThere) {
    auto bank = support::small_bank({10}, 64, 3);
    const std::size_t used = bank.hd.size() + bank.sequences[0].size();
    // The 74 fixed bytes plus this filler end the second SQ file at exactly 2048. Rounding up must
    // leave such an end alone; moving on to 4096 would put the 64-byte body outside the archive.
    bank.sequences.push_back(support::sq_file(2048 - used - 74));
    support::PlacedBank placed;
    const auto archive = one_bank_archive(bank, &placed);
    EXPECT_EQ(placed.body_offset, 2048u);
    const auto banks = scan_bank_census(archive);
    ASSERT_TRUE(banks.has_value()) << banks.error().text();
    const auto ranges = check_bank_extents((*banks)[0], archive.size());
    ASSERT_TRUE(ranges.has_value());
    EXPECT_EQ(ranges->sq[1].second, 2048u);
    EXPECT_EQ(ranges->body.first, 2048u);
}

TEST(SoundCensus, ScanLooksOnlyAtMultiplesOf16AndNeedsRoomForTheSizes) {
    const auto base = one_bank_archive(support::small_bank({10}, 64, 3));
    // Tags 8 bytes off the grid are no bank.
    auto off_grid = base;
    // The archive is 2048 + 64 = 2112 bytes long, a multiple of 16, so 8 more bytes put the copied
    // header at 2120, off the grid.
    off_grid.resize(off_grid.size() + 8, 0);
    const auto head = support::hd_header(support::small_hd_spec(0)).bytes;
    off_grid.insert(off_grid.end(), head.begin(), head.end());
    const auto banks = scan_bank_census(off_grid);
    ASSERT_TRUE(banks.has_value()) << banks.error().text();
    EXPECT_EQ(banks->size(), 1u);

    // Both tags with only 20 bytes left are not a candidate; with 24 or 28 bytes left they are, and fail.
    for (const std::size_t left : {std::size_t{20}, std::size_t{24}, std::size_t{28}, std::size_t{32}}) {
        SCOPED_TRACE(left);
        auto archive = base;
        // Rounding the length up to a multiple of 16 puts the partial header on the grid, so the
        // number of bytes left is what decides.
        archive.resize((archive.size() + 15) / 16 * 16, 0);
        archive.insert(archive.end(), head.begin(), head.begin() + static_cast<std::ptrdiff_t>(left));
        const auto scanned = scan_bank_census(archive);
        // The second tag ends at byte 24, so 20 bytes cut it short and the tail is passed over.
        // From 24 bytes on it counts as a bank; at 32 the header size can be read, but the header
        // runs past the end.
        if (left == 20) {
            ASSERT_TRUE(scanned.has_value()) << scanned.error().text();
            EXPECT_EQ(scanned->size(), 1u);
        } else {
            ASSERT_FALSE(scanned.has_value());
            EXPECT_EQ(scanned.error(), AssetError::format(bank_text("extent exceeds the archive")));
        }
    }
}

TEST(SoundCensus, ScanRefusesDamagedBanks) {
    using Edit = std::function<void(std::vector<std::uint8_t>&, const support::PlacedBank&)>;
    const auto word = [](std::uint64_t at, std::uint32_t value) -> Edit {
        return [=](std::vector<std::uint8_t>& a, const support::PlacedBank&) { support::put_le_u32(a, at, value); };
    };
    // The SQ file starts directly after the header, so its words are found at hd_size plus their
    // place in the file: the Sequ chunk size at 24 and the file size at 28.
    const auto sq_word = [](std::uint64_t at, std::uint32_t value) -> Edit {
        return [=](std::vector<std::uint8_t>& a, const support::PlacedBank& p) { support::put_le_u32(a, p.hd_size + at, value); };
    };
    // Once both tags of an SQ file match, a bad size is an error and no longer means that the file
    // is missing. In the last row the 64-byte body has lost one byte, so its end lies one past the
    // archive.
    const struct {
        const char* name;
        Edit edit;
        std::string_view text;
    } cases[] = {
        {"Head chunk size 0x41", word(24, 0x41), "unexpected Head chunk"},
        {"header size 79", word(28, 79), "short metadata file"},
        {"header past the end", [](auto& a, const auto&) { support::put_le_u32(a, 28, static_cast<std::uint32_t>(a.size() + 1)); },
         "extent exceeds the archive"},
        {"Sequ chunk size 33", sq_word(24, 33), "unexpected Sequ chunk"},
        {"SQ file of 74 bytes", sq_word(28, 74), "short sequence file"},
        {"SQ file past the end", sq_word(28, 0x10000), "extent exceeds the archive"},
        {"body one byte past the end", [](auto& a, const auto&) { a.pop_back(); }, "extent exceeds the archive"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        support::PlacedBank placed;
        auto archive = one_bank_archive(support::small_bank({10}, 64, 3), &placed);
        c.edit(archive, placed);
        const auto scanned = scan_bank_census(archive);
        ASSERT_FALSE(scanned.has_value());
        EXPECT_EQ(scanned.error(), AssetError::format(bank_text(c.text)));
    }
}

TEST(SoundCensus, ExtentSumsAreCheckedIn64Bits) {
    // With this value as the archive length, no sum that fits in 64 bits can exceed the limit, so
    // those rows test the arithmetic alone.
    constexpr std::uint64_t top = UINT64_MAX;
    // Ends are added up in file order. 100 + 80 = 180 is past 179, and 80 + 3 * 10 = 110 is past
    // 109, each by one byte. In the SQ 2 row the first file ends at 110, and adding top - 50
    // wraps. In the last row 80 rounds up to 2048, and one body byte ends at 2049.
    const struct {
        const char* name;
        BankExtent extent;
        std::uint64_t length;
        std::string_view text;
    } cases[] = {
        {"header wraps", {0, top - 10, 20, {}, 0}, top, "extent overflow"},
        {"SQ 2 wraps", {0, 0, 100, {10, top - 50, 0}, 0}, top, "extent overflow"},
        {"header past the length", {0, 100, 80, {}, 0}, 179, "extent exceeds the archive"},
        {"SQ 3 past the length", {0, 0, 80, {10, 10, 10}, 0}, 109, "extent exceeds the archive"},
        {"no room to align", {0, top - 2047, 0, {}, 0}, top, "alignment overflow"},
        {"body wraps", {0, 0, 80, {}, top - 100}, top, "extent overflow"},
        {"body past the length", {0, 0, 80, {}, 1}, 2048, "extent exceeds the archive"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto ranges = check_bank_extents(c.extent, c.length);
        ASSERT_FALSE(ranges.has_value());
        EXPECT_EQ(ranges.error(), AssetError::format(bank_text(c.text)));
    }
    // The extent of the last row passes with one more byte of length, because a range's end is
    // exclusive and may equal the length.
    const auto at_end = check_bank_extents({0, 0, 80, {}, 1}, 2049);
    ASSERT_TRUE(at_end.has_value());
    EXPECT_EQ(at_end->body, (std::pair<std::uint64_t, std::uint64_t>{2048, 2049}));
    EXPECT_EQ(at_end->sq[0], (std::pair<std::uint64_t, std::uint64_t>{80, 80}));
}

}  // namespace
}  // namespace ostwend::data::sound
