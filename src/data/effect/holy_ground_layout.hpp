#pragma once

// The fixed Doze Rivero scene: its two floor hit meshes and three marker poses, read from the scene container
// by their exact asset names.

#include "data/core/asset_error.hpp"
#include "data/native/native_float.hpp"
#include "data/scene/lathrim_hit.hpp"

#include <array>
#include <expected>
#include <vector>

namespace ostwend::data {

struct WbxIndex;

inline constexpr std::array<const char*, 2> HOLY_GROUND_HIT_NAMES = {"HIT_se1_2fl1_1hit", "HIT_se1_2fl1_2hit"};
inline constexpr std::array<const char*, 3> HOLY_GROUND_MARKER_NAMES = {"DMY_marker01", "DMY_marker02",
                                                                        "DMY_marker01_2"};

/// A marker's position and its facing about z in radians.
struct HolyGroundMarker {
    std::array<NativeFloat, 3> position{};
    NativeFloat facing;
    friend constexpr bool operator==(const HolyGroundMarker&, const HolyGroundMarker&) = default;
};

struct HolyGroundLayout {
    std::vector<HitMesh> floor_1;  // each mesh keeps its scene object index in `object`
    std::vector<HitMesh> floor_2;
    std::array<HolyGroundMarker, 3> markers{};
    friend bool operator==(const HolyGroundLayout&, const HolyGroundLayout&) = default;
};

/// The two floors and three markers of the member; the metadata and hit readers' errors unchanged,
/// NotFound with the name for a missing object, hit mesh or dummy, Format "{name} has no facing".
std::expected<HolyGroundLayout, AssetError> holy_ground_hits_and_markers(const WbxIndex& member);

}  // namespace ostwend::data
