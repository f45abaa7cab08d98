/*
 * Checks how a pad snapshot becomes a packet, how the reader works on it inside an emulated
 * address range, and what comes out as the game's record and the raw record. Tests either drive a
 * fresh PadHost through step_pad_reader, which takes the snapshot and the fields per step, or set
 * the snapshot and the reader's bytes by hand and call run_pad_reader. The host keeps held
 * buttons, counters and the reader's state between steps, so steps that share a host depend on
 * their order. Angles are compared as float bit patterns and must match exactly.
 */
#include "input/pad_host.hpp"

#include "data/native/native_atan.hpp"
#include "support/elf_builder.hpp"
#include "support/lathrim_fixture.hpp"
#include "support/sound_disc.hpp"
#include "support/test_paths.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostwend::input {
namespace {

using data::NativeFloat;

// First byte of the controller structure. The errors expected below place it at 0x01100318, since
// a read at C + 165 is reported as 011003bd. The structure is 168 bytes long, so C + 167 is its
// last byte.
constexpr std::uint32_t C = PAD_CONTROLLER_ADDRESS;
// Button bits as a snapshot holds them, set while pressed; the packet carries them inverted. The
// four directions fill the top nibble of the 16 bits, from 1 for UP to 8 for LEFT.
constexpr std::uint32_t UP = 0x1000, RIGHT = 0x2000, DOWN = 0x4000, LEFT = 0x8000, CIRCLE = 0x20, CROSS = 0x40;
// Angles of the synthetic disc's tables.
constexpr std::uint32_t PI = 0x40490fdb, HALF_PI = 0x3fc90fdb, QUARTER_PI = 0x3f490fdb;

// A failed build is recorded as a test failure and a default host is handed back, so the caller
// never reads a missing value. Every call gives separate state, which keeps the buttons held in
// one case out of the next.
PadHost synthetic_host() {
    auto host = new_pad_host(support::synthetic_quil_01());
    EXPECT_TRUE(host.has_value()) << host.error().text();
    return host.value_or(PadHost{});
}

// 128 is the centre of an axis, so the defaults leave both sticks at rest. An axis value of 255 is
// an offset of 127, and 0 is an offset of -128. The analog flag keeps its PadState default here,
// while digital() clears it.
PadState analog(std::uint32_t buttons, std::uint8_t lx = 128, std::uint8_t ly = 128, std::uint8_t rx = 128,
                std::uint8_t ry = 128) {
    return PadState{.buttons = buttons, .left_x = lx, .left_y = ly, .right_x = rx, .right_y = ry};
}

PadState digital(std::uint32_t buttons) { return PadState{.buttons = buttons, .analog_flag = 0}; }

/// The fields of a pad record a case pins; the delay counter and pressures have cases of their own.
struct Moves {
    // The zero defaults let a case leave out whatever must be zero: {} expects nothing held, no
    // edges and no movement.
    std::uint32_t held = 0, pressed = 0, released = 0, repeat = 0;
    std::uint32_t angle = 0;
    std::uint8_t strength = 0;
    std::uint32_t right_angle = 0;
    std::uint8_t right_strength = 0;
    friend bool operator==(const Moves&, const Moves&) = default;
};

// Angles are taken as bits, so the comparison has no tolerance and would even tell 0.0 from -0.0.
Moves moves_of(const PadFrame& f) {
    return Moves{f.held, f.pressed, f.released, f.repeat, f.movement_angle.bits, f.movement_strength,
                 f.right_stick_angle.bits, f.right_stick_strength};
}

std::string describe(const Moves& m) {
    return "held " + std::to_string(m.held) + " pressed " + std::to_string(m.pressed) + " released " +
           std::to_string(m.released) + " repeat " + std::to_string(m.repeat) + " angle " + std::to_string(m.angle) +
           " strength " + std::to_string(m.strength) + " right " + std::to_string(m.right_angle) + "/" +
           std::to_string(m.right_strength);
}

// Callers pass the horizontal offset as y and the vertical one as x, so straight down is angle 0
// and right is pi/2. The arithmetic goes through the native_ functions because a host library's
// atan2 may differ in the last bits.
std::uint32_t atan2_bits(std::int32_t y, std::int32_t x) {
    return data::native_atan2(data::native_i32_to_f32(y), data::native_i32_to_f32(x)).bits;
}

TEST(PadReader, TurnsPadStatesIntoTheGamesRecords) {
    // The stick straight up lies below the angle floor, so a turn is added; (255, 128) points at pi/2.
    const std::uint32_t up_stick = data::native_plus(NativeFloat{atan2_bits(-28, -128)}, NativeFloat{0x40c90fdb}).bits;
    // For up_stick above, the stick at (100, 0) has offsets -28 and -128, which give about -2.926;
    // adding 2 pi makes it about 3.357. The stick at (0, 0) in the table gives about -2.356 and is
    // expected without the added turn.
    const std::uint32_t right_stick = atan2_bits(127, 0);
    // The steps of a case run in order on one host, so pressed and released are differences from
    // the step before. UP followed by UP | RIGHT expects only RIGHT as pressed, and a following
    // step with no buttons expects both as released.
    struct Step {
        PadState state;
        Moves game;
        Moves raw;
    };
    // The two records part ways in these cases: the D-pad's angle and strength and the stick's
    // sector bits go into the game's record only, and Circle clears the repeat of the raw one
    // only. With D-pad movement disabled the D-pad buttons are still reported, but they give no
    // angle and no strength.
    const struct {
        const char* name;
        bool disable_dpad_movement;
        std::vector<Step> steps;
    } cases[] = {
        {"no controller, no key", false, {{analog(0), {}, {}}}},
        {"digital pad: the D-pad angle, then released",
         false,
         {{digital(UP), {UP, UP, 0, UP, PI, 255}, {UP, UP, 0, UP, 0, 0}},
          {digital(UP | RIGHT), {UP | RIGHT, RIGHT, 0, UP | RIGHT, 0x4016cbe4, 255}, {UP | RIGHT, RIGHT, 0, UP | RIGHT}},
          {digital(0), {0, 0, UP | RIGHT, 0}, {0, 0, UP | RIGHT, 0}}}},
        {"digital pad with opposite directions has no angle",
         false,
         {{digital(UP | DOWN), {UP | DOWN, UP | DOWN, 0, UP | DOWN, 0, 0}, {UP | DOWN, UP | DOWN, 0, UP | DOWN}}}},
        {"analog pad at rest falls back to the D-pad; the raw record keeps the stick",
         false,
         {{analog(DOWN | RIGHT), {DOWN | RIGHT, DOWN | RIGHT, 0, DOWN | RIGHT, QUARTER_PI, 255},
           {DOWN | RIGHT, DOWN | RIGHT, 0, DOWN | RIGHT, 0, 0}}}},
        {"a stick inside the dead zone is at rest", false, {{analog(0, 170, 90, 100, 160), {}, {}}}},
        {"the stick's angle adds its sector's D-pad bits to the game's word",
         false,
         {{analog(0, 255, 128), {LEFT, LEFT, 0, LEFT, right_stick, 251}, {0, 0, 0, 0, right_stick, 251}},
          {analog(0, 100, 0), {UP, UP, LEFT, UP, up_stick, 255}, {0, 0, 0, 0, up_stick, 255}},
          // The last sector gives Right alone, as the game does, not Up and Right.
          {analog(0, 0, 0), {RIGHT, RIGHT, UP, RIGHT, atan2_bits(-128, -128), 255},
           {0, 0, 0, 0, atan2_bits(-128, -128), 255}}}},
        {"a held D-pad direction keeps its bits against the stick",
         false,
         {{analog(DOWN, 255, 128), {DOWN, DOWN, 0, DOWN, right_stick, 251}, {DOWN, DOWN, 0, DOWN, right_stick, 251}}}},
        {"the right stick has its own angle and strength",
         false,
         {{analog(CROSS, 128, 128, 255, 128), {CROSS, CROSS, 0, CROSS, 0, 0, right_stick, 251},
           {CROSS, CROSS, 0, CROSS, 0, 0, right_stick, 251}}}},
        {"movement from the sticks only",
         true,
         {{analog(UP), {UP, UP, 0, UP, 0, 0}, {UP, UP, 0, UP, 0, 0}},
          {analog(UP, 255, 128), {UP, 0, 0, 0, right_stick, 251}, {UP, 0, 0, 0, right_stick, 251}},
          {digital(UP), {UP, 0, 0, 0, 0, 0}, {UP, 0, 0, 0, 0, 0}}}},
        {"Circle pressed clears the raw repeat",
         false,
         {{analog(CIRCLE), {CIRCLE, CIRCLE, 0, CIRCLE}, {CIRCLE, CIRCLE, 0, 0}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PadHost host = synthetic_host();
        host.disable_dpad_movement = c.disable_dpad_movement;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i + 1));
            const auto frames = step_pad_reader(host, c.steps[i].state, 1);
            ASSERT_TRUE(frames.has_value()) << frames.error().message;
            EXPECT_EQ(moves_of(frames->game), c.steps[i].game) << describe(moves_of(frames->game));
            EXPECT_EQ(moves_of(frames->raw), c.steps[i].raw) << describe(moves_of(frames->raw));
        }
    }
}

TEST(PadReader, RepeatsAHeldButtonAfterTheDelayThenEveryFewSteps) {
    // A new press repeats at once, on step 1. The delay counter then grows by one a step and
    // reaches 15 on step 16, and the next repeat follows one period later: 16 + 5 = 21 with one
    // field a step, 16 + 3 = 19 with two. The delay is the same number of steps in both cases;
    // only the period changes with the fields.
    const struct {
        const char* name;
        std::uint32_t fields_per_step;
        std::vector<int> repeat_steps;
    } cases[] = {
        {"59.94 steps a second", 1, {1, 21, 26, 31, 36}},
        {"29.97 steps a second", 2, {1, 19, 22, 25, 28, 31, 34}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PadHost host = synthetic_host();
        std::vector<int> game_repeats, raw_repeats;
        for (int step = 1; step <= 36; ++step) {
            const auto frames = step_pad_reader(host, analog(CROSS), c.fields_per_step);
            ASSERT_TRUE(frames.has_value()) << frames.error().message;
            if (frames->game.repeat) game_repeats.push_back(step);
            if (frames->raw.repeat) raw_repeats.push_back(step);
            EXPECT_EQ(frames->game.delay_counter, std::min(step - 1, 15));
            EXPECT_EQ(frames->game.pressed, step == 1 ? CROSS : 0);
        }
        EXPECT_EQ(game_repeats, c.repeat_steps);
        EXPECT_EQ(raw_repeats, c.repeat_steps);
    }
}

TEST(PadReader, PressurePacketsCarryTheirPressures) {
    PadState pressed = analog(CROSS, 255, 128);
    pressed.pressure_flag = 1;
    // The values run from 5 to 115, with no zero and no two alike, so a lost or swapped byte
    // shows.
    for (std::uint8_t i = 0; i < 12; ++i) pressed.pressures[i] = static_cast<std::uint8_t>(10 * i + 5);
    PadState analog_only = pressed;
    // The pressures stay filled in while the flag is cleared, so zeros in the result show that the
    // flag decides and not the data.
    analog_only.pressure_flag = 0;
    PadState pressure_only = pressed;
    pressure_only.analog_flag = 0;

    // The pressure flag is enough by itself to have the sticks read as well: strength 251 is
    // expected even where the analog flag is off.
    const struct {
        const char* name;
        PadState state;
        bool pressures;
    } cases[] = {{"pressure pad", pressed, true}, {"analog pad", analog_only, false}, {"pressure without analog flag", pressure_only, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PadHost host = synthetic_host();
        const auto frames = step_pad_reader(host, c.state, 1);
        ASSERT_TRUE(frames.has_value()) << frames.error().message;
        const std::array<std::uint8_t, 12> none{};
        EXPECT_EQ(frames->game.pressures, c.pressures ? pressed.pressures : none);
        EXPECT_EQ(frames->raw.pressures, frames->game.pressures);
        EXPECT_EQ(frames->game.movement_strength, 251);
        EXPECT_EQ(frames->raw.movement_strength, 251);
    }
}

TEST(PadReader, StateByteDecidesWhetherThePacketIsRead) {
    PadHost host = synthetic_host();
    const PadHost built = host;
    // A new host's reader is idle: a step changes nothing.
    ASSERT_TRUE(run_pad_reader(host).has_value());
    EXPECT_EQ(host, built);

    // An analog packet while a digital pad is expected restarts the reader: it waits with no buttons.
    host.snapshot = analog(CROSS);
    // C + 66 holds the kind of packet the reader expects and C + 67 its state, where 0 is idle, 2
    // waiting and 64 reading. The kind 4 is the high nibble of a digital packet's type byte, 0x41.
    // Both bytes are set by hand because a new host is idle and run_pad_reader does not force
    // reading.
    ASSERT_TRUE(write_host_u8(host, C + 66, 4).has_value());
    ASSERT_TRUE(write_host_u8(host, C + 67, 64).has_value());
    ASSERT_TRUE(run_pad_reader(host).has_value());
    EXPECT_EQ(read_host_u8(host, C + 67), 2);
    // The kind that arrived, 7, has replaced the 4 that was expected.
    EXPECT_EQ(read_host_u8(host, C + 66), 7);
    EXPECT_EQ(pad_frames(host).game.held, 0u);
    // Waiting, the packet is read but its buttons are not taken.
    ASSERT_TRUE(run_pad_reader(host).has_value());
    EXPECT_EQ(read_host_u8(host, C + 67), 2);
    EXPECT_EQ(pad_frames(host).raw.held, 0u);
    // The shell's step forces reading again.
    const auto frames = step_pad_reader(host, analog(CROSS), 1);
    ASSERT_TRUE(frames.has_value());
    EXPECT_EQ(frames->game.held, CROSS);
    EXPECT_EQ(read_host_u32(host, C + 4), 6u);
}

TEST(PadReader, HostAccessesStayInsideTheMap) {
    PadHost host = synthetic_host();
    EXPECT_EQ(read_host_u32(host, 0x0049CEEC), 0x01100000u);
    EXPECT_EQ(read_host_u32(host, 0x0049CEA0), 0x01101000u);
    // This address can be read as a byte, yet the same address is refused as a word below, because
    // only one byte is mapped there.
    EXPECT_EQ(read_host_u8(host, 0x0110100A), 0);
    EXPECT_EQ(read_host_u32(host, PAD_DIRECTION_ANGLES_ADDRESS + 4), PI);
    EXPECT_EQ(read_host_u32(host, PAD_STICK_CONSTANTS_ADDRESS + 36), 0xc02feddfu);
    EXPECT_EQ(read_host_u32(host, C + 164), 1u);
    EXPECT_EQ(read_host_u32(host, C), 0x0049DF00u);

    // The whole width of an access must lie inside one region. A word at C + 165 needs bytes 165
    // to 168, but the structure ends at 167. The message gives the address where the access
    // starts, not the first byte outside.
    const struct {
        const char* name;
        std::expected<std::uint32_t, PadReaderError> result;
        std::string text;
    } reads[] = {
        {"past the structure", read_host_u8(host, 0x01100400), "Lathrim controller read outside host state: 01100400"},
        {"a word across the structure's end", read_host_u32(host, C + 165), "Lathrim controller read outside host state: 011003bd"},
        {"a word of a one-byte constant", read_host_u32(host, 0x0110100A), "Lathrim controller read outside host state: 0110100a"},
        {"past the angle table", read_host_u8(host, 0x00456380), "Lathrim controller read outside host state: 00456380"},
    };
    for (const auto& r : reads) {
        SCOPED_TRACE(r.name);
        ASSERT_FALSE(r.result.has_value());
        EXPECT_EQ(r.result.error().message, r.text);
    }
    // Less can be written than read: the angle table answers reads but refuses writes. An empty
    // text stands for a write that succeeds. The word at C - 1 is refused although three of its
    // four bytes lie inside the structure.
    const struct {
        const char* name;
        std::expected<void, PadReaderError> result;
        std::string text;
    } writes[] = {
        {"the last byte", write_host_u8(host, C + 167, 1), ""},
        {"the last half", write_host_u16(host, C + 166, 1), ""},
        {"the last word", write_host_u32(host, C + 164, 1), ""},
        {"a half across the end", write_host_u16(host, C + 167, 1), "Lathrim controller write outside host state: 011003bf"},
        {"a word across the end", write_host_u32(host, C + 165, 1), "Lathrim controller write outside host state: 011003bd"},
        {"a table", write_host_u8(host, PAD_DIRECTION_ANGLES_ADDRESS, 1), "Lathrim controller write outside host state: 00456340"},
        {"before the structure", write_host_u32(host, C - 1, 1), "Lathrim controller write outside host state: 01100317"},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.name);
        EXPECT_EQ(w.result.has_value() ? "" : w.result.error().message, w.text);
    }
}

TEST(PadReader, UnboundPortsAndBadStructuresStopTheStep) {
    const struct {
        const char* name;
        std::uint32_t controller;
        std::uint8_t port;
        std::string text;
    } cases[] = {
        {"another port", C, 1, "controller reader requested an unbound desktop port"},
        {"a structure outside the host", C + 0x100, 0, "Lathrim controller read outside host state: 0110045b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PadHost host = synthetic_host();
        // The state must be reading, because an idle reader's run succeeds without taking a packet
        // and the case would not reach its error.
        ASSERT_TRUE(write_host_u8(host, C + 67, 64).has_value());
        ASSERT_TRUE(write_host_u8(host, C + 71, c.port).has_value());
        // With the structure moved by 0x100 the run stops at the state byte: 0x01100318 + 0x100 +
        // 67 is 0x0110045b. The two bytes written above belong to the structure at C and play no
        // part in that case.
        const auto run = run_pad_reader(host, c.controller);
        ASSERT_FALSE(run.has_value());
        EXPECT_EQ(run.error().message, c.text);
    }
    PadHost host = synthetic_host();
    // The accepted combination is 0, 0 and C + 8, as the next test uses it. This call and the one
    // after it each change a single argument, first the target and then the second number.
    EXPECT_EQ(desktop_packet(host, 0, 0, C).error().message, "controller reader requested an unbound desktop packet");
    EXPECT_EQ(desktop_packet(host, 0, 1, C + 8).error().message, "controller reader requested an unbound desktop packet");
    EXPECT_EQ(desktop_port_state(0, 1).error().message, "controller reader requested an unbound desktop port");
}

TEST(PadReader, PacketOfTheSnapshot) {
    PadHost host = synthetic_host();
    host.snapshot = PadState{.buttons = UP | CROSS, .left_x = 1, .left_y = 2, .right_x = 3, .right_y = 4, .pressure_flag = 1,
                             .pressures = {9, 8, 7, 6, 5, 4, 3, 2, 1, 10, 11, 12}};
    ASSERT_EQ(desktop_packet(host, 0, 0, C + 8), 32u);
    // host.controller starts at C, so offset 8 is the packet's target address, C + 8.
    const std::vector<std::uint8_t> packet(host.controller.begin() + 8, host.controller.begin() + 40);
    // Buttons are active low with the high byte first: UP | CROSS is 0x1040, its inverse is
    // 0xEFBF, and 0xEF precedes 0xBF. The right stick comes before the left, the twelve pressures
    // follow, and zeros fill the rest of the 32 bytes.
    const std::vector<std::uint8_t> expected{0, 0x79, 0xEF, 0xBF, 3, 4, 1, 2, 9, 8, 7, 6, 5, 4, 3, 2, 1, 10, 11, 12,
                                             0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(packet, expected);
    host.snapshot = digital(0);
    ASSERT_EQ(desktop_packet(host, 0, 0, C + 8), 32u);
    // The second packet replaces the first in the same place, so the type byte changes from 0x79
    // to 0x41. The 0xFF after it means that no button of the high byte is down.
    EXPECT_EQ(host.controller[9], 0x41);
    EXPECT_EQ(host.controller[10], 0xFF);
}

TEST(PadReader, BuildingNeedsTheTwoTables) {
    // A well-formed program without the tables: it passes the format check and fails at the first
    // table looked up, the angles at 0x00456340.
    const auto text_only = support::ElfBuilder{}
                               .entry(0x00100000)
                               .segment(support::ElfSegment{.vaddr = 0x00100000, .bytes = std::vector<std::uint8_t>(16)})
                               .build();
    const struct {
        const char* name;
        std::vector<std::uint8_t> file;
        std::string text;
    } cases[] = {
        {"not an executable", {1, 2, 3}, "format: Lathrim program: expected an ELF32 little-endian executable"},
        {"no tables", text_only, "format: Lathrim program: unmapped address 0x00456340"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto host = new_pad_host(c.file);
        ASSERT_FALSE(host.has_value());
        EXPECT_EQ(host.error().text(), c.text);
    }
    // The linker script put each table in a load segment of its own at the reader's addresses (after the
    // selector's font tables).
    const auto segments = support::run_capture("readelf -lW '" + support::synthetic_quil_01_path().string() + "'");
    ASSERT_EQ(segments.status, 0);
    // The expected lines contain file offsets, so anything that shifts the data in front of the
    // tables changes both texts. The tables adjoin in the file, 0x0ca2d0 + 0x40 = 0x0ca310, and
    // hold 16 and 10 words.
    EXPECT_NE(segments.output.find("LOAD           0x0ca2d0 0x00456340 0x00456340 0x00040 0x00040 R   0x4"), std::string::npos)
        << segments.output;
    EXPECT_NE(segments.output.find("LOAD           0x0ca310 0x0049c20c 0x0049c20c 0x00028 0x00028 R   0x4"), std::string::npos)
        << segments.output;

    const PadHost host = synthetic_host();
    EXPECT_EQ(host.snapshot, PadState{});
    EXPECT_EQ(host.fields_per_step, 1u);
    EXPECT_EQ(read_host_u8(host, C + 40), 0xFF);
    EXPECT_EQ(read_host_u8(host, C + 45), 0xFF);
    // State 0 is idle, so a new host reads no packet until the state is changed.
    EXPECT_EQ(read_host_u8(host, C + 67), 0);
}

}  // namespace
}  // namespace ostwend::input
