#pragma once

// Game controllers through SDL's game-controller input: the open controllers, the one that drives the game,
// and the step's pad state read from it.

#include "client/shell/logging.hpp"
#include "input/pad_types.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

union SDL_Event;

namespace ostwend::client {

/// A controller event taken from the one SDL queue the window and the controllers share.
struct ControllerEvent {
    enum class Kind : std::uint8_t { AxisMotion, ButtonDown, DeviceAdded, DeviceRemoved, DeviceRemapped };
    Kind kind = Kind::AxisMotion;
    std::int32_t device = 0;  // the device index of DeviceAdded, the instance id otherwise
    std::int32_t value = 0;   // the axis value of AxisMotion
    friend bool operator==(const ControllerEvent&, const ControllerEvent&) = default;
};

/// The open controllers, the active one and the controller events not yet drained. Exists only while SDL's
/// game-controller input runs; closes its controllers and that input when dropped.
class GamepadPoller {
public:
    explicit GamepadPoller(bool focused);
    ~GamepadPoller();
    GamepadPoller(const GamepadPoller&) = delete;
    GamepadPoller& operator=(const GamepadPoller&) = delete;

    /// Buffers an SDL controller or joystick-device event; false for an event of another kind.
    bool take_event(const SDL_Event& event);
    /// Buffers an event for the next poll.
    void queue_event(const ControllerEvent& event) { pending_.push_back(event); }

    /// Whether the game window has the keyboard focus; controllers drive the game only while it has.
    void set_focused(bool focused) { focused_ = focused; }
    bool focused() const { return focused_; }
    std::optional<std::int32_t> active() const { return active_; }
    /// The open controllers, in the order they connected.
    std::vector<ControllerDescription> controllers() const;

    struct OpenController;

private:
    friend input::PadState poll_gamepads(GamepadPoller& poller, std::string* pad_log_line);
    friend void open_gamepad(GamepadPoller& poller, std::int32_t device_index);

    std::vector<OpenController> controllers_;
    std::optional<std::int32_t> active_;
    bool focused_ = false;
    std::vector<ControllerEvent> pending_;
};

/// Starts SDL's game-controller input (joystick events also in the background, SDL's built-in mappings) and a
/// poller; SDL's error text when the input cannot start.
std::expected<std::unique_ptr<GamepadPoller>, std::string> start_gamepads(bool focused);

/// Drains the buffered events (connecting, removing and choosing controllers) and reads the active controller;
/// the default state when the window is not focused or no controller drives the game. With a pad log line,
/// fills it for the pad log.
input::PadState poll_gamepads(GamepadPoller& poller, std::string* pad_log_line);

/// Opens the device of an added event; a device that is no game controller, cannot be opened or whose
/// instance id SDL cannot give is logged and skipped.
void open_gamepad(GamepadPoller& poller, std::int32_t device_index);

}  // namespace ostwend::client
