// The effect-length lookup of the towns over arbitrary scene bytes.
#include "data/scene/scene_resource.hpp"
#include "data/scene/wbx_index.hpp"
#include "world/town/town_effects.hpp"

#include "sampled_names.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ostwend;
    // The parser takes a shared vector, so the fuzzer's borrowed buffer is copied first.
    auto index = data::parse_wbx_index(std::make_shared<const std::vector<std::uint8_t>>(data, data + size));
    if (!index) return 0;
    data::SceneResource scene;
    scene.index = std::move(*index);
    // The names come from the parsed objects, so lookups get past a plain name mismatch; results
    // are dropped, as only a crash counts.
    for (const auto* object : fuzz::sampled_objects(scene.index.objects))
        (void)world::find_effect_length(scene, object->name);
    return 0;
}
