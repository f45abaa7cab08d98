#pragma once

// The players of the current area snapshot as the field UI reads them: the party slots, the party targets and
// the members located for the town's skill targets.

#include "data/native/native_matrix.hpp"

#include <array>
#include <cstdint>
#include <map>

namespace ostwend::fieldui {

/// One player of the area snapshot. The status block is HP, maximum HP, SP and maximum SP (16-bit each,
/// little-endian) followed by the 64-bit condition mask.
struct PresenceEntry {
    std::array<std::uint8_t, 16> status{};
    std::uint32_t presence_id = 0;
    data::NativeVec4 position{};
    std::uint8_t state = 0;
    std::uint8_t active = 0;  // 1 = active
    bool operator==(const PresenceEntry&) const = default;
};

/// The area snapshot's players by 16-byte player id; ordered so that every walk over it is repeatable.
using PresenceMap = std::map<std::array<std::uint8_t, 16>, PresenceEntry>;

/// The status block's values.
inline std::int16_t status_hp(const std::array<std::uint8_t, 16>& s) {
    return static_cast<std::int16_t>(s[0] | (s[1] << 8));
}
inline std::uint16_t status_max_hp(const std::array<std::uint8_t, 16>& s) {
    return static_cast<std::uint16_t>(s[2] | (s[3] << 8));
}
inline std::int16_t status_sp(const std::array<std::uint8_t, 16>& s) {
    return static_cast<std::int16_t>(s[4] | (s[5] << 8));
}
inline std::uint16_t status_max_sp(const std::array<std::uint8_t, 16>& s) {
    return static_cast<std::uint16_t>(s[6] | (s[7] << 8));
}
/// The 64-bit condition mask.
inline std::uint64_t status_conditions(const std::array<std::uint8_t, 16>& s) {
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < 8; ++i) mask |= std::uint64_t{s[8 + i]} << (8 * i);
    return mask;
}
/// The low byte of the condition mask: the flags the battle and trade checks test.
inline std::uint8_t status_flag_byte(const std::array<std::uint8_t, 16>& s) { return s[8]; }

}  // namespace ostwend::fieldui
