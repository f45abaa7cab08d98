/*
 * Loads banks from a synthetic archive and checks them against the census that describes it. Music
 * banks are requested by a BankDescriptor, the common effects bank through its entry in the
 * tables, and load_sound_bank takes a census extent directly. The census fixes where a bank starts
 * and how long its header and sequences are together. A music descriptor may divide the sequence
 * bytes otherwise or name another body size, while the common effects entry must agree exactly.
 * The archive is put together by hand, so a test can change its bytes and still reach the parsers.
 */
#include "data/sound/sound_bank.hpp"

#include "data/sound/hd_bank_header.hpp"
#include "data/sound/sound_tables.hpp"
#include "support/sound_disc.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace ostwend::data::sound {
namespace {

// The archive as the census leaves it, without reading a disc.
SoundArchive census_archive(const support::SoundDiscFiles& files) {
    return SoundArchive{files.sound_archive, files.banks, std::make_shared<const SoundTables>(files.tables)};
}

std::vector<std::uint8_t> archive_bytes(const SoundArchive& archive, std::uint64_t from, std::uint64_t to) {
    // The range is half-open, like the pairs from check_bank_extents: to is one past the last
    // byte.
    return {archive.data.begin() + static_cast<std::ptrdiff_t>(from), archive.data.begin() + static_cast<std::ptrdiff_t>(to)};
}

BankDescriptor descriptor_of(const BankExtent& bank) {
    // Descriptor fields are signed 32-bit, so the 64-bit census numbers are narrowed. This holds
    // only while each of them is below 2 GiB.
    return {static_cast<std::int32_t>(bank.offset), static_cast<std::int32_t>(bank.hd_size),
            {static_cast<std::int32_t>(bank.sq_sizes[0]), static_cast<std::int32_t>(bank.sq_sizes[1]),
             static_cast<std::int32_t>(bank.sq_sizes[2])},
            static_cast<std::int32_t>(bank.body_size)};
}

// The first census bank with this many SQ files.
const BankExtent& bank_with(const SoundArchive& archive, std::size_t sequences) {
    // The returned reference points into archive.banks, so the archive must outlive it. A size of
    // 0 means an absent file and is not counted.
    for (const auto& bank : archive.banks) {
        const auto present = static_cast<std::size_t>(std::count_if(bank.sq_sizes.begin(), bank.sq_sizes.end(),
                                                                    [](std::uint64_t s) { return s != 0; }));
        if (present == sequences) return bank;
    }
    // There is no element to refer to, so a default disc without such a bank fails the test here.
    throw std::logic_error("no such bank");
}

TEST(SoundBankLoading, LoadsTheCommonEffectsBank) {
    const auto& files = support::default_sound_disc_files();
    const auto archive = census_archive(files);
    const auto bank = load_common_effects_bank(archive, *archive.tables);
    ASSERT_TRUE(bank.has_value()) << bank.error().text();
    // Bank 40 of the default files is the one the common effects entry points at; it has no SQ
    // files.
    const BankExtent& common = files.banks[40];
    EXPECT_EQ(bank->extent, common);
    EXPECT_TRUE(bank->sequences.empty());
    const auto ranges = check_bank_extents(common, archive.data.size());
    ASSERT_TRUE(ranges.has_value());
    EXPECT_EQ(bank->body, archive_bytes(archive, ranges->body.first, ranges->body.second));
    // The header is cut out and parsed separately, so equality shows that the loader handed the
    // right range to the parser.
    const auto hd = parse_hd_bank_header(archive_bytes(archive, ranges->hd.first, ranges->hd.second));
    ASSERT_TRUE(hd.has_value());
    EXPECT_EQ(bank->hd, *hd);
}

TEST(SoundBankLoading, LoadsEveryMusicBankTheTablesName) {
    const auto archive = census_archive(support::default_sound_disc_files());
    for (const MusicBankTable& table : archive.tables->music_tables)
        for (const BankDescriptor& d : table.descriptors) {
            // An offset of -1 marks an unused slot in the table. Passed on, it would be refused as
            // a negative extent.
            if (d.offset == -1) continue;
            SCOPED_TRACE(d.offset);
            const auto bank = load_music_bank(archive, d);
            ASSERT_TRUE(bank.has_value()) << bank.error().text();
            const auto present = std::count_if(d.sq_sizes.begin(), d.sq_sizes.end(), [](std::int32_t s) { return s != 0; });
            ASSERT_EQ(bank->sequences.size(), static_cast<std::size_t>(present));
            // Loaded sequences are packed without gaps. Index i matches sq_sizes[i] only because
            // these descriptors put their zero sizes last; the next test covers the other
            // arrangement.
            for (std::size_t i = 0; i < bank->sequences.size(); ++i)
                EXPECT_EQ(bank->sequences[i].size(), static_cast<std::size_t>(d.sq_sizes[i]));
            EXPECT_EQ(bank->body.size(), static_cast<std::size_t>(d.body_size));
        }
}

TEST(SoundBankLoading, MusicDescriptorsMayDivideTheSequencesOtherwise) {
    const auto archive = census_archive(support::default_sound_disc_files());
    const BankExtent& one = bank_with(archive, 1);
    auto moved = descriptor_of(one);
    // The size of the single file moves to the third slot. Zero sizes take no room, so the file
    // still starts right after the header, and it comes back as sequences[0] with the same bytes.
    moved.sq_sizes = {0, 0, static_cast<std::int32_t>(one.sq_sizes[0])};
    const auto third = load_music_bank(archive, moved);
    ASSERT_TRUE(third.has_value()) << third.error().text();
    ASSERT_EQ(third->sequences.size(), 1u);
    const auto ranges = check_bank_extents(one, archive.data.size());
    EXPECT_EQ(third->sequences[0], archive_bytes(archive, ranges->sq[0].first, ranges->sq[0].second));

    const BankExtent& two = bank_with(archive, 2);
    auto gap = descriptor_of(two);
    // The list on the right is complete before it is assigned, so it still reads the old sizes.
    // The second file moves to the third slot and the sum of the sizes stays the same.
    gap.sq_sizes = {gap.sq_sizes[0], 0, gap.sq_sizes[1]};
    const auto gapped = load_music_bank(archive, gap);
    ASSERT_TRUE(gapped.has_value()) << gapped.error().text();
    EXPECT_EQ(gapped->sequences.size(), 2u);

    auto longer = descriptor_of(two);
    // The body length comes from the descriptor, not from the census. The archive must still hold
    // 100 bytes behind this bank's body, or the load would fail with the extent error.
    longer.body_size += 100;  // only its extent is tested
    const auto grown = load_music_bank(archive, longer);
    ASSERT_TRUE(grown.has_value()) << grown.error().text();
    EXPECT_EQ(grown->body.size(), two.body_size + 100);
}

TEST(SoundBankLoading, RefusesDescriptorsThatDisagreeWithTheCensus) {
    const auto archive = census_archive(support::default_sound_disc_files());
    const BankExtent& two = bank_with(archive, 2);
    using Edit = std::function<void(BankDescriptor&)>;
    // Rows hold a whole AssetError because a missing bank is a not_found error while the others
    // are format errors. Moving a byte from SQ 1 to the HD size keeps the sum but is refused,
    // since the HD size must match by itself. Moving a byte between the SQ files passes that
    // comparison; the files are then cut one byte off, and the sequence reader refuses them.
    const struct {
        const char* name;
        Edit edit;
        AssetError error;
    } cases[] = {
        {"negative offset", [](BankDescriptor& d) { d.offset = -1; }, AssetError::format("Lathrim sound bank: negative executable extent")},
        {"negative HD size", [](BankDescriptor& d) { d.hd_size = -1; }, AssetError::format("Lathrim sound bank: negative executable extent")},
        {"negative SQ 3 size", [](BankDescriptor& d) { d.sq_sizes[2] = -1; }, AssetError::format("Lathrim sound bank: negative executable extent")},
        {"negative body size", [](BankDescriptor& d) { d.body_size = -1; }, AssetError::format("Lathrim sound bank: negative executable extent")},
        {"no census bank there", [](BankDescriptor& d) { d.offset += 16; },
         AssetError::not_found(fmt::format("Lathrim bank {:#x}", two.offset + 16))},
        {"body size 0", [](BankDescriptor& d) { d.body_size = 0; },
         AssetError::format("Lathrim sound bank: executable metadata extent disagrees with physical files")},
        {"HD size one byte more", [](BankDescriptor& d) { d.hd_size += 1, d.sq_sizes[0] -= 1; },
         AssetError::format("Lathrim sound bank: executable metadata extent disagrees with physical files")},
        {"sequences one byte shorter", [](BankDescriptor& d) { d.sq_sizes[1] -= 1; },
         AssetError::format("Lathrim sound bank: executable metadata extent disagrees with physical files")},
        {"sequences cut elsewhere", [](BankDescriptor& d) { d.sq_sizes[0] += 1, d.sq_sizes[1] -= 1; },
         AssetError::format("unsupported or truncated Lathrim sequence container")},
        {"body past the archive", [](BankDescriptor& d) { d.body_size = 0x7FFFFFFF; },
         AssetError::format("Lathrim sound bank: extent exceeds the archive")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from a descriptor that agrees with the census, so the edit alone causes
        // the error.
        auto d = descriptor_of(two);
        c.edit(d);
        const auto bank = load_music_bank(archive, d);
        ASSERT_FALSE(bank.has_value());
        EXPECT_EQ(bank.error(), c.error);
    }
}

TEST(SoundBankLoading, RefusesACommonEffectsTableThatDisagrees) {
    const auto archive = census_archive(support::default_sound_disc_files());
    using Edit = std::function<void(CommonEffectsDescriptor&)>;
    const BankExtent& sequenced = bank_with(archive, 1);
    // Unlike a music descriptor, this entry has no leeway in the body size: one byte less is
    // already refused.
    const struct {
        const char* name;
        Edit edit;
        std::string_view text;
    } cases[] = {
        {"no census bank there", [](CommonEffectsDescriptor& c) { c.offset += 16; }, "common effects bank is absent"},
        {"HD size", [](CommonEffectsDescriptor& c) { c.hd_size += 1; }, "common effects table disagrees with its asset"},
        {"body size", [](CommonEffectsDescriptor& c) { c.body_size -= 1; }, "common effects table disagrees with its asset"},
        {"a bank with an SQ file",
         [&](CommonEffectsDescriptor& c) {
             // These three numbers belong to a real bank and agree with the census, which leaves
             // its SQ file as the only ground for refusal.
             c = {static_cast<std::uint32_t>(sequenced.offset), static_cast<std::uint32_t>(sequenced.hd_size),
                  static_cast<std::uint32_t>(sequenced.body_size)};
         },
         "common effects table disagrees with its asset"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The archive's tables are shared and const, so each row edits its own copy.
        SoundTables tables = *archive.tables;
        c.edit(tables.common_effects);
        const auto bank = load_common_effects_bank(archive, tables);
        ASSERT_FALSE(bank.has_value());
        EXPECT_EQ(bank.error(), AssetError::format("Lathrim sound bank: " + std::string(c.text)));
    }
}

TEST(SoundBankLoading, HeaderAndSequenceFailuresPassThrough) {
    auto archive = census_archive(support::default_sound_disc_files());
    const BankExtent& common = archive.banks[40];
    // This bank has an SQ file and the common effects bank has none, so they are different banks
    // and the two edits below do not interfere.
    const BankExtent one = bank_with(archive, 1);
    // Only data changes; archive.banks keeps its extents, so the lookup and range checks still
    // pass and the damaged bytes reach the header parser.
    archive.data[common.offset + 14] = 3;               // major version
    // The first SQ file begins at offset + hd_size, and 72 counts from its start.
    archive.data[one.offset + one.hd_size + 72] = 96;  // resolution
    const auto header = load_common_effects_bank(archive, *archive.tables);
    ASSERT_FALSE(header.has_value());
    EXPECT_EQ(header.error(), AssetError::format("Lathrim sound bank: unsupported Lathrim bank header"));
    const auto sequence = load_sound_bank(archive, one);
    ASSERT_FALSE(sequence.has_value());
    // The sequence reader's text arrives unchanged, without the bank prefix that the header error
    // carries.
    EXPECT_EQ(sequence.error(), AssetError::format("unsupported or truncated Lathrim sequence container"));
}

}  // namespace
}  // namespace ostwend::data::sound
