/*
 * Replaces a stream's content for the frame, writing from offset zero and making a larger buffer
 * when the present one is too small.
 */
#include "gs/geometry_stream.hpp"

#include <bit>

#include "gs/gs_fatal.hpp"

namespace ostwend::gs {

void upload_geometry_stream(GeometryStream& stream, platform::GpuDevice& device, std::span<const std::uint8_t> bytes) {
    // Set before the early return, so an empty frame reads as zero bytes used while the buffer
    // stays for later.
    stream.used = bytes.size();
    if (bytes.empty()) return;
    if (stream.buffer == nullptr || stream.capacity < bytes.size()) {
        // 5,000 bytes get a buffer of 8,192.
        const std::uint64_t size = std::bit_ceil(std::uint64_t{bytes.size()});
        auto buffer = device.create_buffer({size, static_cast<std::uint8_t>(stream.usage |
                                                                            platform::buffer_usage::COPY_DESTINATION)},
                                           "Lathrim geometry stream");
        if (!buffer) gs_fatal(buffer.error().text());
        stream.buffer = std::move(*buffer);
        stream.capacity = size;
    }
    device.write_buffer(*stream.buffer, 0, bytes);
}

}  // namespace ostwend::gs
