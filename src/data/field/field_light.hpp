#pragma once

// The light of a generated field, read from its background scene, and the ground and object vertex colours it
// gives on the console's arithmetic.

#include "data/core/asset_error.hpp"
#include "data/core/byte_read.hpp"
#include "data/field/field_terrain.hpp"
#include "data/native/native_matrix.hpp"

#include <expected>
#include <span>
#include <vector>

namespace ostwend::data {

struct WbxIndex;
struct WbxRecord;

inline constexpr NativeFloat FIELD_LIGHT_RECIPROCAL_255{0x3B808081u};
inline constexpr NativeFloat FIELD_NORMAL_SIXTH{0x3E2AAAAAu};

struct FieldLight {
    std::uint32_t ambient = 0;
    NativeVec3 angles{};  // degrees about x, y and z
    std::uint32_t colour = 0;
    friend bool operator==(const FieldLight&, const FieldLight&) = default;
};

/// 6,400 lit ground colours (channels 0..255), row × 80 + column.
using GroundColours = std::vector<NativeVec3>;

/// The frame-zero ambient and distant light of the named animation of a container: "no Lathrim Anime chunk {}",
/// "Lathrim light {} uses an unsupported non-one intensity", "Lathrim animation {} has no frame-zero ambient or
/// distant light {}", "Lathrim light {} uses an unsupported HSV colour", or a read past the container's end.
std::expected<FieldLight, AssetError> extract_field_light(const WbxIndex& container, std::span<const WbxRecord> records,
                                                          Bytes animation_name, Bytes light_name);

NativeVec3 unit_colour_by_division(const FieldLight& light);
NativeVec3 unit_colour_by_reciprocal(const FieldLight& light);
NativeVec4 field_light_direction(const FieldLight& light);
NativeVec4 field_shading_direction(const FieldLight& light);

/// base × (ambient + intensity × colour) per channel, clamped to 0..255.
NativeVec3 light_vertex_colour(const NativeVec4& direction, const NativeVec4& normal, const NativeVec3& base,
                               const NativeVec3& ambient, const NativeVec3& colour);

/// The vertex normals of the 80 x 80 torus of the heights; heights past the map's end read as 0.0.
std::vector<NativeVec4> ground_vertex_normals(std::span<const NativeFloat> map);
inline std::vector<NativeVec4> ground_vertex_normals(const LathrimFieldTerrain& terrain) {
    return ground_vertex_normals(terrain.map);
}
GroundColours build_ground_colours(std::span<const NativeFloat> map, const FieldLight& light);
inline GroundColours build_ground_colours(const LathrimFieldTerrain& terrain, const FieldLight& light) {
    return build_ground_colours(terrain.map, light);
}

/// Packed colours (byte 3 kept) relit from byte normals (1/64 units): "Lathrim object normal/colour count
/// mismatch: {} normals, {} colours".
std::expected<std::vector<std::uint32_t>, AssetError> relight_object_colours(
    const FieldLight& light, std::span<const std::array<std::int8_t, 4>> normals, std::span<const std::uint32_t> colours);

}  // namespace ostwend::data

