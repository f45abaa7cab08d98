#pragma once

// The developer console on the window: keys, left-button presses, pointer moves and wheel turns made into
// operations on the model and the panel, and the one console image, drawn again only when its key changes.

#include "client/console/console_model.hpp"
#include "client/console/console_raster.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostwend::draw {
struct DrawList;
}

namespace ostwend::client {

/// Physical keys the console acts on, by SDL scancode.
enum class ConsoleKey : std::uint16_t {
    KeyA = 4, KeyE = 8, KeyK = 14, KeyL = 15, KeyU = 24, KeyW = 26, Enter = 40, Escape = 41, Backspace = 42,
    Tab = 43, Backquote = 53, Home = 74, PageUp = 75, Delete = 76, End = 77, PageDown = 78, ArrowRight = 79,
    ArrowLeft = 80, ArrowDown = 81, ArrowUp = 82, NumpadEnter = 88,
};

/// The console image: never changed once made, shared with the presentation pass.
struct ConsoleOverlay {
    std::vector<std::uint8_t> pixels;  // RGBA8, rows top first
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t raster_generation = 0;
};

enum class ConsoleDrag : std::uint8_t { None, Slider, Thumb };

struct ConsoleCacheKey {
    std::optional<ConsolePanelStatus> status;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t generation = 0;
    bool operator==(const ConsoleCacheKey&) const = default;
};

/// The layout of the last image: what hit tests, the wheel and the page keys read.
struct ConsoleLayout {
    ConsoleHitList hits;
    std::uint64_t rows_per_page = 0;
    std::uint64_t max_scroll = 0;
    std::uint64_t panel_max_scroll = 0;
    ConsolePanelRect panel;
};

struct ConsoleView {
    bool open = false;
    ConsoleDrag drag = ConsoleDrag::None;
    std::uint8_t dragged_slider = 0;
    ConsoleRect drag_track;
    std::uint32_t thumb_height = 0;
    double grab_offset = 0.0;
    std::uint64_t drag_max = 0;
    double pointer_x = 0.0;
    double pointer_y = 0.0;
    std::uint64_t panel_scroll = 0;
    bool fps_list_open = false;
    std::optional<ConsoleCacheKey> cache_key;
    std::shared_ptr<const ConsoleOverlay> cache;
    std::uint64_t raster_generation = 0;
    ConsoleLayout layout;
};

/// The model with its view state, as the shell holds them.
struct DeveloperConsole {
    ConsoleModel model;
    ConsoleView view;
};

/// Opens (only with a font; the completion words rebuilt from the help text) or closes the console; either way
/// ends a drag. False when it stayed closed for want of a font.
bool set_console_open(DeveloperConsole& console, bool open, std::string_view help_text);

/// One key press while open (repeats too); the submitted line, if any.
std::optional<std::string> console_key_input(DeveloperConsole& console, std::uint32_t key,
                                             std::optional<std::string_view> text, bool control);

std::optional<ConsoleAction> console_pointer_hit(DeveloperConsole& console, double x, double y);
std::optional<ConsoleAction> console_pointer_drag(DeveloperConsole& console, double x, double y);
/// The left button let go: no drag.
void console_pointer_release(DeveloperConsole& console);
/// Delta in lines, positive away from the user.
void console_mouse_wheel(DeveloperConsole& console, float delta);

/// The action of a slider for pointer x over its track.
ConsoleAction console_slider_action(std::uint8_t slider, double x, const ConsoleRect& track);

/// The cached image, drawn again when the generation, the size or the status changed; none while closed,
/// without a font or for an impossible size.
std::shared_ptr<const ConsoleOverlay> console_overlay_texture(DeveloperConsole& console, std::uint32_t width,
                                                              std::uint32_t height,
                                                              const std::optional<ConsolePanelStatus>& status);

/// Headless: the console image (no panel) laid over a frame as its last sprite.
void composite_console_overlay(DeveloperConsole& console, draw::DrawList& frame);

}  // namespace ostwend::client
