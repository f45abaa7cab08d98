// Dungeon layouts over arbitrary seeds, draw counts, origins, floors, floor counts and sizes: a layout or an
// error, never a hang (the attempts and stair walks are capped).
#include "data/dungeon/lathrim_dungeon.hpp"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ostwend::data;
    if (size < 12) return 0;
    const auto word = [&](std::size_t at) {
        return static_cast<std::uint32_t>(data[at]) | static_cast<std::uint32_t>(data[at + 1]) << 8 |
               static_cast<std::uint32_t>(data[at + 2]) << 16 | static_cast<std::uint32_t>(data[at + 3]) << 24;
    };
    const auto layout = generate_dungeon_layout(word(0), word(4), data[8], data[9], data[10], data[11]);
    if (layout && layout->rooms.size() != data[11]) __builtin_trap();
    return 0;
}
