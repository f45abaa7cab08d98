#pragma once

// Town loading pairs its named placements with the scene's objects.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "data/native/native_matrix.hpp"

namespace ostwend::data {

struct SceneResource;

/// What the matching reads of a town placement.
struct TownPlacement {
    std::string name;  // may be empty
    friend bool operator==(const TownPlacement&, const TownPlacement&) = default;
};

struct PlacementMatch {
    std::uint64_t placement = 0;  // position in the placement list
    std::uint32_t object = 0;     // id of the first object of that name
    NativeVec3 position{};        // of the object's dummy, (0, 0, 0) without one
    friend bool operator==(const PlacementMatch&, const PlacementMatch&) = default;
};

/// One match per placement, in order, whose name equals an object name of the scene; empty names never match.
std::vector<PlacementMatch> match_town_placements(std::span<const TownPlacement> placements,
                                                  const SceneResource& scene);

}  // namespace ostwend::data
