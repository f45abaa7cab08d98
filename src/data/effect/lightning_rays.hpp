#pragma once

// A lightning fan of the combat frame: one to eight rays leaving one origin in the ground plane, each with its
// end point and its number of drawn segments, decoded from the frame's Mt19937 effect stream.

#include <array>
#include <cstdint>
#include <span>

#include "data/effect/random_streams.hpp"
#include "data/native/native_matrix.hpp"

namespace ostwend::data {

inline constexpr std::size_t LIGHTNING_MAX_RAYS = 8;

struct LightningRay {
    NativeVec4 end{};
    std::uint8_t segments = 0;  // 5..12
    friend constexpr bool operator==(const LightningRay&, const LightningRay&) = default;
};

/// The rays in creation order, held in place so that a decode allocates nothing.
struct LightningRays {
    std::array<LightningRay, LIGHTNING_MAX_RAYS> ray_slots{};
    std::uint8_t ray_count = 0;
    std::array<std::uint8_t, 2> step_bytes{};  // 0 at creation; the combat frame's lightning step owns them

    std::span<const LightningRay> rays() const { return {ray_slots.data(), ray_count}; }
    friend constexpr bool operator==(const LightningRays&, const LightningRays&) = default;
};

/// Appends `rays` rays (up to the fan's room) with a zero end and a segment count of 5 + (the next word & 7).
void lightning_ray_lengths(Mt19937& stream, std::uint8_t rays, LightningRays& fan);

/// The fan of `rays` rays (1..8; any other count is an internal fault) of the given length around the origin.
/// Draws 3 × rays words: every segment count first, then an angle and a length jitter per ray.
LightningRays decode_lightning_rays(const NativeVec4& origin, std::uint8_t rays, NativeFloat length, Mt19937& stream);

}  // namespace ostwend::data
