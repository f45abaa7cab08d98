#pragma once

// Records of the 2D animation players: per-instance state, the poses and draw items of an evaluation and
// what a model push takes.

#include <cstdint>
#include <span>

#include "data/native/native_float.hpp"
#include "data/native/native_matrix.hpp"
#include "desktop/scene_view.hpp"
#include "draw/draw_types.hpp"

namespace ostwend::desktop {

/// One instance of the selected animation.
struct InstanceState {
    NativeMat4 local = data::native_identity_matrix();  // at the evaluated frame
    NativeFloat own_opacity = data::NATIVE_ONE;
    NativeFloat effective_opacity = data::NATIVE_ONE;  // own opacity times the inherited one
    bool opacity_stale = false;                        // recompute the effective opacity before use
    bool visible = false;
    friend bool operator==(const InstanceState&, const InstanceState&) = default;
};

struct InstancePose {
    NativeMat4 world{};
    NativeFloat opacity;
    friend bool operator==(const InstancePose&, const InstancePose&) = default;
};

/// A visible drawable instance of one evaluation.
struct AnmDrawItem {
    NativeMat4 world{};
    std::uint32_t object = 0;
    std::uint32_t drawable = 0;
    NativeFloat opacity;
    friend bool operator==(const AnmDrawItem&, const AnmDrawItem&) = default;
};

/// A texture's scroll offset: bits 4..11 of the v offset in the high byte, of the u offset in the low byte.
struct TextureScroll {
    std::uint32_t texture = 0;
    std::uint16_t offset = 0;
    friend bool operator==(const TextureScroll&, const TextureScroll&) = default;
};

/// What the caller of push_anm_model supplies; `scroll` is borrowed for the push.
struct ModelPushParams {
    std::uint32_t light_flag = 0;  // the light block is handed on only when set
    draw::LightBlock lights;
    SceneView view;
    std::span<const TextureScroll> scroll;
    NativeFloat opacity = data::NATIVE_ONE;
    std::int16_t layer = 0;
    bool depth_test = true;  // GEQUAL, else ALWAYS
};

}  // namespace ostwend::desktop
