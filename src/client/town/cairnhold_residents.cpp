/*
 * Builds the map's residents from a table, each as an avatar with a dynamic collider at the same
 * spot. For every entry the avatar is loaded first, then the ground height is probed, and last the
 * collider goes into the collision world. The caller's counter supplies the ids and carries on
 * between calls, so ids stay distinct as long as the same counter is passed in.
 */
#include "client/town/cairnhold_residents.hpp"

#include "client/town/town_avatars.hpp"
#include "world/collision/collision_world.hpp"
#include "world/collision/dynamic_colliders.hpp"
#include "world/model/scene_cache.hpp"

#include <fmt/format.h>

namespace ostwend::client {
namespace {

constexpr data::NativeFloat RESIDENT_RADIUS{0x420C0000u};  // 35.0
constexpr data::NativeFloat RESIDENT_LIFT{0x42F00000u};    // 120.0
constexpr std::uint32_t RESIDENT_SWEEP_MASK = 0x40000001;
constexpr std::uint32_t RESIDENT_COLLIDER_KIND = 16;

// Splits the packed appearance: 0x0405 gives class 5 from the low byte and model 4 from the high
// byte. The variant is the same for each resident. Errors come back without the resident's name,
// which the caller adds.
std::expected<world::Avatar, std::string> resident_avatar(world::SceneResourceCache& loader,
                                                          const CairnholdResidentEntry& entry) {
    const protocol::Appearance appearance{.character_class = static_cast<std::uint8_t>(entry.appearance),
                                          .colour = entry.colour,
                                          .variant = 4,
                                          .model = static_cast<std::uint8_t>(entry.appearance >> 8)};
    auto names = avatar_asset_names(appearance);
    if (!names) return std::unexpected(std::move(names.error()));
    auto avatar = world::build_avatar(loader, names->model, names->clips, names->weapon, names->character_class);
    if (!avatar) return std::unexpected(avatar.error().text());
    return std::move(*avatar);
}

}  // namespace

std::expected<std::vector<CairnholdResident>, std::string> build_cairnhold_residents(
    world::SceneResourceCache& loader, world::CollisionWorld& collision,
    std::span<const CairnholdResidentEntry> table, std::uint32_t& counter) {
    std::vector<CairnholdResident> residents;
    for (const CairnholdResidentEntry& entry : table) {
        // The id is fixed and the counter raised before the avatar is tried, so an entry that
        // fails still uses up its id.
        const std::uint32_t id = CAIRNHOLD_RESIDENT_ID_BASE + counter;
        ++counter;
        auto avatar = resident_avatar(loader, entry);
        if (!avatar) return std::unexpected(fmt::format("Cairnhold {}: {}", entry.name, avatar.error()));
        // The entry's z is just where the probe starts; the height found takes its place in both
        // the collider and the resident.
        const data::NativeFloat h =
            world::ground_height(collision, {entry.x, entry.y, entry.z, data::NATIVE_ONE}, CAIRNHOLD_GROUND_MASK);
        world::DynamicCollider collider{.surface_found = 1,
                                        .position = {entry.x, entry.y, h, data::NATIVE_ONE},
                                        .radius = RESIDENT_RADIUS,
                                        .sweep_lift = RESIDENT_LIFT,
                                        .sweep_mask = RESIDENT_SWEEP_MASK,
                                        .collide_mask = 0xFFFFFFFFu,
                                        .kind = RESIDENT_COLLIDER_KIND,
                                        .id = id};
        world::insert_dynamic_collider(collision, collider);
        // The avatar is moved while the name is copied, since the table is read-only. Heading and
        // facing start out equal.
        residents.push_back({.avatar = std::move(*avatar), .name = entry.name, .x = entry.x, .y = entry.y,
                             .height = h, .heading = entry.heading, .facing = entry.heading, .collider = collider});
    }
    return residents;
}

}  // namespace ostwend::client
