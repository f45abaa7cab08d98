/*
 * Hands id remapping to the data layer and looks bone keys up in a pose, giving one matrix per key
 * in key order, repeated keys included.
 */
#include "world/model/posed_matrices.hpp"

#include "data/effect/statue_events.hpp"

namespace ostwend::world {

std::vector<std::uint32_t> remap_to_bone_keys(std::span<const std::uint32_t> ids, const BoneTable& bones) {
    return data::remap_ids(ids, bones);
}

std::vector<Matrix4> posed_matrices(std::span<const std::uint32_t> keys, const ObjectTransformMap& pose,
                                    const Matrix4& fallback) {
    std::vector<Matrix4> out;
    posed_matrices_into(keys, pose, fallback, out);
    return out;
}

}  // namespace ostwend::world
