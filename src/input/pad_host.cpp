/*
 * Runs a game's controller reader step by step on a byte copy of its controller structure, with
 * desktop input standing where the pad hardware was. Fields are reached by the addresses and
 * offsets the game uses: reads may hit the structure, two constant tables or a few fixed words,
 * while writes must land in the structure. A host is built once from the program image; each step
 * then stores the input snapshot, encodes it as a pad packet inside the structure, decodes that
 * packet into sticks and button words, and derives pressed, released and repeat words from the
 * previous step's. The frames handed out are read back from the structure, so its bytes carry the
 * state from step to step.
 */
#include "input/pad_host.hpp"

#include "data/core/byte_read.hpp"
#include "data/disc/exe.hpp"
#include "data/native/native_atan.hpp"
#include "data/native/native_float.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cassert>

namespace ostwend::input {

namespace {

using data::NativeFloat;

// Words the game's code loads to find its globals: the pad-library work area and the frame globals, whose
// first word is the field count of a step.
constexpr std::uint32_t PAD_WORK_POINTER_ADDRESS = 0x0049CEA0;
constexpr std::uint32_t PAD_WORK_ADDRESS = 0x01101000;
constexpr std::uint32_t FRAME_GLOBALS_POINTER_ADDRESS = 0x0049CEEC;
constexpr std::uint32_t FRAME_GLOBALS_ADDRESS = 0x01100000;
// Ten bytes into the pad work area. It is served as one zero byte, so a 32-bit read here is an
// error.
constexpr std::uint32_t PAD_WORK_FLAG_ADDRESS = 0x0110100A;

// The packet fills structure bytes 8 to 39, so packet byte n is read back at offset 8 + n: the
// type byte, packet[1], is at offset 9.
constexpr std::uint32_t PAD_PACKET_OFFSET = 8;
constexpr std::uint32_t PAD_PACKET_BYTES = 32;
constexpr std::uint32_t NO_DIRECTION = 0x40800000;  // 4.0: the angle table's "no D-pad direction"
constexpr std::uint32_t CIRCLE_BIT = 0x20;

// Reader states of the structure's state byte.
constexpr std::uint8_t PAD_STATE_STARTING = 1;
constexpr std::uint8_t PAD_STATE_WAITING = 2;
// The one state in which read_pad_packet gives a button word; step_pad_reader writes it before
// each run.
constexpr std::uint8_t PAD_STATE_READING = 64;
constexpr std::uint8_t PAD_STATE_IDLE = 80;

std::unexpected<PadReaderError> pad_host_read_error(std::uint32_t address) {
    return std::unexpected(PadReaderError{fmt::format("Lathrim controller read outside host state: {:08x}", address)});
}

std::unexpected<PadReaderError> pad_host_write_error(std::uint32_t address) {
    return std::unexpected(PadReaderError{fmt::format("Lathrim controller write outside host state: {:08x}", address)});
}

// Shifts give little-endian order whatever the host's own order: 0x0049DF00 becomes 00, DF, 49,
// 00.
std::array<std::uint8_t, 4> pad_word_bytes(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

/// The bytes of the host memory range holding [address, address + width), or null.
const std::uint8_t* pad_host_bytes(const PadHost& host, std::array<std::uint8_t, 4>& constant, std::uint32_t address,
                                   std::uint32_t width) {
    // Subtracting the start first keeps the range test free of address overflow. The width <= size
    // test is needed as well: for a 4-byte read of a 1-byte range, size - width wraps to
    // 0xFFFFFFFD and would let the read through.
    const auto inside = [&](std::uint32_t start, std::uint32_t size) {
        return address >= start && address - start <= size - width && width <= size;
    };
    if (inside(PAD_CONTROLLER_ADDRESS, PAD_CONTROLLER_BYTES))
        return host.controller.data() + (address - PAD_CONTROLLER_ADDRESS);
    if (inside(PAD_DIRECTION_ANGLES_ADDRESS, 64)) return host.direction_angles.data() + (address - PAD_DIRECTION_ANGLES_ADDRESS);
    if (inside(PAD_STICK_CONSTANTS_ADDRESS, 40)) return host.stick_constants.data() + (address - PAD_STICK_CONSTANTS_ADDRESS);
    // These words have no storage in the host, so they are built on each call. Two of them are
    // pointers, which lets the reader follow them to the frame globals as the game does.
    const struct {
        std::uint32_t start;
        std::uint32_t size;
        std::uint32_t value;
    } words[] = {
        {PAD_WORK_POINTER_ADDRESS, 4, PAD_WORK_ADDRESS},
        {FRAME_GLOBALS_POINTER_ADDRESS, 4, FRAME_GLOBALS_ADDRESS},
        {FRAME_GLOBALS_ADDRESS, 4, host.fields_per_step},
        {PAD_WORK_FLAG_ADDRESS, 1, 0},
    };
    for (const auto& w : words) {
        if (!inside(w.start, w.size)) continue;
        // The value goes into the caller's buffer, so the returned pointer is good just as long as
        // that buffer lives.
        constant = pad_word_bytes(w.value);
        return constant.data() + (address - w.start);
    }
    return nullptr;
}

// The reader's accessors, relative to the controller structure C.
struct PadReaderAccess {
    // A reference, so the const put methods still change the host; constness here covers the
    // accessor alone.
    PadHost& host;
    std::uint32_t c;

    std::expected<std::uint8_t, PadReaderError> u8(std::uint32_t offset) const { return read_host_u8(host, c + offset); }
    std::expected<std::uint32_t, PadReaderError> u32(std::uint32_t offset) const { return read_host_u32(host, c + offset); }
    std::expected<void, PadReaderError> put8(std::uint32_t offset, std::uint8_t v) const {
        return write_host_u8(host, c + offset, v);
    }
    std::expected<void, PadReaderError> put16(std::uint32_t offset, std::uint16_t v) const {
        return write_host_u16(host, c + offset, v);
    }
    std::expected<void, PadReaderError> put32(std::uint32_t offset, std::uint32_t v) const {
        return write_host_u32(host, c + offset, v);
    }
};

// Hands a failed step's error to the caller. Bytes written before the failure stay written, as
// nothing rolls the structure back.
#define PAD_TRY(expr)                                              \
    do {                                                           \
        if (auto pad_try_result = (expr); !pad_try_result)         \
            return std::unexpected(std::move(pad_try_result.error())); \
    } while (false)

// Expands to several statements and declares two names in the enclosing scope, so it needs a
// braced block and a name not yet used there. It cannot be the body of a bare if or for.
#define PAD_TAKE(name, expr)                                    \
    auto name##_taken = (expr);                                 \
    if (!name##_taken) return std::unexpected(std::move(name##_taken.error())); \
    const auto name = *name##_taken

// Leaves the state byte at offset 67 at 0, on which run_pad_reader returns without reading; a step
// has to set the reading state first. Port and slot go to offsets 71 and 72, where read_pad_packet
// picks them up.
std::expected<void, PadReaderError> initialise_pad_controller(const PadReaderAccess& a, std::uint8_t port,
                                                              std::uint8_t slot) {
    PAD_TRY(a.put32(0, port == 0 ? 0x0049DF00u : 0x0049E000u));
    for (const std::uint32_t offset : {100u, 112u, 108u, 104u, 116u, 140u, 144u, 148u, 136u}) PAD_TRY(a.put32(offset, 0));
    PAD_TRY(a.put8(152, 0));
    PAD_TRY(a.put8(160, 0));
    PAD_TRY(a.put32(80, 0));
    PAD_TRY(a.put32(76, 0));
    for (const std::uint32_t offset : {74u, 73u, 67u}) PAD_TRY(a.put8(offset, 0));
    PAD_TRY(a.put8(71, port));
    PAD_TRY(a.put8(72, slot));
    for (const std::uint32_t offset : {68u, 69u, 84u}) PAD_TRY(a.put8(offset, 0));
    PAD_TRY(a.put32(4, 0));
    for (const std::uint32_t offset : {66u, 65u, 46u, 64u, 47u}) PAD_TRY(a.put8(offset, 0));
    for (std::uint32_t offset = 40; offset < 46; ++offset) PAD_TRY(a.put8(offset, 0xFF));
    // Four 4-byte entries: a zeroed halfword, a flags byte and a zeroed byte. In the flags byte
    // just bits 1 and 0 are cleared, one read and write each, so its other bits keep their values.
    for (const std::uint32_t entry : {48u, 52u, 56u, 60u}) {
        PAD_TRY(a.put16(entry, 0));
        PAD_TAKE(flags, a.u8(entry + 2));
        PAD_TRY(a.put8(entry + 2, static_cast<std::uint8_t>(flags & ~2u)));
        PAD_TRY(a.put8(entry + 3, 0));
        PAD_TAKE(cleared, a.u8(entry + 2));
        PAD_TRY(a.put8(entry + 2, static_cast<std::uint8_t>(cleared & ~1u)));
    }
    PAD_TRY(a.put32(164, 1));
    return {};
}

struct StickReading {
    NativeFloat angle{};
    std::uint8_t strength = 0;
    bool at_rest = true;
};

// A deflection inside 80..176 counts as none.
std::int32_t pad_dead_zone(std::uint8_t v) {
    if (v <= 80) return std::int32_t{v} - 80;
    if (v >= 177) return std::int32_t{v} - 176;
    return 0;
}

// Turns one stick into an angle and a strength of 0 to 255. A stick with both axes in the dead
// zone gives the default reading: zero angle, zero strength, at rest.
std::expected<StickReading, PadReaderError> convert_pad_stick(const PadHost& host, std::uint8_t x, std::uint8_t y) {
    const std::int32_t dx = pad_dead_zone(x);
    const std::int32_t dy = pad_dead_zone(y);
    const NativeFloat root = data::native_sqrt(data::native_i32_to_f32(dx * dx + dy * dy));
    constexpr NativeFloat FULL{0x437F0000};   // 255.0
    constexpr NativeFloat REACH{0x42A00000};  // 80.0
    // Scales a deflection of 80 to 255. With x = 0 and y = 128 the root is 80 and the strength
    // 255; in a corner, x = y = 0, the root is about 113 and the result about 360, which the
    // std::min below caps before the narrowing to a byte.
    const std::int32_t strength = data::native_f32_to_i32(data::native_div(data::native_mul(root, FULL), REACH));
    if (strength == 0) return StickReading{};
    // The angle comes from the raw offsets around 128, not from the dead-zoned ones, so an axis
    // inside its dead zone still bends the direction once the other axis has left it.
    NativeFloat angle = data::native_atan2(data::native_i32_to_f32(std::int32_t{x} - 128),
                                           data::native_i32_to_f32(std::int32_t{y} - 128));
    // The first two of the ten constant words: angles below the first are raised by the second.
    // The other eight are the sector bounds of pad_sector_bits.
    PAD_TAKE(floor, read_host_u32(host, PAD_STICK_CONSTANTS_ADDRESS));
    PAD_TAKE(turn, read_host_u32(host, PAD_STICK_CONSTANTS_ADDRESS + 4));
    if (data::native_less(angle, NativeFloat{floor})) angle = data::native_plus(angle, NativeFloat{turn});
    return StickReading{angle, static_cast<std::uint8_t>(std::min(strength, 255)), false};
}

std::expected<void, PadReaderError> store_pad_stick(const PadReaderAccess& a, const StickReading& r,
                                                    std::uint32_t angle_at, std::uint32_t strength_at) {
    PAD_TRY(a.put32(angle_at, r.angle.bits));
    return a.put8(strength_at, r.strength);
}

// The D-pad bits the stick's angle points to; the game maps its last sector to Right again, not Up and Right.
std::expected<std::uint32_t, PadReaderError> pad_sector_bits(const PadHost& host, NativeFloat angle) {
    // Diagonals are the OR of their neighbours: 0x9000 is 0x1000 with 0x8000, and 0xC000 is 0x8000
    // with 0x4000.
    static constexpr std::uint32_t SECTOR_BITS[8] = {0x1000, 0x9000, 0x8000, 0xC000, 0x4000, 0x6000, 0x2000, 0x2000};
    for (std::uint32_t i = 0; i < 8; ++i) {
        PAD_TAKE(bound, read_host_u32(host, PAD_STICK_CONSTANTS_ADDRESS + 8 + 4 * i));
        // The first bound strictly below the angle wins, so the bounds have to run from high to
        // low for each sector to be reachable. An angle equal to a bound falls to the next sector.
        if (data::native_less(NativeFloat{bound}, angle)) return SECTOR_BITS[i];
    }
    // Angles not above any bound share the bits of the first sector, which closes the circle.
    return 0x1000;
}

// Offsets in the controller structure, not values; run_pad_reader passes one set for the game word
// and one for the raw word.
struct PadButtonSet {
    std::uint32_t previous;  // also the held word
    std::uint32_t pressed;
    std::uint32_t released;
    std::uint32_t repeat;
    std::uint32_t delay;
    std::uint32_t interval;
};

// Compares the new word b with the last step's and stores the changes: from 0x20 to 0x60, pressed
// is 0x40 and released 0. The repeat word is b on the step it changes, 0 while the word is held,
// then b again at intervals. One changed button restarts the timing for the whole word.
std::expected<void, PadReaderError> update_pad_buttons(const PadReaderAccess& a, const PadButtonSet& set,
                                                       std::uint32_t b, std::uint32_t k) {
    PAD_TAKE(previous, a.u32(set.previous));
    PAD_TRY(a.put32(set.pressed, b & ~previous));
    PAD_TRY(a.put32(set.released, ~b & previous));
    if (b != 0 && b == previous) {
        PAD_TAKE(delay, a.u8(set.delay));
        PAD_TAKE(interval, a.u8(set.interval));
        // The 15 steps after a change count the delay from 0 to 15. After that, 2k silent steps
        // precede each repeat: with k = 1 the first falls on the 18th held step and then every
        // 3rd, with k = 2 on the 20th and then every 5th. The delay counter stays at 15, so just
        // the interval starts over.
        if (delay <= 14) {
            PAD_TRY(a.put8(set.delay, static_cast<std::uint8_t>(delay + 1)));
            PAD_TRY(a.put32(set.repeat, 0));
        } else if (interval < 2 * k) {
            PAD_TRY(a.put8(set.interval, static_cast<std::uint8_t>(interval + 1)));
            PAD_TRY(a.put32(set.repeat, 0));
        } else {
            PAD_TRY(a.put8(set.interval, 0));
            PAD_TRY(a.put32(set.repeat, b));
        }
    } else {
        PAD_TRY(a.put32(set.repeat, b));
        PAD_TRY(a.put8(set.delay, 0));
        PAD_TRY(a.put8(set.interval, 0));
    }
    return a.put32(set.previous, b);
}

// What the packet gives: the raw word t, the game word g, and whether the pressure bytes stay.
struct PadReading {
    std::uint32_t raw = 0;
    std::uint32_t game = 0;
    bool keep_pressures = false;
};

// Fetches and decodes one packet, writing stick, D-pad and pressure fields as it goes. Each early
// return gives zero button words, so run_pad_reader sees held buttons as released and clears the
// pressures.
std::expected<PadReading, PadReaderError> read_pad_packet(const PadReaderAccess& a, std::uint8_t state) {
    PAD_TAKE(port, a.u8(71));
    PAD_TAKE(slot, a.u8(72));
    PAD_TAKE(port_state, desktop_port_state(port, slot));
    PAD_TRY(a.put32(4, port_state));
    if (port_state == 0) return PadReading{};
    if (port_state == 6 || port_state == 2) {
        PAD_TAKE(read, desktop_packet(a.host, port, slot, a.c + PAD_PACKET_OFFSET));
        if (read == 0) return PadReading{};
    }
    PAD_TAKE(type, a.u8(9));
    const auto kind = static_cast<std::uint8_t>(type >> 4);
    PAD_TAKE(expected_kind, a.u8(66));
    PAD_TAKE(resync, a.u8(65));
    // A starting reader, or a pad that turns to kind 7 when another was expected, records the new
    // kind, goes to the waiting state and gives no buttons. step_pad_reader avoids this by storing
    // the matching kind beforehand.
    const bool restart = state == PAD_STATE_STARTING || (kind == 7 && expected_kind != 7);
    if (restart || (state == PAD_STATE_READING && resync == 1 && type == 0x73)) {
        PAD_TRY(a.put8(67, PAD_STATE_WAITING));
        PAD_TRY(a.put8(66, kind));
        return PadReading{};
    }
    if (state != PAD_STATE_READING) return PadReading{};

    PAD_TAKE(high, a.u8(10));
    PAD_TAKE(low, a.u8(11));
    // Packet bits are set for released buttons, so the word is inverted. Buttons 0x1020 travel as
    // EF DF and come back as 0x1020.
    const std::uint32_t t = ~(std::uint32_t{high} << 8 | low) & 0xFFFFu;
    // The top four bits are the D-pad, which gives an index of 0 to 15 into the 16-word angle
    // table.
    PAD_TAKE(direction, read_host_u32(a.host, PAD_DIRECTION_ANGLES_ADDRESS + 4 * (t >> 12)));
    const bool dpad = direction != NO_DIRECTION;
    const std::uint32_t dpad_angle = dpad ? direction : 0;
    const std::uint8_t dpad_strength = dpad ? 255 : 0;

    const bool pressure = type == 0x79;
    // Without sticks the D-pad alone drives the movement fields at 76 and 73. The stick-only copy
    // at 124 and 120 is not touched here and may hold an older reading, which pad_frame_at allows
    // for.
    if (!pressure && kind != 5 && kind != 7) {
        PAD_TRY(a.put32(76, dpad_angle));
        PAD_TRY(a.put8(73, dpad_strength));
        PAD_TRY(a.put32(132, dpad_angle));
        PAD_TRY(a.put8(128, dpad_strength));
        PAD_TRY(a.put32(80, 0));
        PAD_TRY(a.put8(74, 0));
        return PadReading{t, t, false};
    }
    if (pressure)
        for (std::uint32_t i = 0; i < 12; ++i) {
            PAD_TAKE(value, a.u8(16 + i));
            PAD_TRY(a.put8(84 + i, value));
        }
    // The left stick is stored twice: at 76 and 73 as movement, which the D-pad replaces below
    // when the stick rests, and at 124 and 120 as the stick alone.
    PAD_TAKE(left_x, a.u8(14));
    PAD_TAKE(left_y, a.u8(15));
    PAD_TAKE(left, convert_pad_stick(a.host, left_x, left_y));
    PAD_TRY(store_pad_stick(a, left, 76, 73));
    PAD_TRY(store_pad_stick(a, left, 124, 120));
    PAD_TRY(a.put32(132, dpad_angle));
    PAD_TRY(a.put8(128, dpad_strength));
    std::uint32_t g = t;
    if (left.at_rest) {
        PAD_TRY(a.put32(76, dpad_angle));
        PAD_TRY(a.put8(73, dpad_strength));
    } else if (t < 0x1000) {
        PAD_TAKE(angle, a.u32(76));
        PAD_TAKE(bits, pad_sector_bits(a.host, NativeFloat{angle}));
        g |= bits;
    }
    PAD_TAKE(right_x, a.u8(12));
    PAD_TAKE(right_y, a.u8(13));
    PAD_TAKE(right, convert_pad_stick(a.host, right_x, right_y));
    PAD_TRY(store_pad_stick(a, right, 80, 74));
    return PadReading{t, g, pressure};
}

// Expects the held, pressed, released and repeat words side by side from `held`, 4 bytes apart.
// With stick_only, movement ignores the D-pad, and is zero when the snapshot has no sticks,
// because offsets 124 and 120 can be stale then.
PadFrame pad_frame_at(const PadHost& host, std::uint32_t held, std::uint32_t delay, bool stick_only) {
    const data::Bytes c{host.controller};
    const bool sticks = host.snapshot.analog_flag != 0 || host.snapshot.pressure_flag != 0;
    PadFrame f;
    f.held = data::load_le_u32(c, held);
    f.pressed = data::load_le_u32(c, held + 4);
    f.released = data::load_le_u32(c, held + 8);
    f.repeat = data::load_le_u32(c, held + 12);
    f.movement_angle = NativeFloat{data::load_le_u32(c, 76)};
    f.movement_strength = c[73];
    if (stick_only) {
        f.movement_angle = NativeFloat{sticks ? data::load_le_u32(c, 124) : 0};
        f.movement_strength = sticks ? c[120] : 0;
    }
    f.right_stick_angle = NativeFloat{data::load_le_u32(c, 80)};
    std::copy_n(c.begin() + 84, 12, f.pressures.begin());
    f.delay_counter = c[delay];
    f.right_stick_strength = c[74];
    return f;
}

}  // namespace

std::expected<std::uint8_t, PadReaderError> read_host_u8(const PadHost& host, std::uint32_t address) {
    std::array<std::uint8_t, 4> constant{};
    const std::uint8_t* at = pad_host_bytes(host, constant, address, 1);
    if (!at) return pad_host_read_error(address);
    return *at;
}

std::expected<std::uint32_t, PadReaderError> read_host_u32(const PadHost& host, std::uint32_t address) {
    std::array<std::uint8_t, 4> constant{};
    const std::uint8_t* at = pad_host_bytes(host, constant, address, 4);
    if (!at) return pad_host_read_error(address);
    return data::load_le_u32(data::Bytes{at, 4}, 0);
}

namespace {

// Stores the low `width` bytes of the value. The two tables and the fixed words are readable but
// cannot be written through here.
std::expected<void, PadReaderError> write_pad_bytes(PadHost& host, std::uint32_t address, std::uint32_t value,
                                                    std::uint32_t width) {
    if (address < PAD_CONTROLLER_ADDRESS || address - PAD_CONTROLLER_ADDRESS > PAD_CONTROLLER_BYTES - width)
        return pad_host_write_error(address);
    const auto bytes = pad_word_bytes(value);
    std::copy_n(bytes.begin(), width, host.controller.begin() + (address - PAD_CONTROLLER_ADDRESS));
    return {};
}

}  // namespace

std::expected<void, PadReaderError> write_host_u8(PadHost& host, std::uint32_t address, std::uint8_t value) {
    return write_pad_bytes(host, address, value, 1);
}

std::expected<void, PadReaderError> write_host_u16(PadHost& host, std::uint32_t address, std::uint16_t value) {
    return write_pad_bytes(host, address, value, 2);
}

std::expected<void, PadReaderError> write_host_u32(PadHost& host, std::uint32_t address, std::uint32_t value) {
    return write_pad_bytes(host, address, value, 4);
}

// Only port 0, slot 0 is bound, and it reports 6, one of the two states for which read_pad_packet
// fetches a packet.
std::expected<std::uint32_t, PadReaderError> desktop_port_state(std::uint32_t port, std::uint32_t slot) {
    if (port != 0 || slot != 0)
        return std::unexpected(PadReaderError{"controller reader requested an unbound desktop port"});
    return 6;
}

std::expected<std::uint32_t, PadReaderError> desktop_packet(PadHost& host, std::uint32_t port, std::uint32_t slot,
                                                            std::uint32_t buffer) {
    // The packet has one possible destination, so running the reader on a controller address other
    // than PAD_CONTROLLER_ADDRESS ends in this error.
    if (port != 0 || slot != 0 || buffer != PAD_CONTROLLER_ADDRESS + PAD_PACKET_OFFSET)
        return std::unexpected(PadReaderError{"controller reader requested an unbound desktop packet"});
    const PadState& s = host.snapshot;
    std::array<std::uint8_t, PAD_PACKET_BYTES> packet{};
    // Pressure outranks analog. Both types have high nibble 7 and so carry sticks, while 0x41
    // takes the digital path.
    packet[1] = s.pressure_flag ? 0x79 : s.analog_flag ? 0x73 : 0x41;
    const std::uint32_t released = ~s.buttons & 0xFFFFu;  // the packet's bits are set for released buttons
    packet[2] = static_cast<std::uint8_t>(released >> 8);
    packet[3] = static_cast<std::uint8_t>(released);
    packet[4] = s.right_x;
    packet[5] = s.right_y;
    packet[6] = s.left_x;
    packet[7] = s.left_y;
    if (s.pressure_flag) std::copy(s.pressures.begin(), s.pressures.end(), packet.begin() + 8);
    std::copy(packet.begin(), packet.end(), host.controller.begin() + PAD_PACKET_OFFSET);
    return PAD_PACKET_BYTES;
}

// Copies both tables out of the program image, so the host does not need the image afterwards; a
// failure to load or read it is passed on.
std::expected<PadHost, data::AssetError> new_pad_host(const std::vector<std::uint8_t>& quil_01) {
    auto image = data::load_program_image(quil_01);
    if (!image) return std::unexpected(std::move(image.error()));
    auto angles = data::read_program_bytes(*image, PAD_DIRECTION_ANGLES_ADDRESS, 64);
    if (!angles) return std::unexpected(std::move(angles.error()));
    auto constants = data::read_program_bytes(*image, PAD_STICK_CONSTANTS_ADDRESS, 40);
    if (!constants) return std::unexpected(std::move(constants.error()));
    assert(angles->size() == 64 && constants->size() == 40);
    PadHost host;
    std::copy_n(angles->begin(), 64, host.direction_angles.begin());
    std::copy_n(constants->begin(), 40, host.stick_constants.begin());
    // Only controller writes can fail, and initialisation writes inside the structure alone.
    const auto initialised = initialise_pad_controller(PadReaderAccess{host, PAD_CONTROLLER_ADDRESS}, 0, 0);
    if (!initialised) return std::unexpected(data::AssetError::format(initialised.error().message));
    return host;
}

// One reader pass: clear the sticks, decode a packet, then update the game and raw button sets. A
// state of 0 or PAD_STATE_IDLE leaves the structure unchanged.
std::expected<void, PadReaderError> run_pad_reader(PadHost& host, std::uint32_t controller) {
    const PadReaderAccess a{host, controller};
    PAD_TAKE(state, a.u8(67));
    if (state == 0 || state == PAD_STATE_IDLE) return {};
    PAD_TAKE(globals, read_host_u32(host, FRAME_GLOBALS_POINTER_ADDRESS));
    PAD_TAKE(fields, read_host_u32(host, globals));
    // At 30 steps a second the repeat interval halves in steps, so it keeps its length in time.
    const std::uint32_t k = fields == 1 ? 2 : 1;
    // Cleared before the packet is read, so that its early returns leave no movement or right
    // stick from the previous step.
    PAD_TRY(a.put32(80, 0));
    PAD_TRY(a.put32(76, 0));
    PAD_TRY(a.put8(74, 0));
    PAD_TRY(a.put8(73, 0));

    PAD_TAKE(reading, read_pad_packet(a, state));
    if (!reading.keep_pressures)
        for (std::uint32_t offset = 84; offset < 96; ++offset) PAD_TRY(a.put8(offset, 0));
    PAD_TRY(update_pad_buttons(a, PadButtonSet{116, 104, 108, 112, 68, 69}, reading.game, k));
    // The game set keeps its previous word at 116, but pad_frame_at reads the held word at 100,
    // just before the pressed word at 104; hence the copy. The raw set has its held word at 136,
    // already next to its others.
    PAD_TAKE(game_held, a.u32(116));
    PAD_TRY(a.put32(100, game_held));
    PAD_TRY(update_pad_buttons(a, PadButtonSet{136, 140, 144, 148, 152, 160}, reading.raw, k));
    // Copied to 156 before the block below can clear it, so 156 keeps the repeat word as computed.
    PAD_TAKE(raw_repeat, a.u32(148));
    PAD_TRY(a.put32(156, raw_repeat));
    PAD_TAKE(pressed, a.u32(104));
    // A new press of this bit in the game word drops the raw repeat of this step and restarts its
    // delay and interval. The raw held and pressed words stay.
    if (pressed & CIRCLE_BIT) {
        PAD_TRY(a.put8(152, 0));
        PAD_TRY(a.put32(148, 0));
        PAD_TRY(a.put8(160, 0));
    }
    return {};
}

// Both frames share the right stick and pressures. The raw frame takes movement from the stick
// alone; the game frame does so just when disable_dpad_movement is set.
PadFrames pad_frames(const PadHost& host) {
    return PadFrames{.game = pad_frame_at(host, 100, 68, host.disable_dpad_movement),
                     .raw = pad_frame_at(host, 136, 152, true)};
}

// The snapshot and field count have to be in the host before the run, since the packet and the
// repeat interval are made from them. Call it once per step: a second call with the same state
// counts as another held step and advances the repeat counters.
std::expected<PadFrames, PadReaderError> step_pad_reader(PadHost& host, const PadState& state,
                                                         std::uint32_t fields_per_step) {
    host.snapshot = state;
    host.fields_per_step = fields_per_step;
    const PadReaderAccess a{host, PAD_CONTROLLER_ADDRESS};
    // Matches the kind desktop_packet will encode, 7 with sticks and 4 without, so switching modes
    // between steps does not cost a step to the restart path.
    PAD_TRY(a.put8(66, state.analog_flag || state.pressure_flag ? 7 : 4));
    PAD_TRY(a.put8(67, PAD_STATE_READING));
    PAD_TRY(run_pad_reader(host));
    return pad_frames(host);
}

#undef PAD_TRY
#undef PAD_TAKE

}  // namespace ostwend::input
