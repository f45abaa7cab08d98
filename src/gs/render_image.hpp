#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/gpu_device.hpp"

namespace ostwend::gs {

inline constexpr std::size_t SAMPLER_COUNT = 4;

/// The four image samplers, indexed by 2 x linear + clamp.
using ImageSamplers = std::array<std::unique_ptr<platform::GpuSampler>, SAMPLER_COUNT>;

/// A target the frame draws into: RGBA8 colour with a 32-bit float depth of the same size.
struct RenderImage {
    std::unique_ptr<platform::GpuTexture> colour;
    std::unique_ptr<platform::GpuTexture> depth;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

/// A read-only RGBA8 picture with one binding per sampler, in sampler order.
struct SampledImage {
    std::unique_ptr<platform::GpuTexture> texture;
    std::array<platform::TextureBinding, SAMPLER_COUNT> bindings{};
    platform::TextureDesc desc;
};

/// The sampler keys the renderer starts with: bit 0 linear filtering, bits 16..31 equal to 1 for clamping.
inline constexpr std::array<std::uint32_t, SAMPLER_COUNT> RENDERER_SAMPLER_KEYS{0x0000'0000u, 0x0001'0000u,
                                                                                0x0000'0001u, 0x0001'0001u};

/// The sampler of a key: filtering by bit 0, clamping when bits 16..31 equal 1, mip filter nearest, LOD 0..32.
platform::SamplerDesc image_sampler_desc(std::uint32_t key);

/// The key of the bilinear, clamped sampler that the shadow smoothing and the HUD resolve read through.
inline constexpr std::uint32_t LINEAR_CLAMP_SAMPLER_KEY = 0x0001'0001u;

/// The four samplers of the keys, in key order.
ImageSamplers image_samplers(platform::GpuDevice& device, const std::array<std::uint32_t, SAMPLER_COUNT>& keys);

/// A render image of width x height; a zero size ends the program with "empty render image".
RenderImage new_render_image(platform::GpuDevice& device, std::uint32_t width, std::uint32_t height);

/// A sampled image holding the tightly packed RGBA8 rows (top row first); a wrong byte count or an empty size
/// ends the program ("Lathrim RGBA upload length", "empty render image").
SampledImage upload_rgba_image(platform::GpuDevice& device, const ImageSamplers& samplers, std::uint32_t width,
                               std::uint32_t height, std::span<const std::uint8_t> pixels);

/// A sampled image over a texture made elsewhere, such as a copy of the frame.
SampledImage sampled_image_bindings(const ImageSamplers& samplers, std::unique_ptr<platform::GpuTexture> texture);

}  // namespace ostwend::gs
