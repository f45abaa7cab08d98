#pragma once

// The game's two effect generators: the field's linear congruential stream and the Mersenne Twister that
// particle, symbol, town and overlay effects keep as their own. Each is a plain value owned by the state that
// draws from it; every draw advances it.

#include <array>
#include <cstdint>
#include <span>

namespace ostwend::data {

/// The field's 64-bit stream (the multiplier and increment of newlib's rand); its owner seeds it.
struct LcgStream {
    std::uint64_t state = 0;
    friend constexpr bool operator==(const LcgStream&, const LcgStream&) = default;
};

/// One step of the stream: bits 32..62 of the new state, 0 to 2^31 - 1.
constexpr std::uint32_t lcg_next(LcgStream& stream) {
    stream.state = stream.state * 0x5851F42D4C957F2Dull + 1u;
    return static_cast<std::uint32_t>(stream.state >> 32) & 0x7FFFFFFFu;
}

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
/// The next `out.size()` tempered words, as as many mt19937_next_u32 calls give them.
void mt19937_fill(Mt19937& stream, std::span<std::uint32_t> out);

}  // namespace ostwend::data
