#pragma once

// The per-vertex colours a field build computes for its lit clump, indexed by object as the shared override
// records the clump draw takes.

#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "draw/draw_types.hpp"

namespace ostwend::world {

/// One vertex's value: red and green in `value` (red low), blue in `byte`.
struct LitVertexValue {
    std::uint16_t value = 0;
    std::uint8_t byte = 0;
    friend constexpr bool operator==(const LitVertexValue&, const LitVertexValue&) = default;
};

/// Object id -> its meshes in order, each a value per vertex in vertex order.
using LitVertexLists = std::unordered_map<std::uint32_t, std::vector<std::vector<LitVertexValue>>>;

/// Object id -> the override record its draws share.
using VertexOverrideIndex = std::unordered_map<std::uint32_t, std::shared_ptr<const draw::VertexOverrides>>;

/// For each object in order whose lists are in `source`: moves them out into one colour record numbered by
/// mesh and vertex, replacing the object's entry in `index`. Objects without lists are skipped.
void collect_vertex_overrides(VertexOverrideIndex& index, std::span<const std::uint32_t> objects,
                              LitVertexLists& source);

}  // namespace ostwend::world
