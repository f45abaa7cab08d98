#pragma once

// Town scenery posed from a scene clip: every posed object with a clump is drawn with its texture offsets, the
// clumps the clip switches on for it, an optional light set and shading; texture offsets from a phase word.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "world/model/model_types.hpp"

namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::world {

struct ProjectedModel;

/// The light set of a lit clump at its world matrix.
using TownLightProvider = std::function<LightSet(const Matrix4&)>;

using ObjectPairMap = std::unordered_map<std::uint32_t, std::uint32_t>;

struct SceneClipDraw {
    std::span<const std::uint32_t> extra_objects{};       // composed through the scene's hierarchy
    float opacity = 1.0f;
    const UvOffsetMap* texture_offsets = nullptr;         // replaces the clip's own offsets for every clump
    const TownLightProvider* lights = nullptr;            // asked for lit clumps only
    ClumpShading shading{};
    std::span<const draw::WordPair> palette_bindings{};
};

/// Poses the clip at the cursor under the root and pushes every posed object's clump, in object-id order.
void present_scene_clip(desktop::Layers& layers, std::int16_t layer, const Matrix4& view,
                        const data::SceneResource& scene, const ObjectPairMap& pairs, const ClipCursor& cursor,
                        const Matrix4& root, const SceneClipDraw& draw);

/// The screen-point record of a model: its cached points numbered in order, the whole screen as the source.
std::shared_ptr<const draw::VertexOverrides> make_screen_point_record(const ProjectedModel& model);

/// The same posing with the clip's own offsets, attaching the model's screen points to the model's clump.
void present_scene_clip_projected(desktop::Layers& layers, std::int16_t layer, const Matrix4& view,
                                  const data::SceneResource& scene, const ObjectPairMap& pairs,
                                  const ClipCursor& cursor, const Matrix4& root, const ProjectedModel& model);

/// One offset per scrolling material of the scene from the phase: U steps for layer 1, V steps otherwise.
UvOffsetMap phase_uv_offsets(const data::SceneResource& scene, std::uint32_t layer, std::uint16_t phase);

/// The offsets of two named materials from the phase: U only for the first, U and V for the second.
UvOffsetMap named_uv_offsets(const data::SceneResource& scene, std::string_view first, std::string_view second,
                             std::uint16_t phase);

}  // namespace ostwend::world
