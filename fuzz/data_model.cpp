// Model records and the shadow volumes of their shadow meshes over arbitrary bytes.
#include "data/scene/shadow.hpp"
#include "data/scene/wbx_index.hpp"
#include "data/scene/wbx_records.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Indexes the input as a container, collects the models from its records and builds a shadow
// volume from each mesh, stopping early if either of the first two stages fails.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ostwend::data;
    const auto index = parse_wbx_index(std::make_shared<const std::vector<std::uint8_t>>(data, data + size));
    if (!index) return 0;
    const auto models = traverse_scene_records(*index);
    if (!models) return 0;
    // No mesh is filtered out here, so the builder gets empty ones too.
    for (const WbxModel& model : *models)
        for (const ModelMesh& mesh : model.meshes) (void)build_shadow_volume(mesh);
    return 0;
}
