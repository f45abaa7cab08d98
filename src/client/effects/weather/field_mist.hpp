#pragma once

// The ground mist's draw: the mist's sheets of this step as 512 × 512 screen sprites of its texture.

#include "data/field/field_mist.hpp"
#include "draw/draw_types.hpp"

#include <vector>

namespace ostwend::client {

struct WeatherMistTexture;

/// One sprite command per sheet on screen (at most 64), alpha-blended at the mist's intensity × 96.
std::vector<draw::Cmd> build_mist_items(const data::FieldMist& mist, const WeatherMistTexture& texture);

}  // namespace ostwend::client
