#pragma once

// The standard library's Mersenne Twister in the state of an effect stream, loaded through its stream input:
// an oracle that draws the words the stream will give, apart from the stream's own code.

#include "data/effect/random_streams.hpp"

#include <random>
#include <sstream>

namespace ostwend::support {

inline std::mt19937 standard_mt19937(const data::Mt19937& stream) {
    std::stringstream words;
    for (const std::uint32_t w : stream.words) words << w << ' ';
    words << stream.index;
    std::mt19937 oracle;
    words >> oracle;
    return oracle;
}

/// A field stream past one regeneration, mid-block.
inline data::Mt19937 advanced_mt19937(std::uint32_t seed = 4352, int draws = 700) {
    data::Mt19937 s = data::mt19937_seed(seed);
    for (int i = 0; i < draws; ++i) data::mt19937_next_u32(s);
    return s;
}

}  // namespace ostwend::support
