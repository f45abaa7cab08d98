// Single values and effect patterns read from a container of arbitrary bytes.
#include "data/scene/scene_resource.hpp"
#include "data/scene/wbx_index.hpp"
#include "data/scene/wbx_records.hpp"
#include "world/field/magic_circle.hpp"
#include "world/field/field_helpers.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ostwend;
    // Copied into a shared vector because the parser takes shared ownership, which the fuzzer's
    // borrowed buffer cannot give.
    auto index = data::parse_wbx_index(std::make_shared<const std::vector<std::uint8_t>>(data, data + size));
    if (!index) return 0;
    data::SceneResource scene;
    scene.index = std::move(*index);
    // Parsed once outside the loop, since the section depends on the index alone and serves the
    // record lookup of each object.
    const data::WbxSection section = data::parse_record_section(scene.index);
    // Bounds the work for one input: 3 objects give 3 rounds, 500 give 16.
    const std::size_t objects = std::min<std::size_t>(scene.index.objects.size(), 16);
    for (std::size_t i = 0; i < objects; ++i) {
        const std::string& name = scene.index.objects[i].name;
        (void)world::find_object_record(section.records, scene.index.member(), static_cast<std::uint32_t>(i));
        (void)world::read_object_short(scene, name);
        (void)world::read_particle_pattern(scene, name);
    }
    return 0;
}
