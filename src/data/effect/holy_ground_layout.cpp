/*
 * Builds the layout by joining three views of one WbxIndex: its object list, its parsed scene
 * metadata and its parsed hit meshes. A name is resolved to a position in the object list, and
 * that position is the key for finding the hit mesh or dummy record. Both parses run before any
 * lookup, and the first failure ends the function with its error, so a caller gets a complete
 * layout or none.
 */
#include "data/effect/holy_ground_layout.hpp"

#include "data/native/host_single.hpp"
#include "data/scene/scene_metadata.hpp"
#include "data/scene/wbx_types.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <optional>
#include <string>
#include <string_view>

namespace ostwend::data {

namespace {

constexpr float HOLY_GROUND_DEGREES_TO_RADIANS = std::bit_cast<float>(0x3C8EFA35u);  // 0.017453292

// Compares whole names, so DMY_marker01 does not match DMY_marker01_2; if a name occurs twice, the
// first object wins.
std::optional<std::uint32_t> holy_ground_object(const WbxIndex& member, std::string_view name) {
    const auto& objects = member.objects;
    const auto found = std::find_if(objects.begin(), objects.end(), [&](const WbxObjectEntry& o) { return o.name == name; });
    if (found == objects.end()) return std::nullopt;
    return static_cast<std::uint32_t>(found - objects.begin());
}

}  // namespace

std::expected<HolyGroundLayout, AssetError> holy_ground_hits_and_markers(const WbxIndex& member) {
    auto metadata = parse_scene_metadata(member);
    if (!metadata) return std::unexpected(std::move(metadata.error()));
    auto meshes = parse_hit_mesh(member);
    if (!meshes) return std::unexpected(std::move(meshes.error()));

    HolyGroundLayout out;
    for (std::size_t i = 0; i < HOLY_GROUND_HIT_NAMES.size(); ++i) {
        const std::string_view name = HOLY_GROUND_HIT_NAMES[i];
        const auto object = holy_ground_object(member, name);
        if (!object) return std::unexpected(AssetError::not_found(std::string{name}));
        // Takes the first mesh of the object, so each floor vector ends up with one mesh.
        const auto mesh =
            std::find_if(meshes->begin(), meshes->end(), [&](const HitMesh& m) { return m.object == *object; });
        if (mesh == meshes->end()) return std::unexpected(AssetError::not_found(std::string{name}));
        (i == 0 ? out.floor_1 : out.floor_2).push_back(*mesh);
    }
    for (std::size_t i = 0; i < HOLY_GROUND_MARKER_NAMES.size(); ++i) {
        const std::string_view name = HOLY_GROUND_MARKER_NAMES[i];
        const auto object = holy_ground_object(member, name);
        if (!object) return std::unexpected(AssetError::not_found(std::string{name}));
        const auto dummy = metadata->dummies.find(*object);
        if (dummy == metadata->dummies.end()) return std::unexpected(AssetError::not_found(std::string{name}));
        // Only the paired dummy records carry a rotation; its z angle is the marker's facing in degrees.
        if (!dummy->second.second) return std::unexpected(AssetError::format(fmt::format("{} has no facing", name)));
        const float degrees = host_single((*dummy->second.second)[2]);
        // A facing of 90 degrees is stored as about 1.5707963 radians.
        out.markers[i] = {.position = dummy->second.position,
                          .facing = native_word(degrees * HOLY_GROUND_DEGREES_TO_RADIANS)};
    }
    return out;
}

}  // namespace ostwend::data
