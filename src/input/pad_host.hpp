#pragma once

// The emulated controller reader: the game's own conversion of a raw controller packet into its button words,
// movement angle and strengths, run natively over a model of the console memory it touches.

#include "data/core/asset_error.hpp"
#include "input/pad_types.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace ostwend::input {

/// The game's controller structure in console memory (called C in the comments of pad_host.cpp).
inline constexpr std::uint32_t PAD_CONTROLLER_ADDRESS = 0x01100318;
inline constexpr std::uint32_t PAD_CONTROLLER_BYTES = 168;
/// Where the second executable keeps the D-pad angles (16 words) and the stick constants (10 words).
inline constexpr std::uint32_t PAD_DIRECTION_ANGLES_ADDRESS = 0x00456340;
inline constexpr std::uint32_t PAD_STICK_CONSTANTS_ADDRESS = 0x0049C20C;

/// A failed access or binding of the reader; the text is shown as it stands.
struct PadReaderError {
    std::string message;
    friend bool operator==(const PadReaderError&, const PadReaderError&) = default;
};

/// The console memory the reader sees: its controller structure, the two tables copied from QUIL_01.ELF, the
/// step's field count and the polled state the packet binding answers from.
struct PadHost {
    std::array<std::uint8_t, 64> direction_angles{};
    std::array<std::uint8_t, PAD_CONTROLLER_BYTES> controller{};
    std::array<std::uint8_t, 40> stick_constants{};
    std::uint32_t fields_per_step = 1;
    PadState snapshot{};
    bool disable_dpad_movement = false;  // the setting: movement from the sticks only

    friend bool operator==(const PadHost&, const PadHost&) = default;
};

/// The two records a step hands to the running mode: `game` to its step, `raw` to its frame input.
struct PadFrames {
    PadFrame game;
    PadFrame raw;
    friend bool operator==(const PadFrames&, const PadFrames&) = default;
};

/// The host built from the bytes of QUIL_01.ELF with an initialised controller structure for port 0, slot 0;
/// the program reader's "Lathrim program: " errors.
std::expected<PadHost, data::AssetError> new_pad_host(const std::vector<std::uint8_t>& quil_01);

/// Host reads by console address: "Lathrim controller read outside host state: {:08x}" off the map.
std::expected<std::uint8_t, PadReaderError> read_host_u8(const PadHost& host, std::uint32_t address);
std::expected<std::uint32_t, PadReaderError> read_host_u32(const PadHost& host, std::uint32_t address);
/// Host writes, accepted inside the controller structure only: "Lathrim controller write outside host state: {:08x}".
std::expected<void, PadReaderError> write_host_u8(PadHost& host, std::uint32_t address, std::uint8_t value);
std::expected<void, PadReaderError> write_host_u16(PadHost& host, std::uint32_t address, std::uint16_t value);
std::expected<void, PadReaderError> write_host_u32(PadHost& host, std::uint32_t address, std::uint32_t value);

/// The port state the desktop answers: 6 (stable) for port 0, slot 0; "controller reader requested an unbound
/// desktop port" for any other.
std::expected<std::uint32_t, PadReaderError> desktop_port_state(std::uint32_t port, std::uint32_t slot);
/// Writes the controller packet of the snapshot at the buffer and answers 32; only port 0, slot 0 and the packet
/// of the controller structure are bound, else "controller reader requested an unbound desktop packet".
std::expected<std::uint32_t, PadReaderError> desktop_packet(PadHost& host, std::uint32_t port, std::uint32_t slot,
                                                            std::uint32_t buffer);

/// One step of the game's controller reader over the structure at controller; stops at the first failing access.
std::expected<void, PadReaderError> run_pad_reader(PadHost& host, std::uint32_t controller = PAD_CONTROLLER_ADDRESS);

/// The two pad records of the controller structure as the last step left it.
PadFrames pad_frames(const PadHost& host);

/// The shell's step: the polled state and the mode's field count written into the host, the reader run, and
/// the step's records; on an error the host's records of the step are not to be used.
std::expected<PadFrames, PadReaderError> step_pad_reader(PadHost& host, const PadState& state,
                                                         std::uint32_t fields_per_step);

}  // namespace ostwend::input
