#pragma once

// What the presentation pass sets: the viewport of the picture in the window, the display-circuit shift with
// the deflicker share, and the enhanced-effect values, each rewritten only when it changed.

#include <array>
#include <cstdint>
#include <optional>

#include "gs/presentation_options.hpp"

namespace ostwend::gs {

/// The PS2 display circuits of one redraw.
struct DisplayCircuits {
    float offset_x = 0.0f;  // GS pixels
    float offset_y = 0.0f;  // lines
    bool deflicker = false;
};

/// The optional enhanced effects.
struct PresentationEffects {
    bool edge_aa = false;
    float bloom = 0.0f;         // 0..1
    bool tone_mapping = false;
    float exposure = 1.0f;      // 0.5..2
    float ambient_occlusion = 0.0f;  // 0..1
    bool crt = false;
    float crt_thickness = 0.0f;
};

struct Viewport {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    bool operator==(const Viewport&) const = default;
};

/// The picture's box in a surface of width x height (each raised to 1): the whole surface for stretch, else
/// the largest centred 4:3 or 16:9 box.
Viewport present_viewport(AspectMode aspect, std::uint32_t width, std::uint32_t height);

/// (x offset / 512, y offset / 448, merge share 127/255 or 0, 1/448); the share is 0 when the frame's draw
/// list turns deflicker off.
std::array<float, 4> shift_uniform(const DisplayCircuits& circuits, bool frame_allows_deflicker);

/// base = (edge AA 1 or 0, bloom, exposure or 0, ambient occlusion), crt = (thickness or 0, 0, 0, 0).
std::array<float, 8> effects_uniform(const PresentationEffects& effects);

/// The last values written into a uniform buffer; `update` says whether the buffer must be written.
template <std::size_t N>
class UniformShadow {
public:
    bool update(const std::array<float, N>& values) {
        if (written_ && *written_ == values) return false;
        written_ = values;
        return true;
    }

private:
    std::optional<std::array<float, N>> written_;
};

}  // namespace ostwend::gs
