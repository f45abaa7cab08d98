/*
 * Opens archives by scanning a region of an image, and checks the member table, the lookup of
 * members and the refusals. The tests build their bytes in memory, wrap them in a source and scan
 * a region given by offset and length; where that succeeds, they fetch members to compare them
 * with the content that went in. Lookups ignore letter case and whatever follows the first dot of
 * a name.
 */
#include "data/archive/archive.hpp"
#include "data/archive/gzip_member.hpp"

#include "support/archive_fixture.hpp"
#include "support/error_text.hpp"

#include <gtest/gtest.h>

#include <array>

namespace ostwend::data {
namespace {

using support::ArchiveBuilder;
using support::sample_content;
using support::source_over_bytes;

using support::error_text;

TEST(ScannedArchive, BuildsTheMemberTableAndServesMembers) {
    const auto a = sample_content(33164, 1), b = sample_content(312, 2), c = sample_content(70000, 3);
    const auto bytes = ArchiveBuilder{}
                           .add("xasc00.cmp", a, 1019549982, 0x00)
                           .add("XNOTE.CMP", b, 995949208, 0xFF)
                           .add("xdl_load.cmp", c, 1011834094, 0x00)
                           .bytes();
    // The region sits one sector into the image, with other bytes after it.
    std::vector<std::uint8_t> image(2048, 0x77);
    image.insert(image.end(), bytes.begin(), bytes.end());
    image.resize(image.size() + 4096, 0x11);
    auto archive = open_scanned_archive(source_over_bytes("scan-ok", image), 2048, bytes.size());
    ASSERT_TRUE(archive.has_value()) << archive.error().text();
    const Archive& ar = **archive;
    ASSERT_EQ(member_count(ar), 3u);
    EXPECT_EQ(source_length(ar), bytes.size());
    EXPECT_EQ(ar.members()[1].name, "XNOTE.CMP");
    // Offsets count from the start of the region and not of the image, so the 2048 bytes in front
    // do not show in them.
    EXPECT_EQ(ar.members()[1].offset, ar.records()[0].padded);
    EXPECT_EQ(ar.members()[2].offset, ar.records()[0].padded + ar.records()[1].padded);
    EXPECT_EQ(ar.records()[2].expanded, c.size());
    // XNOTE.CMP is found as xnote.tmp because both names reduce to the key xnote.
    EXPECT_EQ(*fetch_archive_member(ar, "xnote.tmp").value(), b);
    EXPECT_EQ(*fetch_archive_member(ar, "XDL_LOAD").value(), c);
    EXPECT_EQ(load_archive_member(ar, ar.members()[0]).value(), a);
    EXPECT_EQ(error_text(fetch_archive_member(ar, "Missing.Cmp")), "not found: Missing.Cmp");

    // A region of no bytes is an archive with no members, even though the image has bytes at that
    // place.
    const auto empty = open_scanned_archive(source_over_bytes("scan-empty", image), 0, 0);
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(member_count(**empty), 0u);
}

TEST(ScannedArchive, RefusesBadRegions) {
    const auto member = support::pad_to_sector(support::gzip_member("a.cmp", sample_content(5000, 4), 7), 0);
    // a.cmp and A.TMP both have the key a, so a lookup could not tell them apart.
    const auto twice = ArchiveBuilder{}.raw(member).raw(support::pad_to_sector(support::gzip_member("A.TMP", {1}, 8), 0xFF)).bytes();
    // A member whose padding ends one sector past the region's end.
    const auto long_stream = support::gzip_member("big.cmp", sample_content(4000, 5), 9);
    const auto two_sectors = support::pad_to_sector(long_stream, 0);
    ASSERT_EQ(two_sectors.size(), 4096u);
    // The image ends inside that member's deflate data, or inside its trailer.
    const std::vector<std::uint8_t> cut_data(long_stream.begin(), long_stream.end() - 200);
    // The trailer is 8 bytes long, so cutting 4 leaves the deflate data whole and half the trailer
    // missing.
    const std::vector<std::uint8_t> cut_trailer(long_stream.begin(), long_stream.end() - 4);
    // The size budget comes before the file's extent: the region above 1 GiB is far longer than
    // its image and still gets the budget message. For the wrapping offset, 2^64 - 1024 plus 2048
    // comes to 1024 in 64 bits, which lies inside the file, so a plain sum would let it pass.
    const struct {
        const char* name;
        std::vector<std::uint8_t> image;
        std::uint64_t offset, length;
        const char* text;
    } cases[] = {
        {"2047 bytes", member, 0, 2047, "format: Lathrim archive: source must fit the 1 GiB budget in complete sectors"},
        {"above 1 GiB", member, 0, (1ull << 30) + 2048, "format: Lathrim archive: source must fit the 1 GiB budget in complete sectors"},
        {"past the file", member, 2048, member.size(), "format: Lathrim archive: region extends past the source file"},
        {"offset wraps", member, ~std::uint64_t{0} - 1023, 2048, "format: Lathrim archive: region extends past the source file"},
        {"same key twice", twice, 0, twice.size(), "format: Lathrim archive: duplicate asset lookup key"},
        {"last member too long", two_sectors, 0, 2048, "format: Lathrim archive: last member exceeds the source region"},
        {"not a member", std::vector<std::uint8_t>(2048, 0), 0, 2048,
         "format: Lathrim archive: unsupported gzip header (expected DEFLATE and FNAME only)"},
        {"image ends in the data", cut_data, 0, 2048, "corrupt deflate stream"},
        {"image ends in the trailer", cut_trailer, 0, 2048, "failed to fill whole buffer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(error_text(open_scanned_archive(source_over_bytes("scan-bad", c.image), c.offset, c.length)), c.text);
    }
}

// A member longer than the scan's first read window, between small ones.
TEST(ScannedArchive, ReadsMembersLargerThanItsWindow) {
    std::vector<std::uint8_t> noise(3u << 20);
    std::uint32_t state = 1;
    // The high byte is taken because the low bits of such a generator repeat after a few steps,
    // and repeats would let deflate shrink the member.
    for (auto& b : noise) b = static_cast<std::uint8_t>((state = state * 1103515245u + 12345u) >> 24);
    const auto small = sample_content(700, 1);
    const auto bytes = ArchiveBuilder{}.add("a.cmp", small, 1).add("noise.cmp", noise, 2, 0xFF).add("c.cmp", small, 3).bytes();
    auto archive = open_scanned_archive(source_over_bytes("scan-large", bytes), 0, bytes.size());
    ASSERT_TRUE(archive.has_value()) << archive.error().text();
    ASSERT_EQ(member_count(**archive), 3u);
    // Guards the premise of the test: the noise must stay large once packed.
    EXPECT_GT((*archive)->records()[1].packed, 2u << 20);
    EXPECT_EQ(*fetch_archive_member(**archive, "noise").value(), noise);
    EXPECT_EQ(*fetch_archive_member(**archive, "c").value(), small);
}

// Stored data that opens a sector with a member's header bytes: the scan must not end the member there.
TEST(ScannedArchive, ReadsAMemberWhoseDataOpensASectorLikeAMember) {
    // 5000 bytes fit in one stored block, so there is a single block header to count before the
    // data.
    auto content = sample_content(5000, 7);
    // Stream bytes before the data: 10 of header, "m.cmp" and its zero, 5 of stored block header.
    const std::size_t at = 2048 - (10 + 6 + 5);
    // With at = 2048 - 21 = 2027, the first byte lands at stream offset 21 + 2027 = 2048, the
    // start of the second sector. 1F 8B 08 08 is the gzip magic, the deflate method and the name
    // flag, just as a real member begins.
    for (std::size_t i = 0; i < 8; ++i) content[at + i] = std::array<std::uint8_t, 8>{0x1F, 0x8B, 0x08, 0x08, 0, 0, 0, 0}[i];
    const auto member = support::pad_to_sector(support::stored_gzip_member("m.cmp", content, 1), 0x00);
    ASSERT_EQ(member[2048], 0x1F);
    const auto bytes = ArchiveBuilder{}.raw(member).add("n.cmp", sample_content(900, 8), 2).bytes();
    auto archive = open_scanned_archive(source_over_bytes("scan-magic", bytes), 0, bytes.size());
    ASSERT_TRUE(archive.has_value()) << archive.error().text();
    ASSERT_EQ(member_count(**archive), 2u);
    // A scan misled by the false header would have stopped at 2048.
    EXPECT_EQ((*archive)->records()[0].padded, member.size());
    EXPECT_EQ(*fetch_archive_member(**archive, "m").value(), content);
}

TEST(ScannedArchive, SeesAChangedImage) {
    std::filesystem::path path;
    const auto bytes = ArchiveBuilder{}.add("titleo.tmp", sample_content(4000, 6), 5).bytes();
    auto archive = open_scanned_archive(source_over_bytes("scan-touch", bytes, &path), 0, bytes.size());
    ASSERT_TRUE(archive.has_value());
    // touch alters the file's time and none of its bytes, so the change has to be noticed from the
    // file's state and not from its content.
    ASSERT_EQ(support::run_command("touch -d @1000000000 '" + path.string() + "'"), 0);
    EXPECT_EQ(error_text(fetch_archive_member(**archive, "titleo")),
              "format: disc source changed; reopen and verify the image");
}

}  // namespace
}  // namespace ostwend::data
