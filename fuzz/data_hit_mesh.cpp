// Hit records of a scene member over arbitrary bytes.
#include "data/scene/lathrim_hit.hpp"
#include "data/scene/wbx_index.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ostwend::data;
    const auto index = parse_wbx_index(std::make_shared<const std::vector<std::uint8_t>>(data, data + size));
    if (!index) return 0;
    (void)parse_hit_mesh(*index);
    return 0;
}
