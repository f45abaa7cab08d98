#pragma once

// Every 3D model reaches the frame through push_clump_draw: the clump is culled against the layers' circle,
// its parts split into an opaque grouped command and a translucent depth-sorted one.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "world/model/model_types.hpp"

namespace ostwend::data {
struct ModelLink;
}
namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::world {

/// The blend of a body override mode 0..8; none past 8.
draw::Blend clump_override_blend(std::uint8_t mode);

inline constexpr float CLUMP_FAR = 1000.0f;
inline constexpr std::int16_t CLUMP_CULLED_FROM_LAYER = -20;  // lower layers (backgrounds) are never culled

/// Pushes the clump's commands into the layers (nothing for a missing clump or an opacity below 1/128).
void push_clump_draw(desktop::Layers& layers, std::int16_t layer, const Matrix4& view, ClumpDraw&& clump,
                     std::shared_ptr<const draw::VertexOverrides> attachment, const ClumpShading& shading,
                     std::span<const draw::WordPair> extra_palette_bindings, bool blend_override,
                     std::uint8_t override_mode, float far, std::uint8_t depth_flag);

/// Adds the clump's boxes, placed by root or by the object matrix they are bound to, to the bounds; with an
/// offset each corner also counts moved by it. A clump without boxes makes the bounds invalid.
void accumulate_clump_bounds(ClumpBounds& bounds, const data::ModelLink& clump, const Matrix4& root,
                             std::span<const Matrix4> objects, const std::optional<std::array<float, 3>>& offset);

/// True when the bounds can be trusted and every corner lay beyond one screen edge or behind the eye.
bool clump_bounds_off_screen(const ClumpBounds& bounds);

/// The squared distance from (x, y) to the bounds' horizontal rectangle.
float clump_bounds_distance_squared(const ClumpBounds& bounds, float x, float y);

/// The shadow of a posed object, when its scene gives it one, into the layers' shadow caster.
void push_object_shadow(desktop::Layers& layers, const data::SceneResource& scene, std::uint32_t object,
                        const Matrix4& world);

/// The context push_clump_draw hands to build_model_draw.
struct ModelDrawContext {
    const data::SceneResource* scene = nullptr;
    std::span<const Matrix4> object_view;
    std::span<const draw::WordPair> palette_bindings;
    std::span<const draw::WordPair> extra_palette_bindings;
    std::span<const draw::WordPair> extra_bound_clumps;
    const std::optional<LightSet>* lights = nullptr;
    Matrix4 model_view{};
    std::uint32_t clump_id = 0;
    float far = CLUMP_FAR;
    const std::shared_ptr<const draw::VertexOverrides>* attachment = nullptr;
    bool articulated = false;
    const ClumpShading* shading = nullptr;
    std::optional<std::uint64_t> callback;
    std::uint8_t blend_mode = 0;
    bool blend_override = false;
    std::uint8_t depth_flag = 1;
};

/// The model command of one part list, filled into one of the layers' spare commands when there is one.
draw::Cmd build_model_draw(desktop::Layers& layers, const ModelDrawContext& context,
                           std::span<const draw::DrawPart> parts);

/// The GS blend of a clump: the mode's ALPHA register, or with an override below 9 the override table.
draw::Blend clump_blend(std::uint8_t mode, bool blend_override);

}  // namespace ostwend::world
