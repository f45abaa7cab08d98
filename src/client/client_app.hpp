#pragma once

// The windowed client's state, owned by the event loop, as far as this build works it: the running mode, the
// emulated pad, the step clock and the kept picture, replay and pad log, and the renderer once it exists.

#include "client/client_mode.hpp"
#include "client/gamepad.hpp"
#include "client/held_keys.hpp"
#include "client/pad_log.hpp"
#include "client/sound_dispatch.hpp"
#include "draw/draw_list.hpp"
#include "input/pad_host.hpp"

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

namespace ostwend::data {
class DiscSource;
}

namespace ostwend::client {

/// What the frame driver needs of the GS renderer: follow the mode's asset source, then render one list.
class FrameRenderer {
public:
    virtual ~FrameRenderer() = default;
    virtual void sync_asset_loader(std::shared_ptr<data::DiscSource> source) = 0;
    virtual void render(const draw::DrawList& list) = 0;
};

using SteadyInstant = std::chrono::steady_clock::time_point;

/// Output lines the developer console keeps.
inline constexpr std::size_t CONSOLE_OUTPUT_LINES = 1000;

struct ClientApp {
    std::unique_ptr<ClientMode> mode;
    input::PadHost pad_host;
    input::PadFrame step_frame;
    double step_accumulator = 0.0;  // video fields owed to the game
    std::uint64_t step_counter = 0; // game steps since start-up
    std::optional<draw::DrawList> kept_draw_list;
    ReplayQueue replay_queue;
    PadLog pad_log;
    bool quit_requested = false;
    bool swap_confirm_cancel = false;
    bool console_open = false;
    bool options_open = false;
    HeldKeys held_keys;
    std::unique_ptr<GamepadPoller> controllers;  // none without SDL's game-controller input
    std::unique_ptr<FrameRenderer> renderer;
    std::unique_ptr<SoundApi> sound;  // none: requests are taken and dropped, the game runs silently
    SteadyInstant last_frame_instant{};
    /// The console's output lines (captured warnings and errors) and its count of lines taken.
    std::deque<std::string> console_output;
    std::uint64_t console_lines = 0;

    // Storage kept from step to step.
    std::string pad_log_line;
    draw::DrawList interpolated;
};

}  // namespace ostwend::client
