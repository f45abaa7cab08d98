/*
 * Checks how held keys and written press commands become pad input. Held keys are turned into
 * stick bytes through a table for each stick, and into a full pad state with button bits, where an
 * optional swap exchanges two of the keys. Text tokens are parsed into entries that give a frame
 * range and a button, a stick position or a named hook.
 */
#include "client/input/keyboard_stick.hpp"
#include "client/input/pad_input.hpp"
#include "client/input/press_tokens.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>

namespace ostwend::client {
namespace {

using K = PhysicalKey;

HeldKeys holding(std::initializer_list<PhysicalKey> keys) {
    HeldKeys held;
    for (const PhysicalKey k : keys) held.press(k);
    return held;
}

TEST(KeyboardStick, HeldKeysGiveStickBytes) {
    using Axes = std::optional<StickAxes>;
    // A stick with no key of its table held gives no value, while one held key sets both axes, the
    // idle one to 127. Opposite keys cancel but still count as held: W with S gives 127, 127 and
    // not an empty result. A diagonal keeps full deflection on both axes, so W with D is 255, 0.
    const struct {
        const char* name;
        HeldKeys held;
        Axes left;
        Axes right;
    } cases[] = {
        {"no key", {}, std::nullopt, std::nullopt},
        {"keys outside both tables", holding({K::KeyZ, K::ArrowUp}), std::nullopt, std::nullopt},
        {"W", holding({K::KeyW}), StickAxes{127, 0}, std::nullopt},
        {"S", holding({K::KeyS}), StickAxes{127, 255}, std::nullopt},
        {"A", holding({K::KeyA}), StickAxes{0, 127}, std::nullopt},
        {"D", holding({K::KeyD}), StickAxes{255, 127}, std::nullopt},
        {"I", holding({K::KeyI}), std::nullopt, StickAxes{127, 0}},
        {"K", holding({K::KeyK}), std::nullopt, StickAxes{127, 255}},
        {"J", holding({K::KeyJ}), std::nullopt, StickAxes{0, 127}},
        {"L", holding({K::KeyL}), std::nullopt, StickAxes{255, 127}},
        {"W with D, not scaled", holding({K::KeyW, K::KeyD}), StickAxes{255, 0}, std::nullopt},
        {"S with A", holding({K::KeyS, K::KeyA}), StickAxes{0, 255}, std::nullopt},
        {"W with S cancel but still read", holding({K::KeyW, K::KeyS}), StickAxes{127, 127}, std::nullopt},
        {"all four", holding({K::KeyW, K::KeyS, K::KeyA, K::KeyD}), StickAxes{127, 127}, std::nullopt},
        {"A, D and W", holding({K::KeyA, K::KeyD, K::KeyW}), StickAxes{127, 0}, std::nullopt},
        {"both sticks", holding({K::KeyW, K::KeyL}), StickAxes{127, 0}, StickAxes{255, 127}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keyboard_stick_axes(c.held, LEFT_STICK_KEYS), c.left);
        EXPECT_EQ(keyboard_stick_axes(c.held, RIGHT_STICK_KEYS), c.right);
    }
}

TEST(KeyboardPad, KeysAndSticksMakeThePadState) {
    // The twelve button keys together give 0xF69F, which is twelve bits. The swap exchanges only Z
    // and X, between 0x40 and 0x20; Enter stays 0x20 when swapped. A stick that no key moves keeps
    // its default, and a key on it writes both axes, so W alone sets left_x to 127 as well.
    const struct {
        const char* name;
        HeldKeys held;
        bool swap;
        input::PadState state;
    } cases[] = {
        {"nothing held", {}, false, input::PadState{}},
        {"the button keys",
         holding({K::ArrowUp, K::ArrowDown, K::ArrowLeft, K::ArrowRight, K::KeyQ, K::KeyE, K::KeyM, K::KeyF, K::Digit1,
                  K::Digit2, K::KeyC, K::KeyV}),
         false,
         input::PadState{.buttons = 0xF000 | 0x4 | 0x8 | 0x10 | 0x80 | 0x1 | 0x2 | 0x200 | 0x400}},
        {"Z is Cross, X is Circle", holding({K::KeyZ}), false, input::PadState{.buttons = 0x40}},
        {"X", holding({K::KeyX}), false, input::PadState{.buttons = 0x20}},
        {"swapped: Z gives Circle", holding({K::KeyZ}), true, input::PadState{.buttons = 0x20}},
        {"swapped: X gives Cross", holding({K::KeyX}), true, input::PadState{.buttons = 0x40}},
        {"swapped: Enter still gives Circle", holding({K::Enter}), true, input::PadState{.buttons = 0x20}},
        {"swapped: the other confirm and cancel keys keep theirs", holding({K::NumpadEnter, K::Backspace, K::Escape}),
         true, input::PadState{.buttons = 0x60}},
        {"W moves the whole left stick", holding({K::KeyW}), false, input::PadState{.left_x = 127, .left_y = 0}},
        {"W with S centres at 127", holding({K::KeyW, K::KeyS}), false, input::PadState{.left_x = 127, .left_y = 127}},
        {"the right stick", holding({K::KeyJ, K::KeyK}), false, input::PadState{.right_x = 0, .right_y = 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The marker text shows that the call leaves this string alone when its second argument is
        // null; an empty start could not tell that from clearing it.
        std::string line = "untouched";
        EXPECT_EQ(read_pad_input(c.held, nullptr, &line, c.swap), c.state);
        EXPECT_EQ(line, "untouched");
    }
}

TEST(PressTokens, TokensBecomeEntriesOrTheirErrors) {
    // A single frame fills both ends of the range, so +5 gives 5 to 5. Names ignore case, and
    // hooks are stored in lower case. A stick press puts the other axis at 128, unlike the 127
    // that held keys give. Frame numbers stop at 4294967295, and a range needs digits directly on
    // both sides of its dash.
    const struct {
        const char* token;
        std::optional<PressEntry> entry;
        std::string error;
    } cases[] = {
        {"120-180:Cross", PressEntry{.first_frame = 120, .last_frame = 180, .buttons = 0x40}, ""},
        {"+5:O", PressEntry{.first_frame = 5, .last_frame = 5, .buttons = 0x20}, ""},
        {"3:START", PressEntry{.first_frame = 3, .last_frame = 3, .buttons = 0x800}, ""},
        {"0:r3", PressEntry{.buttons = 0x400}, ""},
        {"7:LLeft", PressEntry{.first_frame = 7, .last_frame = 7, .stick = PressStick::Left, .stick_x = 0, .stick_y = 128}, ""},
        {"7:rdown", PressEntry{.first_frame = 7, .last_frame = 7, .stick = PressStick::Right, .stick_x = 128, .stick_y = 255}, ""},
        {"1-2:GateOut", PressEntry{.first_frame = 1, .last_frame = 2, .hook = "gateout"}, ""},
        {"9:gofield", PressEntry{.first_frame = 9, .last_frame = 9, .hook = "gofield"}, ""},
        {"4294967295:x", PressEntry{.first_frame = 4294967295u, .last_frame = 4294967295u, .buttons = 0x40}, ""},
        {"120", std::nullopt, "120: want FRAME:BUTTON"},
        {"x:cross", std::nullopt, "x:cross: bad frame"},
        {"4294967296:x", std::nullopt, "4294967296:x: bad frame"},
        {"-3:x", std::nullopt, "-3:x: bad frame"},
        {"1-:x", std::nullopt, "1-:x: bad frame"},
        {"1- 2:x", std::nullopt, "1- 2:x: bad frame"},
        {"5:jump", std::nullopt, "5:jump: unknown button"},
        {"5:", std::nullopt, "5:: unknown button"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.token);
        const auto parsed = parse_press_token(c.token);
        if (c.entry) {
            ASSERT_TRUE(parsed.has_value()) << parsed.error();
            EXPECT_EQ(*parsed, *c.entry);
        } else {
            ASSERT_FALSE(parsed.has_value());
            // Each error starts with the whole token, so the token 5: with its empty name reads as
            // 5:: in the message, its own colon followed by the separator.
            EXPECT_EQ(parsed.error(), c.error);
        }
    }
    EXPECT_EQ(button_bit("triangle"), 0x10u);
    // This lookup takes lower-case names, while the token 3:START above is accepted, so a caller
    // that ignores case must fold the name before asking here.
    EXPECT_EQ(button_bit("Triangle"), std::nullopt);
    EXPECT_EQ(button_bit(""), std::nullopt);
}

}  // namespace
}  // namespace ostwend::client
