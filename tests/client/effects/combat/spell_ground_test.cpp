#include "client/effects/combat/spell_sprite.hpp"

#include "world/effect/ground_queries.hpp"

#include "support/ground_scene.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <bit>

namespace ostwend::client {
namespace {

using support::f;

float spell_ground_host(data::NativeFloat x) { return std::bit_cast<float>(x.bits); }

constexpr std::uint32_t SPELL_GROUND_FLOOR = 0x20000001u;

// Only a field's terrain is asked: a room or a section keeps its placement out of the queries, and its
// points are not folded onto the ring.
TEST(SpellGroundScene, OnlyAFieldAsksItsTerrainAndFoldsItsPoints) {
    world::CollisionWorld world = support::ground_world({{support::ground_floor(0, 0, 256, 256, -40, SPELL_GROUND_FLOOR)}});
    const data::LathrimFieldPlacement low = support::flat_terrain(-100);
    constexpr float UNASKED = -1.0f;  // the terrain off the ring is not this test's question
    const struct {
        const char* name;
        std::uint64_t area_kind;
        data::NativeVec4 at;
        float hit_below;
        float near;  // within 256 below
    } cases[] = {
        {"field, on the floor", 0, {f(64), f(64), f(0), f(1)}, -40, -40},
        {"field, past the floor: the terrain", 0, {f(600), f(64), f(50), f(1)}, 50, -100},
        {"field, folded onto the floor", 0, {f(48064), f(64), f(0), f(1)}, UNASKED, -40},
        {"room, past the floor: nothing", 1, {f(600), f(64), f(50), f(1)}, 50, 9900},
        {"room, not folded", 1, {f(48064), f(64), f(0), f(1)}, 0, 9900},
        {"section, on the floor", 2, {f(64), f(64), f(0), f(1)}, -40, -40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SpellGroundScene scene{.area_kind = c.area_kind, .placement = &low};
        if (c.hit_below != UNASKED) {
            EXPECT_NEAR(spell_ground_host(ground_hit_below_scene(scene, &world, c.at)), c.hit_below, 1e-3);
        }
        EXPECT_NEAR(spell_ground_host(ground_height_near_scene(scene, &world, c.at, f(-256))), c.near, 1e-3);
    }
}

TEST(SpellGroundScene, HitEffectsStandOnlyOnTheirFloors) {
    // A breath-only floor is no floor for hit effects.
    world::CollisionWorld world = support::ground_world({{support::ground_floor(0, 0, 256, 256, -10, 0x20000002u)}});
    const SpellGroundScene room{.area_kind = 1};
    EXPECT_EQ(ground_hit_below_scene(room, &world, {f(64), f(64), f(5), f(1)}), f(5));
    EXPECT_NEAR(spell_ground_host(ground_height_near_scene(room, &world, {f(64), f(64), f(5), f(1)}, f(-64))), -10,
                1e-3);
    EXPECT_EQ(ground_height_near_scene(room, nullptr, {f(64), f(64), f(5), f(1)}, f(-64)), world::GROUND_NONE);
}

}  // namespace
}  // namespace ostwend::client
