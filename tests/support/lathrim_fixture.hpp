#pragma once

// The synthetic Lathrim disc whose fingerprints the test release folder (tests/support/release/) holds.

#include "support/iso_builder.hpp"

#include <cstdint>
#include <vector>

namespace ostwend::support {

inline constexpr std::uint32_t SYNTHETIC_TEXT_ADDRESS = 0x00100000;
inline constexpr std::uint32_t SYNTHETIC_OVERLAY_ADDRESS = 0x01000000;
inline constexpr std::uint32_t SYNTHETIC_OVERLAY_WINDOW = 0x00100000;

/// The synthetic offline overlay DATA/GCMNF.PRG.
std::vector<std::uint8_t> synthetic_gcmnf();
/// The synthetic executable QUIL_00.ELF, with an overlay window at SYNTHETIC_OVERLAY_ADDRESS.
std::vector<std::uint8_t> synthetic_executable();
/// The synthetic disc: variant 1 is the release's first row (sized), variant 2 its second (any size).
BuiltIso synthetic_lathrim_disc(int variant = 1);

}  // namespace ostwend::support
