/*
 * Makes OpenGL 4.5 core contexts by two routes, EGL without a surface and SDL on a given window,
 * and returns each behind an owner whose destructor ends the context. Both routes leave the new
 * context current on the calling thread, so GL calls can follow at once. A failed step gives a
 * NoDevice error, and a context already made by then is destroyed first.
 */
#include "platform/gl_context.hpp"

#include <cstring>
#include <string>

#include <SDL.h>
#include <epoxy/egl.h>
#include <fmt/format.h>

namespace ostwend::platform {
namespace {

GpuError no_device(std::string text) { return GpuError{GpuError::Kind::NoDevice, std::move(text)}; }

// Compares whole space-separated words, since a plain substring search would also find a name that
// is just the beginning of a longer one. A null list, which a failed EGL query returns, counts as
// having no extensions.
bool has_extension(const char* list, std::string_view name) {
    if (list == nullptr) return false;
    std::string_view rest{list};
    while (!rest.empty()) {
        const auto end = rest.find(' ');
        // For the last word `end` is npos, and substr then takes all that remains.
        if (rest.substr(0, end) == name) return true;
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return false;
}

class EglContext final : public GlContext {
public:
    EglContext(EGLDisplay display, EGLContext context) : display_(display), context_(context) {}
    ~EglContext() override {
        // Released first, because EGL keeps a destroyed context alive for as long as it is current
        // on a thread.
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        // The display stays initialised: EGL displays are process-wide, the next device reuses it, and
        // terminating it unloads the driver under objects it still holds.
        eglDestroyContext(display_, context_);
    }
    EglContext(const EglContext&) = delete;
    EglContext& operator=(const EglContext&) = delete;

private:
    EGLDisplay display_;
    EGLContext context_;
};

class SdlContext final : public GlContext {
public:
    explicit SdlContext(SDL_GLContext context) : context_(context) {}
    ~SdlContext() override { SDL_GL_DeleteContext(context_); }
    SdlContext(const SdlContext&) = delete;
    SdlContext& operator=(const SdlContext&) = delete;

private:
    SDL_GLContext context_;
};

}  // namespace

std::expected<std::unique_ptr<GlContext>, GpuError> make_headless_gl_context(bool debug) {
    // Asked without a display, EGL lists the client extensions, which tell whether the surfaceless
    // platform can be requested at all.
    const char* client_extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!has_extension(client_extensions, "EGL_EXT_platform_base") ||
        !has_extension(client_extensions, "EGL_MESA_platform_surfaceless"))
        return std::unexpected(no_device("no EGL surfaceless platform"));
    EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) return std::unexpected(no_device("no EGL display"));
    EGLint major = 0;
    EGLint minor = 0;
    if (eglInitialize(display, &major, &minor) != EGL_TRUE)
        return std::unexpected(no_device(fmt::format("EGL initialisation failed (0x{:04X})", eglGetError())));
    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    // The first extension allows a context to be current with no surface, the second allows
    // creating one with no config; the calls below do both.
    if (!has_extension(extensions, "EGL_KHR_surfaceless_context") ||
        !has_extension(extensions, "EGL_KHR_no_config_context")) {
        eglTerminate(display);
        return std::unexpected(no_device("EGL display cannot make surfaceless contexts"));
    }
    // EGL starts each thread on OpenGL ES, so desktop OpenGL has to be bound before the context is
    // created.
    if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) {
        eglTerminate(display);
        return std::unexpected(no_device("EGL display has no OpenGL"));
    }
    const EGLint attributes[] = {
        EGL_CONTEXT_MAJOR_VERSION, 4,
        EGL_CONTEXT_MINOR_VERSION, 5,
        EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
        EGL_CONTEXT_OPENGL_DEBUG, debug ? EGL_TRUE : EGL_FALSE,
        EGL_NONE,
    };
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) {
        // Read before the cleanup, since each further EGL call replaces the stored error.
        const EGLint error = eglGetError();
        eglTerminate(display);
        return std::unexpected(no_device(fmt::format("no OpenGL 4.5 core context (EGL error 0x{:04X})", error)));
    }
    if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) != EGL_TRUE) {
        const EGLint error = eglGetError();
        eglDestroyContext(display, context);
        eglTerminate(display);
        return std::unexpected(no_device(fmt::format("EGL context cannot be made current (0x{:04X})", error)));
    }
    return std::make_unique<EglContext>(display, context);
}

std::expected<std::unique_ptr<GlContext>, GpuError> make_window_gl_context(SDL_Window* window, bool debug) {
    // SDL reads these attributes when it creates the context, so they must be set before
    // SDL_GL_CreateContext.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, debug ? SDL_GL_CONTEXT_DEBUG_FLAG : 0);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (context == nullptr)
        return std::unexpected(no_device(fmt::format("no OpenGL 4.5 core context: {}", SDL_GetError())));
    if (SDL_GL_MakeCurrent(window, context) != 0) {
        // The message is copied first, as deleting the context may change SDL's error text.
        std::string text = fmt::format("OpenGL context cannot be made current: {}", SDL_GetError());
        SDL_GL_DeleteContext(context);
        return std::unexpected(no_device(std::move(text)));
    }
    return std::make_unique<SdlContext>(context);
}

}  // namespace ostwend::platform
