#pragma once

// A cinematic emitter: elements thrown out on circles of random radius round a centre, each rising with a random
// speed and fading in, holding and fading out over random durations. Delayed spells (object kind 10) and free
// emitters (kind 11) run the same step; the element list keeps its length, free elements are reused.

#include "data/native/native_matrix.hpp"

#include <cstdint>
#include <vector>

namespace ostwend::data {

struct CinematicDraw;
struct CinematicWorld;
struct ReturnAddressStore;

inline constexpr std::uint16_t EMITTER_FREE = 0;
inline constexpr std::uint16_t EMITTER_FADING_IN = 1;
inline constexpr std::uint16_t EMITTER_HOLDING = 2;
inline constexpr std::uint16_t EMITTER_FADING_OUT = 3;

struct EmitterElement {
    NativeVec4 position{};
    NativeFloat fade;
    NativeFloat speed;  // added to z each step
    NativeFloat fade_in;
    NativeFloat fade_out;
    NativeFloat hold;
    std::uint16_t state = EMITTER_FREE;
    std::uint16_t tag = 0;  // set when the list is made, copied into every output
    friend constexpr bool operator==(const EmitterElement&, const EmitterElement&) = default;
};

struct CinematicEmitter {
    std::vector<EmitterElement> elements;
    NativeVec4 centre{};
    NativeFloat base_speed;
    NativeFloat acceleration;
    NativeFloat max_speed;
    NativeFloat speed_spread;
    NativeFloat radius_growth;
    NativeFloat radius_limit;
    NativeFloat radius_spread;
    NativeFloat fade_in;  // durations in steps; their whole parts are used
    NativeFloat hold;
    NativeFloat fade_out;
    NativeFloat duration_spread;
    std::int32_t remaining = 0;  // steps that may still spawn; a negative value never runs out
    std::int32_t per_step = 0;
    NativeFloat radius;
    std::int32_t per_step_change = 0;
    bool finished = false;
    friend bool operator==(const CinematicEmitter&, const CinematicEmitter&) = default;
};

/// One step: every live element shown as it was before the step (an output of type 10 with the effect code),
/// moved and faded, then new elements spawned into free ones. A finished emitter does nothing and leaves the
/// store alone; otherwise the store's state becomes 2. Each spawned element draws two values and one for each
/// spread that is not zero.
void step_cinematic_emitter(CinematicEmitter& emitter, std::uint32_t code, const CinematicDraw& draw,
                            ReturnAddressStore& store, CinematicWorld& world);

/// The effect code of a delayed owner's emitter by the owner's variant 0..5.
std::uint32_t delayed_emitter_code(std::uint8_t variant);

}  // namespace ostwend::data
