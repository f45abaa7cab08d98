/*
 * Turns SDL's controller events and live state into one pad state of button bits and stick bytes.
 * `take_event` only queues; `poll_gamepads` later works through the queue in order, opening and
 * dropping controllers and choosing the active one, and then reads that controller alone. While
 * the game has focus, the active one is the last to press a button or push an axis far enough. A
 * poller should come from `start_gamepads`, since its destructor shuts down the SDL subsystem
 * started there.
 */
#include "client/input/gamepad.hpp"

#include "platform/logging.hpp"

#include <SDL.h>
#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace ostwend::client {

struct GamepadPoller::OpenController {
    struct Closer {
        void operator()(SDL_GameController* c) const { SDL_GameControllerClose(c); }
    };
    std::unique_ptr<SDL_GameController, Closer> handle;
    // The id SDL keeps for as long as the device stays connected. It is not the device index used
    // for opening, which can shift as devices come and go.
    std::int32_t instance_id = 0;
    // The latches live with the controller because each trigger's next state depends on its last
    // one.
    bool left_latch = false;
    bool right_latch = false;
};

namespace {

platform::Logger gamepad_log() { return platform::Logger("ostwend_client::gamepad"); }

constexpr std::int32_t GAMEPAD_AXIS_WAKE = 0x4000;  // a push past a quarter of the range takes over the game

struct GamepadButtonBit {
    SDL_GameControllerButton button;
    std::uint32_t bit;
};

// Bits 0x1 and 0x2 are missing here because SDL reports the triggers as axes; `poll_gamepads` sets
// them from the latches.
constexpr GamepadButtonBit GAMEPAD_BUTTONS[] = {
    {SDL_CONTROLLER_BUTTON_A, 0x40},          {SDL_CONTROLLER_BUTTON_B, 0x20},
    {SDL_CONTROLLER_BUTTON_X, 0x80},          {SDL_CONTROLLER_BUTTON_Y, 0x10},
    {SDL_CONTROLLER_BUTTON_BACK, 0x100},      {SDL_CONTROLLER_BUTTON_START, 0x800},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, 0x200}, {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 0x400},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0x4}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 0x8},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, 0x1000},  {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0x4000},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0x8000}, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0x2000},
};

// The trigger latches with a gap between on and off, so that a trigger resting near one threshold does not flicker.
bool gamepad_trigger_latch(bool latch, std::int16_t value) {
    const float level = static_cast<float>(value) / 32767.0f;
    if (level >= 0.75f) return true;
    if (level <= 0.65f) return false;
    // Between the thresholds the old state stands. A raw value of 24576 or more turns the latch on
    // and 21298 or less turns it off, so 23000 stays on after a full pull but stays off on the way
    // up.
    return latch;
}

// The 16-bit range reaches one step further below zero than above it. With a divisor for each
// side, -32768 and 32767 give exactly -1 and 1.
float gamepad_axis_unit(std::int16_t v) { return v < 0 ? static_cast<float>(v) / 32768.0f : static_cast<float>(v) / 32767.0f; }

std::uint8_t gamepad_stick_byte(float c) {
    const float held = std::clamp(c, -1.0f, 1.0f);
    // Maps -1 to 0 (floor of 0.5), rest to 128 and 1 to 255 (floor of 255.5).
    return static_cast<std::uint8_t>(std::clamp(std::floor(held * 127.5f + 128.0f), 0.0f, 255.0f));
}

// A round stick's full deflection reaches the corners of the console's square stick range.
std::pair<std::uint8_t, std::uint8_t> gamepad_square_stick(std::int16_t raw_x, std::int16_t raw_y) {
    float x = gamepad_axis_unit(raw_x);
    float y = gamepad_axis_unit(raw_y);
    const float m = std::max(std::fabs(x), std::fabs(y));
    // A stick at exact rest would otherwise divide by zero below.
    if (m == 0.0f) {
        x = y = 0.0f;
    } else {
        // Stretches the vector so that its longer axis equals its length, capped at 1. A full
        // diagonal of (0.707, 0.707) has length 1 and scale 1.414, which gives (1, 1) and the
        // bytes 255, 255. A straight push has scale 1 and is unchanged.
        const float scale = std::min(std::sqrt(x * x + y * y), 1.0f) / m;
        x *= scale;
        y *= scale;
    }
    return {gamepad_stick_byte(x), gamepad_stick_byte(y)};
}

}  // namespace

GamepadPoller::GamepadPoller(bool focused) : focused_(focused) {}

GamepadPoller::~GamepadPoller() {
    // The handles must close while the subsystem still runs. Left to the member's own destruction,
    // they would close after the quit call.
    controllers_.clear();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

bool GamepadPoller::take_event(const SDL_Event& event) {
    switch (event.type) {
    case SDL_CONTROLLERAXISMOTION:
        queue_event({ControllerEvent::Kind::AxisMotion, event.caxis.which, event.caxis.value});
        return true;
    case SDL_CONTROLLERBUTTONDOWN:
        queue_event({ControllerEvent::Kind::ButtonDown, event.cbutton.which, 0});
        return true;
    // `which` is a device index here but an instance id in the other events. Joysticks without a
    // controller mapping arrive this way too, so `open_gamepad` tests for one.
    case SDL_JOYDEVICEADDED:
        queue_event({ControllerEvent::Kind::DeviceAdded, event.jdevice.which, 0});
        return true;
    case SDL_CONTROLLERDEVICEREMOVED:
        queue_event({ControllerEvent::Kind::DeviceRemoved, event.cdevice.which, 0});
        return true;
    case SDL_CONTROLLERDEVICEREMAPPED:
        queue_event({ControllerEvent::Kind::DeviceRemapped, event.cdevice.which, 0});
        return true;
    default:
        return false;
    }
}

std::vector<ControllerDescription> GamepadPoller::controllers() const {
    std::vector<ControllerDescription> out;
    for (const OpenController& c : controllers_) {
        const char* name = SDL_GameControllerName(c.handle.get());
        // SDL may give no name, and a string must not be built from null.
        out.push_back(ControllerDescription{.name = name ? name : "",
                                            .instance_id = c.instance_id,
                                            .vendor = SDL_GameControllerGetVendor(c.handle.get()),
                                            .product = SDL_GameControllerGetProduct(c.handle.get())});
    }
    return out;
}

std::expected<std::unique_ptr<GamepadPoller>, std::string> start_gamepads(bool focused) {
    // Set before the subsystem starts. Events then arrive without focus as well, and
    // `poll_gamepads` itself decides what to ignore.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return std::unexpected(std::string(SDL_GetError()));
    return std::make_unique<GamepadPoller>(focused);
}

void open_gamepad(GamepadPoller& poller, std::int32_t device_index) {
    const auto log = gamepad_log();
    if (!SDL_IsGameController(device_index)) {
        log.info("SDL joystick {} has no controller mapping", device_index);
        return;
    }
    // Owns the handle from the moment it opens, so the early returns below close it.
    GamepadPoller::OpenController opened;
    opened.handle.reset(SDL_GameControllerOpen(device_index));
    if (!opened.handle) {
        log.warn("cannot open SDL controller {}: {}", device_index, SDL_GetError());
        return;
    }
    // A controller pulled out while it opens has no instance id: skipped, it cannot be read anyway.
    const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(opened.handle.get()));
    if (id < 0) {
        log.warn("cannot identify SDL controller {}: {}", device_index, SDL_GetError());
        return;
    }
    opened.instance_id = id;
    const auto same = [&](const GamepadPoller::OpenController& c) { return c.instance_id == id; };
    // Opening an open device hands out the same controller again; dropping the new handle releases that hold.
    if (std::any_of(poller.controllers_.begin(), poller.controllers_.end(), same)) return;
    const char* name = SDL_GameControllerName(opened.handle.get());
    log.info("gamepad {} connected: {} SDL USB {:04x}:{:04x}", id, name ? name : "",
              SDL_GameControllerGetVendor(opened.handle.get()), SDL_GameControllerGetProduct(opened.handle.get()));
    // A new controller is only added to the list; it becomes active by its own input, or as the
    // fallback when the active one is removed.
    poller.controllers_.push_back(std::move(opened));
}

input::PadState poll_gamepads(GamepadPoller& poller, std::string* pad_log_line) {
    const auto log = gamepad_log();
    // Clearing after the move makes the queue surely empty, as a moved-from vector promises no
    // particular content. Device events are handled even without focus, so the list of controllers
    // stays current.
    const std::vector<ControllerEvent> events = std::move(poller.pending_);
    poller.pending_.clear();
    for (const ControllerEvent& e : events) {
        switch (e.kind) {
        case ControllerEvent::Kind::AxisMotion:
            // 0x4000 is 16384, about half the way from rest to one end. The magnitude counts, so
            // -16384 takes over while 16383 does not, and slight stick drift cannot steal the
            // active role.
            if (poller.focused_ && std::abs(e.value) >= GAMEPAD_AXIS_WAKE) poller.active_ = e.device;
            break;
        case ControllerEvent::Kind::ButtonDown:
            if (poller.focused_) poller.active_ = e.device;
            break;
        case ControllerEvent::Kind::DeviceAdded:
            open_gamepad(poller, e.device);
            break;
        case ControllerEvent::Kind::DeviceRemoved: {
            log.info("gamepad {} disconnected", e.device);
            std::erase_if(poller.controllers_, [&](const GamepadPoller::OpenController& c) { return c.instance_id == e.device; });
            if (poller.active_ == e.device) {
                poller.active_.reset();
                // Control falls to the controller that has been open longest; with none left, no
                // pad is active.
                if (!poller.controllers_.empty()) poller.active_ = poller.controllers_.front().instance_id;
            }
            break;
        }
        case ControllerEvent::Kind::DeviceRemapped:
            log.info("gamepad {} mapping updated", e.device);
            break;
        }
    }

    input::PadState state;
    // Without focus or an active pad the default state is returned, and `pad_log_line` is left
    // untouched.
    if (!poller.focused_ || !poller.active_) return state;
    const auto found = std::find_if(poller.controllers_.begin(), poller.controllers_.end(),
                                    [&](const GamepadPoller::OpenController& c) { return c.instance_id == *poller.active_; });
    // The active id may belong to a device that was never opened, and a pad may already be
    // unplugged before its removal event has been handled.
    if (found == poller.controllers_.end() || !SDL_GameControllerGetAttached(found->handle.get())) return state;
    SDL_GameController* c = found->handle.get();
    for (const GamepadButtonBit& b : GAMEPAD_BUTTONS)
        if (SDL_GameControllerGetButton(c, b.button)) state.buttons |= b.bit;
    // Updated only when this controller is read, so the latches keep their last state while it is
    // inactive or the game lacks focus.
    found->left_latch = gamepad_trigger_latch(found->left_latch, SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    found->right_latch = gamepad_trigger_latch(found->right_latch, SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    if (found->left_latch) state.buttons |= 0x1;
    if (found->right_latch) state.buttons |= 0x2;
    std::tie(state.left_x, state.left_y) =
        gamepad_square_stick(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX), SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
    std::tie(state.right_x, state.right_y) = gamepad_square_stick(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX),
                                                                  SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
    if (pad_log_line)
        *pad_log_line = fmt::format("SDL pad {} events {} bytes {} {} {} {} buttons {:04x}", found->instance_id, events.size(),
                                    state.left_x, state.left_y, state.right_x, state.right_y, state.buttons);
    return state;
}

}  // namespace ostwend::client
