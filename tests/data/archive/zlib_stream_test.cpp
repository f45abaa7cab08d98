/*
 * Runs inflate_zlib_stream on sound and damaged streams made by pigz, and compares crc32_of with
 * an outside crc32 tool. Damaged streams also go through inflate_zlib_stream_kind, which must
 * report the same error plus a kind that tells corrupt, incomplete and over-limit input apart. The
 * second argument caps the inflated size, and reaching it exactly is allowed.
 */
#include "data/archive/zlib_stream.hpp"

#include "support/archive_builder.hpp"
#include "support/zlib_tools.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace ostwend::data {
namespace {

TEST(ZlibStream, InflatesWhatPigzWrote) {
    const auto content = support::sample_content(200'000, 7);
    const auto stream = support::pigz_zlib_stream(content);
    const auto inflated = inflate_zlib_stream(stream, content.size());
    ASSERT_TRUE(inflated.has_value()) << inflated.error().text();
    EXPECT_EQ(*inflated, content);
    // Empty content still makes a full stream with header and trailer, and a limit of 0 is enough
    // for it.
    EXPECT_EQ(inflate_zlib_stream(support::pigz_zlib_stream({}), 0).value(), std::vector<std::uint8_t>{});
}

TEST(ZlibStream, RefusesDamagedStreams) {
    const auto content = support::sample_content(5'000, 3);
    const auto stream = support::pigz_zlib_stream(content);
    auto bad_check = stream;
    bad_check.back() ^= 0x01;  // the Adler-32 trailer
    auto bad_header = stream;
    // The two header bytes, read as one big-endian number, must be a multiple of 31; changing that
    // number by 1 breaks the rule.
    bad_header[1] ^= 0x01;  // the header's check bits
    auto trailing = stream;
    trailing.push_back(0);
    // Five bytes take away the four-byte Adler-32 trailer and the last byte of deflate data, so
    // the input runs out early: incomplete, not corrupt.
    const std::vector<std::uint8_t> truncated(stream.begin(), stream.end() - 5);
    using Kind = ZlibInflateError::Kind;
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::uint64_t limit;
        std::string_view text;
        Kind kind;
    } cases[] = {
        {"bad check", bad_check, content.size(), "corrupt deflate stream", Kind::Corrupt},
        {"bad header", bad_header, content.size(), "corrupt deflate stream", Kind::Corrupt},
        {"bytes after the end", trailing, content.size(), "corrupt deflate stream", Kind::Corrupt},
        {"truncated", truncated, content.size(), "incomplete deflate stream", Kind::Incomplete},
        {"empty", {}, content.size(), "incomplete deflate stream", Kind::Incomplete},
        {"over the limit", stream, content.size() - 1, "inflated stream exceeds its limit", Kind::OverLimit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto inflated = inflate_zlib_stream(c.bytes, c.limit);
        ASSERT_FALSE(inflated.has_value());
        EXPECT_EQ(inflated.error(), AssetError::format(std::string{c.text}));
        const auto kind = inflate_zlib_stream_kind(c.bytes, c.limit);
        ASSERT_FALSE(kind.has_value());
        EXPECT_EQ(kind.error().kind, c.kind);
        EXPECT_EQ(kind.error().error, inflated.error());
    }
}

TEST(ZlibStream, CrcMatchesTheCrc32Tool) {
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{70'001}}) {
        SCOPED_TRACE(size);
        const auto bytes = support::sample_content(size, 11);
        EXPECT_EQ(crc32_of(bytes), support::crc32_tool(bytes));
    }
}

}  // namespace
}  // namespace ostwend::data
