#pragma once

// Records the towns share: what the town scene hands to a town's step, the sound cues a step queues, and fog
// in the range form the towns keep.

#include <array>
#include <cstdint>

#include "data/native/native_matrix.hpp"

namespace ostwend::world {

/// The eye and target of the camera the town scene draws with.
struct TownCamera {
    data::NativeVec4 eye{};
    data::NativeVec4 target{};
    friend bool operator==(const TownCamera&, const TownCamera&) = default;
};

/// What the town scene gives a town's step besides the layers and the view matrix.
struct TownView {
    data::NativeMat4 projection{};  // world to GS screen coordinates, for the screen points
    data::NativeVec4 eye{};
    data::NativeVec4 player_position{};
    std::array<data::NativeFloat, 12> view_block{};  // zero from the town scene
    TownCamera camera;
    std::uint8_t flag = 0;  // set: no lens flares in towns 02 and 04
    friend bool operator==(const TownView&, const TownView&) = default;
};

inline constexpr std::uint32_t TOWN_CUE_WAKE = 0;
inline constexpr std::uint32_t TOWN_CUE_SOUND = 1;

/// A cue a town's step queues: kind 1 plays the sound at the position (a negative number plays nothing),
/// kind 0 is a wake the town scene drops.
struct TownSoundCue {
    std::uint32_t kind = TOWN_CUE_SOUND;
    std::int32_t sound = -1;
    data::NativeVec4 position{};
    // A wake's own fields.
    float size = 0.0f;
    std::uint32_t lifetime = 0;
    std::uint32_t word = 0;
    std::array<std::uint8_t, 4> bytes{};
    data::NativeVec4 velocity{};
    friend bool operator==(const TownSoundCue&, const TownSoundCue&) = default;
};

/// Depth fog as the towns keep it: near, far, densities in percent and the colour.
struct FogRange {
    float near = 0.0f;
    float far = 1.0f;
    float min_percent = 0.0f;
    float max_percent = 0.0f;
    std::array<std::uint8_t, 3> colour{};  // R, G, B
    friend bool operator==(const FogRange&, const FogRange&) = default;
};

}  // namespace ostwend::world
