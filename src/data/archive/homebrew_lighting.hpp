#pragma once

// The lighting of the homebrew Cairnhold map: ambient colour, one sun, point lights and glowing orbs.

#include "data/archive/json_error.hpp"

#include <array>
#include <string>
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

class ReleaseData;
inline constexpr std::string_view LIGHTING_RELEASE_FILE = "homebrew_lighting.json";

/// The release's lighting, decoded anew on every call; a release without the file is a fault too.
JsonResult<HomebrewLighting> load_homebrew_lighting(const ReleaseData& release);
/// The fatal message of a lighting text that does not decode: "compiled Cairnhold lighting" and the fault.
std::string lighting_fatal_message(const JsonError& error);

}  // namespace ostwend::data
