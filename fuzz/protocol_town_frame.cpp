// Town presence frames over arbitrary bytes: the input as one frame, then as a stream cut into pieces whose
// sizes come from the first byte.
#include "protocol/codec/town_frame.hpp"
#include "protocol/codec/town_stream.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ostwend::protocol;
    if (size == 0) return 0;
    (void)decode_town_frame(std::span(data + 1, size - 1));
    const std::size_t step = (data[0] % 31) + 1;
    TownStream stream;
    for (std::size_t at = 1; at < size;) {
        const std::size_t n = std::min(step + (at % 3), size - at);
        stream.append(std::span(data + at, n));
        at += n;
        for (;;) {
            auto frame = stream.next();
            if (!frame) return 0;
            if (!*frame) break;
        }
    }
    return 0;
}
