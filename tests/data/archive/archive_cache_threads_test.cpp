/*
 * Makes threads overlap inside the decoded-member cache and checks that requests for one key share
 * a single load, whether it succeeds or fails. The first two tests steer the overlap with the
 * cache's own counters: the main thread starts the second request once a load is counted, and the
 * loader holds on until a hit is counted. The third goes through an archive and leaves the timing
 * open.
 */
#include "data/archive/archive.hpp"
#include "data/archive/archive_cache.hpp"

#include "support/archive_fixture.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace ostwend::data {
namespace {

// The second request arrives while the first one's load is still running, so it must wait on that load.
TEST(DecodedMemberCacheThreads, TwoRequestsShareOneLoad) {
    DecodedCache cache;
    int calls = 0;  // only the one load touches it
    // The load cannot end before the second request is counted, so a hit must be counted on
    // arrival and counters() must answer while a load runs; otherwise this spins for ever.
    const DecodedCache::Load slow = [&]() -> std::expected<std::vector<std::uint8_t>, AssetError> {
        ++calls;
        while (cache.counters().value().hits == 0) std::this_thread::yield();
        return std::vector<std::uint8_t>(4096, 7);
    };
    DecodedBytes a, b;
    std::thread first([&] { a = cache.fetch(3, slow).value(); });
    while (cache.counters().value().loads == 0) std::this_thread::yield();
    std::thread second([&] { b = cache.fetch(3, slow).value(); });
    first.join();
    second.join();
    EXPECT_EQ(a, b);
    EXPECT_EQ(calls, 1);
    const auto counters = cache.counters().value();
    EXPECT_EQ(counters.loads, 1u);
    EXPECT_EQ(counters.hits, 1u);
}

TEST(DecodedMemberCacheThreads, WaitersOfAFailedLoadGetItsError) {
    DecodedCache cache;
    const DecodedCache::Load failing = [&]() -> std::expected<std::vector<std::uint8_t>, AssetError> {
        while (cache.counters().value().hits == 0) std::this_thread::yield();
        return std::unexpected(AssetError::io("corrupt deflate stream"));
    };
    std::string ea, eb;
    std::thread first([&] { ea = cache.fetch(1, failing).error().text(); });
    while (cache.counters().value().loads == 0) std::this_thread::yield();
    std::thread second([&] { eb = cache.fetch(1, failing).error().text(); });
    first.join();
    second.join();
    // The io error's message is kept, but the cache hands it out under the format prefix.
    EXPECT_EQ(ea, "format: corrupt deflate stream");
    EXPECT_EQ(eb, ea);
}

TEST(ArchiveCacheThreads, TwoThreadsFetchOneMemberThroughTheDiscSource) {
    const auto content = support::sample_content(200000, 5);
    const auto bytes = support::ArchiveBuilder{}.add("xasc00.cmp", content, 1).add("xnote.cmp", {1, 2}, 2).bytes();
    auto archive = open_scanned_archive(support::source_over_bytes("cache-threads", bytes), 0, bytes.size());
    ASSERT_TRUE(archive.has_value());
    const Archive& ar = **archive;
    DecodedBytes a, b, other;
    std::thread first([&] { a = fetch_archive_member(ar, "xasc00").value(); });
    std::thread second([&] { b = fetch_archive_member(ar, "XASC00.CMP").value(); });
    std::thread third([&] { other = fetch_archive_member(ar, "xnote").value(); });
    first.join();
    second.join();
    third.join();
    EXPECT_EQ(a, b);
    EXPECT_EQ(*a, content);
    EXPECT_EQ(other->size(), 2u);
    const auto counters = ar.cache().counters().value();
    // Both spellings of xasc00 lead to one key. The later of those two requests counts as a hit
    // whether it waits or finds the bytes ready.
    EXPECT_EQ(counters.loads, 2u);
    EXPECT_EQ(counters.hits, 1u);
}

}  // namespace
}  // namespace ostwend::data
