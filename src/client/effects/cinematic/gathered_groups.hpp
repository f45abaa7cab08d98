#pragma once

// The two spell cinematics the server sends as groups of parts spread over frames: the burst of 16 points (224,
// 40 value parts) and the track over 15 geometry parts (223, 4 value parts and the 15 parts). The driver stores
// each part in the homing state's gathered-group map; once a group is whole it is taken out and registered.

#include "client/effects/combat/field_sound_cue.hpp"
#include "data/native/native_matrix.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace ostwend::client {

struct HomingCinematicFx;

inline constexpr std::uint16_t GATHERED_TRACK_EFFECT = 223;
inline constexpr std::uint16_t GATHERED_BURST_EFFECT = 224;
inline constexpr std::size_t GATHERED_TRACK_PARTS = 15;
inline constexpr std::uint8_t GATHERED_PART_MISSING = 2;

/// A value part: delivered or not, and its two transported values (low, high).
struct GatheredSlot {
    bool present = false;
    std::array<std::uint32_t, 2> values{};
    friend constexpr bool operator==(const GatheredSlot&, const GatheredSlot&) = default;
};

/// A geometry part of effect 223: where its point stands and how many steps it waits; state 2 until it arrived.
struct GatheredPart {
    std::uint8_t state = GATHERED_PART_MISSING;
    data::NativeVec4 position{};
    std::int32_t delay = 0;
    friend constexpr bool operator==(const GatheredPart&, const GatheredPart&) = default;
};

/// A group as the driver gathers it. The reference is the point on whose field-ring neighbourhood every position
/// is expressed; none when the frame that made the group had no local position.
struct GatheredGroup {
    std::optional<std::vector<GatheredSlot>> slots;  // none until the first value part came
    data::NativeVec4 anchor{};
    std::optional<data::NativeVec4> reference;
    std::uint16_t effect = GATHERED_BURST_EFFECT;
    std::array<GatheredPart, GATHERED_TRACK_PARTS> parts{};  // effect 223 only
    friend bool operator==(const GatheredGroup&, const GatheredGroup&) = default;
};

/// Starts the owner's group when it is whole: taken out of the map, its program registered with the cinematic
/// world under the owner with its flash objects, and the start sound appended to the cues. An incomplete group
/// stays as it is. A group missing from the map, or values left over, stop the program.
void start_gathered_group(HomingCinematicFx& state, std::uint64_t owner, std::vector<FieldSoundCue>& cues);

}  // namespace ostwend::client
