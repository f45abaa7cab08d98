#pragma once

// Where the window's keys, text, input-method events and pointer go: the options overlay, the developer
// console, the running mode, or the held keys the emulated pad reads. Main thread only.

#include "gs/presentation_options.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ostwend::client {

struct ClientApp;
class ClientMode;
struct ScreenPoint;

/// Physical keys with a role here, by SDL scancode.
enum class RoutedKey : std::uint32_t {
    Enter = 40, Escape = 41, Backspace = 42, Tab = 43, Backquote = 53, F1 = 58, F2 = 59, ArrowUp = 82,
    NumpadEnter = 88,
};

/// One key press or release. `code` is absent when the window layer does not know the physical key;
/// `logical` is the key's character string (empty for a named key).
struct KeyInput {
    std::optional<std::uint32_t> code;
    bool pressed = false;
    bool repeat = false;
    std::optional<std::string> text;
    std::string logical;
};

enum class ImeEvent : std::uint8_t { Enabled, Composition, Commit, Disabled };

/// The pointer in window pixels mapped into the 512 x 448 game screen, or none outside the picture.
std::optional<ScreenPoint> window_to_screen_point(gs::AspectMode aspect, std::uint32_t width, std::uint32_t height,
                                                  double x, double y, std::int32_t display_offset_x,
                                                  std::int32_t display_offset_y);
/// The same for the app's pointer and window; none without a window.
std::optional<ScreenPoint> app_pointer_screen_point(const ClientApp& app);

/// The mode forgets the pointer; the options are saved if they changed.
void release_pointer_input(ClientApp& app);
/// The pointer over the chat window; true when the mode took it.
bool pointer_drag_step(ClientApp& app, bool pressed);
/// The hover position for the mode and the cursor's shape.
void update_pointer_hover(ClientApp& app);

/// What the running mode made of a key: nothing (the held keys may record it), taken, or taken with the held
/// keys to be forgotten (the key opened something).
enum class ModeKeyRoute : std::uint8_t { NotTaken, Taken, TakenForgetHeld };
/// The mode's own keys: the menu key and Enter while it takes no text, Escape, then Backspace, Enter, the up
/// arrow, Tab and typed text (no control characters) while it does.
ModeKeyRoute route_mode_key(ClientMode& mode, const KeyInput& key);

void route_key(ClientApp& app, const KeyInput& key);
void route_modifiers(ClientApp& app, bool ctrl, bool alt);
void route_focus(ClientApp& app, bool focused);
void route_ime(ClientApp& app, ImeEvent event, std::string_view text = {});
/// The input method allowed only while the mode takes text and neither overlay is open.
void update_ime_permission(ClientApp& app);
void route_pointer_moved(ClientApp& app, double x, double y);
void route_pointer_left(ClientApp& app);
/// A wheel turn in lines, or in pixels (40 to a line).
void route_wheel(ClientApp& app, float delta, bool in_pixels);
/// Left button only; the others are ignored.
void route_left_button(ClientApp& app, bool pressed);

}  // namespace ostwend::client
