#pragma once

// The instance set of a clip: its animated instances with their coordinate parents, drawables and opacity
// inheritance, in an evaluation order where every parent comes before its children. Built once per clip
// at scene load; the 2D animation players evaluate it.

#include "data/scene/animation_types.hpp"
#include "data/core/asset_error.hpp"
#include "data/scene/scene_metadata.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ostwend::data {

struct InstanceEntry {
    std::optional<std::uint32_t> parent;    // index of the parent entry inside the same clip
    std::optional<std::uint32_t> drawable;  // model id shown by the instance
    std::uint32_t identity = 0;             // the coordinate object
    std::uint32_t object = 0;               // the object whose records describe the instance
    bool has_transform = false;
    bool inherits_opacity = false;
    bool is_model = false;
    friend bool operator==(const InstanceEntry&, const InstanceEntry&) = default;
};

struct InstanceSet {
    std::vector<InstanceEntry> entries;
    std::vector<std::uint32_t> order;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> tracks;  // (entry, track), last entry first
    std::unordered_map<std::uint32_t, std::uint32_t> identities;
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> opacity_chains;
    friend bool operator==(const InstanceSet&, const InstanceSet&) = default;
};

/// The clip's instance set; Format "Lathrim animation contains repeated instance identities" or
/// "Lathrim animation contains cyclic coordinate parents".
std::expected<InstanceSet, AssetError> build_instance_set(const AnimationClip& clip, const SceneMetadata& metadata);

}  // namespace ostwend::data
