/*
 * Tests the cache of decoded members, first alone and then behind an archive. The first tests
 * drive DecodedCache with loaders that count their runs, so hits, evictions and repeated loads
 * show in the count. The later ones open small archives in memory and look members up by name,
 * checking through the counters that different spellings share one load and that foreign member
 * records are refused before loading.
 */
#include "data/archive/archive.hpp"
#include "data/archive/archive_cache.hpp"

#include "support/archive_fixture.hpp"
#include "support/error_text.hpp"

#include <gtest/gtest.h>

namespace ostwend::data {
namespace {

using support::sample_content;

using support::error_text;

// The returned loader refers to the caller's counter, which must outlive it. Each load fills its
// bytes with the number of the run, so buffers from different loads differ in content.
DecodedCache::Load bytes_of(std::size_t size, int& calls) {
    return [size, &calls]() -> std::expected<std::vector<std::uint8_t>, AssetError> {
        ++calls;
        return std::vector<std::uint8_t>(size, static_cast<std::uint8_t>(calls));
    };
}

TEST(DecodedMemberCache, EvictsTheLeastRecentlyRequestedPastItsBudget) {
    DecodedCache cache(2500);
    int calls = 0;
    // Kept on purpose: this reference lets member 0 outlive its eviction further down.
    DecodedBytes held = cache.fetch(0, bytes_of(1000, calls)).value();
    cache.fetch(1, bytes_of(1000, calls)).value();
    cache.fetch(0, bytes_of(1000, calls)).value();  // 0 is now more recent than 1
    cache.fetch(2, bytes_of(1000, calls)).value();  // evicts 1
    // Three loads, one hit, nothing copied out yet and 2000 bytes resident: the third member would
    // have made 3000, above the budget of 2500.
    EXPECT_EQ(cache.counters().value(), (CacheCounters{3, 1, 0, 2000}));
    cache.fetch(1, bytes_of(1000, calls)).value();  // loads again, evicting 0
    EXPECT_EQ(calls, 4);
    // 0 was evicted but is still held, so it comes back without a load and is resident again.
    EXPECT_EQ(cache.fetch(0, bytes_of(1000, calls)).value(), held);
    EXPECT_EQ(calls, 4);
    held.reset();
    // The return of 0 pushed out 2, so 1 and 0 are resident here. Loading 3 evicts 1, and 2, which
    // nobody holds, has to be loaded again: the count goes from 4 to 6.
    cache.fetch(3, bytes_of(1000, calls)).value();
    cache.fetch(2, bytes_of(1000, calls)).value();  // evicted and dropped: a new load
    EXPECT_EQ(calls, 6);
    // A member above the whole budget is served and retained, never resident.
    const DecodedBytes huge = cache.fetch(9, bytes_of(3000, calls)).value();
    // Found without a load only because huge still holds the buffer, as the count of 7 shows.
    EXPECT_EQ(cache.fetch(9, bytes_of(3000, calls)).value(), huge);
    EXPECT_EQ(calls, 7);
    EXPECT_LE(cache.counters().value().resident_bytes, 2500u);
    EXPECT_EQ(cache.copy(huge).value().size(), 3000u);
    // Only copy() adds to the served bytes; the fetches before it left them out.
    EXPECT_EQ(cache.counters().value().served_bytes, 3000u);
}

TEST(DecodedMemberCache, ForgetsAFailedLoad) {
    DecodedCache cache;
    int calls = 0;
    const DecodedCache::Load failing = [&]() -> std::expected<std::vector<std::uint8_t>, AssetError> {
        ++calls;
        return std::unexpected(AssetError::format("Lathrim archive: gzip CRC or expanded size mismatch"));
    };
    EXPECT_EQ(error_text(cache.fetch(4, failing)), "format: format: Lathrim archive: gzip CRC or expanded size mismatch");
    EXPECT_EQ(error_text(cache.fetch(4, failing)), "format: format: Lathrim archive: gzip CRC or expanded size mismatch");
    // The loader ran both times, so a failure isn't remembered and the same key can succeed
    // afterwards.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(error_text(cache.fetch(4, bytes_of(10, calls))), "ok");
}

TEST(ArchiveCache, SharesOneBufferPerMemberKey) {
    const auto bytes = support::ArchiveBuilder{}
                           .add("TITLEO.CMP", sample_content(5000, 1), 3)
                           .add("xnote.cmp", sample_content(300, 2), 4)
                           .bytes();
    auto archive = open_scanned_archive(support::source_over_bytes("cache-key", bytes), 0, bytes.size());
    ASSERT_TRUE(archive.has_value());
    const Archive& ar = **archive;
    const auto first = fetch_archive_member(ar, "TITLEO.CMP").value();
    // Neither the case nor the missing extension matters: both names lead to the same buffer,
    // counted as one load and one hit.
    EXPECT_EQ(fetch_archive_member(ar, "titleo").value(), first);
    EXPECT_EQ(ar.cache().counters().value().loads, 1u);
    EXPECT_EQ(ar.cache().counters().value().hits, 1u);
    EXPECT_EQ(error_text(fetch_archive_member(ar, "TitleX.cmp")), "not found: TitleX.cmp");

    // A copy of a real member with one field changed. The record is compared with the archive's
    // index before anything is read, so the offset can't point the cache elsewhere.
    ArchiveMember altered = ar.members()[1];
    altered.offset = 0;
    EXPECT_EQ(error_text(fetch_member_cached(ar, altered)),
              "format: Lathrim archive: member does not belong to this archive index");
    ArchiveMember past_end = ar.members()[1];
    // The archive has two members, with ordinals 0 and 1, so 2 lies just past the end.
    past_end.ordinal = 2;
    EXPECT_EQ(error_text(fetch_member_cached(ar, past_end)),
              "format: Lathrim archive: member does not belong to this archive index");
    EXPECT_EQ(ar.cache().counters().value().loads, 1u);
}

TEST(ArchiveCache, ServesTheReleaseHomebrewContainer) {
    const auto container = sample_content(20000, 9);
    const auto stream = support::gzip_member("homebrew_cairnhold.wbx", container, 1);
    support::TestRelease release;
    // The container comes from the release data as a gzip file, not from the archive image, which
    // holds only a.cmp.
    release.add("homebrew_cairnhold.gz", std::string(stream.begin(), stream.end()));
    const auto image = support::ArchiveBuilder{}.add("a.cmp", {1, 2, 3}, 1).bytes();
    auto archive = open_scanned_archive(support::source_over_bytes("cache-homebrew", image), 0, image.size(), release.data());
    ASSERT_TRUE(archive.has_value());
    EXPECT_EQ(*fetch_archive_member(**archive, "homebrew_cairnhold").value(), container);
    EXPECT_EQ(*fetch_archive_member(**archive, "HOMEBREW_CAIRNHOLD.WBX").value(), container);
    EXPECT_EQ((*archive)->cache().counters().value().loads, 1u);

    // Opened with empty release data, the same image no longer knows the name.
    auto without = open_scanned_archive(support::source_over_bytes("cache-no-homebrew", image), 0, image.size(), ReleaseData{});
    ASSERT_TRUE(without.has_value());
    EXPECT_EQ(error_text(fetch_archive_member(**without, "homebrew_cairnhold")), "format: not found: homebrew_cairnhold");
}

}  // namespace
}  // namespace ostwend::data
