/*
 * Checks the file digest and the loader that reads the disc revision from a release. Expected
 * values are recomputed from the synthetic sound disc and compared with what the loader returns,
 * both for the embedded release and for releases assembled in the test. Malformed JSON must
 * produce an exact message, and a release that lacks the file gets a message of its own.
 */
#include "data/disc/disc_revision.hpp"

#include "data/core/fnv1a.hpp"
#include "data/disc/release_data.hpp"
#include "support/archive_fixture.hpp"
#include "support/sound_disc.hpp"
#include "support/sound_release.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace ostwend::data {
namespace {

// Views the characters as unsigned bytes, without the terminating null: "a" gives a length of 1.
Bytes text_bytes(std::string_view text) { return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}; }

TEST(Fnv1a, DigestsBytesFromTheStandardBasis) {
    // With no bytes to mix in, the result is the offset basis of 64-bit FNV-1a.
    EXPECT_EQ(fnv1a_64({}), 0xCBF29CE484222325ull);
    EXPECT_EQ(fnv1a_64(text_bytes("a")), 0xAF63DC4C8601EC8Cull);
    EXPECT_EQ(fnv1a_64(text_bytes("foobar")), 0x85944171F73967E8ull);
    EXPECT_TRUE(file_matches(text_bytes("a"), {1, 0xAF63DC4C8601EC8Cull}));
    // The digest is right and only the size is wrong, so a match needs both.
    EXPECT_FALSE(file_matches(text_bytes("a"), {2, 0xAF63DC4C8601EC8Cull}));
}

// When the synthetic sound disc changes, this prints the revision.json to put into tests/support/release/.
TEST(DiscRevision, SyntheticReleaseMatchesTheSyntheticSoundDisc) {
    const auto embedded = embedded_release().text(REVISION_RELEASE_FILE);
    const auto gcmnf = embedded_release().text("gcmnf.json");
    if (!embedded || !gcmnf) GTEST_SKIP() << "this build embeds no revision";
    const auto& files = support::default_sound_disc_files();
    const std::string expected = support::sound_revision_json(files, files.guards);
    // The copy takes gcmnf.json from the embedded release, so a difference between the two loaded
    // revisions can come only from revision.json.
    const auto release_copy = support::TestRelease{}.add("revision.json", expected).add("gcmnf.json", std::string(*gcmnf));
    const auto revision = load_disc_revision(embedded_release());
    ASSERT_TRUE(revision.has_value()) << revision.error().text();
    EXPECT_EQ(*revision, *load_disc_revision(release_copy.data())) << expected;
}

TEST(DiscRevision, ReadsEveryValueAndTheOverlayExpectation) {
    const auto& files = support::default_sound_disc_files();
    const auto revision = support::sound_revision(files);
    // The identities are computed again from the file contents, so a value read into the wrong
    // field shows up here.
    EXPECT_EQ(revision.sound_archive, identify_file(files.sound_archive));
    EXPECT_EQ(revision.main_executable, identify_file(files.main_executable));
    EXPECT_EQ(revision.common_effects, files.guards.common_effects);
    EXPECT_EQ(revision.file_selection_cue, files.guards.file_selection_cue);
    ASSERT_TRUE(revision.gcmnf.has_value());
    EXPECT_EQ(revision.gcmnf->size, files.offline_overlay.size());
}

TEST(DiscRevision, RefusesMalformedFiles) {
    // The last digest is in upper case in all three cases below. The second and third nevertheless
    // expect an array-length and a missing-field message, so those errors must be reported ahead
    // of the digest's spelling. Reordering the loader's checks would change which message wins.
    const std::string files_block =
        R"("files": {"QUIL_00.ELF": {"size": 1, "fnv1a64": "0123456789abcdef"},
                     "QUIL_01.ELF": {"size": 1, "fnv1a64": "0123456789abcdef"},
                     "DATA/GCMNF.PRG": {"size": 1, "fnv1a64": "0123456789abcdef"},
                     "DATA/MATCHING.PRG": {"size": 1, "fnv1a64": "0123456789abcdef"},
                     "DATA/SNDDATA.BIN": {"size": 1, "fnv1a64": "0123456789ABCDEF"}})";
    const struct {
        const char* name;
        std::string text;
        std::string_view message;
    } cases[] = {
        {"upper-case digest", "{" + files_block + R"(, "common_effects": [1, 2, 3], "default_desktop_track": 4,
           "file_selection_cue": [1, 2, 3, 4]})",
         "Lathrim release: revision.json: fnv1a64 must be 16 lower-case hexadecimal characters"},
        {"two guard words", "{" + files_block + R"(, "common_effects": [1, 2], "default_desktop_track": 4,
           "file_selection_cue": [1, 2, 3, 4]})",
         "Lathrim release: revision.json: invalid length 2, expected an array of length 3"},
        {"no desktop track", "{" + files_block + R"(, "common_effects": [1, 2, 3], "file_selection_cue": [1, 2, 3, 4]})",
         "Lathrim release: revision.json: missing field `default_desktop_track`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto release = support::TestRelease{}.add("revision.json", c.text);
        const auto revision = load_disc_revision(release.data());
        ASSERT_FALSE(revision.has_value());
        EXPECT_EQ(revision.error(), AssetError::format(std::string(c.message)));
    }
    // A release without any files must end in an ordinary format error.
    const auto none = load_disc_revision(ReleaseData{});
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error(), AssetError::format("Lathrim release: revision.json: not in this release"));
}

}  // namespace
}  // namespace ostwend::data
