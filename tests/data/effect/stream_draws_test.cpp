// The effect stream's draw formulas checked against tools/effect_draw_oracle.py, which forms the same
// double-precision products with Python's own arithmetic and rounds them toward zero apart from our code.
#include "data/effect/stream_draws.hpp"

#include "data/effect/random_streams.hpp"
#include "data/native/host_single.hpp"

#include "support/test_paths.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

namespace ostwend::data {
namespace {

constexpr double DRAW_EIGHTH_PI = 0.39269909262657166;
constexpr double DRAW_HALF_PI = 1.5707963705062866;

std::filesystem::path draw_oracle_script() {
    const char* source = std::getenv("OSTWEND_SOURCE_DIR");
    return std::filesystem::path(source ? source : ".") / "tools" / "effect_draw_oracle.py";
}

TEST(StreamDrawOracle, DrawsAgreeWithPythonBitForBit) {
    ASSERT_TRUE(std::filesystem::exists(draw_oracle_script())) << draw_oracle_script();
    std::vector<std::uint32_t> words{0, 1, 2, 0x7FFFFFFFu, 0x80000000u, 0x80000001u, 0xFFFFFFFFu, 0x40000000u};
    std::mt19937 rng{93};
    for (int i = 0; i < 4000; ++i) words.push_back(rng());
    for (int i = 0; i < 500; ++i) words.push_back(rng() >> (rng() % 32));  // small magnitudes
    const auto input = support::scratch_dir("effect-draw-oracle") / "words.txt";
    {
        std::ofstream out(input);
        for (const std::uint32_t w : words) out << w << '\n';
    }
    const auto result =
        support::run_capture(fmt::format("python3 '{}' < '{}'", draw_oracle_script().string(), input.string()));
    ASSERT_EQ(result.status, 0) << result.output;
    std::istringstream lines(result.output);
    std::size_t k = 0;
    for (std::string line; std::getline(lines, line); ++k) {
        ASSERT_LT(k, words.size());
        const std::uint32_t r = words[k];
        SCOPED_TRACE(r);
        const std::string mine =
            fmt::format("{:08x} {:08x} {:08x} {:08x}", stream_scaled_value(r, STREAM_PI).bits,
                        stream_scaled_value(r, 50.0).bits, stream_magnitude_value(r, 2.0, 2.0).bits,
                        stream_magnitude_value(r, DRAW_EIGHTH_PI, DRAW_HALF_PI).bits);
        ASSERT_EQ(mine, line);
    }
    EXPECT_EQ(k, words.size());
}

TEST(StreamDraws, RangesAndTheOneWordOnTheBound) {
    // Rounding toward zero keeps every draw inside its bound, except the most negative word, which is -2^31
    // exactly and so meets the lower bound.
    EXPECT_EQ(stream_scaled_value(0x80000000u, 50.0), NativeFloat{0xC2480000u});  // -50
    EXPECT_EQ(stream_scaled_value(0x80000000u, STREAM_PI), native_negate(NATIVE_PI));
    EXPECT_LT(host_single(stream_scaled_value(0x7FFFFFFFu, 50.0)), 50.0f);
    EXPECT_EQ(stream_scaled_value(0, 50.0), NATIVE_ZERO);
    EXPECT_EQ(stream_magnitude_value(0, 2.0, 2.0), NATIVE_TWO);  // exactly the offset
    EXPECT_EQ(stream_magnitude_value(0x80000000u, 2.0, 2.0), NativeFloat{0x40800000u});
    Mt19937 a = mt19937_seed(7), b = mt19937_seed(7);
    EXPECT_EQ(stream_heading_draw(a), stream_scaled_value(mt19937_next_u32(b), STREAM_PI));
    EXPECT_EQ(stream_magnitude_draw(a, 2.0, 2.0), stream_magnitude_value(mt19937_next_u32(b), 2.0, 2.0));
    EXPECT_EQ(a, b);
}

// The forms over a run of words against one call a word: the edge words, runs of random ones, and scales so
// small or large that the values leave the normal singles (denormals, the largest finite single).
TEST(StreamDraws, ARunOfWordsGivesWhatOneCallAWordGives) {
    std::mt19937 engine{6170};
    std::vector<std::uint32_t> words{0u, 1u, 2u, 0x7FFFFFFFu, 0x80000000u, 0x80000001u, 0xFFFFFFFFu, 0x40000000u, 0xC0000000u};
    for (int i = 0; i < 4000; ++i) words.push_back(static_cast<std::uint32_t>(engine()));
    const double scales[] = {STREAM_PI, 50.0, 0.39269909262657166, 2.0, -3.0, 0x1p-140, 0x1p-110, 0x1p127, 0x1p200, 0.0};
    const double offsets[] = {1.5707963705062866, 2.0, 0.0, -1.0, 0x1p-130, 0x1p128};
    std::vector<NativeFloat> out(words.size());
    for (const double scale : scales) {
        SCOPED_TRACE(scale);
        stream_scaled_values(words, scale, out);
        for (std::size_t i = 0; i < words.size(); ++i)
            ASSERT_EQ(out[i], stream_scaled_value(words[i], scale)) << fmt::format("word {:08X}", words[i]);
        for (const double offset : offsets) {
            SCOPED_TRACE(offset);
            stream_magnitude_values(words, scale, offset, out);
            for (std::size_t i = 0; i < words.size(); ++i)
                ASSERT_EQ(out[i], stream_magnitude_value(words[i], scale, offset)) << fmt::format("word {:08X}", words[i]);
        }
    }
}


// Runs of 1 to 13 words from every place in a list of edge words, so that each word falls in every lane of a group
// and in the run's tail, a group with one value out of the normal singles beside ordinary ones.
TEST(StreamDraws, ShortRunsGiveWhatOneCallAWordGives) {
    const std::vector<std::uint32_t> words{0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0x12345678u, 0xFFFFFFFFu, 2u, 0x40000000u,
                                           0xC0000000u, 0x80000001u, 0x00000100u, 0xFFFFFF00u, 0x55555555u, 0xAAAAAAAAu};
    const double scales[] = {STREAM_PI, 0.39269909262657166, 0x1p-120, 0x1p127, -3.0};
    const double offsets[] = {1.5707963705062866, 0.0, 0x1p-130, 0x1p128};
    for (const double scale : scales)
        for (std::size_t from = 0; from < words.size(); ++from)
            for (std::size_t n = 1; from + n <= words.size(); ++n) {
                const std::span<const std::uint32_t> run = std::span{words}.subspan(from, n);
                std::vector<NativeFloat> out(n);
                stream_scaled_values(run, scale, out);
                for (std::size_t i = 0; i < n; ++i)
                    ASSERT_EQ(out[i], stream_scaled_value(run[i], scale))
                        << fmt::format("scale {} run {}+{} word {:08X}", scale, from, n, run[i]);
                for (const double offset : offsets) {
                    stream_magnitude_values(run, scale, offset, out);
                    for (std::size_t i = 0; i < n; ++i)
                        ASSERT_EQ(out[i], stream_magnitude_value(run[i], scale, offset))
                            << fmt::format("scale {} offset {} run {}+{} word {:08X}", scale, offset, from, n, run[i]);
                }
            }
}

}  // namespace
}  // namespace ostwend::data
