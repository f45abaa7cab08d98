#pragma once

// Delayed water (a delayed owner of variant 4, element 8), in one of two forms fixed when it is made: drops that
// count down and splash one by one, or a falling cinematic of element 8 whose landings splash and ring.

#include "data/effect/cinematic/delayed_events.hpp"
#include "data/effect/cinematic/falling_cinematic.hpp"
#include "data/effect/cinematic_steps/ramps.hpp"
#include "data/native/native_matrix.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace ostwend::data {

struct CinematicDraw;
struct RingReference;
struct ViewFrame;

struct WaterDrop {
    NativeVec4 position{};
    NativeVec4 second{};
    std::array<NativeFloat, 2> carried{};  // shown with the drop
    std::int32_t countdown = 0;
    bool done = false;
    GrowFade animation{};  // the drop's own growth and fade after its hit
    friend constexpr bool operator==(const WaterDrop&, const WaterDrop&) = default;
};

/// One step of the drop's own animation; done once it comes to rest.
void step_water_drop(WaterDrop& drop);

struct DelayedWater {
    std::vector<WaterDrop> drops;
    std::optional<FallingCinematic> falling;  // the falling form
    NativeVec4 sound_position{};
    bool finished = false;
    bool landing_sound_made = false;
    friend bool operator==(const DelayedWater&, const DelayedWater&) = default;
};

inline constexpr std::uint32_t WATER_EVENT_EFFECT = 0;
inline constexpr std::uint32_t WATER_EVENT_RING = 1;
inline constexpr std::uint32_t WATER_EVENT_SPLASH = 2;
inline constexpr std::uint32_t WATER_EVENT_SOUND = 3;
inline constexpr std::uint32_t WATER_EVENT_RUMBLE = 4;
inline constexpr std::uint32_t WATER_EVENT_MOVED = 5;

using WaterEvent = DelayedWordEvent<10>;

/// A drop as the step shows it: its carried values, index, position and second value.
struct WaterDropSnapshot {
    std::array<NativeFloat, 2> carried{};
    std::uint64_t index = 0;
    NativeVec4 position{};
    NativeVec4 second{};
    friend constexpr bool operator==(const WaterDropSnapshot&, const WaterDropSnapshot&) = default;
};

/// Tag 1 a drop, tag 0 a piece of the falling form.
using WaterSnapshot = std::variant<FallingSnapshot, WaterDropSnapshot>;

/// One step. A hit draws one value, a hit of an odd drop six; the falling form draws one per landing.
void step_delayed_water(DelayedWater& water, const NativeVec4& moved_position, const RingReference& ring, bool moved,
                        const ViewFrame& view, const CinematicDraw& draw, std::vector<WaterSnapshot>& snapshots,
                        std::vector<WaterEvent>& events);

}  // namespace ostwend::data
