#pragma once

// The run-time render options and the four changes the console and the panel make to the display: the
// render options handed on, vertical sync, fullscreen and the window size. Without a window only the stored
// values change.

#include "gs/presentation_options.hpp"

#include <cstdint>

namespace ostwend::client {

struct ClientApp;

struct RenderSettings {
    std::uint32_t render_scale = 4;      // 1..8
    std::uint32_t hud_render_scale = 4;  // 1..8
    float bloom = 0.0f;                  // 0..1
    float exposure = 1.0f;               // 0.25..2
    float ssao = 0.0f;                   // 0..1
    float crt_thickness = 0.35f;         // 0.1..0.9
    gs::AspectMode aspect_mode = gs::AspectMode::Original;
    bool enhanced = false;
    gs::PresentationFilter presentation_filter = gs::PresentationFilter::Linear;
    bool edge_aa = false;
    bool hdr_tonemap = false;
    bool crt = false;
    bool operator==(const RenderSettings&) const = default;
};

/// The render options of a graphics profile.
RenderSettings graphics_profile(bool enhanced);

/// The mode learns whether the view is widescreen; the renderer, when there is one, gets a copy.
void apply_render_settings(ClientApp& app);
void set_vsync(ClientApp& app, bool on);
/// `fullscreen` and `display_mode` (1 on, 0 off).
void apply_fullscreen(ClientApp& app, bool on);
/// The windowed size, held to 640..7680 by 480..4320.
void set_window_resolution(ClientApp& app, std::uint32_t width, std::uint32_t height);

}  // namespace ostwend::client
