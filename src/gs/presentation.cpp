/*
 * Puts a finished frame on the window surface. new_present_state builds the GPU objects once for a
 * surface format; present_frame then runs per redraw, turning circuits and settings into uniform
 * values, refreshing the overlay texture and drawing the picture and the overlay in one pass.
 * PresentState carries what was last written from one frame to the next, so unchanged uniforms and
 * overlay pixels are not sent again. Buffer and texture writes come before the pass begins.
 */
#include "gs/presentation.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "gs/gs_fatal.hpp"
#include "gs/gs_renderer.hpp"
#include "gs/present_shader.hpp"
#include "gs/render_image.hpp"

namespace ostwend::gs {

// Compares the surface's own ratio with the wanted one to see which side limits the box. 1920 x
// 1080 at 4:3 is too wide, so the box is 1440 x 1080 at x = 240; 640 x 480 at 16:9 is too tall,
// giving 640 x 360 at y = 60. map_window_point repeats this arithmetic, so the two must change
// together or the pointer no longer meets the picture.
Viewport present_viewport(AspectMode aspect, std::uint32_t width, std::uint32_t height) {
    const float w = static_cast<float>(std::max<std::uint32_t>(width, 1));
    const float h = static_cast<float>(std::max<std::uint32_t>(height, 1));
    if (aspect == AspectMode::Stretch) return {0.0f, 0.0f, w, h};
    const float ratio = aspect == AspectMode::Widescreen ? 16.0f / 9.0f : 4.0f / 3.0f;
    const float box_w = w / h > ratio ? h * ratio : w;
    const float box_h = w / h > ratio ? h : w / ratio;
    return {(w - box_w) / 2.0f, (h - box_h) / 2.0f, box_w, box_h};
}

// The shader subtracts the offset from the uv, so a positive offset moves the picture right and
// down: 8 pixels become 8/512 = 0.015625. The last value is the height of one line, the distance
// to the second sample of the merge.
std::array<float, 4> shift_uniform(const DisplayCircuits& c, bool frame_allows_deflicker) {
    const float share = c.deflicker && frame_allows_deflicker ? 127.0f / 255.0f : 0.0f;
    return {c.offset_x * (1.0f / 512.0f), c.offset_y / 448.0f, share, 1.0f / 448.0f};
}

// The order is that of base and crt in the shader block, with zeros filling the last vec4. Tone
// mapping and the CRT lines have no flag of their own there; a zero exposure or thickness is what
// turns them off.
std::array<float, 8> effects_uniform(const PresentationEffects& e) {
    return {e.edge_aa ? 1.0f : 0.0f, e.bloom, e.tone_mapping ? e.exposure : 0.0f, e.ambient_occlusion,
            e.crt ? e.crt_thickness : 0.0f, 0.0f, 0.0f, 0.0f};
}

// Each comparison has the form of the shader's test, which also settles NaN: a NaN exposure counts
// as off, a NaN bloom does not. A new effect needs its test here too, or the unenhanced stage
// would be drawn while it is on.
bool effects_change_nothing(const std::array<float, 8>& e) {
    return e[0] < 0.5f && e[1] <= 0.0f && !(e[2] > 0.0f) && e[3] <= 0.0f && !(e[4] > 0.0f);
}

namespace {

// A view of the caller's floats, not a copy, so the values must outlive its use.
std::span<const std::uint8_t> float_bytes(std::span<const float> values) {
    return {reinterpret_cast<const std::uint8_t*>(values.data()), values.size() * sizeof(float)};
}

}  // namespace

std::expected<PresentState, platform::GpuError> new_present_state(platform::GpuDevice& device,
                                                                  platform::TextureFormat surface_format) {
    using platform::BlendFactor;
    // Each early return below destroys this partly filled state, and the unique pointers release
    // what was created so far.
    PresentState state;
    const bool srgb_surface = platform::is_srgb(surface_format);
    const std::string picture_source =
        present_fragment_source(srgb_surface ? PresentStage::Srgb : PresentStage::Plain);
    const std::string unenhanced_source =
        present_fragment_source(srgb_surface ? PresentStage::UnenhancedSrgb : PresentStage::UnenhancedPlain);
    const std::string overlay_source =
        present_fragment_source(srgb_surface ? PresentStage::OverlaySrgb : PresentStage::OverlayPlain);
    auto picture_program = device.create_program({present_vertex_source(), picture_source}, "present");
    if (!picture_program) return std::unexpected(picture_program.error());
    auto unenhanced_program = device.create_program({present_vertex_source(), unenhanced_source}, "present");
    if (!unenhanced_program) return std::unexpected(unenhanced_program.error());
    auto overlay_program = device.create_program({present_vertex_source(), overlay_source}, "overlay");
    if (!overlay_program) return std::unexpected(overlay_program.error());
    state.picture_program = std::move(*picture_program);
    state.unenhanced_program = std::move(*unenhanced_program);
    state.overlay_program = std::move(*overlay_program);
    // One description serves all three pipelines. The blend is set only after the two picture
    // pipelines exist, so they keep the default one.
    platform::PipelineDesc desc;
    desc.program = state.picture_program.get();
    desc.colour_format = surface_format;
    auto picture = device.create_pipeline(desc, "present");
    if (!picture) return std::unexpected(picture.error());
    desc.program = state.unenhanced_program.get();
    auto unenhanced = device.create_pipeline(desc, "present");
    if (!unenhanced) return std::unexpected(unenhanced.error());
    state.unenhanced = std::move(*unenhanced);
    desc.program = state.overlay_program.get();
    // Colour is weighted by the overlay's alpha, while alpha adds up with factor one: 0.5 over an
    // opaque pixel gives 0.5 + 1.0 * 0.5 = 1.0, so the surface stays opaque.
    desc.blend = {true,
                  {BlendFactor::SourceAlpha, BlendFactor::OneMinusSourceAlpha, platform::BlendOp::Add},
                  {BlendFactor::One, BlendFactor::OneMinusSourceAlpha, platform::BlendOp::Add}};
    auto overlay = device.create_pipeline(desc, "overlay");
    if (!overlay) return std::unexpected(overlay.error());
    state.picture = std::move(*picture);
    state.overlay = std::move(*overlay);
    const auto sampler = [&](platform::FilterMode filter) {
        return device.create_sampler({.mag_filter = filter, .min_filter = filter});
    };
    auto linear = sampler(platform::FilterMode::Linear);
    if (!linear) return std::unexpected(linear.error());
    auto nearest = sampler(platform::FilterMode::Nearest);
    if (!nearest) return std::unexpected(nearest.error());
    state.linear_sampler = std::move(*linear);
    state.nearest_sampler = std::move(*nearest);
    // 48 bytes are the three vec4s of the shader's block: 16 for the shift and 32 for the effects.
    auto uniforms = device.create_buffer(
        {48, platform::buffer_usage::UNIFORM | platform::buffer_usage::COPY_DESTINATION}, "present uniforms");
    if (!uniforms) return std::unexpected(uniforms.error());
    state.uniforms = std::move(*uniforms);
    return state;
}

void present_frame(PresentState& state, GsRenderer& renderer, const platform::GpuTexture& surface,
                   std::uint32_t width, std::uint32_t height, const DisplayCircuits& circuits,
                   const PresentSettings& settings, const OverlayImage* overlay, const RenderImage* hud_target) {
    auto& device = renderer.device();
    const RenderImage& main = renderer.render_image();
    const platform::GpuTexture* source = main.colour.get();
    // Only the colour source changes here; the depth bound further down is still the main image's.
    if (renderer.finished_in_hud_target) {
        if (hud_target == nullptr) gs_fatal("completed UI target");
        source = hud_target->colour.get();
    }
    const auto shift = shift_uniform(circuits, renderer.display_flag == 0);
    // The shadow records the new values before the write, so it is right only as long as nothing
    // else writes this buffer.
    if (state.shift.update(shift)) {
        device.write_buffer(*state.uniforms, 0, float_bytes(shift));
        ++state.shift_writes;
    }
    const auto effects = effects_uniform(settings.effects);
    if (state.effects.update(effects)) {
        device.write_buffer(*state.uniforms, 16, float_bytes(effects));
        ++state.effects_writes;
    }
    // The byte count is computed in 64 bits so that large sizes cannot wrap. An overlay that is
    // empty or whose length does not fit is treated like no overlay at all.
    if (overlay != nullptr && overlay->width != 0 && overlay->height != 0 &&
        overlay->pixels.size() == std::uint64_t{overlay->width} * overlay->height * 4) {
        if (state.overlay_texture == nullptr || state.overlay_texture->desc().width != overlay->width ||
            state.overlay_texture->desc().height != overlay->height) {
            auto texture = device.create_texture(
                {overlay->width, overlay->height, platform::TextureFormat::Rgba8Unorm,
                 platform::texture_usage::SAMPLED | platform::texture_usage::COPY_DESTINATION},
                "overlay");
            if (!texture) gs_fatal(texture.error().text());
            state.overlay_texture = std::move(*texture);
            // A new texture has no pixels yet; forgetting the generation forces the upload below
            // even when the overlay's number is unchanged.
            state.overlay_generation.reset();
        }
        if (state.overlay_generation != overlay->generation) {
            device.write_texture(*state.overlay_texture, {0, 0, overlay->width, overlay->height}, overlay->pixels);
            state.overlay_generation = overlay->generation;
            ++state.overlay_uploads;
        }
    } else {
        // Dropping the texture also stops the overlay draw at the end, which tests only for this
        // pointer.
        state.overlay_texture.reset();
        state.overlay_generation.reset();
    }

    const std::uint32_t w = std::max<std::uint32_t>(width, 1), h = std::max<std::uint32_t>(height, 1);
    // A setting that matches no enumerator gets the 4:3 box, the fallback of present_viewport.
    const Viewport box = present_viewport(static_cast<AspectMode>(renderer.settings.aspect_mode), w, h);
    // The clear covers the whole surface and the picture only its viewport, so what stays black is
    // the bars.
    device.begin_pass({.colour = &surface,
                       .colour_load = platform::LoadOp::Clear,
                       .clear_colour = {0.0f, 0.0f, 0.0f, 1.0f}});
    platform::DrawBindings bindings;
    bindings.textures[0] = {source, settings.filter == PresentationFilter::Linear ? state.linear_sampler.get()
                                                                                  : state.nearest_sampler.get()};
    bindings.textures[1] = {main.depth.get(), state.nearest_sampler.get()};
    bindings.uniforms = state.uniforms.get();
    bindings.viewport = {box.x, box.y, box.width, box.height};
    bindings.scissor = {0, 0, w, h};
    // Tests the values just handed to the shader rather than the settings, so the choice of
    // pipeline cannot disagree with the uniforms.
    const bool unenhanced = state.unenhanced_while_effects_off && effects_change_nothing(effects);
    if (unenhanced) ++state.unenhanced_draws;
    device.draw(unenhanced ? *state.unenhanced : *state.picture, bindings, {0, 3, 0});
    if (state.overlay_texture != nullptr) {
        bindings.textures[0] = {state.overlay_texture.get(), state.nearest_sampler.get()};
        // An overlay that fits the surface is drawn one texel per pixel, unaffected by the aspect
        // box. A larger one is scaled down to the surface, since the uv still spans the whole
        // texture.
        bindings.viewport = platform::ViewportRect::of({0, 0, std::min(w, state.overlay_texture->desc().width),
                                                        std::min(h, state.overlay_texture->desc().height)});
        device.draw(*state.overlay, bindings, {0, 3, 0});
    }
}

}  // namespace ostwend::gs
