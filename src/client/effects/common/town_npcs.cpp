#include "client/effects/common/town_npcs.hpp"

#include "client/town/town_avatars.hpp"
#include "data/native/host_single.hpp"
#include "world/collision/dynamic_colliders.hpp"
#include "world/model/scene_cache.hpp"

#include <fmt/format.h>

#include <bit>

namespace ostwend::client {

namespace {

data::NativeFloat word(float v) { return data::NativeFloat{std::bit_cast<std::uint32_t>(v)}; }

std::expected<TownNpc, std::string> build_town_npc(world::SceneResourceCache& cache, world::CollisionWorld& world,
                                                   const TownNpcEntry& entry, std::uint32_t index) {
    const protocol::Appearance look{.character_class = static_cast<std::uint8_t>(entry.look & 0xFF),
                                    .colour = static_cast<std::uint8_t>(entry.look >> 8),
                                    .variant = 4,
                                    .model = entry.model};
    auto names = avatar_asset_names(look);
    if (!names) return std::unexpected(std::move(names.error()));
    auto avatar = world::build_avatar(cache, names->model, names->clips, names->weapon, names->character_class);
    if (!avatar) return std::unexpected(avatar.error().text());
    data::NativeVec4 position{word(entry.x), word(entry.y), word(entry.z), data::NATIVE_ONE};
    position[2] = world::ground_height(world, position, 0x20000001u);
    TownNpc npc{.name = entry.name,
                .lines = entry.lines,
                .avatar = std::move(*avatar),
                .position = position,
                .facing = entry.facing,
                .rest_facing = entry.facing,
                .collider = world::DynamicCollider{.surface_found = 1,
                                                   .position = position,
                                                   .radius = word(35.0f),
                                                   .sweep_lift = word(120.0f),
                                                   .sweep_mask = 0x40000001u,
                                                   .collide_mask = 0xFFFFFFFFu,
                                                   .kind = 16,
                                                   .id = TOWN_NPC_ID_BASE + index}};
    return npc;
}

}  // namespace

std::expected<std::vector<TownNpc>, std::string> build_town_npcs(const std::shared_ptr<const data::Archive>& archive,
                                                                 world::CollisionWorld& world,
                                                                 const std::vector<TownNpcEntry>& entries) {
    world::SceneResourceCache cache(world::archive_scene_source(archive));
    std::vector<TownNpc> npcs;
    npcs.reserve(entries.size());
    for (std::uint32_t i = 0; i < entries.size(); ++i) {
        auto npc = build_town_npc(cache, world, entries[i], i);
        if (!npc) return std::unexpected(fmt::format("Cairnhold {}: {}", entries[i].name, npc.error()));
        npcs.push_back(std::move(*npc));
    }
    // Colliders go in once every entry built, so that a failure leaves the world as it was.
    for (auto& npc : npcs) world::insert_dynamic_collider(world, npc.collider);
    return npcs;
}

}  // namespace ostwend::client
