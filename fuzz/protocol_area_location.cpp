// Area locations read from arbitrary bytes, then written back.
#include "protocol/admission/location.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Reads one location from the start of the input, then runs the writer and the describer on it.
// The written bytes are not compared with the input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ostwend::protocol;
    BodyReader reader(std::span(data, size), 0);
    const auto location = read_area_location(reader);
    if (location) {
        std::vector<std::uint8_t> written;
        append_area_location(written, *location);
        (void)describe_area_location(*location);
    }
    return 0;
}
