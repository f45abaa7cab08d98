#pragma once

// The physical keys held down, by SDL scancode: what the keyboard gives the pad input.

#include <bitset>
#include <cstdint>

namespace ostwend::client {

/// The physical keys the pad input reads, named by their position on the keyboard; the values are SDL's
/// scancodes (pad_input.cpp checks them against SDL).
enum class PhysicalKey : std::uint8_t {
    KeyA = 4, KeyC = 6, KeyD = 7, KeyE = 8, KeyF = 9, KeyI = 12, KeyJ = 13, KeyK = 14, KeyL = 15, KeyM = 16,
    KeyQ = 20, KeyS = 22, KeyV = 25, KeyW = 26, KeyX = 27, KeyZ = 29, Digit1 = 30, Digit2 = 31, Enter = 40,
    Escape = 41, Backspace = 42, ArrowRight = 79, ArrowLeft = 80, ArrowDown = 81, ArrowUp = 82, NumpadEnter = 88,
};

/// The set of held physical keys; scancodes at or above KEY_CODE_COUNT are never held.
class HeldKeys {
public:
    static constexpr std::size_t KEY_CODE_COUNT = 512;

    void press(std::uint32_t scancode) {
        if (scancode < KEY_CODE_COUNT) keys_.set(scancode);
    }
    void release(std::uint32_t scancode) {
        if (scancode < KEY_CODE_COUNT) keys_.reset(scancode);
    }
    void press(PhysicalKey key) { press(static_cast<std::uint32_t>(key)); }
    bool contains(PhysicalKey key) const { return keys_.test(static_cast<std::size_t>(key)); }
    bool empty() const { return keys_.none(); }

    friend bool operator==(const HeldKeys&, const HeldKeys&) = default;

private:
    std::bitset<KEY_CODE_COUNT> keys_;
};

}  // namespace ostwend::client
