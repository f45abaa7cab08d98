/*
 * Implements the Mersenne Twister behind the effects. Seeding fills the words and marks them used
 * up, so the first draw regenerates all 624; after that, draws temper one stored word at a time
 * until the index reaches the end again. Single draws and bulk fills share the same words and
 * index, so they can be mixed freely.
 */
#include "data/effect/random_streams.hpp"

#include <algorithm>

namespace ostwend::data {
namespace {

constexpr std::uint32_t MT19937_SEED_MULTIPLIER = 69069;
constexpr std::size_t MT19937_SHIFT = 397;
constexpr std::uint32_t MT19937_TWIST = 0x9908B0DFu;

// Works in place and in ascending order: each word needs its successor still old.
void mt19937_regenerate(Mt19937& stream) {
    auto& w = stream.words;
    const auto twist = [](std::uint32_t high, std::uint32_t low, std::uint32_t far) {
        const std::uint32_t y = (high & 0x80000000u) | (low & 0x7FFFFFFFu);
        return far ^ (y >> 1) ^ ((y & 1u) ? MT19937_TWIST : 0u);
    };
    // Split so that no index needs a modulo: words past 623 - 397 read the words already regenerated.
    std::size_t i = 0;
    for (; i < MT19937_WORDS - MT19937_SHIFT; ++i) w[i] = twist(w[i], w[i + 1], w[i + MT19937_SHIFT]);
    for (; i < MT19937_WORDS - 1; ++i) w[i] = twist(w[i], w[i + 1], w[i + MT19937_SHIFT - MT19937_WORDS]);
    // The last word wraps round to word 0, which is already new by now.
    w[MT19937_WORDS - 1] = twist(w[MT19937_WORDS - 1], w[0], w[MT19937_SHIFT - 1]);
}

constexpr std::uint32_t mt19937_temper(std::uint32_t y) {
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    return y ^ (y >> 18);
}

}  // namespace

Mt19937 mt19937_seed(std::uint32_t seed) {
    Mt19937 stream;
    std::uint32_t s = seed;
    for (std::uint32_t& word : stream.words) {
        // Each word joins the upper halves of two successive states: seed 1 gives 0 and then 69070
        // >> 16 = 1, so the first word is 1.
        const std::uint32_t high = s & 0xFFFF0000u;
        s = MT19937_SEED_MULTIPLIER * s + 1u;
        word = high | (s >> 16);
        s = MT19937_SEED_MULTIPLIER * s + 1u;
    }
    stream.index = MT19937_WORDS;
    return stream;
}

std::uint32_t mt19937_next_u32(Mt19937& stream) {
    if (stream.index >= MT19937_WORDS) {
        mt19937_regenerate(stream);
        stream.index = 0;
    }
    return mt19937_temper(stream.words[stream.index++]);
}

void mt19937_fill(Mt19937& stream, std::span<std::uint32_t> out) {
    for (std::size_t n = 0; n < out.size();) {
        if (stream.index >= MT19937_WORDS) {
            mt19937_regenerate(stream);
            stream.index = 0;
        }
        // A run up to the next regeneration, which the compiler can temper several words at a time.
        const std::size_t take = std::min<std::size_t>(out.size() - n, MT19937_WORDS - stream.index);
        const std::uint32_t* words = stream.words.data() + stream.index;
        for (std::size_t k = 0; k < take; ++k) out[n + k] = mt19937_temper(words[k]);
        stream.index += take;
        n += take;
    }
}

}  // namespace ostwend::data
