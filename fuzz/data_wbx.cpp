// The container index and its record frames over arbitrary bytes.
#include "data/scene/wbx_index.hpp"
#include "data/scene/wbx_records.hpp"

#include "sampled_names.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Indexes the input, splits it into record frames, tests whether that section is complete, then
// finds sampled objects by name.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ostwend::data;
    // The index gets its own shared copy of the bytes, so it does not depend on the caller's
    // buffer.
    const auto index = parse_wbx_index(std::make_shared<const std::vector<std::uint8_t>>(data, data + size));
    if (!index) return 0;
    const WbxSection section = parse_record_section(*index);
    (void)is_complete_section(section, index->member().size());
    // These names come from the index itself, so the lookups can reach the matching path.
    for (const auto* object : ostwend::fuzz::sampled_objects(index->objects))
        (void)find_wbx_object(*index, Bytes{reinterpret_cast<const std::uint8_t*>(object->name.data()), object->name.size()});
    return 0;
}
