/*
 * Drives the gamepad poller from end to end with virtual controllers that SDL itself provides, so
 * no hardware is needed. A pad object sets raw joystick axes and buttons, the fixture pumps SDL
 * and hands its events to the poller, and the polled state is compared with expected button bits
 * and stick bytes. The fixture also catches log lines in a string stream, because connected,
 * disconnected and skipped devices are checked by their messages. A change to a pad shows only
 * after the next pump, so the tests set a pad first and poll afterwards.
 */
#include "client/input/gamepad.hpp"
#include "client/input/pad_input.hpp"

#include "platform/logging.hpp"

#include <SDL.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

namespace ostwend::client {
namespace {

constexpr int AXES = SDL_CONTROLLER_AXIS_MAX;
// Reaches up to the last D-pad direction, so the tests can use SDL's controller constants directly
// as raw joystick button numbers.
constexpr int BUTTONS = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1;

/// A virtual controller of SDL's own; its device index is what SDL assigned.
struct VirtualPad {
    int device_index = -1;
    SDL_Joystick* joystick = nullptr;

    // The default type gets a controller mapping from SDL, while SDL_JOYSTICK_TYPE_UNKNOWN leaves
    // a plain joystick without one. Failures use EXPECT because the ASSERT macros contain a return
    // that does not compile in a constructor.
    explicit VirtualPad(Uint16 type = SDL_JOYSTICK_TYPE_GAMECONTROLLER, const char* name = "Ostwend test pad") {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = type;
        desc.naxes = AXES;
        desc.nbuttons = BUTTONS;
        desc.vendor_id = 0x1234;
        desc.product_id = 0x5678;
        desc.name = name;
        device_index = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(device_index, 0) << SDL_GetError();
        joystick = SDL_JoystickOpen(device_index);
        EXPECT_NE(joystick, nullptr) << SDL_GetError();
    }
    ~VirtualPad() { detach(); }
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    SDL_JoystickID id() const { return SDL_JoystickInstanceID(joystick); }
    void axis(int a, Sint16 v) const { EXPECT_EQ(SDL_JoystickSetVirtualAxis(joystick, a, v), 0) << SDL_GetError(); }
    /// A trigger's controller value (0..32767): SDL's mapping spreads the joystick's full axis over that range.
    void trigger(int a, int v) const { axis(a, static_cast<Sint16>(std::clamp(2 * v - 32768, -32768, 32767))); }
    void button(int b, bool down) const { EXPECT_EQ(SDL_JoystickSetVirtualButton(joystick, b, down ? 1 : 0), 0); }
    // A second call does nothing, so a test may unplug a pad early and still let the destructor
    // run.
    void detach() {
        if (!joystick) return;
        // Read before the close, because the instance id comes from the open joystick handle.
        const SDL_JoystickID instance = id();
        SDL_JoystickClose(joystick);
        joystick = nullptr;
        // Device indices can shift when another device goes, so the current index is found through
        // the instance id, which stays fixed.
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == instance) SDL_JoystickDetachVirtual(i);
    }
};

class GamepadTest : public ::testing::Test {
protected:
    // The dummy video driver must be in the environment before SDL starts, so that no display is
    // needed.
    void SetUp() override {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        auto started = start_gamepads(true);
        ASSERT_TRUE(started.has_value()) << started.error();
        poller = std::move(*started);
        log = platform::logger("ostwend_client::gamepad");
        log->set_level(spdlog::level::info);
        sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(lines);
        // Message text only: logged() looks for the text followed directly by a newline, so it
        // pins the end of a line but not its start.
        sink->set_pattern("%v");
        log->sinks().push_back(sink);
    }
    void TearDown() override {
        // After a failed start GoogleTest skips the test body but still runs this, with log unset.
        // The sink refers to the fixture's stream, so it has to leave the logger before the
        // fixture is destroyed.
        if (log) std::erase(log->sinks(), sink);
    }

    /// What the window loop will do: pump SDL and hand the controller events to the poller.
    void pump() {
        SDL_PumpEvents();
        SDL_Event event;
        while (SDL_PollEvent(&event)) poller->take_event(event);
    }
    input::PadState poll(std::string* line = nullptr) {
        pump();
        return poll_gamepads(*poller, line);
    }
    bool logged(const std::string& text) const { return lines.str().find(text + "\n") != std::string::npos; }

    std::unique_ptr<GamepadPoller> poller;
    std::shared_ptr<spdlog::logger> log;
    std::ostringstream lines;
    std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink;
};

TEST_F(GamepadTest, ButtonsTriggersAndSquareSticks) {
    VirtualPad pad;
    EXPECT_EQ(poll(), input::PadState{}) << "connected, but no button pressed yet";
    EXPECT_TRUE(logged("gamepad " + std::to_string(pad.id()) + " connected: Ostwend test pad SDL USB 1234:5678"))
        << lines.str();
    ASSERT_EQ(poller->controllers().size(), 1u);
    EXPECT_EQ(poller->controllers()[0].vendor, 0x1234);

    const struct {
        int button;
        std::uint32_t bit;
    } buttons[] = {
        {SDL_CONTROLLER_BUTTON_A, 0x40},           {SDL_CONTROLLER_BUTTON_B, 0x20},
        {SDL_CONTROLLER_BUTTON_X, 0x80},           {SDL_CONTROLLER_BUTTON_Y, 0x10},
        {SDL_CONTROLLER_BUTTON_BACK, 0x100},       {SDL_CONTROLLER_BUTTON_START, 0x800},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, 0x200},  {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 0x400},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0x4}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 0x8},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, 0x1000},   {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0x4000},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0x8000}, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0x2000},
        {SDL_CONTROLLER_BUTTON_GUIDE, 0},
    };
    // Each button is let go before the next one, so a poll shows one bit at a time. The guide
    // button is expected to give no bit at all.
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.button);
        pad.button(b.button, true);
        EXPECT_EQ(poll().buttons, b.bit);
        pad.button(b.button, false);
        EXPECT_EQ(poll().buttons, 0u);
    }
    EXPECT_EQ(poller->active(), pad.id());

    // The trigger latches on at 0.75 and off at 0.65.
    const struct {
        int value;
        std::uint32_t buttons;
    } triggers[] = {{22937, 0}, {26214, 0x1}, {22937, 0x1}, {21298, 0}, {32767, 0x1}, {0, 0}};
    // As fractions of 32767 the first four values are 0.70, 0.80, 0.70 and just under 0.65, so
    // 0.70 reads as released on the way up and as still pressed on the way down.
    for (const auto& t : triggers) {
        SCOPED_TRACE(t.value);
        pad.trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT, t.value);
        EXPECT_EQ(poll().buttons, t.buttons);
    }
    pad.trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 30000);
    EXPECT_EQ(poll().buttons, 0x2u);
    pad.trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0);

    const struct {
        const char* name;
        Sint16 x, y;
        std::uint8_t bx, by;
    } sticks[] = {
        {"centre", 0, 0, 128, 128},
        {"full left", -32768, 0, 0, 128},
        {"full down", 0, 32767, 128, 255},
        {"half right", 16384, 0, 191, 128},
        {"the round edge at 45 degrees reaches the corner", 23170, -23170, 255, 0},
        {"the square corner stays in it", 32767, 32767, 255, 255},
    };
    // Both sticks get the same position. 23170 is 32767 times 0.7071, the most a round stick
    // reaches on each axis at 45 degrees, and it must already give the full 255 and 0. A stick
    // that really reaches the square corner must not run past 255.
    for (const auto& s : sticks) {
        SCOPED_TRACE(s.name);
        pad.axis(SDL_CONTROLLER_AXIS_LEFTX, s.x);
        pad.axis(SDL_CONTROLLER_AXIS_LEFTY, s.y);
        pad.axis(SDL_CONTROLLER_AXIS_RIGHTX, s.x);
        pad.axis(SDL_CONTROLLER_AXIS_RIGHTY, s.y);
        const input::PadState state = poll();
        EXPECT_EQ((std::array{state.left_x, state.left_y, state.right_x, state.right_y}),
                  (std::array{s.bx, s.by, s.bx, s.by}));
        EXPECT_EQ(state.analog_flag, 1);
        EXPECT_EQ(state.pressure_flag, 0);
    }

    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    pad.axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
    pad.button(SDL_CONTROLLER_BUTTON_A, true);
    std::string line;
    poll(&line);
    // Three events are the two axis changes and the button since the last poll. The right stick
    // was left in the corner by the last table row, hence 255 255.
    EXPECT_EQ(line, "SDL pad " + std::to_string(pad.id()) + " events 3 bytes 128 128 255 255 buttons 0040");
}

TEST_F(GamepadTest, TheControllerLastUsedDrivesTheGame) {
    VirtualPad first;
    VirtualPad second;
    poll();
    ASSERT_EQ(poller->controllers().size(), 2u);
    // Being connected is not enough to become active; that takes input.
    EXPECT_EQ(poller->active(), std::nullopt);

    second.button(SDL_CONTROLLER_BUTTON_B, true);
    EXPECT_EQ(poll().buttons, 0x20u);
    EXPECT_EQ(poller->active(), second.id());
    // A small push of the other controller does not take over; a push past a quarter of the range does.
    first.axis(SDL_CONTROLLER_AXIS_LEFTX, 0x3FFF);
    EXPECT_EQ(poll().buttons, 0x20u);
    first.axis(SDL_CONTROLLER_AXIS_LEFTX, -0x4000);
    // The second pad still holds B, but only the active controller's buttons count.
    EXPECT_EQ(poll().buttons, 0u);
    EXPECT_EQ(poller->active(), first.id());

    // Without the window's focus nothing drives the game and nothing takes over.
    poller->set_focused(false);
    second.button(SDL_CONTROLLER_BUTTON_Y, true);
    // The first pad's stick is still pushed to -0x4000, so an empty state shows that its input is
    // held back too.
    EXPECT_EQ(poll(), input::PadState{});
    EXPECT_EQ(poller->active(), first.id());
    poller->set_focused(true);

    // The keyboard adds to the active controller; with the swap its Circle becomes Cross.
    HeldKeys held;
    held.press(PhysicalKey::KeyW);
    second.button(SDL_CONTROLLER_BUTTON_Y, false);
    second.button(SDL_CONTROLLER_BUTTON_B, false);
    first.button(SDL_CONTROLLER_BUTTON_B, true);
    // Only pumps, since read_pad_input is handed the poller and reads the state itself.
    pump();
    const input::PadState merged = read_pad_input(held, poller.get(), nullptr, true);
    EXPECT_EQ(merged.buttons, 0x40u);
    // The first pad's stick is still half left, yet x comes out centred: the held W key sets the
    // whole left stick, with 127 as the keyboard's centre where the pad's is 128.
    EXPECT_EQ(merged.left_x, 127);
    EXPECT_EQ(merged.left_y, 0);

    // Removing the active controller hands the game to the first one left.
    const SDL_JoystickID first_id = first.id();
    // Both ids are kept now, because detach() drops the handle that id() reads.
    const SDL_JoystickID second_id = second.id();
    first.detach();
    poll();
    EXPECT_TRUE(logged("gamepad " + std::to_string(first_id) + " disconnected")) << lines.str();
    // The second pad takes over here without any new input.
    EXPECT_EQ(poller->active(), second_id);
    second.detach();
    EXPECT_EQ(poll(), input::PadState{});
    EXPECT_EQ(poller->active(), std::nullopt);
    EXPECT_TRUE(poller->controllers().empty());
}

TEST_F(GamepadTest, JoysticksWithoutAMappingAreSkipped) {
    VirtualPad stick(SDL_JOYSTICK_TYPE_UNKNOWN, "Ostwend test stick");
    poll();
    EXPECT_TRUE(logged("SDL joystick " + std::to_string(stick.device_index) + " has no controller mapping")) << lines.str();
    EXPECT_TRUE(poller->controllers().empty());
    // A second added event for an open controller keeps one entry.
    VirtualPad pad;
    poll();
    // Queued straight into the poller, so the same device index is announced again without SDL.
    // The plain stick is still attached and must not be counted either.
    poller->queue_event({ControllerEvent::Kind::DeviceAdded, pad.device_index, 0});
    poll();
    EXPECT_EQ(poller->controllers().size(), 1u);
}

}  // namespace
}  // namespace ostwend::client
