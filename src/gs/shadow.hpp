#pragma once

// The shadow pass: each caster's volume is counted into a small winding image against the frame's depth, the
// covered pixels take the caster's weight in an opacity image, and that image darkens the frame once per copy.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "platform/gpu_device.hpp"

namespace ostwend::draw {
struct ShadowRequest;
}

namespace ostwend::gs {

struct RenderImage;

/// Buffers handed out in order during a frame; the index goes back to 0 at the start of every frame, so that
/// every upload of a frame has a buffer of its own.
struct ShadowUploadPool {
    std::vector<std::unique_ptr<platform::GpuBuffer>> buffers;
    std::size_t next = 0;
};

/// The winding (R16Float) and opacity (R8Unorm) images of one size.
struct ShadowImages {
    std::unique_ptr<platform::GpuTexture> winding;
    std::unique_ptr<platform::GpuTexture> opacity;
};

struct ShadowPass {
    ShadowUploadPool uniform_pool;
    ShadowUploadPool vertex_pool;
    std::vector<std::array<float, 4>> vertex_scratch;  // x, y, z, increment
    std::unique_ptr<platform::GpuProgram> count_program;
    std::unique_ptr<platform::GpuProgram> select_program;
    std::unique_ptr<platform::GpuProgram> darken_program;
    std::unique_ptr<platform::GpuPipeline> count_pipeline;
    std::unique_ptr<platform::GpuPipeline> select_pipeline;
    std::unique_ptr<platform::GpuPipeline> darken_pipeline;
    std::unique_ptr<platform::GpuSampler> smoothing;
    std::unordered_map<std::uint64_t, ShadowImages> images;  // by width << 32 | height; never trimmed
};

/// The pass's three pipelines and sampler, darkening targets of the frame's colour format; a shader the
/// driver refuses gives its Shader error.
std::expected<ShadowPass, platform::GpuError> new_shadow_pass(platform::GpuDevice& device,
                                                              platform::TextureFormat frame_format);

/// Starts a frame: both upload pools hand out their buffers from the first again.
void start_shadow_frame(ShadowPass& pass);

/// Draws one shadow request into the target's colour, counting against its depth (GS Z / 2^32, larger
/// nearer). `horizontal` is 1, or 0.75 in the widescreen aspect mode. Empty or degenerate requests draw
/// nothing; more vertices than 32-bit indices reach end the program with "shadow vertex count".
void render_shadow(ShadowPass& pass, platform::GpuDevice& device, const RenderImage& target,
                   std::uint32_t target_width, std::uint32_t target_height, std::uint32_t render_scale,
                   float horizontal, const draw::ShadowRequest& request);

/// The pool's next buffer of this frame holding the bytes (its size a multiple of 256, grown when too small).
const platform::GpuBuffer& upload_shadow_buffer(ShadowUploadPool& pool, platform::GpuDevice& device,
                                                std::uint8_t usage, std::span<const std::uint8_t> bytes);

/// What a stage reads: the uniform block, one texture (unit 0) and, for the darken stage, the smoothing
/// sampler; drawn over the whole of a target of the size.
platform::DrawBindings shadow_inputs(const platform::GpuBuffer& uniforms, const platform::GpuTexture& texture,
                                     const platform::GpuSampler* sampler, std::uint32_t target_width,
                                     std::uint32_t target_height);

/// One pass on the colour target (cleared to transparent black when asked, else kept) drawing the vertex
/// range [first, end) of the bound vertex buffer, or the six corners of a quad without one.
void encode_shadow_command(platform::GpuDevice& device, const platform::GpuTexture& colour, bool clear,
                           const platform::GpuPipeline& pipeline, const platform::DrawBindings& inputs,
                           std::optional<std::array<std::uint32_t, 2>> vertex_range);

}  // namespace ostwend::gs
