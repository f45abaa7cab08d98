#pragma once

// The HUD background resolve: a HUD run drawn at its own scale over an enlarged copy of the scene comes back
// into the scene as the scene's own pixels plus the HUD's change, so untouched pixels stay bit for bit.

#include <cstdint>
#include <expected>
#include <memory>

#include "gs/render_image.hpp"
#include "platform/gpu_device.hpp"

namespace ostwend::gs {

struct HudResolve {
    std::uint32_t scene_width = 0;
    std::uint32_t scene_height = 0;
    std::uint32_t hud_width = 0;
    std::uint32_t hud_height = 0;
    std::unique_ptr<platform::GpuProgram> seed_program;
    std::unique_ptr<platform::GpuProgram> resolve_program;
    std::unique_ptr<platform::GpuPipeline> seed_pipeline;
    std::unique_ptr<platform::GpuPipeline> resolve_pipeline;
    std::unique_ptr<platform::GpuSampler> sampler;  // bilinear, clamped
    RenderImage before;                             // the enlarged snapshot
    RenderImage after;                              // the same, with the HUD run drawn over it
    std::unique_ptr<platform::GpuTexture> snapshot;  // "HUD background snapshot", scene size
    platform::DrawBindings seed_inputs;              // snapshot on units 0..2, drawn over the HUD size
    platform::DrawBindings resolve_inputs;           // snapshot, before, after; drawn over the scene size
};

/// The resolve state for the scene and HUD sizes: snapshot, two HUD targets, both pipelines and their inputs.
/// A shader the driver refuses gives its Shader error; a zero size ends the program ("empty render image").
std::expected<HudResolve, platform::GpuError> new_hud_resolve(platform::GpuDevice& device, std::uint32_t scene_width,
                                                              std::uint32_t scene_height, std::uint32_t hud_width,
                                                              std::uint32_t hud_height);

/// Before a HUD run: snapshots the scene target's colour, seeds "before" with it enlarged without filtering and
/// copies "before" into "after" (each copy over the common extent, skipped when empty).
void prepare_hud_background(HudResolve& state, platform::GpuDevice& device, const RenderImage& scene);

/// One pass on the colour target, contents kept, drawing the pipeline's covering triangle.
void draw_hud_transfer(platform::GpuDevice& device, const platform::GpuTexture& colour,
                       const platform::GpuPipeline& pipeline, const platform::DrawBindings& inputs);

}  // namespace ostwend::gs
