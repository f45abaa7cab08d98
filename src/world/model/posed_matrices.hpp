#pragma once

// Looking model objects up in a pose: object ids to the model's bone keys, and bone keys to posed matrices.

#include "world/model/model_types.hpp"

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

namespace ostwend::world {

/// A model's bone table: name index -> bone key.
using BoneTable = std::unordered_map<std::uint32_t, std::uint32_t>;

/// Each id replaced by its bone key; ids the table lacks stay as they are.
std::vector<std::uint32_t> remap_to_bone_keys(std::span<const std::uint32_t> ids, const BoneTable& bones);

/// The pose's matrix for every key, or `fallback` where the pose lacks it, into `out` (its storage reused).
template <typename PoseMap>
void posed_matrices_into(std::span<const std::uint32_t> keys, const PoseMap& pose, const Matrix4& fallback,
                         std::vector<Matrix4>& out) {
    out.clear();
    out.reserve(keys.size());
    for (const std::uint32_t key : keys) {
        const auto found = pose.find(key);
        out.push_back(found == pose.end() ? fallback : found->second);
    }
}

/// The pose's matrix for every key, or `fallback` where the pose lacks it.
std::vector<Matrix4> posed_matrices(std::span<const std::uint32_t> keys, const ObjectTransformMap& pose,
                                    const Matrix4& fallback);

}  // namespace ostwend::world
