#pragma once

// The Mersenne Twister the game's particle, symbol, town and overlay effects keep as their own stream. It is
// a plain value owned by the state that draws from it; every draw advances it.

#include <array>
#include <cstdint>

namespace ostwend::data {

inline constexpr std::size_t MT19937_WORDS = 624;

struct Mt19937 {
    std::array<std::uint32_t, MT19937_WORDS> words{};
    std::uint64_t index = MT19937_WORDS;  // the next word to temper; 624 regenerates the words first
    friend bool operator==(const Mt19937&, const Mt19937&) = default;
};

/// The stream seeded by the two-halves rule of the first published generator (not the later
/// multiplier-1812433253 rule); the first draw regenerates the words.
Mt19937 mt19937_seed(std::uint32_t seed);

/// The next tempered word.
std::uint32_t mt19937_next_u32(Mt19937& stream);

}  // namespace ostwend::data
