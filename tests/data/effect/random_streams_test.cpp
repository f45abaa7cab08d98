#include "data/effect/random_streams.hpp"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace ostwend::data {
namespace {

// The standard engine loaded with the same words checks the recurrence and the tempering, across several
// regenerations.
TEST(Mt19937, DrawsTheStandardRecurrenceFromItsWords) {
    for (const std::uint32_t seed : {4352u, 4357u, 0u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(seed);
        Mt19937 stream = mt19937_seed(seed);
        std::stringstream state;
        for (const std::uint32_t word : stream.words) state << word << ' ';
        std::mt19937 reference;
        state >> reference;
        for (int i = 0; i < 3 * 624 + 5; ++i) ASSERT_EQ(mt19937_next_u32(stream), reference()) << "draw " << i;
    }
}

TEST(Mt19937, SeedsTwoHalvesPerWordAndRegeneratesOnTheFirstDraw) {
    const Mt19937 seeded = mt19937_seed(4352);
    // Word 0: the high half of 4352, then the high half of 69069 × 4352 + 1 = 0x11EA9D01. Word 1 starts from
    // 69069 × 0x11EA9D01 + 1 = 0xDFD9C6CE.
    EXPECT_EQ(seeded.words[0], 0x000011EAu);
    EXPECT_EQ(seeded.words[1], 0xDFD9174Au);
    EXPECT_EQ(seeded.index, 624u);

    Mt19937 stream = seeded;
    mt19937_next_u32(stream);
    EXPECT_EQ(stream.index, 1u);
    EXPECT_NE(stream.words, seeded.words);
    for (int i = 1; i < 624; ++i) mt19937_next_u32(stream);
    const auto before = stream.words;
    mt19937_next_u32(stream);  // the 625th draw
    EXPECT_EQ(stream.index, 1u);
    EXPECT_NE(stream.words, before);
}

TEST(Mt19937, TheGamesSeedIsNotTheTextbookOne) {
    Mt19937 game = mt19937_seed(4352);
    Mt19937 textbook = mt19937_seed(4357);
    EXPECT_NE(mt19937_next_u32(game), mt19937_next_u32(textbook));
}

}  // namespace
}  // namespace ostwend::data
