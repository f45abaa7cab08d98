#pragma once

// What the presentation pass sets: the viewport of the picture in the window, the display-circuit shift with
// the deflicker share, and the enhanced-effect values, each rewritten only when it changed.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>

#include "gs/presentation_options.hpp"
#include "platform/gpu_device.hpp"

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

/// Whether effect values of `effects_uniform` leave every pixel as it is: each effect's own test in the shader
/// finds it off (edge AA under 0.5, bloom and ambient occlusion at most 0, no positive exposure or thickness).
bool effects_change_nothing(const std::array<float, 8>& effects);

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

class GsRenderer;
struct RenderImage;

/// The user interface overlay: RGBA8 rows top to bottom; the generation changes whenever the pixels do.
struct OverlayImage {
    std::span<const std::uint8_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t generation = 0;
};

/// Presentation settings besides the aspect mode, which the renderer's settings hold.
struct PresentSettings {
    PresentationFilter filter = PresentationFilter::Linear;
    PresentationEffects effects;
};

/// The presentation's GPU objects for one kind of surface, kept as long as the window.
struct PresentState {
    std::unique_ptr<platform::GpuProgram> picture_program;
    std::unique_ptr<platform::GpuProgram> unenhanced_program;
    std::unique_ptr<platform::GpuProgram> overlay_program;
    std::unique_ptr<platform::GpuPipeline> picture;
    std::unique_ptr<platform::GpuPipeline> unenhanced;  // "present" without the effects' work, while they are off
    std::unique_ptr<platform::GpuPipeline> overlay;
    std::unique_ptr<platform::GpuSampler> linear_sampler;   // "present"
    std::unique_ptr<platform::GpuSampler> nearest_sampler;  // "overlay"
    std::unique_ptr<platform::GpuBuffer> uniforms;          // shift (16 bytes), then effects (32 bytes)
    UniformShadow<4> shift;
    UniformShadow<8> effects;
    std::unique_ptr<platform::GpuTexture> overlay_texture;
    std::optional<std::uint64_t> overlay_generation;
    std::uint64_t shift_writes = 0;    // buffer writes, for tools and tests
    std::uint64_t effects_writes = 0;
    std::uint64_t overlay_uploads = 0;
    std::uint64_t unenhanced_draws = 0;
    bool unenhanced_while_effects_off = true;  // false: the effects' stage draws every picture (for tests)
};

/// The programs, pipelines, samplers and uniform buffer for surfaces of the format; an sRGB format gets the
/// stages that decode for its encoding. A shader the driver refuses gives its Shader error.
std::expected<PresentState, platform::GpuError> new_present_state(platform::GpuDevice& device,
                                                                  platform::TextureFormat surface_format);

/// Draws the frame's picture into the surface (of the state's format): the display shift and deflicker, the
/// effects, the aspect box with black bars, then the overlay from the top-left. `hud_target` is the picture when
/// the frame finished there.
void present_frame(PresentState& state, GsRenderer& renderer, const platform::GpuTexture& surface,
                   std::uint32_t width, std::uint32_t height, const DisplayCircuits& circuits,
                   const PresentSettings& settings, const OverlayImage* overlay, const RenderImage* hud_target);

}  // namespace ostwend::gs
