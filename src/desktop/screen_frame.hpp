#pragma once

// What the front end's 2D screens share: the pad words of a step and the layers every screen drawing starts
// from (the default scene view, with the camera of the screen's camera player when it has one).

#include <cstdint>

#include "desktop/layers.hpp"
#include "desktop/scene_view.hpp"

namespace ostwend::desktop {

struct AnmPlayer;

/// The pad words of one step a screen reads; bit 0x1000 is up, 0x2000 right, 0x4000 down, 0x8000 left.
struct ScreenPad {
    std::uint32_t pressed = 0;
    std::uint32_t released = 0;
    std::uint32_t held = 0;
    friend bool operator==(const ScreenPad&, const ScreenPad&) = default;
};

inline constexpr std::uint32_t SCREEN_PAD_UP = 0x1000;
inline constexpr std::uint32_t SCREEN_PAD_RIGHT = 0x2000;
inline constexpr std::uint32_t SCREEN_PAD_DOWN = 0x4000;
inline constexpr std::uint32_t SCREEN_PAD_LEFT = 0x8000;

/// The default scene view, taking the player's camera (its view through its field of view) when it has one.
SceneView screen_scene_view(const AnmPlayer& camera);

/// A fresh builder in the 2D initial state over screen_scene_view(camera).
Layers screen_layers(const AnmPlayer& camera);

}  // namespace ostwend::desktop
