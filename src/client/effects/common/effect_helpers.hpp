#pragma once

// Small helpers that effect code calls while it builds and steps effects: the camera-shake argument of a combat
// frame, a weapon's dummy node, the drain effect's clips, the particle effect state's descriptors and the
// random values the server sent for a cinematic object.

#include "data/effect/particles/particle_types.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace ostwend::data {
struct SceneResource;
}

namespace ostwend::client {

/// The four shake values packed low byte first (priority, frequency, mode, length); a value above 255 stops the
/// program with "native shake argument".
std::uint32_t field_shake_argument(std::uint32_t priority, std::uint32_t frequency, std::uint32_t mode,
                                   std::uint32_t length);

/// The lowest node index whose name equals `wanted` from the fourth character on (the kind prefix, such as
/// "DMY" or "CMP", is not compared); indexes outside `names` and empty names never qualify.
std::optional<std::uint32_t> find_dummy_node(std::span<const std::uint32_t> node_indexes,
                                             std::span<const std::string> names, std::string_view wanted);

/// The clip index of each name, or "missing Lathrim {name}".
std::array<std::expected<std::uint32_t, std::string>, 6> drain_animation_indexes(
    const data::SceneResource& scene, const std::array<std::string_view, 6>& names);

/// The element bit of a weakness skill (the pairs from 213 to 278), 0 for any other skill.
std::uint32_t weakness_skill_element(std::uint16_t skill);

/// The descriptors of the three particles; an id without one is a broken invariant.
std::array<data::ParticleDefinition, 3> resolve_particle_ids(const std::array<std::uint16_t, 3>& particles);

/// The pairs of random values the server sent for one object, taken one value at a time.
struct TransportedRandoms {
    std::span<const std::optional<std::pair<std::uint32_t, std::uint32_t>>> pairs;
    std::size_t next = 0;  // values taken so far
};

/// The first, then the second value of each pair in list order, then none; an absent pair is a broken invariant
/// (the driver builds an object only once every pair is there).
std::optional<std::uint32_t> next_transported_random(TransportedRandoms& values);

}  // namespace ostwend::client
