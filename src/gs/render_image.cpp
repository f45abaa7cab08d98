/*
 * Creates the textures and samplers that frames are drawn into and read from. Samplers are made
 * once from their keys; upload_rgba_image fills a new texture and hands it to
 * sampled_image_bindings, which pairs it with each sampler. Failures here end the program through
 * gs_fatal, so callers get no error to check.
 */
#include "gs/render_image.hpp"

#include <limits>

#include "gs/gs_fatal.hpp"

namespace ostwend::gs {

namespace usage = platform::texture_usage;

platform::SamplerDesc image_sampler_desc(std::uint32_t key) {
    const bool linear = (key & 1) != 0;
    // The upper half must equal exactly 1: 0x00010001 is linear and clamped, while 0x00020000 is
    // nearest and repeats.
    const bool clamp = (key >> 16) == 1;
    const auto filter = linear ? platform::FilterMode::Linear : platform::FilterMode::Nearest;
    const auto address = clamp ? platform::AddressMode::ClampToEdge : platform::AddressMode::Repeat;
    return {.mag_filter = filter,
            .min_filter = filter,
            .mip_filter = platform::FilterMode::Nearest,
            .address_u = address,
            .address_v = address,
            .address_w = platform::AddressMode::ClampToEdge,
            .lod_min = 0.0f,
            .lod_max = 32.0f};
}

// The position of a key becomes the index of its sampler, and so of the matching binding in a
// SampledImage.
ImageSamplers image_samplers(platform::GpuDevice& device, const std::array<std::uint32_t, SAMPLER_COUNT>& keys) {
    ImageSamplers samplers;
    for (std::size_t i = 0; i < SAMPLER_COUNT; ++i) {
        auto sampler = device.create_sampler(image_sampler_desc(keys[i]));
        if (!sampler) gs_fatal(sampler.error().text());
        samplers[i] = std::move(*sampler);
    }
    return samplers;
}

RenderImage new_render_image(platform::GpuDevice& device, std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0) gs_fatal("empty render image");
    // Besides being drawn into, the colour can be copied from, copied to and sampled; the depth
    // can only be drawn into and sampled.
    auto colour = device.create_texture(
        {width, height, platform::TextureFormat::Rgba8Unorm,
         usage::COPY_SOURCE | usage::COPY_DESTINATION | usage::SAMPLED | usage::RENDER_TARGET},
        "Lathrim colour attachment");
    if (!colour) gs_fatal(colour.error().text());
    auto depth = device.create_texture({width, height, platform::TextureFormat::Depth32Float,
                                        usage::SAMPLED | usage::RENDER_TARGET},
                                       "Lathrim depth attachment");
    if (!depth) gs_fatal(depth.error().text());
    return RenderImage{std::move(*colour), std::move(*depth), width, height};
}

SampledImage upload_rgba_image(platform::GpuDevice& device, const ImageSamplers& samplers, std::uint32_t width,
                               std::uint32_t height, std::span<const std::uint8_t> pixels) {
    // The product is taken in 64 bits, as 65536 x 65536 x 4 would wrap to 0 in 32. A zero size
    // with no pixels passes this test and is caught by the next.
    if (pixels.size() != std::uint64_t{width} * height * 4) gs_fatal("Lathrim RGBA upload length");
    if (width == 0 || height == 0) gs_fatal("empty render image");
    auto texture = device.create_texture(
        {width, height, platform::TextureFormat::Rgba8Unorm, usage::SAMPLED | usage::COPY_DESTINATION},
        "Lathrim decoded pixels");
    if (!texture) gs_fatal(texture.error().text());
    // A row must have a byte length that fits 32 bits, which allows widths up to 1073741823.
    if (std::uint64_t{width} * 4 > std::numeric_limits<std::uint32_t>::max()) gs_fatal("RGBA row length");
    device.write_texture(**texture, {0, 0, width, height}, pixels);
    return sampled_image_bindings(samplers, std::move(*texture));
}

// The texture must not be null. The bindings hold plain pointers: the image owns its texture, but
// the samplers belong to the caller and must outlive it.
SampledImage sampled_image_bindings(const ImageSamplers& samplers, std::unique_ptr<platform::GpuTexture> texture) {
    SampledImage image;
    image.desc = texture->desc();
    for (std::size_t i = 0; i < SAMPLER_COUNT; ++i) image.bindings[i] = {texture.get(), samplers[i].get()};
    // The move comes last because the description and the bindings are read through this pointer.
    // The texture object itself stays where it is, so the bound addresses remain valid.
    image.texture = std::move(texture);
    return image;
}

}  // namespace ostwend::gs
