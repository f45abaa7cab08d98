/*
 * Checks how an opened disc image guards its reads: changes to the file since opening, changes
 * during a read, extents outside their bound, and operations that throw. Reads go through
 * with_source, which hands the open file to a callback and returns the callback's result or an
 * error of its own. ensure_source_unchanged asks the same source whether the file is still the one
 * opened. The tests alter the image on disk behind the source's back to provoke the refusals.
 */
#include "data/disc/disc_source.hpp"

#include "support/iso_builder.hpp"
#include "support/test_paths.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <stdexcept>

namespace ostwend::data {
namespace {

// Moves the opened file into a shared source. It uses EXPECT because the ASSERT macros need a
// function that returns void.
std::shared_ptr<DiscSource> source_over(const std::filesystem::path& path) {
    auto file = DiscFile::open(path);
    EXPECT_TRUE(file.has_value());
    auto source = open_disc_source(std::move(*file));
    EXPECT_TRUE(source.has_value());
    return *source;
}

std::string error_text(const std::expected<void, AssetError>& r) { return r ? "ok" : r.error().text(); }

TEST(DiscSource, RefusesAFileTouchedAfterOpening) {
    const auto dir = support::scratch_dir("source-touch");
    const auto path = dir / "image.iso";
    support::write_file(path, support::pattern_bytes(4096, 1));
    auto source = source_over(path);
    // Establishes that the untouched file passes, so the refusal below comes from the new write
    // time alone.
    ASSERT_EQ(error_text(ensure_source_unchanged(*source)), "ok");

    // Same bytes, new write time: still a different file as far as verification goes.
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
    EXPECT_EQ(error_text(ensure_source_unchanged(*source)), "format: disc source changed; reopen and verify the image");
    // The source is never re-armed.
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) - std::chrono::seconds(5));
    // With the old write time back in place a read goes through, so the refusal above did not
    // disable the source.
    auto read = source->with_source([](DiscFile& f) { return read_extent(f, 0, 16, 4096); });
    ASSERT_TRUE(read.has_value());
}

TEST(DiscSource, DropsAReadDuringWhichTheFileGrew) {
    const auto dir = support::scratch_dir("source-grow");
    const auto path = dir / "image.iso";
    support::write_file(path, support::pattern_bytes(8192, 2));
    auto source = source_over(path);
    auto read = source->with_source([&](DiscFile& f) {
        auto bytes = read_extent(f, 0, 8192, 8192);
        // The stream closes at the end of this statement, so the file has grown before the
        // callback returns. The bytes were already read without error, which leaves the check
        // after the callback to reject them.
        std::ofstream(path, std::ios::binary | std::ios::app) << "more";
        return bytes;
    });
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().text(), "format: disc source changed while reading");
    EXPECT_EQ(error_text(ensure_source_unchanged(*source)), "format: disc source changed; reopen and verify the image");
}

TEST(DiscSource, BoundsEveryExtentRead) {
    const auto dir = support::scratch_dir("source-extent");
    const auto path = dir / "image.iso";
    const auto content = support::pattern_bytes(100, 3);
    support::write_file(path, content);
    auto source = source_over(path);
    // The bound is the caller's limit and need not equal the real length of 100. In "count wraps",
    // 50 plus the largest 64-bit value wraps to 49, which a test of the plain sum would accept. In
    // the last row 90 + 20 is within 200, so the bound check passes and the end of the file stops
    // the read with a different error.
    const struct {
        const char* name;
        std::uint64_t offset, count, bound;
        const char* error;  // nullptr: succeeds
    } cases[] = {
        {"empty read at the bound", 100, 0, 100, nullptr},
        {"one byte at the bound", 100, 1, 100, "format: Lathrim disc: extent exceeds its source"},
        {"whole file", 0, 100, 100, nullptr},
        {"count wraps", 50, ~std::uint64_t{0}, 100, "format: Lathrim disc: extent exceeds its source"},
        {"offset past bound", 101, 0, 100, "format: Lathrim disc: extent exceeds its source"},
        {"bound past the end of file", 90, 20, 200, "unexpected end of file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto read = source->with_source([&](DiscFile& f) { return read_extent(f, c.offset, c.count, c.bound); });
        if (c.error) {
            ASSERT_FALSE(read.has_value());
            EXPECT_EQ(read.error().text(), c.error);
        } else {
            ASSERT_TRUE(read.has_value()) << read.error().text();
            EXPECT_EQ(*read, std::vector<std::uint8_t>(content.begin() + c.offset, content.begin() + c.offset + c.count));
        }
    }
}

TEST(DiscSource, PoisonsTheLockWhenAnOperationEndsAbnormally) {
    const auto dir = support::scratch_dir("source-poison");
    const auto path = dir / "image.iso";
    support::write_file(path, support::pattern_bytes(64, 4));
    auto source = source_over(path);
    // The exception does not reach the caller: it comes back as an error, and the next use of the
    // source fails with the same one.
    auto thrown = source->with_source([](DiscFile&) -> std::expected<int, AssetError> { throw std::runtime_error("boom"); });
    ASSERT_FALSE(thrown.has_value());
    EXPECT_EQ(thrown.error().text(), "format: disc source lock was poisoned");
    EXPECT_EQ(error_text(ensure_source_unchanged(*source)), "format: disc source lock was poisoned");
}

TEST(DiscSource, OpenFailureIsAnIoError) {
    auto file = DiscFile::open(support::scratch_dir("source-missing") / "absent.iso");
    ASSERT_FALSE(file.has_value());
    EXPECT_EQ(file.error().kind, AssetErrorKind::Io);
    EXPECT_EQ(file.error().text(), "No such file or directory");
}

}  // namespace
}  // namespace ostwend::data
