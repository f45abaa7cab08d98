#pragma once

// The pad's button bits in the game's layout, as the field UI's windows read them.

#include <cstdint>

namespace ostwend::fieldui {

inline constexpr std::uint32_t PAD_L2 = 0x0001;
inline constexpr std::uint32_t PAD_R2 = 0x0002;
inline constexpr std::uint32_t PAD_L1 = 0x0004;
inline constexpr std::uint32_t PAD_R1 = 0x0008;
inline constexpr std::uint32_t PAD_TRIANGLE = 0x0010;
inline constexpr std::uint32_t PAD_CIRCLE = 0x0020;
inline constexpr std::uint32_t PAD_CROSS = 0x0040;
inline constexpr std::uint32_t PAD_SQUARE = 0x0080;
inline constexpr std::uint32_t PAD_UP = 0x1000;
inline constexpr std::uint32_t PAD_RIGHT = 0x2000;
inline constexpr std::uint32_t PAD_DOWN = 0x4000;
inline constexpr std::uint32_t PAD_LEFT = 0x8000;

}  // namespace ostwend::fieldui
