// The arctangents and the radian-to-angle conversion on the host unit against the word rules, over a large
// deterministic sweep of words and the words at every branch edge.

#include "native_atan_reference.hpp"

#include "data/native/native_angle.hpp"
#include "data/native/native_atan.hpp"
#include "data/native/native_unit_batch.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>
#include <vector>

namespace ostwend::data {
namespace {

// Words at the branches' edges, each with its neighbours, both signs, and the words of exponents 0 and 255.
std::vector<std::uint32_t> atan_sweep_edge_words() {
    const std::uint32_t edges[] = {0x00000000, 0x00000001, 0x007FFFFF, 0x00800000, 0x31000000, 0x3EE00000,
                                   0x3F300000, 0x3F800000, 0x3F980000, 0x401C0000, 0x40490FDB, 0x40C90FDB,
                                   0x47000000, 0x507FFFFF, 0x7F7FFFFF, 0x7F800000, 0x7FFFFFFF, 0x3FC90FDB};
    std::vector<std::uint32_t> words;
    for (const std::uint32_t e : edges)
        for (const std::uint32_t d : {0u, 1u, 0xFFFFFFFFu})
            for (const std::uint32_t sign : {0u, 0x80000000u}) words.push_back(((e + d) & 0x7FFFFFFFu) | sign);
    return words;
}

// A walk over every exponent: the golden-ratio stride visits the words evenly.
std::uint32_t atan_sweep_word(std::uint32_t i) { return i * 0x9E3779B1u; }

// Words near the angles the callers give: up to a few turns in either direction.
std::uint32_t atan_sweep_angle(std::uint32_t i) {
    const std::uint32_t exponent = 100u + (i % 32u);  // 2^-27 .. 2^4
    return (i & 0x80000000u) | (exponent << 23) | ((i * 0x2545F491u) & 0x7FFFFFu);
}

constexpr std::uint32_t ATAN_SWEEP_COUNT = 1u << 20;

TEST(NativeArctangentSweep, AtanMatchesTheWordRules) {
    std::vector<std::uint32_t> words = atan_sweep_edge_words();
    for (std::uint32_t i = 0; i < ATAN_SWEEP_COUNT; ++i) words.push_back(atan_sweep_word(i));
    std::size_t mismatches = 0;
    for (const std::uint32_t word : words) {
        const NativeFloat x{word};
        const std::uint32_t want = atan_reference::reference_atan(x).bits;
        const std::uint32_t got = native_atan(x).bits;
        if (got != want && ++mismatches <= 8) ADD_FAILURE() << fmt::format("atan({:08X}) = {:08X}, want {:08X}", word, got, want);
    }
    EXPECT_EQ(mismatches, 0u);
}

TEST(NativeArctangentSweep, Atan2MatchesTheWordRules) {
    const std::vector<std::uint32_t> edges = atan_sweep_edge_words();
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
    for (const std::uint32_t y : edges)
        for (const std::uint32_t x : edges) pairs.emplace_back(y, x);
    for (std::uint32_t i = 0; i < ATAN_SWEEP_COUNT; ++i) {
        // Mostly points of nearby magnitudes, as the orbit rule asks, with a share of unrelated words.
        const std::uint32_t y = atan_sweep_word(i);
        const std::uint32_t x = i % 4 == 0 ? atan_sweep_word(i ^ 0x5A5A5A5Au)
                                           : (y ^ (i * 0x85EBCA6Bu & 0x81FFFFFFu)) + ((i % 7u) << 23);
        pairs.emplace_back(y, x);
    }
    std::size_t mismatches = 0;
    for (const auto& [y, x] : pairs) {
        const std::uint32_t want = atan_reference::reference_atan2(NativeFloat{y}, NativeFloat{x}).bits;
        const std::uint32_t got = native_atan2(NativeFloat{y}, NativeFloat{x}).bits;
        std::uint32_t scoped = 0;
        {
            const NativeHostUnit unit;
            scoped = native_atan2(unit, NativeFloat{y}, NativeFloat{x}).bits;
        }
        if ((got != want || scoped != want) && ++mismatches <= 8)
            ADD_FAILURE() << fmt::format("atan2({:08X}, {:08X}) = {:08X}, in a scope {:08X}, want {:08X}", y, x, got,
                                         scoped, want);
    }
    EXPECT_EQ(mismatches, 0u);
}

TEST(NativeArctangentSweep, RadiansToAngleMatchesTheWordRules) {
    std::vector<std::uint32_t> words = atan_sweep_edge_words();
    for (std::uint32_t i = 0; i < ATAN_SWEEP_COUNT; ++i) {
        words.push_back(atan_sweep_angle(i));
        words.push_back(atan_sweep_word(i));
    }
    std::size_t mismatches = 0;
    for (const std::uint32_t word : words) {
        const std::int32_t want = atan_reference::reference_radians_to_angle16(NativeFloat{word});
        const std::int32_t got = radians_to_angle16(NativeFloat{word});
        if (got != want && ++mismatches <= 8)
            ADD_FAILURE() << fmt::format("radians_to_angle16({:08X}) = {}, want {}", word, got, want);
    }
    EXPECT_EQ(mismatches, 0u);
}

}  // namespace
}  // namespace ostwend::data
