#pragma once

// A lightning bolt drawn as chains of stretched segment models, one chain per ray, each climbing from the
// ray's point in steps of 200 units with a fresh heading and tilt at every step. A bolt yields two sets of
// segments, on two calls, and is finished from then on.

#include "data/effect/lightning_rays.hpp"
#include "data/native/native_matrix.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace ostwend::client {

// The bolt's state lives in the step bytes of its decoded rays.
inline constexpr std::size_t LIGHTNING_FINISHED_BYTE = 0;
inline constexpr std::size_t LIGHTNING_CALLS_BYTE = 1;

/// What the cinematic spell effects are handed after a call that drew.
struct LightningFollowUp {
    std::int32_t kind = 0;
    data::NativeVec4 values{data::NATIVE_ZERO, data::NativeFloat{0x43480000u}, data::NATIVE_ZERO, data::NATIVE_ONE};
    friend constexpr bool operator==(const LightningFollowUp&, const LightningFollowUp&) = default;
};

struct LightningSegments {
    std::vector<data::NativeMat4> transforms;  // rows; the fourth row is the segment's foot
    std::optional<LightningFollowUp> follow_up;
};

/// Whether the bolt has drawn its two sets.
bool lightning_finished(const data::LightningRays& bolt);

/// The segments of every ray in order, drawing 1 + 2n stream words per ray of n segments (its width, then a
/// heading and a tilt per segment); a finished bolt gives nothing and draws nothing.
LightningSegments place_lightning_segments(data::LightningRays& bolt, data::Mt19937& stream);

}  // namespace ostwend::client
