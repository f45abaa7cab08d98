#pragma once

// The registrations that put a newly built spell cinematic into the cinematic world, one per family, and the
// steering of the cinematics that run. Each answers whether the owner is registered afterwards: a known owner
// keeps its first program, and a world without a free slot keeps nothing, so a later event may start it again.

#include "client/effects/cinematic/cinematic_constructors.hpp"
#include "data/effect/cinematic/cinematic_world.hpp"

#include <cstdint>
#include <memory>
#include <optional>

namespace ostwend::client {

/// Where a running cinematic is steered: the local point (on the field ring; none in plain coordinates), the
/// target, and the steer byte (the owner moved when it is not 0).
struct SteeringInput {
    std::optional<data::NativeVec4> local;
    data::NativeVec4 target{};
    std::uint8_t steer = 0;
    friend constexpr bool operator==(const SteeringInput&, const SteeringInput&) = default;
};

/// A ground scheduler (kind 0) of the element at the anchor, its steer point starting at the anchor.
bool register_point_cinematic(data::CinematicWorld& world, std::uint64_t owner, const data::NativeVec4& anchor,
                              std::uint8_t tier, std::uint32_t element);
/// A water burst (kind 1).
bool register_x203_cinematic(data::CinematicWorld& world, std::uint64_t owner, data::WaterOwner program,
                             const SteeringInput& input);
/// An earth or dark burst (kind 3) playing the clip.
bool register_x605_cinematic(data::CinematicWorld& world, std::uint64_t owner, data::BurstOwner program,
                             const SteeringInput& input, const data::CinematicClip& clip);
/// A wood burst (kind 4) playing the clip.
bool register_x403_cinematic(data::CinematicWorld& world, std::uint64_t owner, data::WoodOwner program,
                             const SteeringInput& input, const data::CinematicClip& clip);
/// A homing spell (kind 8), its projectiles sharing the clip.
bool register_clump_cinematic(data::CinematicWorld& world, std::uint64_t owner, data::HomingRecord program,
                              const SteeringInput& input, std::shared_ptr<const data::CinematicClip> clip);
/// A falling-thunder group (kind 7).
bool register_wave_cinematic(data::CinematicWorld& world, std::uint64_t owner, data::ThunderOwner program,
                             const SteeringInput& input);
/// A falling object (kind 6).
bool register_falling_cinematic(data::CinematicWorld& world, std::uint64_t owner, data::FallingOwner program,
                                const SteeringInput& input);
/// A delayed spell through the delayed-owner registration, which places its objects itself.
bool register_x102_cinematic(data::CinematicWorld& world, std::uint64_t owner, data::DelayedOwner program,
                             const SteeringInput& input);

/// A delayed wood spell through the delayed-owner registration, its core and ring models playing the clip.
bool register_x406_cinematic(data::CinematicWorld& world, std::uint64_t owner, data::DelayedOwner program,
                             const SteeringInput& input, std::shared_ptr<const data::CinematicClip> clip);

/// The dark point-list spell through the delayed-owner registration: the values its constructor left become the
/// program's value list (all of them are taken), its orbs play the clip.
bool register_point_list_cinematic(data::CinematicWorld& world, std::uint64_t owner, data::DelayedOwner program,
                                   CinematicValues& rest, const SteeringInput& input,
                                   std::shared_ptr<const data::CinematicClip> clip);

/// Overwrites the input of the owner's program, searching the water, wood, burst, delayed, falling, homing and
/// thunder maps in that order (never the ground schedulers'); false, nothing changed, when none holds it.
bool set_cinematic_input(data::CinematicWorld& world, std::uint64_t owner, const SteeringInput& input);

}  // namespace ostwend::client
