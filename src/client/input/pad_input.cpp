/*
 * Builds one pad state per call from the game controllers and the held keys. The controller is
 * polled first and its Circle and Cross are exchanged if the caller asks; then each stick that
 * keys drive replaces the controller's, and last the keyboard's buttons are added. The exchange
 * touches only the controller's part, because the keyboard's buttons are worked out with the swap
 * setting already applied.
 */
#include "client/input/pad_input.hpp"

#include "client/input/gamepad.hpp"
#include "client/input/keyboard_stick.hpp"

#include <SDL_scancode.h>

#include <utility>

namespace ostwend::client {

namespace {

// The build stops if one of these keys differs from SDL's scancode, so a plain cast between the
// two stays right for them. Only the listed keys are checked, so a newly used key needs its own
// line.
static_assert(static_cast<int>(PhysicalKey::KeyA) == SDL_SCANCODE_A && static_cast<int>(PhysicalKey::KeyC) == SDL_SCANCODE_C &&
              static_cast<int>(PhysicalKey::KeyD) == SDL_SCANCODE_D && static_cast<int>(PhysicalKey::KeyE) == SDL_SCANCODE_E &&
              static_cast<int>(PhysicalKey::KeyF) == SDL_SCANCODE_F && static_cast<int>(PhysicalKey::KeyI) == SDL_SCANCODE_I &&
              static_cast<int>(PhysicalKey::KeyJ) == SDL_SCANCODE_J && static_cast<int>(PhysicalKey::KeyK) == SDL_SCANCODE_K &&
              static_cast<int>(PhysicalKey::KeyL) == SDL_SCANCODE_L && static_cast<int>(PhysicalKey::KeyM) == SDL_SCANCODE_M &&
              static_cast<int>(PhysicalKey::KeyQ) == SDL_SCANCODE_Q && static_cast<int>(PhysicalKey::KeyS) == SDL_SCANCODE_S &&
              static_cast<int>(PhysicalKey::KeyV) == SDL_SCANCODE_V && static_cast<int>(PhysicalKey::KeyW) == SDL_SCANCODE_W &&
              static_cast<int>(PhysicalKey::KeyX) == SDL_SCANCODE_X && static_cast<int>(PhysicalKey::KeyZ) == SDL_SCANCODE_Z &&
              static_cast<int>(PhysicalKey::Digit1) == SDL_SCANCODE_1 && static_cast<int>(PhysicalKey::Digit2) == SDL_SCANCODE_2 &&
              static_cast<int>(PhysicalKey::Enter) == SDL_SCANCODE_RETURN &&
              static_cast<int>(PhysicalKey::Escape) == SDL_SCANCODE_ESCAPE &&
              static_cast<int>(PhysicalKey::Backspace) == SDL_SCANCODE_BACKSPACE &&
              static_cast<int>(PhysicalKey::ArrowRight) == SDL_SCANCODE_RIGHT &&
              static_cast<int>(PhysicalKey::ArrowLeft) == SDL_SCANCODE_LEFT &&
              static_cast<int>(PhysicalKey::ArrowDown) == SDL_SCANCODE_DOWN && static_cast<int>(PhysicalKey::ArrowUp) == SDL_SCANCODE_UP &&
              static_cast<int>(PhysicalKey::NumpadEnter) == SDL_SCANCODE_KP_ENTER,
              "PhysicalKey values are SDL scancodes");

constexpr std::uint32_t PAD_CIRCLE = 0x20;
constexpr std::uint32_t PAD_CROSS = 0x40;
constexpr std::size_t CIRCLE_PRESSURE = 5;
constexpr std::size_t CROSS_PRESSURE = 6;

struct KeyPadBit {
    PhysicalKey key;
    std::uint32_t bit;
};

// Keys that share a bit are alternatives: Enter and NumpadEnter both give PAD_CIRCLE, and holding
// both sets it once. Z and X are absent because their bits depend on the swap setting.
constexpr KeyPadBit KEY_PAD_BITS[] = {
    {PhysicalKey::ArrowUp, 0x1000},  {PhysicalKey::ArrowDown, 0x4000}, {PhysicalKey::ArrowLeft, 0x8000},
    {PhysicalKey::ArrowRight, 0x2000}, {PhysicalKey::KeyQ, 0x4},       {PhysicalKey::KeyE, 0x8},
    {PhysicalKey::KeyM, 0x10},       {PhysicalKey::KeyF, 0x80},        {PhysicalKey::Digit1, 0x1},
    {PhysicalKey::Digit2, 0x2},      {PhysicalKey::Enter, PAD_CIRCLE}, {PhysicalKey::NumpadEnter, PAD_CIRCLE},
    {PhysicalKey::Backspace, PAD_CROSS}, {PhysicalKey::Escape, PAD_CROSS}, {PhysicalKey::KeyC, 0x200},
    {PhysicalKey::KeyV, 0x400},
};

// Both bits are read before either is written, so 0x1020 becomes 0x1040, and a word with both or
// neither set comes back unchanged.
std::uint32_t swap_circle_cross(std::uint32_t buttons) {
    const std::uint32_t circle = buttons & PAD_CIRCLE;
    const std::uint32_t cross = buttons & PAD_CROSS;
    return (buttons & ~(PAD_CIRCLE | PAD_CROSS)) | (circle ? PAD_CROSS : 0) | (cross ? PAD_CIRCLE : 0);
}

}  // namespace

std::uint32_t keyboard_pad_buttons(const HeldKeys& held, bool swap_confirm_cancel) {
    std::uint32_t buttons = 0;
    for (const KeyPadBit& k : KEY_PAD_BITS)
        if (held.contains(k.key)) buttons |= k.bit;
    // Z and X are the pad's confirm and cancel, so only they follow the swap; Enter and Escape keep their meaning.
    if (held.contains(PhysicalKey::KeyZ)) buttons |= swap_confirm_cancel ? PAD_CIRCLE : PAD_CROSS;
    if (held.contains(PhysicalKey::KeyX)) buttons |= swap_confirm_cancel ? PAD_CROSS : PAD_CIRCLE;
    return buttons;
}

input::PadState read_pad_input(const HeldKeys& held, GamepadPoller* poller, std::string* pad_log_line,
                               bool swap_confirm_cancel) {
    input::PadState state = poller ? poll_gamepads(*poller, pad_log_line) : input::PadState{};
    if (swap_confirm_cancel) {
        state.buttons = swap_circle_cross(state.buttons);
        // The pressures must follow their buttons, or a swapped Cross would carry Circle's
        // pressure.
        if (state.pressure_flag) std::swap(state.pressures[CIRCLE_PRESSURE], state.pressures[CROSS_PRESSURE]);
    }
    // Both axes are replaced together, so keys and controller never mix on one stick; with no
    // value from the keys the controller's axes stay. The right stick is decided separately.
    if (const auto left = keyboard_stick_axes(held, LEFT_STICK_KEYS)) {
        state.left_x = left->x;
        state.left_y = left->y;
    }
    if (const auto right = keyboard_stick_axes(held, RIGHT_STICK_KEYS)) {
        state.right_x = right->x;
        state.right_y = right->y;
    }
    // This has to come after the swap above: merged earlier, Enter's PAD_CIRCLE would turn into
    // PAD_CROSS, and Z and X would be exchanged twice.
    state.buttons |= keyboard_pad_buttons(held, swap_confirm_cancel);
    return state;
}

}  // namespace ostwend::client
