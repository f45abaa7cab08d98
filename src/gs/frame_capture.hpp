#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gpu_device.hpp"

namespace ostwend::gs {

class GsRenderer;
struct GsAssets;

/// Makes the GPU device of a headless run; the default is OpenGL through EGL without a surface.
using GpuDeviceFactory = std::function<std::expected<std::unique_ptr<platform::GpuDevice>, platform::GpuError>()>;

/// The device factory of headless runs: a surfaceless OpenGL device (a debug context when asked).
GpuDeviceFactory headless_device_factory(bool debug = false);

/// A renderer on a new device of its own; the GPU layer's error text when there is no usable GPU.
std::expected<std::unique_ptr<GsRenderer>, std::string> new_headless_gs(GsAssets assets,
                                                                        const GpuDeviceFactory& make_device);
std::expected<std::unique_ptr<GsRenderer>, std::string> new_headless_gs(GsAssets assets);

/// The colour texture's pixels: rows top to bottom, R, G, B, A each with A = 255, no row padding. Waits for
/// the GPU; a failure ends the program with a fixed message.
std::vector<std::uint8_t> capture_frame(const platform::GpuTexture& colour, platform::GpuDevice& device);

}  // namespace ostwend::gs
