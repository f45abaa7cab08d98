#pragma once

// Delayed shots (a delayed owner of variant 3, element 4): shots that wait for their delay, then fly straight at
// their targets, faster by 1.0 a step up to 100.0, and mark their arrival.

#include "data/effect/cinematic/delayed_events.hpp"
#include "data/native/native_matrix.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

namespace ostwend::data {

struct CinematicDraw;
struct ReturnAddressStore;
struct RingReference;

struct DelayedShot {
    NativeVec4 position{};
    NativeVec4 rotation{};  // y pitch, z heading
    NativeVec4 further{};  // the creator's, not read here
    NativeVec4 target{};
    std::string_view asset;  // the model the shot shows
    NativeFloat fade;
    NativeFloat speed;
    bool launched = false;
    std::int32_t delay = 0;
    bool done = false;
    bool fading_in = false;
    friend constexpr bool operator==(const DelayedShot&, const DelayedShot&) = default;
};

/// The shots, where their sounds play, and the tier (4 adds ring marks).
struct DelayedShots {
    std::vector<DelayedShot> shots;
    NativeVec4 sound_position{};
    bool finished = false;
    std::uint8_t tier = 3;
    friend bool operator==(const DelayedShots&, const DelayedShots&) = default;
};

inline constexpr std::uint32_t SHOT_EVENT_EFFECT = 0;
inline constexpr std::uint32_t SHOT_EVENT_RING = 1;
inline constexpr std::uint32_t SHOT_EVENT_SHAKE = 2;
inline constexpr std::uint32_t SHOT_EVENT_RUMBLE = 3;
inline constexpr std::uint32_t SHOT_EVENT_SPLASH = 4;
inline constexpr std::uint32_t SHOT_EVENT_MOVED = 5;
inline constexpr std::uint32_t SHOT_EVENT_SOUND = 6;

using ShotEvent = DelayedWordEvent<11>;

/// A moving shot as the step left it.
struct ShotSnapshot {
    NativeVec4 position{};
    NativeVec4 rotation{};
    std::uint64_t index = 0;
    NativeFloat fade;
    friend constexpr bool operator==(const ShotSnapshot&, const ShotSnapshot&) = default;
};

/// π/2 + atan2(dy, dx), brought into [−π, π] by one turn.
NativeFloat delayed_heading(NativeFloat dy, NativeFloat dx);

/// One step of every shot that is not done; only tier-4 arrivals draw (three values each).
void step_delayed_shots(DelayedShots& shots, const NativeVec4& moved_position, const RingReference& ring, bool moved,
                        bool shake, const CinematicDraw& draw, ReturnAddressStore& store,
                        std::vector<ShotEvent>& events, std::vector<ShotSnapshot>& snapshots);

}  // namespace ostwend::data
