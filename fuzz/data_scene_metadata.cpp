// Scene metadata and dummy lookups over arbitrary bytes.
#include "data/scene/scene_metadata.hpp"
#include "data/scene/wbx_index.hpp"

#include "sampled_names.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Indexes the input, parses its scene metadata, then looks up dummies by the names of objects
// sampled from the same container.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ostwend::data;
    const auto index = parse_wbx_index(std::make_shared<const std::vector<std::uint8_t>>(data, data + size));
    if (!index) return 0;
    const auto metadata = parse_scene_metadata(*index);
    if (!metadata) return 0;
    // Names from the container can match, which arbitrary ones hardly would. They are passed as
    // views, so the index has to outlive the lookups.
    for (const auto* object : ostwend::fuzz::sampled_objects(index->objects))
        (void)find_dummy_by_name(Bytes{reinterpret_cast<const std::uint8_t*>(object->name.data()), object->name.size()},
                                 *index, *metadata);
    return 0;
}
