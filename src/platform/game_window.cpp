/*
 * Brings up SDL's video, then a window, then its GL context, and records each finished step in the
 * half-built object, so that an early error return unwinds just what was started. The context
 * waits here until take_device hands it to a GPU device; painting the start-up background works
 * through whichever context is current on the calling thread, before or after that. A picture
 * reaches the screen as a blit to the back buffer and then a swap, and the two halves can be
 * called apart.
 */
#include "platform/game_window.hpp"

#include <cstdlib>
#include <string_view>

#include <SDL.h>
#include <epoxy/gl.h>
#include <fmt/format.h>

#include "platform/gl_context.hpp"
#include "platform/gl_device.hpp"

namespace ostwend::platform {

std::expected<std::unique_ptr<GameWindow>, GameWindowError> GameWindow::create(const GameWindowSpec& spec) {
    // X11 reads the class when the video starts.
    if (!spec.class_name.empty()) {
        setenv("SDL_VIDEO_X11_WMCLASS", spec.class_name.c_str(), 1);
        SDL_SetHint(SDL_HINT_APP_NAME, spec.class_name.c_str());
    }
    // Made before anything can fail: its destructor undoes the steps whose members are set by
    // then. The constructor is private, so std::make_unique cannot be used.
    std::unique_ptr<GameWindow> made(new GameWindow());
    const auto window_error = [](std::string text) {
        return std::unexpected(GameWindowError{GameWindowError::Kind::Window, std::move(text)});
    };
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return window_error(SDL_GetError());
    // Set after the start succeeded, so that the destructor does not quit a subsystem this window
    // never started.
    made->video_started_ = true;
    // Without a display SDL falls back to drivers that draw nowhere: the game would run unseen.
    const char* chosen = SDL_getenv("SDL_VIDEODRIVER");
    const std::string_view driver = SDL_GetCurrentVideoDriver() != nullptr ? SDL_GetCurrentVideoDriver() : "";
    if ((chosen == nullptr || *chosen == '\0') && (driver == "offscreen" || driver == "dummy"))
        return window_error(fmt::format("no display to open a window on (SDL found only its {} video driver)", driver));

    // GL attributes are global to SDL and outlast a window, so leftovers go first. The framebuffer
    // ones must be set before SDL_CreateWindow, which picks the visual by them.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN;
    // Capped before the cast: a width of 4294967295 becomes 16384, not a negative int.
    const int w = static_cast<int>(std::min<std::uint32_t>(spec.width, 16384));
    const int h = static_cast<int>(std::min<std::uint32_t>(spec.height, 16384));
    // An sRGB-capable visual first; a system without one gets the plain visual.
    for (const int srgb : {1, 0}) {
        SDL_GL_SetAttribute(SDL_GL_FRAMEBUFFER_SRGB_CAPABLE, srgb);
        made->window_ = SDL_CreateWindow(spec.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h,
                                         flags);
        if (made->window_ != nullptr) break;
    }
    if (made->window_ == nullptr) return window_error(SDL_GetError());

    // An icon whose byte count does not match its size is skipped without an error: 32 x 32 needs
    // exactly 4096 bytes. The product is taken in size_t, so 32-bit sides do not wrap.
    if (spec.icon && spec.icon->width != 0 && spec.icon->height != 0 &&
        spec.icon->rgba.size() == std::size_t{spec.icon->width} * spec.icon->height * 4) {
        // The surface borrows the spec's pixels, and SDL_SetWindowIcon makes its own copy, so the
        // surface can be freed at once.
        SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<std::uint8_t*>(spec.icon->rgba.data()), static_cast<int>(spec.icon->width),
            static_cast<int>(spec.icon->height), 32, static_cast<int>(spec.icon->width * 4), SDL_PIXELFORMAT_RGBA32);
        if (icon != nullptr) {
            SDL_SetWindowIcon(made->window_, icon);
            SDL_FreeSurface(icon);
        }
    }

    auto context = make_window_gl_context(made->window_, spec.debug);
    if (!context) return std::unexpected(GameWindowError{GameWindowError::Kind::Device, context.error().message});
    made->context_ = std::move(*context);
    made->debug_ = spec.debug;
    // The attribute was just a request, so the framebuffer itself is asked. Starting from
    // GL_LINEAR leaves srgb_ false if the query writes nothing.
    GLint encoding = GL_LINEAR;
    glGetNamedFramebufferAttachmentParameteriv(0, GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING, &encoding);
    made->srgb_ = encoding == GL_SRGB;
    // Text arrives whatever the input method may do; the routing decides what to keep.
    SDL_StartTextInput();
    return made;
}

GameWindow::~GameWindow() {
    if (resize_cursor_ != nullptr) SDL_FreeCursor(resize_cursor_);
    if (arrow_cursor_ != nullptr) SDL_FreeCursor(arrow_cursor_);
    // The context goes before the window it was made on. After take_device it is already null
    // here, and the device must have ended it earlier.
    context_.reset();
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    if (video_started_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::uint32_t GameWindow::id() const { return SDL_GetWindowID(window_); }

std::optional<std::string> GameWindow::set_startup_background() {
    // Uses the thread's current context, since context_ is null once a device has taken it.
    if (SDL_GL_MakeCurrent(window_, SDL_GL_GetCurrentContext()) != 0 || SDL_GL_GetCurrentContext() == nullptr)
        return fmt::format("Could not set the startup background: {}", SDL_GetError());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The clear must reach the whole window. The scissor test stays off afterwards; the GlDevice
    // constructor turns it on again.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (const GLenum error = glGetError(); error != GL_NO_ERROR)
        return fmt::format("Could not paint the startup window: GL error 0x{:04X}", error);
    SDL_GL_SwapWindow(window_);
    return std::nullopt;
}

void GameWindow::set_fullscreen(bool on, std::uint32_t width, std::uint32_t height) {
    if (on) {
        SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
        return;
    }
    SDL_SetWindowFullscreen(window_, 0);
    SDL_SetWindowSize(window_, static_cast<int>(std::min<std::uint32_t>(width, 16384)),
                      static_cast<int>(std::min<std::uint32_t>(height, 16384)));
}

WindowSize GameWindow::drawable_size() const {
    int w = 0;
    int h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return {static_cast<std::uint32_t>(std::max(w, 0)), static_cast<std::uint32_t>(std::max(h, 0))};
}

bool GameWindow::focused() const { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0; }

std::expected<std::unique_ptr<GpuDevice>, GpuError> GameWindow::take_device() {
    // The move below empties context_, even when making the device then fails, so a second call
    // ends here.
    if (context_ == nullptr) return std::unexpected(GpuError{GpuError::Kind::NoDevice, "the window's device was taken"});
    return make_gl_device_on(std::move(context_), debug_);
}

bool GameWindow::set_swap_interval(bool vsync) {
    if (!vsync) return SDL_GL_SetSwapInterval(0) == 0;
    // Adaptive sync first, where the driver has it.
    return SDL_GL_SetSwapInterval(-1) == 0 || SDL_GL_SetSwapInterval(1) == 0;
}

void GameWindow::present(GpuDevice& device, const GpuTexture& picture) {
    // When the copy is refused there is no swap, and the window keeps what it last showed.
    if (copy_to_back_buffer(device, picture)) swap();
}

bool GameWindow::copy_to_back_buffer(GpuDevice& device, const GpuTexture& picture) {
    return blit_to_window(device, picture);
}

void GameWindow::swap() { SDL_GL_SwapWindow(window_); }

void GameWindow::set_resize_cursor(bool on) {
    // A reference to the member, so a cursor is created at its first use and kept for later calls.
    // If creation fails, the current cursor stays and the next call tries again.
    SDL_Cursor*& cursor = on ? resize_cursor_ : arrow_cursor_;
    if (cursor == nullptr) cursor = SDL_CreateSystemCursor(on ? SDL_SYSTEM_CURSOR_SIZENWSE : SDL_SYSTEM_CURSOR_ARROW);
    if (cursor != nullptr) SDL_SetCursor(cursor);
}

}  // namespace ostwend::platform
