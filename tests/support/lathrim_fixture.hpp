#pragma once

// The synthetic Lathrim disc whose fingerprints the test release folder (tests/support/release/) holds.

#include "support/iso_builder.hpp"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace ostwend::support {

inline constexpr std::uint32_t SYNTHETIC_TEXT_ADDRESS = 0x00100000;
inline constexpr std::uint32_t SYNTHETIC_OVERLAY_ADDRESS = 0x01000000;
inline constexpr std::uint32_t SYNTHETIC_OVERLAY_WINDOW = 0x00100000;

/// The synthetic offline overlay DATA/GCMNF.PRG: the sound disc's, with the game tables, the UI code and records
/// and the first town's routes.
std::vector<std::uint8_t> synthetic_gcmnf();
/// The synthetic executable QUIL_00.ELF, with an overlay window at SYNTHETIC_OVERLAY_ADDRESS.
std::vector<std::uint8_t> synthetic_executable();
/// The synthetic second executable QUIL_01.ELF (the sound disc's): the game tables with the segments of the file the
/// MIPS binutils link at build time, a stub entry at SYNTHETIC_TEXT_ADDRESS, the selector's font tables and the
/// controller reader's two tables at their addresses.
std::vector<std::uint8_t> synthetic_quil_01();
/// The synthetic disc: variant 1 is the release's first row (sized), with the sound disc's QUIL_00.ELF (the small
/// menu font), QUIL_01.ELF (the selector's font tables) and a DATA/DATA.BIN of what the front end loads;
/// variant 2 its second (any size), whose QUIL_01.ELF has no controller tables and which has no DATA/DATA.BIN.
/// Each variant is built once a program.
const BuiltIso& synthetic_lathrim_disc(int variant = 1);

}  // namespace ostwend::support
