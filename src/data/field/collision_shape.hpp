#pragma once

// One collision surface placed in a scene, as the field and dungeon steps hand it to the collision world.

#include <cstdint>
#include <memory>

#include "data/native/native_matrix.hpp"
#include "data/scene/lathrim_hit.hpp"

namespace ostwend::data {

/// Kind codes of a `CollisionShape`.
inline constexpr std::uint8_t COLLISION_FIELD_SURFACE = 0;
inline constexpr std::uint8_t COLLISION_DOOR_PIECE = 1;

struct CollisionShape {
    std::shared_ptr<const HitMesh> surface;  // shared with the table it comes from
    NativeMat4 transform{};                  // rows, translation in row 3
    NativeMat4 second{};
    std::int32_t parent = -1;  // -1: none
    std::uint8_t kind = COLLISION_FIELD_SURFACE;
    friend bool operator==(const CollisionShape&, const CollisionShape&) = default;
};

}  // namespace ostwend::data
