#pragma once

#include <expected>
#include <memory>

#include "platform/gpu_types.hpp"

struct SDL_Window;

namespace ostwend::platform {

/// An OpenGL 4.5 core context, current on the creating thread for its whole life.
class GlContext {
public:
    virtual ~GlContext() = default;
};

/// A surfaceless EGL context (Mesa's surfaceless platform); works without a display server.
std::expected<std::unique_ptr<GlContext>, GpuError> make_headless_gl_context(bool debug);

/// A context on an SDL window made with the SDL_WINDOW_OPENGL flag.
std::expected<std::unique_ptr<GlContext>, GpuError> make_window_gl_context(SDL_Window* window, bool debug);

}  // namespace ostwend::platform
