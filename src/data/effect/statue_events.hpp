#pragma once

// Statue event records and the small helpers beside them: the event program a field's statues (idols) run,
// the ring of particles they show, a record heading's sine and cosine, the pond particles' level and rates,
// and ids remapped through a table.

#include "data/native/native_matrix.hpp"
#include "data/native/native_trig.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

namespace ostwend::data {

inline constexpr std::uint32_t STATUE_IDLE = 0;
inline constexpr std::uint32_t STATUE_ACTIVE = 1;
inline constexpr std::uint32_t STATUE_ENDING = 2;
inline constexpr std::uint8_t STATUE_EVENT_KIND = 44;  // the event statue, whose start another owner carries out

/// What the event program reads and writes of a statue.
struct StatueState {
    NativeVec4 position{};
    NativeVec4 previous_position{};
    NativeVec3 angles{};  // radians about axes 0, 1 and 2
    std::uint32_t mode = STATUE_IDLE;  // other values are inert
    std::uint32_t count = 0;  // frames in the mode
    std::uint32_t mark = 0;
    std::uint8_t kind = 38;  // 38..44
    std::uint8_t centre_flag = 0;
    std::uint8_t stop_request = 0;
    std::uint8_t started = 0;
    friend constexpr bool operator==(const StatueState&, const StatueState&) = default;
};

/// Event word: bits 0..15 the event code, 16..23 the flags, bit 24 the stop request.
inline constexpr std::uint16_t STATUE_START_CODE = 11;
inline constexpr std::uint8_t STATUE_ANNOUNCE_CENTRE = 0x02;
inline constexpr std::uint8_t STATUE_SUPPRESS = 0x04;
inline constexpr std::uint8_t STATUE_START_REQUEST = 0x08;
inline constexpr std::uint32_t STATUE_STOP_BIT = 1u << 24;

/// Kinds: 0 ring orbit step, 1 centre emitter, 2 sound (code, point), 3 burst at the point, 4 the event statue's
/// start, 5 and 6 markers, 7 animation (argument 1 start, 2 end), 8 particle ring, 9 and 10 markers.
struct StatueCommand {
    std::uint8_t kind = 0;
    std::uint8_t argument = 0;
    std::uint16_t code = 0;
    NativeVec4 point{};
    friend constexpr bool operator==(const StatueCommand&, const StatueCommand&) = default;
};

/// The flags byte as the step leaves it and the commands in order (at most nine).
struct StatueStep {
    std::uint8_t flags = 0;
    std::array<StatueCommand, 10> commands{};
    std::size_t count = 0;
    std::span<const StatueCommand> list() const { return {commands.data(), count}; }
};

/// One frame of a statue's event program.
StatueStep step_statue_events(StatueState& statue, std::uint32_t event_word);

struct StatueRingPoint {
    NativeVec4 point{};
    NativeVec4 drift{};
    friend constexpr bool operator==(const StatueRingPoint&, const StatueRingPoint&) = default;
};

/// Eight points 45 degrees apart on a circle of radius 100 round the statue's turned centre (0, 800, −530),
/// the first at the angle of the random value, each with a drift of (4 cos θ, 4 sin θ, 1, 1).
std::array<StatueRingPoint, 8> statue_ring_points(const StatueState& statue, std::uint32_t random);

/// The sine and cosine of a record's signed 16-bit heading.
NativeSinCos record_heading_sin_cos(std::int16_t heading);

/// The three words of a pond particle record: level = k, rate = level / b, ratio = a / level.
struct PondLevels {
    NativeFloat level;
    NativeFloat rate;
    NativeFloat ratio;
    friend constexpr bool operator==(const PondLevels&, const PondLevels&) = default;
};
void set_level_and_rates(PondLevels& record, NativeFloat a, std::int32_t b, std::int32_t k);

/// Each id replaced by its entry in the table, or kept when the table has none; the order stays.
std::vector<std::uint32_t> remap_ids(std::span<const std::uint32_t> ids,
                                     const std::unordered_map<std::uint32_t, std::uint32_t>& table);

}  // namespace ostwend::data
