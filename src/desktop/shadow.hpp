#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "draw/draw_types.hpp"

namespace ostwend::desktop {

/// One shadow set of a step: its casters (heaviest first) and how its request is drawn.
struct ShadowSpec {
    std::vector<draw::ShadowCaster> casters;
    std::int16_t layer = 2;
    std::uint16_t width = 256;
    std::uint16_t height = 256;
    std::uint8_t mode = 1;  // 0 off, 1 casters apart, 2 merged, 3 merged without extrusion
    std::uint8_t alpha = 128;
    std::uint8_t copies = 1;  // 0 to 4
    std::uint8_t spread = 14;
    friend bool operator==(const ShadowSpec&, const ShadowSpec&) = default;
};

/// The two shadow sets a 3D step starts with, both on layer 2.
std::vector<ShadowSpec> default_shadow_specs();

/// The shadow command of a shadow set over the frame rectangle (x0, y0, x1, y1), taking its casters;
/// none when it has no casters. A copy count above 4 is a programming error and stops the program.
std::optional<draw::ShadowRequest> shadow_request(ShadowSpec& spec, const std::array<float, 4>& rect);

}  // namespace ostwend::desktop
