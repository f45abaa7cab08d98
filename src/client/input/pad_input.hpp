#pragma once

// The step's pad state: the active game controller merged with the keyboard's buttons and sticks.

#include "client/input/held_keys.hpp"
#include "input/pad_types.hpp"

#include <string>

namespace ostwend::client {

class GamepadPoller;

/// The pad bits the held keys give, with Z and X exchanged when confirm and cancel are swapped.
std::uint32_t keyboard_pad_buttons(const HeldKeys& held, bool swap_confirm_cancel);

/// The controller's state (the default one without a poller) with Circle and Cross exchanged when confirm and
/// cancel are swapped, the keyboard's buttons added and each stick the keyboard drives replaced. With a pad
/// log line, the poll fills it.
input::PadState read_pad_input(const HeldKeys& held, GamepadPoller* poller, std::string* pad_log_line,
                               bool swap_confirm_cancel);

}  // namespace ostwend::client
