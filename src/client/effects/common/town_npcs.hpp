#pragma once

// The fixed characters a town places: each built as an avatar of its look, stood on the ground under its spot
// and given a collider in the town's collision world.

#include "world/character/avatar.hpp"
#include "world/collision/collision_world.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

namespace ostwend::data {
class Archive;
}

namespace ostwend::client {

struct TownNpcEntry {
    std::string name;
    std::vector<std::string> lines;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    std::uint16_t look = 0;  // low byte the class, high byte the colour
    std::uint8_t model = 0;
    float facing = 0.0f;
};

struct TownNpc {
    std::string name;
    std::vector<std::string> lines;
    world::Avatar avatar;
    data::NativeVec4 position{};
    float facing = 0.0f;
    float rest_facing = 0.0f;  // where it turns back to after a talk
    world::DynamicCollider collider;
};

/// The characters in entry order, built as the map's residents (`build_cairnhold_residents`): each collider goes
/// into the world as its entry is built; "Cairnhold {}: {}" with the name of the first entry that fails and its
/// error.
std::expected<std::vector<TownNpc>, std::string> build_town_npcs(const std::shared_ptr<const data::Archive>& archive,
                                                                 world::CollisionWorld& world,
                                                                 const std::vector<TownNpcEntry>& entries);

}  // namespace ostwend::client
