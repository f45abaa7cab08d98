// Dungeon room admissions decoded from arbitrary bytes; a decoded record must pass its own rule again.
#include "protocol/admission/location.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ostwend::protocol;
    const auto admission = decode_room_admission(std::span(data, size));
    if (admission && !is_valid_room_admission(*admission)) std::abort();
    return 0;
}
