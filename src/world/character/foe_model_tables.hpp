#pragma once

// The lookups of a foe's weapon model that the weapon trails bind to: its object names, the dummies by name
// index, the bones by name index and in list order, and the foe's pose of the step by bone key.

#include "data/native/native_matrix.hpp"
#include "data/scene/scene_resource.hpp"
#include "world/model/model_types.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace ostwend::world {

inline constexpr std::uint32_t FOE_DUMMY_ROTATED = 1;

struct FoeDummyTransform {
    std::uint32_t flags = 0;  // FOE_DUMMY_ROTATED: the dummy carries a rotation
    std::array<data::NativeFloat, 3> rotation{};
    std::array<data::NativeFloat, 3> translation{};
    friend constexpr bool operator==(const FoeDummyTransform&, const FoeDummyTransform&) = default;
};

struct FoeModelTables {
    std::vector<std::string> names;                     // in table order; a name's position is its name index
    std::map<std::uint32_t, FoeDummyTransform> dummies;  // by name index
    std::map<std::uint32_t, std::uint32_t> bones;        // name index -> bone key
    std::vector<std::uint32_t> bone_list;               // name indices in order
    friend bool operator==(const FoeModelTables&, const FoeModelTables&) = default;
};

/// The foe's posed matrices of the step by bone key.
using FoePoseMap = std::unordered_map<std::uint32_t, data::NativeMat4>;

/// The tables of a weapon model's container: every object's name, its dummies (rotated when they carry a second
/// vector), and its posed objects (those with a parent) as bones whose key is their object id, ascending.
inline FoeModelTables foe_model_tables(const data::SceneResource& model) {
    FoeModelTables tables;
    tables.names.reserve(model.index.objects.size());
    for (const data::WbxObjectEntry& object : model.index.objects) tables.names.push_back(object.name);
    for (const auto& [object, dummy] : model.metadata.dummies)
        tables.dummies[object] = FoeDummyTransform{.flags = dummy.second ? FOE_DUMMY_ROTATED : 0u,
                                                   .rotation = dummy.second.value_or(std::array<data::NativeFloat, 3>{}),
                                                   .translation = dummy.position};
    for (const auto& [object, parent] : model.metadata.parents) tables.bones[object] = object;
    tables.bone_list.reserve(tables.bones.size());
    for (const auto& [index, key] : tables.bones) tables.bone_list.push_back(index);
    return tables;
}

/// A posed body's matrices as the trails read them, bit for bit.
inline FoePoseMap foe_pose_map(const ObjectTransformMap& pose) {
    FoePoseMap out;
    out.reserve(pose.size());
    for (const auto& [key, m] : pose) {
        data::NativeMat4& to = out[key];
        for (std::size_t i = 0; i < 16; ++i) to[i / 4][i % 4] = data::NativeFloat{std::bit_cast<std::uint32_t>(m[i])};
    }
    return out;
}

}  // namespace ostwend::world
