/*
 * Checks the admission of a disc image by its SHA-256 and the later check of DATA/GCMNF.PRG inside
 * it. Most cases build synthetic discs, derive accepted rows from them, and pass a file or folder
 * to find_admitted_disc_image; one goes through run_disc_admission and the rows embedded in the
 * build. An admitted result carries the open source, which open_disc_image then turns into an
 * image. The last two tests belong together: one starts this same program again to run the other
 * and reads its profiling output.
 */
#include "data/disc/lathrim_disc.hpp"

#include "data/disc/disc_source.hpp"
#include "data/disc/release_data.hpp"
#include "data/core/sha256.hpp"
#include "support/iso_builder.hpp"
#include "support/lathrim_fixture.hpp"
#include "support/test_paths.hpp"

#include <gtest/gtest.h>

#include <regex>

#include <sys/stat.h>

namespace ostwend::data {
namespace {

namespace fs = std::filesystem;

// Takes the digest from the system tool, so expected values do not depend on the project's own
// hash code. The output begins with 64 hex digits, followed by the file name, which substr drops.
std::string sha256sum_of(const fs::path& file) {
    const auto r = support::run_capture("sha256sum '" + file.string() + "'");
    EXPECT_EQ(r.status, 0);
    return r.output.substr(0, 64);
}

std::string admitted_or_message(const std::expected<AdmittedDisc, std::string>& r) {
    return r ? "admitted " + r->image_path.filename().string() : r.error();
}

struct Fixture {
    fs::path dir;
    fs::path image;                  // a disc image that the rows accept
    std::vector<AcceptedDisc> rows;  // made with sha256sum
};

// Row 0 has disc 1's size and digest; row 1 has only disc 2's digest. The image kept is disc 2, so
// it can match only the row without a size, and disc 1 is deleted once measured. Without sha256sum
// the result is empty, so callers must skip before using rows.
Fixture admission_fixture(const std::string& name) {
    if (!support::have_program("sha256sum")) return {};
    Fixture f{support::scratch_dir("admission-" + name), {}, {}};
    const auto first = f.dir / "first.iso";
    const auto second = f.dir / "second.iso";
    support::write_file(first.string(), support::synthetic_lathrim_disc(1).bytes);
    support::write_file(second.string(), support::synthetic_lathrim_disc(2).bytes);
    f.rows = {{fs::file_size(first), sha256sum_of(first)}, {std::nullopt, sha256sum_of(second)}};
    f.image = f.dir / "source.iso";
    fs::rename(second, f.image);
    fs::remove(first);
    return f;
}

TEST(DiscAdmission, FindsTheImageAmongDecoysUnderAnyName) {
    if (!support::have_program("sha256sum")) GTEST_SKIP() << "sha256sum is not installed";
    Fixture f = admission_fixture("decoys");
    const auto folder = f.dir / "Iso";
    fs::create_directories(folder / "Sub");
    support::write_file((folder / "A_notes.txt").string(), {'h', 'i'});                  // sorts first: hashed, skipped
    fs::copy_file(f.image, folder / "Sub" / "0.iso");                                        // sub-folders are not searched
    fs::create_symlink(f.image, folder / "0link.iso");                                       // links are not candidates
    // This passes the size filter of row 0 and must be turned down by its digest. Row 1 has no
    // size, so files of other lengths still have to be hashed too.
    support::write_file((folder / "B_decoy.bin").string(), support::pattern_bytes(support::synthetic_lathrim_disc(1).bytes.size(), 9));  // row 1's size, other bytes
    fs::copy_file(f.image, folder / "Lathrim_Disc");                                         // mixed case, no extension
    fs::copy_file(f.image, folder / "Lathrim_Disc_copy");                                    // sorts after the first copy

    auto admitted = find_admitted_disc_image(folder, f.rows);
    ASSERT_TRUE(admitted.has_value()) << admitted.error();
    // The path shows which file won. "0link.iso" sorts before the others and leads to the right
    // bytes, so following links would return it instead, and a search in reverse order would
    // return the copy.
    EXPECT_EQ(admitted->image_path, folder / "Lathrim_Disc");
    EXPECT_EQ(admitted->digest, f.rows[1].expected_digest);
    ASSERT_TRUE(admitted->source);
    EXPECT_EQ(admitted->source->length(), fs::file_size(f.image));

    // The admitted source opens as the disc image, with the admission kept.
    auto source = admitted->source;
    // The source pointer was copied out beforehand because this call moves the admission that
    // holds it. Reading admitted->source in the same argument list would depend on the order of
    // evaluation.
    auto image = open_disc_image(source, std::move(*admitted));
    ASSERT_TRUE(image.has_value()) << image.error().text();
    EXPECT_EQ(image->label, "LATHRIM_B");
    ASSERT_TRUE(image->admission.has_value());
    EXPECT_EQ(image->admission->digest, f.rows[1].expected_digest);
}

TEST(DiscAdmission, GivesEachMessageOnce) {
    if (!support::have_program("sha256sum")) GTEST_SKIP() << "sha256sum is not installed";
    Fixture f = admission_fixture("messages");
    const std::string list = f.rows[0].expected_digest + " or " + f.rows[1].expected_digest;
    const auto empty = f.dir / "empty";
    fs::create_directories(empty);
    const auto other = f.dir / "other.iso";
    support::write_file(other.string(), support::pattern_bytes(4096, 5));
    const auto fifo_dir = f.dir / "fifo";
    fs::create_directories(fifo_dir);
    // Nothing opens this FIFO for writing, so a blocking open for reading would hang the test.
    // Mode 0600 lets the owner open it, which leaves the read as the step that fails.
    ASSERT_EQ(::mkfifo((fifo_dir / "held.iso").c_str(), 0600), 0);
    const auto missing = f.dir / "missing";

    const struct {
        const char* name;
        fs::path path;
        std::vector<AcceptedDisc> rows;
        std::string expected;
    } cases[] = {
        {"the image file itself", f.image, f.rows, "admitted source.iso"},
        {"a file that matches no row", other, f.rows,
         other.string() + " does not match an accepted Lathrim disc SHA-256 (" + list + ")."},
        {"an empty folder", empty, f.rows,
         "No matching Lathrim disc image was found in " + empty.string() + ". Keep any filename; the image must match SHA-256 " +
             list + "."},
        {"a folder that cannot be listed", missing, f.rows,
         "Cannot read disc folder " + missing.string() +
             ": No such file or directory. Place your Lathrim disc image in the Iso folder; its filename does not matter."},
        // A FIFO is opened without blocking and then cannot be read from its start: the search ends there.
        {"a candidate that cannot be read", fifo_dir, f.rows,
         "Cannot verify " + (fifo_dir / "held.iso").string() + ": Illegal seek"},
        // With only a sized row, a file of another size is skipped unread.
        {"the size filter", fifo_dir, {f.rows[0]},
         "No matching Lathrim disc image was found in " + fifo_dir.string() +
             ". Keep any filename; the image must match SHA-256 " + f.rows[0].expected_digest + "."},
        {"a build without release rows", f.image, {},
         f.image.string() + " does not match an accepted Lathrim disc SHA-256 ()."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(admitted_or_message(find_admitted_disc_image(c.path, c.rows)), c.expected);
    }
}

TEST(DiscAdmission, HashesTheWholeImageLikeSha256sum) {
    if (!support::have_program("sha256sum")) GTEST_SKIP() << "sha256sum is not installed";
    const auto dir = support::scratch_dir("admission-hash");
    // Not a multiple of the 1 MiB piece, so the last read is short.
    const auto path = dir / "big.bin";
    support::write_file(path.string(), support::pattern_bytes((3u << 20) + 12345, 8));
    const AcceptedDisc row{std::nullopt, sha256sum_of(path)};
    // The row has no size, so the digest alone decides. The file is hashed as three pieces of 1
    // MiB and a last one of 12345 bytes; losing or padding that tail would change the digest.
    const AdmissionOutcome outcome = admit_disc_image(path, std::span{&row, 1});
    ASSERT_EQ(outcome.kind, AdmissionOutcome::Kind::Admitted) << outcome.failure;
    EXPECT_EQ(outcome.admitted->digest, row.expected_digest);
}

// The next test depends on what was built in: its disc is admitted only if the embedded rows were
// made from the synthetic discs. Comparing row 0 with disc 1's digest detects this, and a release
// without readable rows counts as no.
bool embeds_synthetic_disc_rows() {
    const auto rows = accepted_discs(embedded_release());
    return rows && rows->size() == 2 && rows->at(0).expected_digest == sha256_hex(support::synthetic_lathrim_disc(1).bytes);
}

TEST(DiscAdmission, AdmitsBySynthesizedReleaseAndChecksTheOverlay) {
    if (!embeds_synthetic_disc_rows()) GTEST_SKIP() << "this build embeds another release";
    const auto dir = support::scratch_dir("admission-release");
    support::write_file((dir / "disc.iso").string(), support::synthetic_lathrim_disc(1).bytes);
    auto admitted = run_disc_admission(dir);
    ASSERT_TRUE(admitted.has_value()) << admitted.error();
    auto source = admitted->source;
    auto image = open_disc_image(source, std::move(*admitted));
    ASSERT_TRUE(image.has_value()) << image.error().text();
    const auto verified = read_verified_gcmnf(*image);
    EXPECT_TRUE(verified.has_value()) << verified.error().text();

    // The overlay check on discs carrying another GCMNF.PRG.
    auto changed = support::synthetic_gcmnf();
    // Flipping one bit keeps the size, so this overlay gets past the size check and is refused by
    // digest. The extra byte in longer is refused on size, and that message carries no digest.
    changed[100] ^= 1;
    auto longer = support::synthetic_gcmnf();
    longer.push_back(0);
    const std::string changed_digest = sha256_hex(changed);
    const struct {
        const char* name;
        std::vector<std::uint8_t> overlay;
        std::string expected;
    } cases[] = {
        {"one changed byte", changed, "format: Lathrim disc: unrecognized DATA/GCMNF.PRG SHA-256 " + changed_digest},
        {"another size", longer, "format: Lathrim disc: unrecognized DATA/GCMNF.PRG size"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / "other.iso";
        support::write_file(path.string(), support::IsoBuilder{}.file("DATA/GCMNF.PRG", c.overlay).build().bytes);
        // Opened directly, without admission, since this disc matches no row. That lets the
        // overlay check be tried on discs that admission would refuse.
        auto other = open_disc_image_at(path);
        ASSERT_TRUE(other.has_value()) << other.error().text();
        const auto result = read_verified_gcmnf(*other);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().text(), c.expected);
    }
    const auto path = dir / "none.iso";
    support::write_file(path.string(), support::IsoBuilder{}.file("DATA/OTHER.PRG", {1}).build().bytes);
    auto without = open_disc_image_at(path);
    ASSERT_TRUE(without.has_value());
    // A disc that lacks the overlay reports not_found, which keeps it apart from a disc whose
    // overlay is present but unrecognized.
    EXPECT_EQ(read_verified_gcmnf(*without).error(), AssetError::not_found("DATA/GCMNF.PRG"));
    // A build without release data recognises no overlay.
    EXPECT_EQ(read_verified_gcmnf(*image, std::nullopt).error().text(),
              "format: Lathrim disc: unrecognized DATA/GCMNF.PRG size");
}

// Run by the next test in a child process with the profiling switch set; alone it only admits nothing.
TEST(DiscAdmissionProfile, ChildRun) {
    const auto dir = support::scratch_dir("admission-profile-child");
    EXPECT_FALSE(run_disc_admission(dir).has_value());
}

TEST(DiscAdmissionProfile, WritesOneReportLineWhenSwitchedOn) {
    // On Linux this link names the running test binary, so the child is the same build wherever it
    // was started from.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const auto run = [&](const std::string& env) {
        // The order of redirections matters: stderr first joins the captured output, then stdout
        // alone is discarded. The other way round both would be lost. This keeps the test
        // framework's own stdout text out of the comparison.
        return support::run_capture(env + " '" + self + "' --gtest_filter=DiscAdmissionProfile.ChildRun 2>&1 >/dev/null").output;
    };
    const std::string on = run("OSTWEND_PROFILE_LOAD=1");
    // regex_match has to cover the whole output, so a second line or other text on stderr fails.
    // Times vary from run to run and may be printed with an exponent, hence the loose number
    // pattern.
    const std::regex line(
        R"(^OSTWEND_LOAD \{"owner":"disc-admission","resource":"client","stages_ms":\[\["remaining",[0-9.e+-]+\]\],"total_ms":[0-9.e+-]+\}\n$)");
    EXPECT_TRUE(std::regex_match(on, line)) << on;
    // The first case removes the variable, because the child would otherwise inherit it from a
    // shell where profiling is on. The others show that neither "1" with a trailing space nor
    // "true" switches it on.
    for (const char* off : {"env -u OSTWEND_PROFILE_LOAD", "OSTWEND_PROFILE_LOAD='1 '", "OSTWEND_PROFILE_LOAD=true"}) {
        SCOPED_TRACE(off);
        EXPECT_EQ(run(off), "");
    }
}

}  // namespace
}  // namespace ostwend::data
