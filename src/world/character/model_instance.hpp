#pragma once

// Model instances: one named model of a loaded scene placed and animated by its owner (effects, field objects,
// foes), optionally recoloured by palette swaps, and drawn once per step as one culled whole.

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "data/core/asset_error.hpp"
#include "world/model/body.hpp"
#include "world/model/model_types.hpp"
#include "world/model/presentation.hpp"

namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::world {

struct PaletteBinding {
    std::string texture_name;
    std::string palette_name;
    std::uint32_t texture_id = 0;     // the texture's object in the scene's decoded set
    std::uint32_t palette_index = 0;  // the palette object's position in the name list
    friend bool operator==(const PaletteBinding&, const PaletteBinding&) = default;
};

struct ModelInstance {
    Body body;
    std::vector<PaletteBinding> palette_bindings;
    std::unordered_map<std::uint32_t, std::uint32_t> object_pairs;
    bool casts_shadow = true;
};

/// The lights of one world matrix.
using LightProvider = std::function<LightSet(const Matrix4&)>;

inline constexpr std::uint8_t LIGHTING_NORMAL = 0;
inline constexpr std::uint8_t LIGHTING_DIM_DIRECTIONAL = 1;
inline constexpr std::uint8_t LIGHTING_UNLIT = 2;

/// The rig kept with deferred presentations so that interpolated frames light again.
struct RigCopy {
    LightRig rig;
    std::uint8_t mode = LIGHTING_NORMAL;
};

std::expected<ModelInstance, data::AssetError> new_model_instance(SharedScene scene, std::string_view model_name);

/// Swaps the texture's palette for the named palette object; every binding is kept, in order.
std::expected<void, data::AssetError> bind_clut_textures(ModelInstance& instance, std::string_view texture_name,
                                                         std::string_view palette_name);

void present_model(ModelInstance& instance, desktop::Layers& layers, std::int16_t layer, const Matrix4& view,
                   const ClipCursor& cursor, const Matrix4& placement, float opacity,
                   const std::optional<LightProvider>& lights, const ClumpShading& shading,
                   const std::optional<RigCopy>& rig_copy);

void present_model_instance(ModelInstance& instance, desktop::Layers& layers, std::int16_t layer, const Matrix4& view,
                            const ClipCursor& cursor, const Matrix4& placement, float opacity, const LightRig& rig,
                            std::uint8_t lighting_mode, const std::optional<std::array<std::uint8_t, 4>>& colour);

/// A copy of a model instance at its placement, posing it for the deferred presentations.
class ModelPoseSource final : public PoseSource {
public:
    // Only what posing reads of the body is kept: its scene and its objects, inline while they are few.
    ModelPoseSource(const Body& body, const Matrix4& placement);
    PoseResult pose(const ClipCursor& cursor) override;

private:
    static constexpr std::size_t INLINE_OBJECTS = 8;
    std::span<const std::uint32_t> objects() const;

    SharedScene scene_;
    std::array<std::uint32_t, INLINE_OBJECTS> inline_objects_{};
    std::vector<std::uint32_t> more_objects_;  // all of them, when they are more than the inline ones
    std::size_t object_count_ = 0;
    Matrix4 placement_;
};

std::shared_ptr<PoseCell> make_model_pose_cell(SharedScene scene, const ClipCursor& cursor, ModelPoseSource source);

}  // namespace ostwend::world
