// A dungeon style's room set over arbitrary container bytes: the first byte picks the style and the alternate
// names, the rest is the container.
#include "data/dungeon/rooms.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ostwend::data;
    if (size < 1) return 0;
    DungeonRoomResources resources;
    const auto member = std::make_shared<const std::vector<std::uint8_t>>(data + 1, data + size);
    (void)add_dungeon_room_set(resources, static_cast<std::uint8_t>(data[0] & 0x0F), (data[0] & 0x10) != 0, member);
    return 0;
}
