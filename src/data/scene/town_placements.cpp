/*
 * Pairs each named placement with an object of the scene and looks up a position for it, searching
 * for the dummy only after the object lookup has succeeded.
 */
#include "data/scene/town_placements.hpp"

#include "data/scene/scene_metadata.hpp"
#include "data/scene/scene_resource.hpp"
#include "data/scene/wbx_records.hpp"

namespace ostwend::data {

std::vector<PlacementMatch> match_town_placements(std::span<const TownPlacement> placements,
                                                  const SceneResource& scene) {
    std::vector<PlacementMatch> out;
    for (std::size_t i = 0; i < placements.size(); ++i) {
        const std::string& name = placements[i].name;
        const Bytes name_bytes{reinterpret_cast<const std::uint8_t*>(name.data()), name.size()};
        const WbxObjectLookup object = find_wbx_object(scene.index, name_bytes);  // never finds an empty name
        if (!object.found) continue;
        const auto dummy = find_dummy_by_name(name_bytes, scene.index, scene.metadata);
        // i counts skipped placements too: if only the third of three matches, the single entry
        // carries 2.
        out.push_back({i, object.position, dummy ? dummy->position : NativeVec3{}});
    }
    return out;
}

}  // namespace ostwend::data
