#pragma once

// The homebrew Cairnhold map: its occluders fading out of the camera's way and its follow camera kept above the
// hilly ground.

#include <array>
#include <cstdint>
#include <limits>
#include <span>

#include "data/native/native_matrix.hpp"

namespace ostwend::world {

struct CollisionWorld;
struct FollowCamera;

using CairnholdPoint3 = std::array<float, 3>;
using CairnholdTriangle = std::array<CairnholdPoint3, 3>;

/// An object's box as stored; without boxes it stays inverted (infinite minima and maxima).
struct CairnholdBounds {
    CairnholdPoint3 min{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                        std::numeric_limits<float>::infinity()};
    CairnholdPoint3 max{-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity()};
};

/// The four points around the player that the eye must see: chest, both shoulders, and either 320 ahead in the
/// covered streets or the head elsewhere. Host single precision.
std::array<CairnholdPoint3, 4> cairnhold_probe_points(const CairnholdPoint3& player, std::array<float, 2> eye);

/// Whether the segment crosses one of the triangles strictly between its ends; the box is tested first.
bool cairnhold_segment_occluded(const CairnholdPoint3& from, const CairnholdPoint3& to, const CairnholdBounds& bounds,
                                std::span<const CairnholdTriangle> triangles);

/// One step of an object's fade toward its target opacity, snapping to it when close.
float cairnhold_fade(float opacity, float target);

/// One of the 42 motes that spiral down from the moon: where it is, its halo's radius and centre alpha.
struct CairnholdMote {
    CairnholdPoint3 position{};
    float phase = 0.0f;
    float halo_radius = 0.0f;
    std::uint8_t alpha = 0;
    friend constexpr bool operator==(const CairnholdMote&, const CairnholdMote&) = default;
};

inline constexpr std::uint32_t CAIRNHOLD_MOTES = 42;

/// Mote i at the step counter around the moon halo (centre x, y, z and radius).
CairnholdMote cairnhold_moon_mote(std::uint32_t i, std::uint64_t counter, const std::array<float, 4>& moon);

/// Raises the orbiting camera's eye over the ground between it and its target, pulls it in front of what blocks
/// the view and out of the surfaces around it, then refreshes the view; nothing unless the camera follows in
/// orbit. Native arithmetic throughout.
void clear_camera_over_terrain(FollowCamera& camera, CollisionWorld& world, const data::NativeVec4& player);

}  // namespace ostwend::world
