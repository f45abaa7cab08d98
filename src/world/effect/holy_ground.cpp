/*
 * Wraps the hit meshes of one of a layout's two floors in instances that point at them, so the
 * layout must outlive the result.
 */
#include "world/effect/holy_ground.hpp"

#include "data/effect/holy_ground_layout.hpp"

namespace ostwend::world {

std::vector<ShapeInstance> holy_ground_instances(const data::HolyGroundLayout& layout, std::uint8_t index) {
    if (index > 1) return {};
    const std::vector<data::HitMesh>& meshes = index == 0 ? layout.floor_1 : layout.floor_2;
    std::vector<ShapeInstance> out;
    out.reserve(meshes.size());
    for (const data::HitMesh& mesh : meshes) out.push_back({.mesh = &mesh});
    return out;
}

}  // namespace ostwend::world
