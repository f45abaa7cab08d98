#pragma once

// The game window over SDL2: an OpenGL window with its context, the black start-up background, borderless
// fullscreen, the swap interval, and showing a finished picture. SDL's video runs as long as a window lives.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/gpu_device.hpp"

struct SDL_Window;
struct SDL_Cursor;

namespace ostwend::platform {

class GlContext;

struct WindowIcon {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::span<const std::uint8_t> rgba;  // rows top first
};

struct GameWindowSpec {
    std::string title;
    std::string class_name;  // the X11 window class
    std::uint32_t width = 960;  // inner size, physical pixels
    std::uint32_t height = 720;
    std::optional<WindowIcon> icon;
    bool debug = false;  // a debug GL context
};

struct WindowSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const WindowSize&) const = default;
};

/// Why no game window came up: the window itself (no display, SDL's window refused), or the graphics device of a
/// window that opened (no OpenGL 4.5 core context).
struct GameWindowError {
    enum class Kind : std::uint8_t { Window, Device };
    Kind kind = Kind::Window;
    std::string text;
    bool operator==(const GameWindowError&) const = default;
};

class GameWindow {
public:
    /// Starts SDL's video with the window class, then a resizable OpenGL window (an sRGB-capable default
    /// framebuffer when the system offers one) and its 4.5 core context. SDL's offscreen and dummy drivers show
    /// nothing: unless SDL_VIDEODRIVER chose one, they are refused as no display.
    static std::expected<std::unique_ptr<GameWindow>, GameWindowError> create(const GameWindowSpec& spec);
    ~GameWindow();
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    SDL_Window* sdl() const { return window_; }
    std::uint32_t id() const;

    /// Clears the window to black and shows it once; a message when that cannot be done.
    std::optional<std::string> set_startup_background();

    /// Borderless fullscreen on the window's display, or windowed at the size.
    void set_fullscreen(bool on, std::uint32_t width, std::uint32_t height);
    /// The default framebuffer's size in pixels.
    WindowSize drawable_size() const;
    bool focused() const;
    /// Whether the default framebuffer takes sRGB-encoded bytes.
    bool srgb_framebuffer() const { return srgb_; }

    /// The GPU device on the window's context; only once (the device then owns the context and must be
    /// dropped before the window).
    std::expected<std::unique_ptr<GpuDevice>, GpuError> take_device();

    /// Vertical sync on or off; false when the driver refuses.
    bool set_swap_interval(bool vsync);
    /// Copies the picture (of the window's device, top row first) to the back buffer and swaps.
    void present(GpuDevice& device, const GpuTexture& picture);
    /// The copy alone, so that more can be drawn over it before `swap`; false when the device is not the window's.
    bool copy_to_back_buffer(GpuDevice& device, const GpuTexture& picture);
    void swap();

    void set_resize_cursor(bool on);

private:
    GameWindow() = default;

    SDL_Window* window_ = nullptr;
    std::unique_ptr<GlContext> context_;  // until the device takes it
    bool debug_ = false;
    bool srgb_ = false;
    bool video_started_ = false;
    SDL_Cursor* resize_cursor_ = nullptr;
    SDL_Cursor* arrow_cursor_ = nullptr;
};

}  // namespace ostwend::platform
