#pragma once

// Morph targets: a mesh blended towards the same-numbered meshes of other models in console arithmetic.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "data/native/native_float.hpp"
#include "data/scene/wbx_types.hpp"

namespace ostwend::data {

struct MorphPair {
    const WbxModel* target = nullptr;
    NativeFloat weight;
};

/// The positions of mesh `mesh` of the base blended towards each pair's mesh of that number; none when a model
/// lacks the mesh, the mesh is empty, there are no pairs, or a target mesh has fewer positions than the base.
std::optional<std::vector<std::array<std::int16_t, 3>>> blend_morph_target(const WbxModel& base, std::size_t mesh,
                                                                            std::span<const MorphPair> pairs);

}  // namespace ostwend::data
