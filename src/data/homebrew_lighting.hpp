#pragma once

// The lighting of the homebrew Cairnhold map: ambient colour, one sun, point lights and glowing orbs.

#include "data/json_error.hpp"

#include <array>
#include <string_view>
#include <vector>

namespace ostwend::data {

using Triple = std::array<float, 3>;

struct PointLight {
    Triple position{};  // world coordinates of the map
    Triple colour{};
    float radius = 0.0f;  // reach in world units

    friend bool operator==(const PointLight&, const PointLight&) = default;
};

struct HomebrewLighting {
    Triple ambient{};
    Triple sun_direction{};  // not necessarily of unit length
    Triple sun_colour{};
    std::vector<PointLight> points;
    std::vector<Triple> orbs;  // positions

    friend bool operator==(const HomebrewLighting&, const HomebrewLighting&) = default;
};

/// The lighting in `text`, or its first fault; unknown keys are skipped.
JsonResult<HomebrewLighting> decode_homebrew_lighting(std::string_view text);

}  // namespace ostwend::data
