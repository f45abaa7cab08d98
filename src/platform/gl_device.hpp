#pragma once

#include <expected>
#include <memory>
#include <string>

#include "platform/gpu_device.hpp"

struct SDL_Window;

namespace ostwend::platform {

/// Where the OpenGL context comes from: an SDL window, or EGL without any surface (headless runs).
struct GlSurface {
    SDL_Window* window = nullptr;  // null: headless
    bool debug = false;            // a debug context whose error messages take_errors() reports
    GpuBackend backend = GpuBackend::Auto;
};

/// The warning logged when the requested back end is one this build lacks, or empty for auto.
std::string backend_warning(GpuBackend requested);

/// An OpenGL 4.5 core device on the surface; a NoDevice error when no context can be made.
std::expected<std::unique_ptr<GpuDevice>, GpuError> make_gl_device(const GlSurface& surface);

class GlContext;

/// A device on a context made earlier (a window's, already current).
std::expected<std::unique_ptr<GpuDevice>, GpuError> make_gl_device_on(std::unique_ptr<GlContext> context, bool debug);

/// Copies a colour texture of a device of this layer (top row first) to the current window's back buffer,
/// upright and unscaled at the lower-left corner, bytes as they are. False for a device of another layer.
bool blit_to_window(GpuDevice& device, const GpuTexture& picture);

}  // namespace ostwend::platform
