/*
 * Builds a renderer that needs no window and turns a finished colour texture into tightly packed
 * RGBA bytes. Failures while building come back as error text for the caller to report, whereas a
 * failure during read-back ends the program through gs_fatal. The device is made first and then
 * moved into the renderer, which owns it from there on.
 */
#include "gs/frame_capture.hpp"

#include <chrono>
#include <cstring>
#include <limits>

#include "gs/gs_fatal.hpp"
#include "gs/gs_renderer.hpp"
#include "platform/gl_device.hpp"

namespace ostwend::gs {
namespace {

// Generous for a software rasteriser; a GPU that needs longer has stopped.
constexpr std::chrono::seconds CAPTURE_TIMEOUT{30};
constexpr std::uint64_t ROW_ALIGNMENT = 256;

}  // namespace

GpuDeviceFactory headless_device_factory(bool debug) {
    return [debug] { return platform::make_gl_device(platform::GlSurface{.window = nullptr, .debug = debug}); };
}

std::expected<std::unique_ptr<GsRenderer>, std::string> new_headless_gs(GsAssets assets,
                                                                        const GpuDeviceFactory& make_device) {
    auto device = make_device();
    if (!device) return std::unexpected(std::string{device.error().text()});
    auto renderer = new_gs_renderer(std::move(*device), std::move(assets));
    if (!renderer) return std::unexpected(std::string{renderer.error().text()});
    return std::move(*renderer);
}

std::expected<std::unique_ptr<GsRenderer>, std::string> new_headless_gs(GsAssets assets) {
    return new_headless_gs(std::move(assets), headless_device_factory());
}

std::vector<std::uint8_t> capture_frame(const platform::GpuTexture& colour, platform::GpuDevice& device) {
    const auto& desc = colour.desc();
    // Four bytes a pixel at this width make 4,294,967,292, the last multiple of four that 32 bits
    // hold.
    if (desc.width > 1'073'741'823u) gs_fatal("capture row size");
    const std::uint64_t row_bytes = std::uint64_t{desc.width} * 4;
    // Rounds the row up to a multiple of 256: 100 pixels are 400 bytes and take 512, while 64
    // pixels are 256 and stay 256.
    const std::uint64_t padded_row_bytes = (row_bytes + ROW_ALIGNMENT - 1) / ROW_ALIGNMENT * ROW_ALIGNMENT;
    if (padded_row_bytes > std::numeric_limits<std::uint32_t>::max()) gs_fatal("capture padding");
    auto staged = device.read_back(colour, static_cast<std::uint32_t>(padded_row_bytes), CAPTURE_TIMEOUT);
    if (!staged) {
        gs_fatal(staged.error().kind == platform::GpuError::Kind::Timeout ? "capture GPU completion"
                                                                          : "capture mapping");
    }
    if (staged->size() != padded_row_bytes * desc.height) gs_fatal("capture bytes");
    std::vector<std::uint8_t> out(static_cast<std::size_t>(row_bytes * desc.height));
    // The source advances by the padded row and the output by the bare one, which drops the
    // padding.
    for (std::uint32_t row = 0; row < desc.height; ++row)
        std::memcpy(out.data() + row * row_bytes, staged->data() + row * padded_row_bytes,
                    static_cast<std::size_t>(row_bytes));
    for (std::size_t i = 3; i < out.size(); i += 4) out[i] = 255;
    return out;
}

}  // namespace ostwend::gs
