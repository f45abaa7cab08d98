/*
 * Checks how files embedded in a build are found by name and turned into the digests of the discs
 * and the overlay that the build accepts. Most tests build a tiny ReleaseData in place, from names
 * and byte spans, and look at lookup, absence and refusal. One test works on embedded_release()
 * instead: it recomputes digests and an archive index from the synthetic fixtures and compares
 * them with the embedded text. accepted_discs and expected_gcmnf keep two outcomes apart, an
 * absent file, which succeeds with nothing in it, and a malformed one, which gives an error text.
 */
#include "data/disc/release_data.hpp"

#include "data/disc/lathrim_disc.hpp"
#include "data/core/sha256.hpp"
#include "support/archive_builder.hpp"
#include "support/archive_fixture.hpp"
#include "support/iso_builder.hpp"
#include "support/lathrim_fixture.hpp"
#include "support/screen_scenes.hpp"
#include "support/synthetic_archive.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace ostwend::data {
namespace {

// Without OSTWEND_SOURCE_DIR the path is relative to the working directory, so the tests must then
// be started from the source root.
std::filesystem::path synthetic_release_dir() {
    const char* root = std::getenv("OSTWEND_SOURCE_DIR");
    return std::filesystem::path(root ? root : ".") / "tests/support/release";
}

// True when this build embeds the synthetic release of tests/support/release (the test preset's).
bool embeds_synthetic_release_files() {
    // Only discs.json is compared, byte for byte. A build whose discs.json matches but whose other
    // release files are stale still counts as synthetic, so the test below fails on them instead
    // of being skipped.
    const auto on_disk = support::read_file((synthetic_release_dir() / "discs.json").string());
    const auto embedded = embedded_release().file("discs.json");
    return embedded && std::equal(embedded->begin(), embedded->end(), on_disk.begin(), on_disk.end());
}

TEST(ReleaseData, FindsFilesByName) {
    // The spans below leave out the closing 0 of each array (length 2 for "{}", 1 for "p"), so the
    // expected texts hold only if the length, not a terminator, ends them.
    static const std::uint8_t DISCS[] = {'{', '}', 0};
    static const std::uint8_t PEM[] = {'p', 0};
    const ReleaseFile files[] = {{"archives/DATA.BIN.json", Bytes{PEM, 1}}, {"discs.json", Bytes{DISCS, 2}}};
    const ReleaseData release{files};
    EXPECT_EQ(release.text("discs.json"), "{}");
    EXPECT_EQ(release.text("archives/DATA.BIN.json"), "p");
    EXPECT_FALSE(release.file("catalogue.json").has_value());
    // A release that holds some files gives no notice, even though catalogue.json is absent; the
    // one with no files at all gives the log line.
    EXPECT_FALSE(no_release_notice(release).has_value());
    EXPECT_EQ(no_release_notice(ReleaseData{}), NO_RELEASE_LOG_LINE);
}

// When the synthetic disc fixture changes, this prints the digests to put into tests/support/release/.
TEST(ReleaseData, SyntheticReleaseMatchesTheSyntheticDisc) {
    if (!embeds_synthetic_release_files()) GTEST_SKIP() << "this build embeds another release";
    const auto disc1 = support::synthetic_lathrim_disc(1).bytes;
    const auto disc2 = support::synthetic_lathrim_disc(2).bytes;
    const auto gcmnf = support::synthetic_gcmnf();
    const auto rows = accepted_discs(embedded_release());
    ASSERT_TRUE(rows.has_value()) << rows.error().text();
    // The row for disc 2 carries no size, only a digest, so this also covers expected_size being
    // optional in discs.json.
    const std::vector<AcceptedDisc> expected{{disc1.size(), sha256_hex(disc1)}, {std::nullopt, sha256_hex(disc2)}};
    EXPECT_EQ(*rows, expected) << "disc 1: " << disc1.size() << " " << sha256_hex(disc1)
                               << "\ndisc 2: " << sha256_hex(disc2);
    const auto overlay = expected_gcmnf(embedded_release());
    ASSERT_TRUE(overlay.has_value()) << overlay.error().text();
    EXPECT_EQ(*overlay, (ExpectedFile{gcmnf.size(), sha256_hex(gcmnf)}))
        << "gcmnf: " << gcmnf.size() << " " << sha256_hex(gcmnf);

    // The index of the disc's DATA.BIN and the digest of its QUIL_01.ELF.
    const auto bytes = support::synthetic_archive("DATA/DATA.BIN");
    auto scanned = open_scanned_archive(support::source_over_bytes("release-data-bin", bytes), 0, bytes.size());
    ASSERT_TRUE(scanned.has_value()) << scanned.error().text();
    std::string index =
        support::index_document(sha256_hex(bytes), bytes.size(), support::index_records((*scanned)->records()));
    std::erase(index, '\r');  // the release keeps its files with LF line ends
    EXPECT_EQ(embedded_release().text("archives/DATA/DATA.BIN.json"), index) << index;
    const std::string selector = sha256_hex(support::synthetic_quil_01());
    // value_or turns a missing file into an empty string, so the check fails with the wanted
    // digest printed instead of throwing. Taking 64 characters compares the hexadecimal SHA-256
    // alone and ignores what follows it, such as a line end.
    EXPECT_EQ(embedded_release().text("selector/QUIL_01.ELF.sha256").value_or("").substr(0, 64), selector)
        << "QUIL_01.ELF: " << selector;
    const std::string creation = sha256_hex(support::top_page_member());
    EXPECT_EQ(embedded_release().text("creation/xdttopen0.sha256").value_or("").substr(0, 64), creation)
        << "xdttopen0: " << creation;
}

TEST(ReleaseData, AReleaseWithoutDiscFilesAcceptsNothing) {
    const ReleaseData none;
    const auto rows = accepted_discs(none);
    ASSERT_TRUE(rows.has_value());
    EXPECT_TRUE(rows->empty());
    const auto overlay = expected_gcmnf(none);
    // There are two layers here: the outer value says that reading succeeded, the inner one
    // whether the release names an overlay at all.
    ASSERT_TRUE(overlay.has_value());
    EXPECT_FALSE(overlay->has_value());
}

// The whole message is compared, so each case also pins down which check refuses the text. The
// "size as text" case, for example, has a full 64-digit digest, which leaves the size as the only
// thing to refuse.
TEST(ReleaseData, RefusesMalformedReleaseFiles) {
    const struct {
        const char* name;
        const char* file;
        std::string_view text;
        const char* error;
    } cases[] = {
        {"not json", "discs.json", "{", "format: Lathrim release: discs.json: not a JSON document"},
        {"wrong top key", "discs.json", R"({"discs": []})",
         "format: Lathrim release: discs.json: expected one key accepted_discs holding an array"},
        {"short digest", "discs.json", R"({"accepted_discs": [{"expected_digest": "abc"}]})",
         "format: Lathrim release: discs.json: expected_digest must be 64 lower-case hexadecimal characters"},
        {"size as text", "discs.json",
         R"({"accepted_discs": [{"expected_size": "1", "expected_digest": "0000000000000000000000000000000000000000000000000000000000000000"}]})",
         "format: Lathrim release: discs.json: expected_size must be a byte count"},
        {"unknown key", "gcmnf.json", R"({"size": 1, "sha256": "0000000000000000000000000000000000000000000000000000000000000000", "x": 1})",
         "format: Lathrim release: gcmnf.json: unknown key x"},
        {"gcmnf without size", "gcmnf.json", R"({"sha256": "0000000000000000000000000000000000000000000000000000000000000000"})",
         "format: Lathrim release: gcmnf.json: missing size"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The release only views the case's text, whose string literal outlives it, and the length
        // comes from the string_view.
        const ReleaseFile files[] = {{c.file, Bytes{reinterpret_cast<const std::uint8_t*>(c.text.data()), c.text.size()}}};
        const ReleaseData release{files};
        // Any file name other than discs.json goes to expected_gcmnf, so a case for a third kind
        // of file needs its own branch here.
        const auto error = std::string_view(c.file) == "discs.json" ? accepted_discs(release).error().text()
                                                                    : expected_gcmnf(release).error().text();
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
}  // namespace ostwend::data
