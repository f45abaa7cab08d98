#pragma once

// The delayed dark spell (a delayed owner of variant 2, element 128): dark orbs leave the centre for the
// target, at tier 3 each on one homing curve, at tier 4 each circling through three random legs round the
// centre before it flies to a landing point near the target.

#include "data/native/native_matrix.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ostwend::data {

struct AnimationClock;
struct CinematicClip;
struct CinematicDraw;
struct ReturnAddressStore;
struct RingReference;

inline constexpr std::uint32_t DARK_ORB_HOMING = 1;
inline constexpr std::uint32_t DARK_ORB_CIRCLING = 2;

inline constexpr std::uint32_t DARK_ARRIVAL_WAITING = 0;
inline constexpr std::uint32_t DARK_ARRIVAL_MOVING = 1;
inline constexpr std::uint32_t DARK_ARRIVAL_ARRIVED = 2;

/// An orb: circling when its variant is 2, homing otherwise. Both keep their field position, start copy and
/// target (the landing point of a circling orb).
struct DarkOrb {
    std::uint32_t variant = 0;
    // A homing orb's curve (relative: start, two bends, end), arrival state, rotation and scale.
    std::array<NativeVec4, 4> curve{};
    std::uint32_t arrival = DARK_ARRIVAL_WAITING;
    NativeVec4 rotation{};
    NativeVec4 scale{};
    // A circling orb's leg (relative), its landing (relative), step and leg count.
    std::optional<NativeVec4> start;
    std::optional<NativeVec4> landing;
    std::optional<NativeVec4> end;
    NativeFloat dt;
    std::uint32_t legs = 0;
    bool done = false;
    NativeFloat t;
    bool active = false;
    NativeVec4 position{};
    NativeVec4 start_copy{};
    NativeVec4 target{};
    friend constexpr bool operator==(const DarkOrb&, const DarkOrb&) = default;
};

struct DelayedDark {
    std::vector<DarkOrb> orbs;
    NativeVec4 centre{};
    NativeVec4 target{};
    NativeVec4 sound_position{};  // the moved position once the owner moved
    std::uint32_t step = 0;
    std::uint32_t arrival_mark = 0;
    std::uint32_t frame_counter = 0;
    bool finished = false;
    bool launch_sound = false;
    bool arrival_window = false;
    bool first_launch_sound = false;
    std::uint8_t tier = 3;
    /// The transported values the spell's constructor left over, kept with the program; no step reads them.
    std::vector<std::uint32_t> values;
    friend bool operator==(const DelayedDark&, const DelayedDark&) = default;
};

inline constexpr std::uint8_t DARK_EVENT_MOVED = 0;
inline constexpr std::uint8_t DARK_EVENT_SOUND = 1;
inline constexpr std::uint8_t DARK_EVENT_ARRIVAL = 2;
inline constexpr std::uint8_t DARK_EVENT_LANDING = 3;
inline constexpr std::uint8_t DARK_EVENT_SHAKE = 4;
inline constexpr std::uint8_t DARK_EVENT_RUMBLE = 5;
inline constexpr std::uint8_t DARK_EVENT_PART = 6;
inline constexpr std::uint8_t DARK_EVENT_ORB = 8;
inline constexpr std::uint8_t DARK_EVENT_CENTRE = 9;

inline constexpr std::uint8_t DARK_PART_STARTED = 0;
inline constexpr std::uint8_t DARK_PART_ENDED = 1;

/// An event of the step, by kind: 0 the moved `point`; 1 a sound (`word` id at `point`, its `parameter`); 2 an
/// arrival mark (`word` 194 at `point`, `rotation`); 3 a landing `point`; 4 the word 20; 5 the rumble; 6 a part
/// (`sub` started or ended, part `index`: 1 the spell, orb + 2); 8 an orb's frame (`sub` its clip ended, orb
/// `index`, `point`, `rotation`, `scale`); 9 the centre `point`.
struct DelayedEvent {
    std::uint8_t kind = DARK_EVENT_MOVED;
    std::uint8_t sub = 0;
    std::uint32_t word = 0;
    std::optional<std::uint32_t> parameter;
    std::uint64_t index = 0;
    NativeVec4 point{};
    NativeVec4 rotation{};
    NativeVec4 scale{};
    friend constexpr bool operator==(const DelayedEvent&, const DelayedEvent&) = default;
};

/// One step; the clocks are one per orb (tier 3 advances them on the clip). `shake` is the near flag.
void step_delayed_dark(DelayedDark& dark, const NativeVec4& moved_position, const RingReference& ring, bool moved,
                       bool shake, const CinematicDraw& draw, std::span<AnimationClock> clocks,
                       const CinematicClip* clip, ReturnAddressStore& store, std::vector<DelayedEvent>& events);

/// Aims a circling orb's next leg: the first towards one of three points round the sound position, the others
/// to a random point round the centre. One draw for a first leg, four for a later one.
void aim_dark_orb_leg(DarkOrb& orb, const NativeVec4& centre, const NativeVec4& sound_position,
                      const RingReference& ring, const CinematicDraw& draw);

}  // namespace ostwend::data
