#include "data/effect/random_streams.hpp"

#include "support/counting_streams.hpp"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <vector>

namespace ostwend::data {
namespace {

TEST(LcgStream, StepsTheNewlibGeneratorAndReturnsBits32To62) {
    const struct {
        std::uint64_t state, next_state;
        std::uint32_t value;
    } cases[] = {
        {0, 1, 0},
        {1, 0x5851F42D4C957F2Eull, 0x5851F42Du},
        // The top bit of the new state is dropped from the value.
        {0xFFFFFFFFFFFFFFFFull, 0xA7AE0BD2B36A80D4ull, 0x27AE0BD2u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        LcgStream stream{c.state};
        EXPECT_EQ(lcg_next(stream), c.value);
        EXPECT_EQ(stream.state, c.next_state);
    }
    // The standard engine with the same constants keeps step with the stream over many draws.
    std::linear_congruential_engine<std::uint64_t, 6364136223846793005ull, 1, 0> reference{0x1234};
    LcgStream stream{0x1234};
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(lcg_next(stream), static_cast<std::uint32_t>(reference() >> 32) & 0x7FFFFFFFu) << "draw " << i;
}

TEST(CountedStreams, CountTheDrawsMadeThroughTheStream) {
    support::CountedLcg lcg{LcgStream{99}};
    EXPECT_EQ(lcg.draws(), 0u);
    for (int i = 0; i < 7; ++i) lcg_next(lcg.stream);
    EXPECT_EQ(lcg.draws(), 7u);
    lcg.mark();
    lcg_next(lcg.stream);
    EXPECT_EQ(lcg.draws(), 1u);
    lcg.stream = LcgStream{5};  // a state not reached from the mark
    EXPECT_EQ(lcg.draws(), std::nullopt);

    // The twister's count runs across a regeneration of its words.
    support::CountedMt19937 mt{mt19937_seed(4352)};
    for (int i = 0; i < 630; ++i) mt19937_next_u32(mt.stream);
    EXPECT_EQ(mt.draws(), 630u);
    mt.mark();
    EXPECT_EQ(mt.draws(), 0u);
}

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

TEST(Mt19937, AFillGivesTheWordsOfAsManyDrawsAcrossRegenerations) {
    // Runs of one, odd lengths, one to the end of the words and one past two regenerations, mixed with draws.
    Mt19937 filled = mt19937_seed(4357);
    Mt19937 drawn = filled;
    std::size_t word = 0;
    for (const std::size_t length : {1u, 35u, 0u, 587u, 2u, 1300u, 36u, 1u}) {
        SCOPED_TRACE(length);
        std::vector<std::uint32_t> run(length);
        mt19937_fill(filled, run);
        for (std::size_t k = 0; k < length; ++k) ASSERT_EQ(run[k], mt19937_next_u32(drawn)) << "word " << word + k;
        word += length;
        ASSERT_EQ(filled, drawn);
        ASSERT_EQ(mt19937_next_u32(filled), mt19937_next_u32(drawn));
        ++word;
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
