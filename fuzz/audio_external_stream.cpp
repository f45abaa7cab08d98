// The external voice stream over arbitrary disc bytes: the first eight bytes are the declared size, the rest the
// clip. Every schedule, short files included, must end.

#include "audio/external_stream.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return 0;
    std::int64_t declared = 0;
    std::memcpy(&declared, data, 8);
    // Declared sizes beyond the window's reach only lengthen the run; 20 bits of them cover every schedule.
    declared = declared % (1 << 20);
    std::vector<std::uint8_t> bytes(data + 8, data + size);
    auto stream = ostwend::audio::start_external_stream(std::move(bytes), declared);
    if (!stream) return 0;
    // A clip ends within its bytes' worth of samples plus the blocks it stages and drains.
    const std::size_t cap = size / 2 + 8 * ostwend::audio::EXTERNAL_BLOCK_BYTES;
    std::size_t played = 0;
    while (ostwend::audio::next_external_sample(*stream)) {
        if (++played > cap) __builtin_trap();
    }
    return 0;
}
