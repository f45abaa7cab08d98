#pragma once

// The command list a cinematic object is finished with.

#include <cstdint>
#include <span>
#include <vector>

namespace ostwend::data {

/// What the layout reads and writes of a cinematic command.
struct CinematicCommand {
    std::uint8_t kind = 0;
    std::uint64_t value = 0;
    friend constexpr bool operator==(const CinematicCommand&, const CinematicCommand&) = default;
};

inline constexpr std::uint8_t CINEMATIC_VALUE_FIRST = 6;
inline constexpr std::uint8_t CINEMATIC_VALUE_SECOND = 7;

/// The leading commands, then a kind-6 and a kind-7 command carrying each value in turn, then the trailing ones.
std::vector<CinematicCommand> lay_out_cinematic_commands(std::span<const CinematicCommand> leading,
                                                         std::span<const std::uint64_t> values,
                                                         std::span<const CinematicCommand> trailing);

}  // namespace ostwend::data
