#pragma once

// The word ids the game's offline word initializer grants, read out of its machine code in QUIL_01.ELF.

#include "data/core/asset_error.hpp"

#include <array>
#include <cstdint>
#include <expected>

namespace ostwend::data {

struct ProgramImage;

inline constexpr std::uint32_t WORD_PROGRESSION_BITS = 480;
inline constexpr std::uint32_t WORD_PROGRESSION_SELECTOR_ADDRESS = 0x459EF8;
inline constexpr std::uint32_t WORD_INITIALIZER_START = 0x18AAF0;
inline constexpr std::uint32_t WORD_INITIALIZER_END = 0x18B240;  // exclusive
inline constexpr std::uint32_t WORD_UNLOCK_CALL = 0x0C05E31C;     // jal to the unlock routine
inline constexpr std::uint32_t WORD_UNLOCK_CALL_COUNT = 148;

/// Word ids 0..479: id i is bit i mod 32 of word i / 32.
struct OfflineWordProgression {
    std::array<std::uint32_t, WORD_PROGRESSION_BITS / 32> bits{};
    bool granted(std::uint32_t id) const { return id < WORD_PROGRESSION_BITS && (bits[id / 32] >> (id % 32) & 1) != 0; }
    friend bool operator==(const OfflineWordProgression&, const OfflineWordProgression&) = default;
};

/// The set of the supported revision's initializer.
OfflineWordProgression supported_word_progression();

/// The granted set, checked against the supported revision; "Lathrim Offline word …" Format errors (selector,
/// delay slot, id outside the list, changed initializer); program read errors pass through.
std::expected<OfflineWordProgression, AssetError> read_offline_word_progression(const ProgramImage& base);

}  // namespace ostwend::data
