#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gpu_types.hpp"

namespace ostwend::platform {

class GpuTexture {
public:
    virtual ~GpuTexture() = default;
    virtual const TextureDesc& desc() const = 0;
};

class GpuSampler {
public:
    virtual ~GpuSampler() = default;
    virtual const SamplerDesc& desc() const = 0;
};

class GpuBuffer {
public:
    virtual ~GpuBuffer() = default;
    virtual const BufferDesc& desc() const = 0;
};

class GpuProgram {
public:
    virtual ~GpuProgram() = default;
};

class GpuPipeline {
public:
    virtual ~GpuPipeline() = default;
    virtual const PipelineDesc& desc() const = 0;
};

/// The GPU device: resource creation, passes, draws, copies and read-back. One thread uses it.
class GpuDevice {
public:
    virtual ~GpuDevice() = default;

    virtual const GpuAdapterInfo& adapter_info() const = 0;

    /// A texture of the given size, format and usage; contents undefined until written or drawn.
    virtual std::expected<std::unique_ptr<GpuTexture>, GpuError> create_texture(const TextureDesc& desc,
                                                                                std::string_view label) = 0;
    virtual std::expected<std::unique_ptr<GpuSampler>, GpuError> create_sampler(const SamplerDesc& desc) = 0;
    virtual std::expected<std::unique_ptr<GpuBuffer>, GpuError> create_buffer(const BufferDesc& desc,
                                                                              std::string_view label) = 0;
    /// A linked program; a compile or link failure gives a Shader error with the driver's log.
    virtual std::expected<std::unique_ptr<GpuProgram>, GpuError> create_program(const ProgramDesc& desc,
                                                                                std::string_view label) = 0;
    virtual std::expected<std::unique_ptr<GpuPipeline>, GpuError> create_pipeline(const PipelineDesc& desc,
                                                                                  std::string_view label) = 0;

    /// Writes rows of tightly packed texels (top row first) into a region of mip level 0.
    virtual void write_texture(const GpuTexture& texture, Rect region, std::span<const std::uint8_t> texels) = 0;
    /// Writes bytes into a buffer at an offset; the range must lie inside the buffer.
    virtual void write_buffer(const GpuBuffer& buffer, std::uint64_t offset, std::span<const std::uint8_t> bytes) = 0;

    /// Starts a pass on the targets; a clear ignores the scissor and every write mask.
    virtual void begin_pass(const PassDesc& pass) = 0;
    /// Draws in the current pass; a pipeline made for another colour format than the pass target's draws
    /// nothing and leaves an error for take_errors().
    virtual void draw(const GpuPipeline& pipeline, const DrawBindings& bindings, DrawRange range) = 0;
    /// Copies a region of mip level 0 between two textures of the same format.
    virtual void copy_texture(const GpuTexture& source, Rect region, const GpuTexture& destination,
                              std::int32_t x, std::int32_t y) = 0;

    /// Reads a colour texture back through a buffer and a fence: height rows of bytes_per_row bytes (at least
    /// width x 4; the bytes past a row's texels are zero), top row first. Timeout or Mapping errors.
    virtual std::expected<std::vector<std::uint8_t>, GpuError> read_back(const GpuTexture& texture,
                                                                         std::uint32_t bytes_per_row,
                                                                         std::chrono::nanoseconds timeout) = 0;

    /// Errors since the last call: refused draws, and the messages of a debug context's driver output.
    virtual std::vector<std::string> take_errors() = 0;
};

}  // namespace ostwend::platform
