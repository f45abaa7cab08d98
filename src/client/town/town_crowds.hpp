#pragma once

// The town's two client-only crowds: the synthetic stress crowd on circles round the spot the player stood on,
// and the route crowd of the offline game's walkers on the first town's landmark routes. Each member has its own
// avatar and collider; a crowd is replaced whole or not at all.

#include "data/native/native_matrix.hpp"
#include "draw/draw_types.hpp"
#include "world/character/avatar.hpp"
#include "world/character/town_routes.hpp"
#include "world/collision/collision_types.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::client {

struct TownMode;
struct TownRouteData;

inline constexpr std::uint64_t SYNTHETIC_CROWD_MAX = 100;
inline constexpr std::uint64_t ROUTE_CROWD_MAX = 16;
inline constexpr std::uint32_t SYNTHETIC_CROWD_ID_BASE = 0x53540000;
inline constexpr std::uint32_t ROUTE_CROWD_ID_BASE = 0x52540000;

struct SyntheticCrowdMember {
    world::Avatar avatar;
    world::DynamicCollider collider;
    data::NativeVec4 centre{};  // where the player stood when the crowd was made
    float radius = 0.0f;
    float phase = 0.0f;
    float speed = 0.0f;  // +1 or -1
    data::NativeVec4 position{};
    float facing = 0.0f;
    std::uint32_t logical_time = 0;
    std::uint32_t shown_time = 0;
};

struct RouteCrowdMember {
    world::Avatar avatar;
    world::TownRoute route;  // its `one` word is the step, counting from 1
    world::DynamicCollider collider;
    std::array<std::int8_t, 4> candidates{};  // possible destinations, > 0 valid
    data::NativeVec4 position{};
    float facing = 0.0f;
    std::uint32_t logical_time = 0;
    std::uint32_t shown_time = 0;
    std::int8_t destination = -1;  // negative: standing still
    std::int8_t previous_destination = -1;
};

/// The four appearance bytes of crowd member k.
std::array<std::uint8_t, 4> crowd_appearance(std::uint32_t k);

/// The route graph of the overlay's route data: the landmarks as nodes, the route records as lines.
world::RouteNetwork route_network_of(const TownRouteData& data);

/// The synthetic crowd of `count` members round the player; "crowd supports 0 to 100 synthetic players" above
/// 100, an avatar's failure as "stress player {} ({}): {}". The same count changes nothing.
std::optional<std::string> spawn_synthetic_crowd(TownMode& town, std::uint64_t count);

/// The route crowd of `count` walkers; "Lathrim route crowd supports 0 to 16 actors" above 16, an avatar's
/// failure as "route player {} ({}): {}", bad spawn words as "Lathrim route slot {} has invalid start landmark {}"
/// or "... target landmark {}". On success the town's Mersenne Twister restarts from the frame count.
std::optional<std::string> spawn_route_crowd(TownMode& town, std::uint64_t count);

/// One step of both crowds: the synthetic crowd, then the route crowd.
void move_town_crowds(TownMode& town);

/// Presents both crowds in their walking (or standing) clips, advancing their animation times; members beyond
/// the shadow distance cast no shadow.
void present_town_crowds(TownMode& town, desktop::Layers& layers, const draw::Matrix4& view, float draw_distance,
                         float shadow_distance);

}  // namespace ostwend::client
