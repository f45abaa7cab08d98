/*
 * Changes the display values stored in ClientApp and passes on what a mode or renderer needs, if
 * there is one. The stored value is written either way, so it stays current without them.
 */
#include "client/settings/render_settings.hpp"

#include "client/shell/client_app.hpp"

#include <algorithm>

namespace ostwend::client {

// Sets each field of the struct, so assigning the result drops earlier tuning such as a custom
// exposure or aspect mode.
RenderSettings graphics_profile(bool enhanced) {
    RenderSettings s;
    s.render_scale = enhanced ? 3 : 1;
    s.hud_render_scale = 4;
    s.bloom = enhanced ? 0.25f : 0.0f;
    s.exposure = 1.0f;
    s.ssao = enhanced ? 0.3f : 0.0f;
    s.crt_thickness = 0.35f;
    s.aspect_mode = gs::AspectMode::Original;
    s.enhanced = enhanced;
    s.presentation_filter = gs::PresentationFilter::Linear;
    s.edge_aa = enhanced;
    s.hdr_tonemap = enhanced;
    s.crt = false;
    return s;
}

void apply_render_settings(ClientApp& app) {
    if (app.mode) app.mode->set_widescreen(app.render_settings.aspect_mode == gs::AspectMode::Widescreen);
    if (app.renderer) app.renderer->set_render_settings(app.render_settings);
}

void set_vsync(ClientApp& app, bool on) {
    app.vsync = on;
    if (app.renderer) app.renderer->set_vsync(on);
}

void apply_fullscreen(ClientApp& app, bool on) {
    // The window follows once the client has one.
    app.display_mode = on ? 1 : 0;
    app.fullscreen = on;
}

void set_window_resolution(ClientApp& app, std::uint32_t width, std::uint32_t height) {
    // Each side is held on its own, so the ratio can change: 320x1080 becomes 640x1080.
    app.windowed_width = std::clamp<std::uint32_t>(width, 640, 7680);
    app.windowed_height = std::clamp<std::uint32_t>(height, 480, 4320);
}

}  // namespace ostwend::client
