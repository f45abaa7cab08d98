// The field's u16 triple reader over arbitrary data: the first byte is the base, the second the record count.
#include "world/minimap/minimap_field.hpp"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const ostwend::data::Bytes rest{data + 2, size - 2};
    (void)ostwend::world::read_u16_triples("OBJ_fuzz", rest, data[0], data[1]);
    return 0;
}
