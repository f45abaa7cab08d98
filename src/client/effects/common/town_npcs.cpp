/*
 * Turns a town's character entries into avatars with colliders by way of the resident builder. The
 * entries are repacked into one resident table, the builder works through that table with a scene
 * cache made for this call, and its results are moved into the town's own records. An error from
 * the builder is handed on and no character list is returned.
 */
#include "client/effects/common/town_npcs.hpp"

#include "client/town/cairnhold_residents.hpp"
#include "data/native/host_single.hpp"
#include "world/model/scene_cache.hpp"

#include <bit>

namespace ostwend::client {

namespace {

data::NativeFloat npc_word(float v) { return data::NativeFloat{std::bit_cast<std::uint32_t>(v)}; }

// The resident table entry: the class and model bytes as the appearance word, the look's high byte the colour.
CairnholdResidentEntry npc_resident_entry(const TownNpcEntry& entry) {
    // Look 0x0305 with model 2 gives appearance 0x0205 and colour 3.
    return {.name = entry.name,
            .x = npc_word(entry.x),
            .y = npc_word(entry.y),
            .z = npc_word(entry.z),
            .appearance = static_cast<std::uint16_t>((entry.look & 0xFFu) | std::uint32_t{entry.model} << 8),
            .colour = static_cast<std::uint8_t>(entry.look >> 8),
            .heading = npc_word(entry.facing)};
}

}  // namespace

std::expected<std::vector<TownNpc>, std::string> build_town_npcs(const std::shared_ptr<const data::Archive>& archive,
                                                                 world::CollisionWorld& world,
                                                                 const std::vector<TownNpcEntry>& entries) {
    world::SceneResourceCache cache(world::archive_scene_source(archive));
    std::vector<CairnholdResidentEntry> table;
    table.reserve(entries.size());
    for (const TownNpcEntry& entry : entries) table.push_back(npc_resident_entry(entry));
    std::uint32_t counter = 0;
    auto residents = build_cairnhold_residents(cache, world, table, counter);
    if (!residents) return std::unexpected(std::move(residents.error()));
    std::vector<TownNpc> npcs;
    npcs.reserve(residents->size());
    // The spoken lines do not travel through the resident table, so they are fetched back by
    // index. This holds only while the builder returns one resident per entry, in entry order.
    for (std::size_t i = 0; i < residents->size(); ++i) {
        CairnholdResident& r = (*residents)[i];
        npcs.push_back({.name = std::move(r.name),
                        .lines = entries[i].lines,
                        .avatar = std::move(r.avatar),
                        .position = {r.x, r.y, r.height, data::NATIVE_ONE},
                        .facing = data::host_single(r.heading),
                        .rest_facing = data::host_single(r.facing),
                        .collider = r.collider});
    }
    return npcs;
}

}  // namespace ostwend::client
