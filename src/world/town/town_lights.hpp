#pragma once

// Scene services of the towns: the light rig of a light animation, a scene model's vertices projected to
// screen points while the viewer is near, the drawable objects under a named group, the planar distance.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "data/core/asset_error.hpp"
#include "data/native/native_matrix.hpp"
#include "data/scene/wbx_types.hpp"
#include "world/model/model_types.hpp"

namespace ostwend::data {
struct StaticLight;
}

namespace ostwend::world {

struct TownView;

/// A scene model whose vertices become screen points: x in the low 16 bits, y in the high 16, in 1/256 of
/// the 512 x 448 screen.
struct ProjectedModel {
    data::WbxModel group;
    std::optional<std::vector<std::uint32_t>> projection;  // none until first projected
    float draw_distance = 0.0f;
    friend bool operator==(const ProjectedModel&, const ProjectedModel&) = default;
};

/// The lights named in the list, taken from the clip at `index` at frame one; "format: light animation index
/// outside scene", the lighting record's errors, or "not found: {name}" for a name the scene lacks.
std::expected<LightRig, data::AssetError> build_light_rig(const data::SceneResource& scene, std::uint64_t index,
                                                          std::span<const data::StaticLight> names);

/// The horizontal distance from the viewer to (x, y) in native arithmetic; sqrt modes 0 and 1 take the host's
/// square root.
data::NativeFloat town_planar_distance(std::uint8_t sqrt_mode, const data::NativeVec4& viewer, data::NativeFloat x,
                                       data::NativeFloat y);

/// One screen point per vertex of the model through the transform and the view, or none when the viewer is
/// beyond the draw distance or the model has no vertices.
std::optional<std::vector<std::uint32_t>> project_points_in_range(std::uint8_t sqrt_mode, const ProjectedModel& model,
                                                                  const data::NativeMat4& transform,
                                                                  const data::NativeVec4& model_position,
                                                                  const data::NativeVec4& viewer,
                                                                  data::NativeFloat draw_distance,
                                                                  const TownView& view);

/// The drawable clumps of the objects under the named group, ascending; empty for an unknown name.
std::vector<std::uint32_t> objects_under_name(const data::SceneResource& scene, std::string_view name);

/// Keeps, in order, the ids whose clump is in the scene and not kept out of the background lists.
void retain_drawable_objects(std::vector<std::uint32_t>& ids, const data::SceneResource& scene);

/// The first present model record of the named object; "not found: {name}" or the traversal's error.
std::expected<ProjectedModel, data::AssetError> find_scene_model(const data::SceneResource& scene,
                                                                 std::string_view name, float draw_distance);

}  // namespace ostwend::world
