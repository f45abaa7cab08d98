#pragma once

// The object-level records of a WBX member: scene objects, models, materials, clumps, dummies, bindings.

#include "data/core/asset_error.hpp"
#include "data/core/byte_read.hpp"
#include "data/native/native_float.hpp"
#include "data/scene/wbx_types.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ostwend::data {

struct AnimationRef {
    std::uint64_t record_start = 0;  // member offset of the 0x0700 record
    std::uint32_t object = 0;
    std::uint32_t word = 0;
    friend bool operator==(const AnimationRef&, const AnimationRef&) = default;
};

struct MaterialRecord {
    std::uint32_t texture = 0;
    NativeFloat opacity;
    NativeFloat parameter;
    friend bool operator==(const MaterialRecord&, const MaterialRecord&) = default;
};

struct Dummy {
    std::array<NativeFloat, 3> position{};
    std::optional<std::array<NativeFloat, 3>> second;  // 0x1400 dummies only
    friend bool operator==(const Dummy&, const Dummy&) = default;
};

struct SceneMetadata {
    std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>> clumps;
    std::vector<AnimationRef> animation_refs;
    std::unordered_map<std::uint32_t, std::uint32_t> parents;
    std::unordered_map<std::uint32_t, std::uint32_t> bindings;
    std::unordered_map<std::uint32_t, std::uint16_t> object_kinds;
    std::unordered_map<std::uint32_t, std::uint32_t> model_owners;
    std::unordered_map<std::uint32_t, std::uint32_t> models;
    std::unordered_map<std::uint32_t, std::uint32_t> shadows;
    std::unordered_map<std::uint32_t, MaterialRecord> material_records;
    std::unordered_map<std::uint32_t, std::uint32_t> external_targets;
    std::unordered_map<std::uint32_t, std::uint32_t> external_firsts;
    std::unordered_map<std::uint32_t, Dummy> dummies;
    friend bool operator==(const SceneMetadata&, const SceneMetadata&) = default;
};

/// The scene metadata of the member; Format errors prefixed "Lathrim scene metadata: ".
std::expected<SceneMetadata, AssetError> parse_scene_metadata(const WbxIndex& index);

/// The dummy of the first object named exactly `name`; none for no name, an empty or unknown name, or no dummy.
std::optional<Dummy> find_dummy_by_name(std::optional<Bytes> name, const WbxIndex& index,
                                        const SceneMetadata& metadata);

}  // namespace ostwend::data
