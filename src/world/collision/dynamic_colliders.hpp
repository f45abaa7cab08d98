#pragma once

// Character colliders in a collision world: registration in a grid of 256-unit cells, the push away from
// nearby colliders and out of walls, and the character movement step.

#include <cstdint>
#include <utility>

#include "world/collision/collision_world.hpp"

namespace ostwend::world {

/// Registers the collider and stores a copy; nothing when it is already registered. Ids must be unique in a
/// world: a duplicate keeps the index inconsistent, so every later operation rebuilds it.
void insert_dynamic_collider(CollisionWorld& world, DynamicCollider& collider);

/// Unregisters the collider and drops the copy with its id; nothing when it is not registered.
void remove_dynamic_collider(CollisionWorld& world, DynamicCollider& collider);

/// Replaces the copy with the collider's id and moves it between cells; nothing when no copy has that id.
void update_dynamic_collider(CollisionWorld& world, const DynamicCollider& collider);

/// Rebuilds the id index, the cells and the largest radius from the copies.
void rebuild_collider_index(CollisionWorld& world);

inline constexpr std::uint32_t RESOLVE_PUSHED = 1;
inline constexpr std::uint32_t RESOLVE_SURFACES = 2;

/// Pushes the collider away from its neighbours and out of the surfaces its sweep mask names; writes its push
/// and surface words and the world's pushing kinds.
std::uint32_t resolve_collider_contacts(CollisionWorld& world, DynamicCollider& collider);

struct CharacterMoveContext {
    CollisionWorld& world;
    DynamicCollider& collider;
    bool pushed = false;
    bool wall_hit = false;
    bool index_whole = false;  // a check of this move found the collider index whole
};

/// The corrected delta (x, y, z) of a move and its flags byte (bit 0 pushed by kind bit 1, bit 1 blocked).
std::pair<NativeVec3, std::uint8_t> step_character_move(const NativeVec4& from, const NativeVec4& delta,
                                                        NativeFloat body_radius, NativeFloat extra_radius,
                                                        NativeFloat lift, bool lenient, CharacterMoveContext& context);

/// One character move through the world (or the world's homebrew collision when it has one); the world's copy
/// of the collider is updated.
MoveResult move_character(CollisionWorld& world, DynamicCollider& collider, const NativeVec4& from,
                          const NativeVec4& delta, NativeFloat body_radius, NativeFloat extra_radius, bool lenient);

/// The grid cell of a horizontal position, or none when x or y is not finite.
std::optional<ColliderCell> collider_cell(NativeFloat x, NativeFloat y);

}  // namespace ostwend::world
