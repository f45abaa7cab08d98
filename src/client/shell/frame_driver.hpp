#pragma once

// The frame driver: wall-clock time turned into game steps at the console's 59.94 fields a second, each step
// through the same pad, console, replay, reader, mode and sound sequence, then the picture.

#include "client/shell/client_app.hpp"
#include "client/console/console_commands.hpp"

#include <string>
#include <string_view>

namespace ostwend::client {

/// The NTSC field rate the game steps at.
inline constexpr double FIELDS_PER_SECOND = 59.94;
/// Steps one call runs at most; the surplus past the last is dropped.
inline constexpr int MAX_STEPS_PER_FRAME = 4;

/// Steps the game for the time since the last call (now earlier counts as none), at most four steps, and with
/// draw renders the last step's list or the kept one interpolated. Sets `quit_requested` on the mode's quit or
/// a controller reader failure.
void run_frame(ClientApp& app, bool draw, SteadyInstant now);

}  // namespace ostwend::client
