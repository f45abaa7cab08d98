// The boss13 script decoder over arbitrary words.
#include "data/tables/lathrim_boss_script.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

// Packs the input into little-endian words, leaving out up to three trailing bytes, and decodes
// them first as a whole script, then as a single command from each index.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ostwend::data;
    std::vector<std::uint32_t> words(size / 4);
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = std::uint32_t{data[4 * i]} | std::uint32_t{data[4 * i + 1]} << 8 |
                   std::uint32_t{data[4 * i + 2]} << 16 | std::uint32_t{data[4 * i + 3]} << 24;
    (void)decode_boss_script(words);
    // The bound is inclusive, so the last call starts one past the final word, and an empty input
    // still makes one call.
    for (std::size_t i = 0; i <= words.size(); ++i) (void)decode_boss_command(words, i);
    return 0;
}
