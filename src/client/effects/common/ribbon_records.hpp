#pragma once

// A player's weapon-ribbon record as the field keeps it: the trail history and its cursor, bound to the equipped
// weapon's two hand dummies.

#include <array>
#include <cstdint>

namespace ostwend::client {

inline constexpr std::size_t RIBBON_RECORD_SAMPLES = 16;
inline constexpr std::size_t RIBBON_SAMPLE_WORDS = 13;

struct RibbonRecord {
    std::array<std::uint64_t, 2> header{~std::uint64_t{0}, 0};  // the first word is -1 once built
    std::array<std::array<std::uint32_t, RIBBON_SAMPLE_WORDS>, RIBBON_RECORD_SAMPLES> history{};
    std::uint32_t width = 2;  // 2 or 3
    std::array<std::uint8_t, 61> cursor{};
    std::uint64_t key = 0;
    std::uint8_t enabled = 0;
    std::array<std::uint8_t, 48> endpoints{};  // the two hand dummies
    std::uint32_t index = 0;
    friend bool operator==(const RibbonRecord&, const RibbonRecord&) = default;
};

}  // namespace ostwend::client
