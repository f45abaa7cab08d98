#include "audio/external_stream.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace ostwend::audio {
namespace {

// Sample i of the stream is i, so every played sample names the byte pair it came from.
std::vector<std::uint8_t> counting_stream(std::size_t bytes) {
    std::vector<std::uint8_t> out(bytes);
    for (std::size_t i = 0; i + 1 < bytes; i += 2) {
        const auto v = static_cast<std::uint16_t>(i / 2);
        out[i] = static_cast<std::uint8_t>(v);
        out[i + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    return out;
}

// The sample indexes played until the stream ends (capped far beyond any case).
std::vector<std::uint16_t> played(std::vector<std::uint8_t> bytes, std::int64_t declared) {
    auto stream = start_external_stream(std::move(bytes), declared);
    EXPECT_TRUE(stream.has_value());
    std::vector<std::uint16_t> out;
    if (!stream) return out;
    while (out.size() < 1'000'000) {
        const auto s = next_external_sample(*stream);
        if (!s) break;
        out.push_back(static_cast<std::uint16_t>(*s));
    }
    EXPECT_FALSE(next_external_sample(*stream).has_value()) << "an ended stream stays ended";
    return out;
}

std::vector<std::uint16_t> sample_range(std::uint16_t first, std::uint16_t end) {
    std::vector<std::uint16_t> out;
    for (std::uint32_t i = first; i < end; ++i) out.push_back(static_cast<std::uint16_t>(i));
    return out;
}

std::vector<std::uint16_t> joined(std::vector<std::uint16_t> a, const std::vector<std::uint16_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(ExternalStream, PlaysTheGamesScheduleOfBlocks) {
    const struct {
        const char* name;
        std::size_t bytes;
        std::int64_t declared;
        std::vector<std::uint16_t> samples;
    } cases[] = {
        {"40,960: the last staged block is not played", 40'960, 40'960, sample_range(0, 16'384)},
        {"100,000: plays bytes 0 to 98,303", 100'352, 100'000, sample_range(0, 49'152)},
        {"32,768: the small window plays its first half twice", 32'768, 32'768,
         joined(sample_range(0, 8'192), sample_range(0, 12'288))},
        {"20,000: the first 16,384 bytes twice", 32'768, 20'000,
         joined(sample_range(0, 8'192), sample_range(0, 8'192))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(played(counting_stream(c.bytes), c.declared), c.samples);
    }
}

TEST(ExternalStream, TooFewBytesForTheWindowGiveNoStream) {
    EXPECT_FALSE(start_external_stream(counting_stream(16'383), 10'000).has_value());
    EXPECT_TRUE(start_external_stream(counting_stream(16'384), 10'000).has_value());
    EXPECT_FALSE(start_external_stream(counting_stream(32'767), 40'000).has_value());
}

TEST(ExternalStream, BytesShorterThanTheDeclaredSizeEndTheStream) {
    // Declared as 200,000 bytes but only 45,056 on the disc: once nothing is left to stage the stream drains,
    // with silence after the last real byte, instead of replaying old blocks for ever.
    // As for a whole stream, the block staged last is not played.
    EXPECT_EQ(played(counting_stream(45'056), 200'000), sample_range(0, 20'480));
    EXPECT_EQ(played(counting_stream(36'864), 200'000), sample_range(0, 16'384));
}

}  // namespace
}  // namespace ostwend::audio
