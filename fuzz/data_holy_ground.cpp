// The Doze Rivero floors and markers of a scene member over arbitrary bytes.
#include "data/effect/holy_ground_layout.hpp"
#include "data/scene/wbx_index.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ostwend::data;
    const auto index = parse_wbx_index(std::make_shared<const std::vector<std::uint8_t>>(data, data + size));
    if (!index) return 0;
    (void)holy_ground_hits_and_markers(*index);
    return 0;
}
