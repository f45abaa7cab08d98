/*
 * Has four threads read 512-byte pieces from one shared disc source and compares each piece with
 * the pattern written to the file. If another thread could move the file position between a seek
 * and its read, bytes from the wrong place would show up as mismatches.
 */
#include "data/disc/disc_source.hpp"

#include "support/iso_builder.hpp"
#include "support/test_paths.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace ostwend::data {
namespace {

// Seek and read stay one unit: threads reading different places of one source each get their own bytes.
TEST(DiscSourceThreads, SerialisesSeekAndRead) {
    const auto path = support::scratch_dir("source-threads") / "image.iso";
    const auto content = support::pattern_bytes(1 << 16, 9);
    support::write_file(path.string(), content);
    auto file = DiscFile::open(path);
    ASSERT_TRUE(file.has_value());
    auto source = open_disc_source(std::move(*file));
    ASSERT_TRUE(source.has_value());
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // The modulus of 65,024 keeps offset + 512 within the file; thread 1 starts at
                // 7,919.
                const std::uint64_t offset = static_cast<std::uint64_t>((t * 7919 + i * 104729) % (content.size() - 512));
                auto bytes = (*source)->with_source([&](DiscFile& f) { return read_extent(f, offset, 512, content.size()); });
                // A failed read counts as a mismatch too, and the total is asserted after the
                // joins.
                if (!bytes || !std::equal(bytes->begin(), bytes->end(), content.begin() + static_cast<std::ptrdiff_t>(offset)))
                    ++mismatches;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace ostwend::data
