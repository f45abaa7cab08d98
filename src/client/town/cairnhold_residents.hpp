#pragma once

// The two residents of the homebrew Cairnhold map: avatars built from their appearance, standing on the ground
// with a collider each.

#include "world/character/avatar.hpp"
#include "world/collision/collision_types.hpp"
#include "data/native/native_float.hpp"

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace ostwend::world {
struct CollisionWorld;
class SceneResourceCache;
}  // namespace ostwend::world

namespace ostwend::client {

inline constexpr std::uint32_t CAIRNHOLD_GROUND_MASK = 0x20000001;
inline constexpr std::uint32_t CAIRNHOLD_RESIDENT_ID_BASE = 0x4E500000;

/// One entry of the map's resident table.
struct CairnholdResidentEntry {
    std::string name;
    data::NativeFloat x;
    data::NativeFloat y;
    data::NativeFloat z;  // the third coordinate the ground is probed from
    std::uint16_t appearance = 0;  // class in the low byte, model in the high byte
    std::uint8_t colour = 0;
    data::NativeFloat heading;
};

struct CairnholdResident {
    world::Avatar avatar;
    std::string name;
    data::NativeFloat x;
    data::NativeFloat y;
    data::NativeFloat height;
    data::NativeFloat heading;
    data::NativeFloat facing;  // the heading again
    std::uint64_t zero = 0;
    world::DynamicCollider collider;  // as it was inserted
};

/// The residents in table order, each with a collider inserted into the world; the counter goes up once per entry
/// taken, a failed one too. A failure ends the list: "Cairnhold {name}: {text}".
std::expected<std::vector<CairnholdResident>, std::string> build_cairnhold_residents(
    world::SceneResourceCache& loader, world::CollisionWorld& collision,
    std::span<const CairnholdResidentEntry> table, std::uint32_t& counter);

}  // namespace ostwend::client
