#pragma once

// The window's frame: the game frame, hover and input method, the picture, then pacing by `fps_cap` and the
// measured frame rate; and when the loop wakes next. The game itself keeps 59.94 steps a second throughout.

#include "client/shell/client_app.hpp"
#include "client/settings/options_action.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace ostwend::client {

/// One field at 59.94 Hz: how long a hidden window sleeps between game frames.
inline constexpr std::chrono::nanoseconds HIDDEN_FIELD_WAIT{16'683'350};

/// When the loop wakes next: at once (poll) or at `until`; and whether it asks for a redraw.
struct LoopWake {
    bool poll = true;
    SteadyInstant until{};
    bool redraw = false;
    bool operator==(const LoopWake&) const = default;
};

/// Draws and presents the picture of a visible window; the overlay's requests to apply after the present.
using PresentPicture = std::function<std::vector<OptionsAction>(ClientApp&)>;

/// The next deadline and the measured rate after a frame, presented or not.
void pace_frame(ClientApp& app, SteadyInstant now);

/// One redraw: the game frame (drawn unless hidden), hover, input method; a visible window's picture and then
/// the overlay's requests up to the first list end; pacing. True when the mode asked to quit.
bool redraw_window(ClientApp& app, const PresentPicture& present);

/// Before the loop sleeps: a hidden window runs the game and sleeps a field; a capped frame waits for its
/// deadline; otherwise the loop polls and asks for a redraw when there is a window.
LoopWake pace_before_sleep(ClientApp& app);

/// A new inner size; true when a redraw is due. A fullscreen window keeps the windowed size.
bool window_resized(ClientApp& app, std::uint32_t width, std::uint32_t height);
/// Covered or minimised, or shown again; true when a redraw is due.
bool window_occluded(ClientApp& app, bool occluded);

}  // namespace ostwend::client
