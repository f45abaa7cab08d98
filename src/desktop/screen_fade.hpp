#pragma once

#include <cstdint>

#include "data/native/native_float.hpp"

namespace ostwend::desktop {

struct Layers;

/// The colour of step c of d from a to b (RGBA bytes, R lowest; d 0 counts as 1, c held to d).
std::uint32_t fade_step_colour(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d);

/// Pushes one untextured, alpha-blended rectangle over the desktop area (x, y, width, height) in step c of d
/// of a fade from colour a to colour b, as a one-command group of the layer.
void push_screen_fade(Layers& layers, std::int32_t key, data::NativeFloat x, data::NativeFloat y,
                      data::NativeFloat width, data::NativeFloat height, std::uint32_t a, std::uint32_t b,
                      std::uint32_t c, std::uint32_t d);

}  // namespace ostwend::desktop
