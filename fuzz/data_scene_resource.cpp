// The scene-resource stages after the member fetch over arbitrary bytes, and the lookups on what loads.
#include "data/core/load_profile.hpp"
#include "data/scene/scene_resource.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ostwend::data;
    LoadProfile profile("scene-resource", "fuzz", false);
    const auto resource =
        build_scene_resource("fuzz", std::make_shared<const std::vector<std::uint8_t>>(data, data + size), profile);
    if (!resource) return 0;
    for (std::uint32_t object = 0; object < resource->index.objects.size(); ++object) {
        (void)scene_object_model(*resource, object);
        (void)scene_animation_index(*resource, resource->index.objects[object].name);
    }
    return 0;
}
