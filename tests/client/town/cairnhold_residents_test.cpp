/*
 * Builds the residents of Cairnhold on a small fixture map and checks where they stand, how they
 * collide and how a bad entry is reported. Two entry points are covered: the resident table, which
 * reads avatars through a scene cache, and the town's character list, which reads them from an
 * archive. Both place a figure on the ground below its entry and register a collider for it in the
 * collision world passed in. That world is therefore changed by a build, and the tests measure
 * expected heights in a copy taken beforehand.
 */
#include "client/town/cairnhold_residents.hpp"

#include "client/effects/common/town_npcs.hpp"

#include "client/town/town_avatars.hpp"
#include "data/archive/archive.hpp"
#include "data/core/load_profile.hpp"
#include "data/scene/scene_resource.hpp"
#include "world/collision/collision_world.hpp"
#include "world/model/scene_cache.hpp"
#include "world/town/homebrew_cairnhold.hpp"

#include "support/avatar_archive.hpp"
#include "support/cairnhold_map.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <map>

namespace ostwend::client {
namespace {

using support::f;

// The avatars of the appearances, served from memory by member name.
world::SceneSource residents_source(const std::vector<protocol::Appearance>& looks) {
    std::vector<support::AvatarMembers> avatars;
    for (const protocol::Appearance& look : looks) {
        const auto names = avatar_asset_names(look).value();
        avatars.push_back({.model = names.model, .clips = {names.clips.begin(), names.clips.end()}, .weapon = names.weapon});
    }
    // The returned function holds this shared pointer, so the bytes outlive this call and copies
    // of the function share one map.
    auto members = std::make_shared<std::map<std::string, data::SharedBytes>>();
    for (auto& [name, bytes] : support::avatar_members(avatars))
        members->emplace(name, std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)));
    return [members](std::string_view name) -> std::expected<data::SceneResource, data::AssetError> {
        const auto it = members->find(std::string{name});
        // Only the avatars of the given looks exist here; any other name fails as not found, which
        // the missing model case relies on.
        if (it == members->end()) return std::unexpected(data::AssetError::not_found(std::string{name}));
        data::LoadProfile profile("scene-resource", name, false);
        return data::build_scene_resource(name, it->second, profile);
    };
}

// The collision world of the Cairnhold fixture map.
world::CollisionWorld residents_world(const std::string& dir) {
    support::TestRelease release;
    const auto archive = support::cairnhold_map_archive(dir, {}, release);
    // The failure checks throw because GoogleTest's ASSERT macros need a function returning void;
    // the exception fails the calling test instead.
    if (!archive) throw std::runtime_error("no archive");
    auto loaded = world::build_cairnhold_town(world::archive_scene_source(archive), release.data());
    if (!loaded) throw std::runtime_error(loaded.error().text());
    // Only the collision world is kept, moved out of the town, which is discarded on return.
    return std::move(loaded->base.collision);
}

// The one look whose files the tests supply. Table entries must resolve to class 1 and model 3 to
// find them.
constexpr protocol::Appearance RESIDENT_LOOK{.character_class = 1, .colour = 2, .variant = 4, .model = 3};

// In this table the appearance holds the class in its low byte and the model in its high byte,
// with the colour apart: 0x0301 is class 1, model 3. The z of 400 is the height from which the
// ground is looked up, not where the resident ends up.
CairnholdResidentEntry resident_entry(std::string name, float x, float y, std::uint16_t appearance, std::uint8_t colour) {
    return {.name = std::move(name), .x = f(x), .y = f(y), .z = f(400), .appearance = appearance, .colour = colour,
            .heading = f(1.5f)};
}

TEST(CairnholdResidents, StandOnTheGroundWithCollidersInTableOrder) {
    world::SceneResourceCache cache(residents_source({RESIDENT_LOOK}));
    world::CollisionWorld collision = residents_world("cairn-residents-built");
    // Copied before the build adds its colliders, so the expected heights come from the bare map.
    world::CollisionWorld probe = collision;
    const std::vector<CairnholdResidentEntry> table{resident_entry("Ilse", 50, -1500, 0x0301, 2),
                                                    resident_entry("Brann", 300, -400, 0x0301, 2)};
    // The counter belongs to the caller and goes up by one per entry, from 0 to 2 here.
    std::uint32_t counter = 0;
    const auto residents = build_cairnhold_residents(cache, collision, table, counter);
    ASSERT_TRUE(residents) << residents.error();
    EXPECT_EQ(counter, 2u);
    ASSERT_EQ(residents->size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const CairnholdResident& r = (*residents)[i];
        // The expected height is looked up from the entry's own x, y and z with the same ground
        // mask, so the test holds no fixed height that would depend on the map.
        const data::NativeFloat h =
            world::ground_height(probe, {table[i].x, table[i].y, table[i].z, f(1)}, CAIRNHOLD_GROUND_MASK);
        EXPECT_EQ(r.name, table[i].name);
        EXPECT_EQ(r.height, h);
        EXPECT_EQ(r.heading, f(1.5f));
        EXPECT_EQ(r.facing, f(1.5f));
        EXPECT_EQ(r.zero, 0u);
        EXPECT_EQ(r.avatar.clip_bindings.size(), TOWN_MOTION_STATES);
        // Ids follow table order: the first entry gets the base id, the second the base plus one.
        // Reordering the table would swap the ids.
        const auto collider = std::ranges::find(collision.colliders.records(), CAIRNHOLD_RESIDENT_ID_BASE + i,
                                                &world::DynamicCollider::id);
        ASSERT_NE(collider, collision.colliders.end());
        // The collider sits at the ground height h, not at the table's z.
        EXPECT_EQ(collider->position, (data::NativeVec4{table[i].x, table[i].y, h, f(1)}));
        EXPECT_EQ(collider->radius, f(35));
        EXPECT_EQ(collider->sweep_lift, f(120));
        EXPECT_EQ(collider->sweep_mask, 0x40000001u);
        EXPECT_EQ(collider->collide_mask, 0xFFFFFFFFu);
        EXPECT_EQ(collider->kind, 16u);
        EXPECT_EQ(collider->surface_found, 1u);
    }
}

TEST(CairnholdResidents, AFailureEndsTheListAndStillCountsItsEntry) {
    // The counter starts at 5 and includes the entry that fails. With class 9 in the first entry
    // it stops at 6 and Brann is never tried. In the second row Ilse is built, then 0x0201 asks
    // for model 2, which the source lacks, and it stops at 7. In both rows the whole result is an
    // error, without a partial list.
    const struct {
        const char* name;
        std::vector<CairnholdResidentEntry> table;
        std::string error;
        std::uint32_t counter;
    } cases[] = {
        {"bad appearance first", {resident_entry("Ilse", 0, 0, 0x0309, 2), resident_entry("Brann", 0, 0, 0x0301, 2)},
         "Cairnhold Ilse: invalid authenticated Lathrim character appearance", 6},
        {"model not on the disc", {resident_entry("Ilse", 0, 0, 0x0301, 2), resident_entry("Brann", 0, 0, 0x0201, 2)},
         "", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        world::SceneResourceCache cache(residents_source({RESIDENT_LOOK}));
        // The expected counter differs per row, which gives each map its own directory.
        world::CollisionWorld collision = residents_world(fmt::format("cairn-residents-{}", c.counter));
        std::uint32_t counter = 5;
        const auto residents = build_cairnhold_residents(cache, collision, c.table, counter);
        ASSERT_FALSE(residents);
        EXPECT_EQ(counter, c.counter);
        // An empty expected text means that only the prefix naming the resident is compared; the
        // rest comes from the loading step.
        if (!c.error.empty()) EXPECT_EQ(residents.error(), c.error);
        else EXPECT_TRUE(residents.error().starts_with("Cairnhold Brann: ")) << residents.error();
    }
}

// The town's characters are the map's residents: the look's low byte the class, its high byte the colour, the model
// its own byte; each keeps its lines and stands with the collider the world holds.
TEST(CairnholdResidents, TheTownsCharactersAreBuiltAsResidents) {
    // This path reads from an archive instead of the in-memory source, so the same avatar files
    // are packed into one.
    const auto names = avatar_asset_names(RESIDENT_LOOK).value();
    const auto archive = support::avatar_archive(
        "cairn-residents-npcs", {{.model = names.model, .clips = {names.clips.begin(), names.clips.end()},
                                  .weapon = names.weapon}});
    world::CollisionWorld collision = residents_world("cairn-residents-npcs-map");
    world::CollisionWorld probe = collision;
    // The look is laid out differently from the table's appearance: 0x0201 means class 1 and
    // colour 2 here, with model 3 given separately. Together they name the one avatar in the
    // archive.
    const std::vector<TownNpcEntry> entries{
        {.name = "Ilse", .lines = {"a", "b"}, .x = 50, .y = -1500, .z = 400, .look = 0x0201, .model = 3, .facing = 1.5f},
        {.name = "Brann", .lines = {"c"}, .x = 300, .y = -400, .z = 400, .look = 0x0201, .model = 3, .facing = -1.5f}};
    const auto npcs = build_town_npcs(archive, collision, entries);
    ASSERT_TRUE(npcs) << npcs.error();
    ASSERT_EQ(npcs->size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const TownNpc& npc = (*npcs)[i];
        // These entries hold plain floats, so they are converted before being compared with the
        // native position. The facing is compared unconverted.
        const data::NativeVec4 at{f(entries[i].x), f(entries[i].y), f(400), f(1)};
        const data::NativeFloat h = world::ground_height(probe, at, CAIRNHOLD_GROUND_MASK);
        EXPECT_EQ(npc.lines, entries[i].lines);
        EXPECT_EQ(npc.position, (data::NativeVec4{at[0], at[1], h, f(1)}));
        EXPECT_EQ(npc.facing, entries[i].facing);
        // The resting direction starts out equal to the current one.
        EXPECT_EQ(npc.rest_facing, entries[i].facing);
        EXPECT_EQ(npc.collider.id, CAIRNHOLD_RESIDENT_ID_BASE + i);
        EXPECT_TRUE(npc.collider.registered);
        // The character's own collider record is not enough; the world must hold one with the same
        // id, or nothing would collide with the character.
        EXPECT_NE(std::ranges::find(collision.colliders.records(), npc.collider.id, &world::DynamicCollider::id),
                  collision.colliders.end());
    }
    // The class comes from the look's low byte: class 9 is refused with the resident's message.
    const std::vector<TownNpcEntry> unknown{{.name = "Wren", .x = 0, .y = 0, .z = 400, .look = 0x0209, .model = 3}};
    const auto refused = build_town_npcs(archive, collision, unknown);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Cairnhold Wren: invalid authenticated Lathrim character appearance");
}

}  // namespace
}  // namespace ostwend::client
