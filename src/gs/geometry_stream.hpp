#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/gpu_device.hpp"

namespace ostwend::gs {

/// A grow-only GPU buffer that holds one frame's vertices or indices.
struct GeometryStream {
    explicit GeometryStream(std::uint8_t usage_bits) : usage(usage_bits) {}

    std::unique_ptr<platform::GpuBuffer> buffer;  // absent until the first non-empty upload
    std::uint64_t capacity = 0;
    std::uint64_t used = 0;
    std::uint8_t usage;
};

/// Makes the stream hold the bytes, growing its buffer to the next power of two when they do not fit.
void upload_geometry_stream(GeometryStream& stream, platform::GpuDevice& device, std::span<const std::uint8_t> bytes);

}  // namespace ostwend::gs
