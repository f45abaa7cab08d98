/*
 * Opens archives from a bundled index document in place of a scan, and checks what is refused at
 * opening and what at loading a member. A helper builds an archive, scans it for its records and
 * takes its digest; the tests turn these into an index document, altered or not, put it into a
 * release and verify the archive against it. Opening checks the document, the region and the
 * digest, while a record that contradicts its member shows up when that member is loaded. The last
 * test does the same on a whole disc image.
 */
#include "data/archive/archive_verify.hpp"
#include "data/disc/disc_source.hpp"
#include "data/disc/iso.hpp"

#include "support/archive_fixture.hpp"
#include "support/catalog_builder.hpp"
#include "support/error_text.hpp"

#include <fmt/core.h>
#include <gtest/gtest.h>

namespace ostwend::data {
namespace {

using support::ArchiveBuilder;
using support::IndexRecordText;
using support::sample_content;
using support::TestRelease;

using support::error_text;

// An index sits under archives/ at the archive's own path on the disc, with .json added. The path
// here is the default one in verify().
const std::string INDEX_FILE = "archives/DATA/DATA.BIN.json";

// An archive made with gzip -N, its image file, and the records and digest an index document writes.
struct IndexedArchive {
    std::vector<std::uint8_t> bytes;
    std::vector<IndexRecordText> records;
    std::string sha256;
    std::filesystem::path file;
    // An admitted disc is matched against this very object and not against its content, so tests
    // must pass it on and not open the file again.
    std::shared_ptr<DiscSource> source;

    std::string document() const { return support::index_document(sha256, bytes.size(), records); }
};

IndexedArchive indexed_archive(const std::string& dir) {
    IndexedArchive a;
    a.bytes = ArchiveBuilder{}
                  .add("framebuf.cmp", sample_content(380, 1), 973651006, 0x00)
                  .add("xasc00.cmp", sample_content(33164, 2), 1019549982, 0xFF)
                  .add("xnote.cmp", sample_content(312, 3), 995949208, 0x00)
                  .bytes();
    a.source = support::source_over_bytes(dir, a.bytes, &a.file);
    // The records come from a scan; the digest from sha256sum.
    auto scanned = open_scanned_archive(a.source, 0, a.bytes.size());
    // ASSERT_TRUE contains a plain return and does not compile in a function that returns a value,
    // hence EXPECT_TRUE.
    EXPECT_TRUE(scanned.has_value());
    a.records = support::index_records((*scanned)->records());
    // The digest comes from an outside program, so it does not depend on the code under test.
    a.sha256 = support::sha256sum_of(a.file);
    return a;
}

std::expected<std::shared_ptr<const Archive>, AssetError> verify(const IndexedArchive& a, const std::string& document,
                                                                 const std::optional<AdmittedDisc>& admitted = std::nullopt,
                                                                 std::string_view path = "DATA/DATA.BIN") {
    // The release lives for this one call, while callers go on using the archive that comes back.
    TestRelease release;
    release.add(INDEX_FILE, document);
    return verify_archive_index(a.source, 0, a.bytes.size(), path, admitted, release.data());
}

TEST(VerifiedArchive, OpensFromAnIndexWrittenFromTheScan) {
    const auto a = indexed_archive("verify-ok");
    auto archive = verify(a, a.document());
    ASSERT_TRUE(archive.has_value()) << archive.error().text();
    ASSERT_EQ(member_count(**archive), 3u);
    EXPECT_EQ(*fetch_archive_member(**archive, "XASC00.TMP").value(), sample_content(33164, 2));
    // Records hold no offsets. They follow from the padded sizes, so the third member starts where
    // the first two end.
    EXPECT_EQ((*archive)->members()[2].offset, a.records[0].padded + a.records[1].padded);
}

TEST(VerifiedArchive, RefusesEveryIndexFault) {
    const auto a = indexed_archive("verify-bad");
    // Each edit works on copies, so a case starts from good values and its own fault is the one
    // reported.
    const auto with = [&](auto edit) {
        auto records = a.records;
        std::uint64_t bytes = a.bytes.size();
        std::string sha = a.sha256;
        edit(records, bytes, sha);
        return support::index_document(sha, bytes, records);
    };
    const auto text = a.document();
    std::string extra_key = text, no_checksum = text, version_two = text;
    // These edits look for the exact text that index_document() writes. If its spacing changes,
    // find() returns npos and insert, erase or replace throws.
    extra_key.insert(extra_key.find("\"checksum\""), "\"comment\":\"x\",");
    const auto checksum_at = no_checksum.find(",\"checksum\"");
    no_checksum.erase(checksum_at, no_checksum.find('}', checksum_at) - checksum_at);
    version_two.replace(version_two.find("\"version\": 1"), 12, "\"version\": 2");
    // Packed 2048 needs one sector, so padded 4096 is wrong. framebuf.cmp takes at least 10 + 12 +
    // 1 + 8 = 31 bytes for header, name, closing zero and trailer, so packed 30 is impossible. C4
    // 80 is U+0100, the first character past Latin-1. x.cmp and X.tmp share the key x. Packed 2100
    // in 4096 is a sound record by itself, but makes the sum one sector longer than the archive;
    // dropping the last record leaves it one sector short.
    const struct {
        const char* name;
        std::string document;
        const char* text;
    } cases[] = {
        {"extra key in a record", extra_key, "format: Lathrim archive: invalid bundled index"},
        {"record without checksum", no_checksum, "format: Lathrim archive: invalid bundled index"},
        {"not a multiple of 2048", with([](auto&, auto& bytes, auto&) { bytes += 1; }),
         "format: Lathrim archive: source must fit the 1 GiB budget in complete sectors"},
        {"above 1 GiB", with([](auto&, auto& bytes, auto&) { bytes = (1ull << 30) + 2048; }),
         "format: Lathrim archive: source must fit the 1 GiB budget in complete sectors"},
        {"version 2", version_two, "format: Lathrim archive: index version or region length mismatch"},
        {"other length", with([](auto&, auto& bytes, auto&) { bytes += 2048; }),
         "format: Lathrim archive: index version or region length mismatch"},
        {"upper-case digest", with([](auto&, auto&, auto& sha) { for (char& c : sha) c = static_cast<char>(std::toupper(c)); }),
         "format: Lathrim archive: archive fingerprint does not match its verified index"},
        {"packed 2048 in 4096", with([](auto& r, auto&, auto&) { r[0].packed = 2048; r[0].padded = 4096; }),
         "format: Lathrim archive: invalid or ambiguous indexed member"},
        {"packed below the name", with([](auto& r, auto&, auto&) { r[0].packed = 30; }),
         "format: Lathrim archive: invalid or ambiguous indexed member"},
        {"empty name", with([](auto& r, auto&, auto&) { r[0].name = ""; }),
         "format: Lathrim archive: invalid or ambiguous indexed member"},
        {"name beyond Latin-1", with([](auto& r, auto&, auto&) { r[0].name = "\xC4\x80.cmp"; }),
         "format: Lathrim archive: invalid or ambiguous indexed member"},
        {"expanded above 32 MiB", with([](auto& r, auto&, auto&) { r[0].expanded = (32ull << 20) + 1; }),
         "format: Lathrim archive: invalid or ambiguous indexed member"},
        {"a.cmp and A.tmp", with([](auto& r, auto&, auto&) { r[0].name = "x.cmp"; r[1].name = "X.tmp"; }),
         "format: Lathrim archive: invalid or ambiguous indexed member"},
        {"past the extent", with([](auto& r, auto&, auto&) { r[0].packed = 2100; r[0].padded = 4096; }),
         "format: Lathrim archive: index exceeds archive extent"},
        {"one sector short", with([](auto& r, auto&, auto&) { r.pop_back(); }),
         "format: Lathrim archive: index does not account for the complete archive"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(error_text(verify(a, c.document)), c.text);
    }
    // The release has no document for this path, and verifying does not fall back on a scan.
    EXPECT_EQ(error_text(verify(a, a.document(), std::nullopt, "DATA/OTHER.BIN")),
              "format: Lathrim archive: no authenticated Lathrim index for this archive");
    TestRelease release;
    release.add(INDEX_FILE, a.document());
    // The document is good, but the region is moved on by one sector and so ends 2048 bytes past
    // the file.
    EXPECT_EQ(error_text(verify_archive_index(a.source, 2048, a.bytes.size(), "DATA/DATA.BIN", std::nullopt, release.data())),
              "format: Lathrim archive: region extends past the source file");
}

TEST(VerifiedArchive, TrustsTheReferenceImageAndChecksMembersOnLoad) {
    const auto a = indexed_archive("verify-proof");
    // A wrong digest in the index is never read when the admitted image is the reference image.
    const std::string wrong_digest = support::index_document(std::string(64, '0'), a.bytes.size(), a.records);
    // Describes the reference image. An admitted disc with this digest makes the comparison of the
    // region's own digest unnecessary.
    const std::string reference = fmt::format("{{\"size\": {}, \"sha256\": \"{}\"}}", a.bytes.size(), std::string(64, 'e'));
    TestRelease release;
    release.add(INDEX_FILE, wrong_digest).add("archive_reference.json", reference);
    const AdmittedDisc as_reference{a.file, std::string(64, 'e'), a.source};
    EXPECT_EQ(error_text(verify_archive_index(a.source, 0, a.bytes.size(), "DATA/DATA.BIN", as_reference, release.data())), "ok");
    // With a different admitted digest the region's digest is compared again, and the wrong one in
    // the index now shows.
    const AdmittedDisc other_revision{a.file, std::string(64, 'f'), a.source};
    EXPECT_EQ(error_text(verify_archive_index(a.source, 0, a.bytes.size(), "DATA/DATA.BIN", other_revision, release.data())),
              "format: Lathrim archive: archive fingerprint does not match its verified index");
    // Same bytes and same digest, but another source object: an admission holds for the source it
    // was made with.
    const AdmittedDisc foreign{a.file, std::string(64, 'e'), support::source_over_bytes("verify-foreign", a.bytes)};
    EXPECT_EQ(error_text(verify_archive_index(a.source, 0, a.bytes.size(), "DATA/DATA.BIN", foreign, release.data())),
              "format: disc proof belongs to another open source");

    // An index that disagrees with a member opens, and that member's load is refused.
    auto records = a.records;
    // The digest covers the archive's bytes and not the records, so the altered stamp passes at
    // opening. Loading compares a member with its record, and framebuf, whose record is right,
    // still loads.
    records[1].stamp += 1;
    auto archive = verify(a, support::index_document(a.sha256, a.bytes.size(), records));
    ASSERT_TRUE(archive.has_value()) << archive.error().text();
    EXPECT_EQ(error_text(fetch_archive_member(**archive, "framebuf")), "ok");
    // The prefix stands twice because the cache wraps the text of a failed load, which already has
    // one, in a format error.
    EXPECT_EQ(error_text(fetch_archive_member(**archive, "xasc00")),
              "format: format: Lathrim archive: source member changed after indexing");
    records = a.records;
    records[2].expanded += 1;
    archive = verify(a, support::index_document(a.sha256, a.bytes.size(), records));
    ASSERT_TRUE(archive.has_value());
    EXPECT_EQ(error_text(fetch_archive_member(**archive, "xnote")),
              "format: format: Lathrim archive: source member changed after indexing");
    records = a.records;
    // One byte too few must end in the same refusal as one too many, although read_gzip_member()
    // treats a short output as a fault of its own kind.
    records[2].expanded -= 1;
    archive = verify(a, support::index_document(a.sha256, a.bytes.size(), records));
    ASSERT_TRUE(archive.has_value());
    EXPECT_EQ(error_text(fetch_archive_member(**archive, "xnote")),
              "format: format: Lathrim archive: source member changed after indexing");
}

TEST(DiscArchive, OpensKnownPathsByIndexAndOthersByScan) {
    const auto archive_bytes = ArchiveBuilder{}.add("titleo_st1.tmp", sample_content(9000, 8), 1000, 0xFF).bytes();
    // Both files hold the same bytes, so the records and digest taken from SPARE.BIN fit VORN.BIN
    // as well, wherever each lies on the disc.
    const auto iso = support::IsoBuilder{}
                         .file("DATA/VORN.BIN", archive_bytes)
                         .file("DATA/SPARE.BIN", archive_bytes)
                         .build();
    std::filesystem::path path;
    support::source_over_bytes("disc-archive", iso.bytes, &path);
    auto image = open_disc_image_at(path);
    ASSERT_TRUE(image.has_value()) << image.error().text();

    auto scanned = open_disc_archive(*image, "DATA/SPARE.BIN", ReleaseData{});
    ASSERT_TRUE(scanned.has_value()) << scanned.error().text();
    const auto records = support::index_records((*scanned)->records());
    // dd counts in blocks of 2048 here, so the byte offset and length are divided by the sector
    // size; both are whole multiples of it.
    const auto digest = support::run_capture(fmt::format("dd if='{}' bs=2048 skip={} count={} status=none | sha256sum",
                                                         path.string(), (*scanned)->region_offset() / 2048,
                                                         archive_bytes.size() / 2048));
    TestRelease release;
    // sha256sum prints 64 hex digits and then a file name, so the first 64 characters are the
    // digest.
    release.add("archives/DATA/VORN.BIN.json", support::index_document(digest.output.substr(0, 64), archive_bytes.size(), records));
    // The index is chosen by the entry's own path, whatever the caller's spelling.
    auto indexed = open_disc_archive(*image, "data/vorn.bin", release.data());
    ASSERT_TRUE(indexed.has_value()) << indexed.error().text();
    EXPECT_EQ(*fetch_archive_member(**indexed, "TITLEO_ST1").value(), sample_content(9000, 8));
    EXPECT_EQ(error_text(open_disc_archive(*image, "DATA/MISSING.BIN", release.data())), "not found: DATA/MISSING.BIN");
}

}  // namespace
}  // namespace ostwend::data
