/*
 * Checks the documents embedded in the build against synthetic archives and the loaders that read
 * them. The first test builds a disc image from those archives, opens it from a file and fetches
 * the archive members. The second decodes the catalog and the lighting, then repeats both loads
 * with an empty release to pin the fatal messages. When the embedded release is empty, both tests
 * are skipped.
 */
#include "data/archive/archive_verify.hpp"
#include "data/archive/homebrew_lighting.hpp"
#include "data/disc/iso.hpp"
#include "data/archive/lathrim_catalog.hpp"
#include "data/disc/release_data.hpp"

#include "support/archive_fixture.hpp"
#include "support/synthetic_archive.hpp"

#include <gtest/gtest.h>

namespace ostwend::data {
namespace {

// The test release carries documents for the synthetic archives and the known names of each document kind.
TEST(TestReleaseDocuments, OpenTheSyntheticArchivesByTheirIndexes) {
    const ReleaseData release = embedded_release();
    if (release.empty()) GTEST_SKIP() << "built without a release folder";
    support::IsoBuilder iso;
    const char* paths[] = {"DATA/DATA.BIN", "STREAM/STRCMN.BIN", "DATA/VORN.BIN"};
    for (const char* path : paths) iso.file(path, support::synthetic_archive(path));
    std::filesystem::path file;
    // The path of the image comes back through the last argument; open_disc_image_at needs just
    // that, so the return value goes unused.
    support::source_over_bytes("release-archives", iso.build().bytes, &file);
    auto image = open_disc_image_at(file);
    ASSERT_TRUE(image.has_value()) << image.error().text();
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(release.file(archive_index_file(path)).has_value());
        auto archive = open_disc_archive(*image, path);
        ASSERT_TRUE(archive.has_value()) << archive.error().text();
        for (const ArchiveMember& member : (*archive)->members()) {
            auto bytes = fetch_member_cached(**archive, member);
            // The streamed error() is evaluated only when the expectation fails, so a successful
            // fetch does not touch it.
            EXPECT_TRUE(bytes.has_value()) << member.name << ": " << bytes.error().text();
        }
    }
}

TEST(TestReleaseDocuments, CatalogueAndLightingDecode) {
    const ReleaseData release = embedded_release();
    if (release.empty()) GTEST_SKIP() << "built without a release folder";
    const BundledCatalog catalog(release);
    ASSERT_TRUE(catalog.get().has_value()) << catalog.get().error().debug_text();
    EXPECT_NE(item_effect_skill(*catalog.get().value(), 11, 0), nullptr);
    const auto lighting = load_homebrew_lighting(release);
    ASSERT_TRUE(lighting.has_value()) << lighting.error().message;
    EXPECT_EQ(lighting->points[1].radius, 1840.0f);
    // The point count is six more than the orb count: 4 orbs would need 10 points.
    EXPECT_EQ(lighting->points.size(), 6 + lighting->orbs.size());

    const BundledCatalog none{ReleaseData{}};
    EXPECT_EQ(catalog_fatal_message(none.get().error()),
              "bundled Lathrim catalog must validate: Json(\"the release carries no catalog.json\")");
    EXPECT_EQ(lighting_fatal_message(load_homebrew_lighting(ReleaseData{}).error()),
              "compiled Cairnhold lighting: the release carries no homebrew_lighting.json");
}

}  // namespace
}  // namespace ostwend::data
