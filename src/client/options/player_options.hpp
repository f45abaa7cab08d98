#pragma once

// The options overlay host: the Dear ImGui context with the system UI font and the OpenGL renderer, made on the
// first drawn frame; window input handed to Dear ImGui while the overlay is open; one frame per redraw around the
// options window, drawn over the finished picture. The UI scale and the style are written every frame.

#include "client/settings/options_action.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

union SDL_Event;
struct SDL_Window;

namespace ostwend::client {

struct OptionsSnapshot;

/// Dear ImGui's platform side for one window: events, display size, elapsed time, cursor and text input.
class OptionsInputAdapter {
public:
    virtual ~OptionsInputAdapter() = default;
    /// Binds to the window (one Dear ImGui unit a window pixel) and switches text composition off.
    virtual std::optional<std::string> attach() = 0;
    /// Lets go of the window; text input starts again.
    virtual std::optional<std::string> detach() = 0;
    virtual std::optional<std::string> process_event(const SDL_Event& event) = 0;
    /// Delta time, display size, cursor position.
    virtual std::optional<std::string> new_frame() = 0;
    /// The cursor's shape; text composition stays off.
    virtual std::optional<std::string> prepare_render() = 0;
};

/// Makes the adapter for the current Dear ImGui context.
using OptionsAdapterMaker = std::function<std::expected<std::unique_ptr<OptionsInputAdapter>, std::string>()>;

/// Dear ImGui's SDL2 backend on the window.
OptionsAdapterMaker sdl_options_adapter(SDL_Window* window);

/// Where a frame is drawn: a GL framebuffer (0: the window's) of the current context, holding the game's picture.
struct OptionsTarget {
    std::uint32_t framebuffer = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct OptionsImgui;
struct OptionsImguiDeleter {
    void operator()(OptionsImgui* imgui) const;
};

struct OptionsOverlay {
    std::unique_ptr<OptionsImgui, OptionsImguiDeleter> imgui;  // none until the first drawn frame
    std::unique_ptr<OptionsInputAdapter> adapter;
    bool attached = false;
    bool any_popup_open = false;
    std::uint64_t selected_tab = 0;
    std::optional<std::string> save_error;
    bool open = false;
    bool just_opened = false;
    /// The fontconfig file the font lookup reads; the system's when none.
    std::optional<std::filesystem::path> font_config;
};

struct OptionsNotDrawn {};
struct OptionsFailed {
    std::string error;
};
struct OptionsDrawn {
    std::vector<OptionsAction> actions;  // in the order the window produced them
};
using OptionsFrame = std::variant<OptionsNotDrawn, OptionsFailed, OptionsDrawn>;

/// One Dear ImGui frame of the options window, drawn over the target; not drawn while closed or at zero size.
OptionsFrame build_imgui_frame(OptionsOverlay& host, const OptionsAdapterMaker& window, const OptionsTarget& target,
                               const OptionsSnapshot& snapshot);

/// Offers a window event to Dear ImGui while the overlay is open and attached.
void forward_options_input(OptionsOverlay& host, const SDL_Event& event);

/// Shows or hides the overlay; Dear ImGui's input is cleared both ways and the adapter let go on closing.
void set_options_open(OptionsOverlay& host, bool open);

/// max(0.25, min(clamp(height / 720, 0.85, 1.5), (width - 24) / 620, (height - 24) / 440)).
float options_ui_scale(std::uint32_t width, std::uint32_t height);

/// The overlay's style values and colours at scale `s`, into the current Dear ImGui context.
void apply_options_style(float s);

}  // namespace ostwend::client
