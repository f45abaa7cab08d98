#pragma once

// The delayed thunder (a delayed owner of variant 0, element 64): six bolts fall from high above onto ring points
// round the target; at tier 4 a barrage of lightning strikes round the target comes first.

#include "data/effect/cinematic/cinematic_spark.hpp"
#include "data/effect/cinematic/cinematic_states.hpp"
#include "data/effect/cinematic/delayed_events.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ostwend::data {

struct CinematicDraw;
struct CinematicWorld;
struct RingReference;
struct ReturnAddressStore;
struct ViewFrame;

inline constexpr std::size_t THUNDER_STRIKE_SLOTS = 16;
/// Only this many strike slots are looked at for hits and freed; a strike in a later slot keeps it.
inline constexpr std::size_t THUNDER_STRIKES_CHECKED = 6;
inline constexpr std::size_t THUNDER_FALLS = 6;

/// A strike of the barrage: a kind-2 bolt of the world, by its id, and whether its hit was reported.
struct ThunderStrike {
    bool active = false;
    std::uint64_t bolt = 0;
    bool reported = false;
    friend constexpr bool operator==(const ThunderStrike&, const ThunderStrike&) = default;
};

struct DelayedThunder {
    std::uint8_t tier = 3;
    bool finished = false;
    /// The six falling bolts; a bolt has landed once it fades (state 2), at its end point.
    std::array<FallingThunder, THUNDER_FALLS> falls{};
    std::array<bool, THUNDER_FALLS> landed{};
    std::array<ThunderStrike, THUNDER_STRIKE_SLOTS> strikes{};
    NativeVec4 anchor{};
    NativeVec4 target{};
    std::uint32_t counter = 0;  // barrage steps run (tier 4)
    bool sounded = false;       // the landing sounds were issued
    std::vector<CinematicSpark> sparks;
    friend bool operator==(const DelayedThunder&, const DelayedThunder&) = default;
};

/// The first requests and step events (type 3): a kind word and ten words.
using ThunderEvent = DelayedWordEvent<10>;

inline constexpr std::uint32_t THUNDER_EVENT_HIT_FADE = 0;  // ground fade 195 where a strike hit
inline constexpr std::uint32_t THUNDER_EVENT_HIT_MARK = 1;  // a mark grown to 2.0 where a strike hit
inline constexpr std::uint32_t THUNDER_EVENT_LAST_FALL = 2;
inline constexpr std::uint32_t THUNDER_EVENT_SOUND = 3;
inline constexpr std::uint32_t THUNDER_EVENT_FLASH = 4;   // a barrage step, the first landing
inline constexpr std::uint32_t THUNDER_EVENT_RUMBLE = 5;  // a landing near the view
inline constexpr std::uint32_t THUNDER_EVENT_TARGET = 6;

/// Where the barrage puts its strikes: the world, the pool being stepped, the owner of the strikes and how many
/// objects the step inserted.
struct ThunderSpawn {
    CinematicWorld& world;
    std::array<std::uint32_t, 1024>& pool;
    std::uint64_t owner = 0;
    std::uint64_t inserted = 0;
};

/// One step; the barrage's strikes go into the world as kind-2 bolts (a full world ends the step's spawning),
/// the falls' segments to `segments` tagged with their index. A step whose events hold a strike's hit leaves the
/// store at (0, 0, 0, 1).
void step_delayed_thunder(DelayedThunder& thunder, const NativeVec4& moved_position, const RingReference& ring,
                          bool moved, const ViewFrame& view, const CinematicDraw& draw, ThunderSpawn& spawn,
                          ReturnAddressStore& store, std::vector<ThunderEvent>& events,
                          std::vector<ThunderSegment>& segments);

/// What fall i's landing (the first step it fades) reports: the last fall's mark and, moved, the target at tier 4;
/// the landing sounds and flash once per thunder; a rumble near the view; the first fall's target at tier 3.
void delayed_thunder_landing(DelayedThunder& thunder, std::size_t i, const NativeVec4& moved_position, bool moved,
                             const ViewFrame& view, std::vector<ThunderEvent>& events);

}  // namespace ostwend::data
