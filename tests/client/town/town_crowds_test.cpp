#include "client/town/town_crowds.hpp"

#include "client/town/lathrim_town.hpp"
#include "client/town/town_avatars.hpp"
#include "data/effect/random_streams.hpp"
#include "data/native/host_single.hpp"
#include "support/crowd_town.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace ostwend::client {
namespace {

/// A town with the avatars of the first `members` synthetic and route members.
std::unique_ptr<TownMode> crowd_town(bool wall = false, std::uint32_t members = 4) {
    auto town = std::make_unique<TownMode>();
    town->archive = support::crowd_avatar_archive(members, members);
    town->town.base.collision = support::crowd_floor_world(wall);
    town->motion.position = {data::native_word(0.0f), data::native_word(0.0f), data::native_word(0.0f),
                             data::NATIVE_ONE};
    return town;
}

float cx(const data::NativeVec4& p) { return data::host_single(p[0]); }
float cy(const data::NativeVec4& p) { return data::host_single(p[1]); }

std::size_t crowd_colliders(const world::CollisionWorld& world, std::uint32_t base) {
    std::size_t n = 0;
    for (const world::DynamicCollider& c : world.colliders)
        if ((c.id & 0xFFFF0000u) == base) ++n;
    return n;
}

TEST(CrowdAppearance, BytesOfTheMemberNumber) {
    struct AppearanceCase {
        std::uint32_t k;
        std::array<std::uint8_t, 4> bytes;
    };
    for (const AppearanceCase& c : {AppearanceCase{0, {0, 0, 0, 0}}, AppearanceCase{7, {1, 3, 2, 1}},
                                    AppearanceCase{17, {5, 2, 5, 2}}, AppearanceCase{99, {3, 1, 6, 1}},
                                    AppearanceCase{52, {4, 2, 8, 2}}})
        EXPECT_EQ(crowd_appearance(c.k), c.bytes) << c.k;
}

TEST(SyntheticCrowd, MembersOnTheirCirclesWithTheirColliders) {
    auto town = crowd_town();
    town->frame_counter = 64;
    ASSERT_EQ(spawn_synthetic_crowd(*town, 4), std::nullopt);
    ASSERT_EQ(town->synthetic_crowd.size(), 4u);
    EXPECT_EQ(crowd_colliders(town->town.base.collision, SYNTHETIC_CROWD_ID_BASE), 4u);
    const float pi = std::numbers::pi_v<float>;
    for (std::uint32_t k = 0; k < 4; ++k) {
        const SyntheticCrowdMember& m = town->synthetic_crowd[k];
        const float radius = 320.0f + 170.0f * static_cast<float>(k);
        EXPECT_EQ(m.radius, radius);
        EXPECT_EQ(m.speed, k % 2 == 0 ? 1.0f : -1.0f);
        const float angle = 64.0f * m.speed * 27.5f / radius + static_cast<float>(k) * 2.0f * pi / 4.0f +
                            static_cast<float>(k) * 0.13f;
        EXPECT_FLOAT_EQ(cx(m.position), radius * std::cos(angle)) << k;
        EXPECT_FLOAT_EQ(cy(m.position), radius * std::sin(angle)) << k;
        EXPECT_EQ(m.collider.id, SYNTHETIC_CROWD_ID_BASE + k);
        EXPECT_TRUE(m.collider.registered);
        EXPECT_EQ(data::host_single(m.collider.radius), 45.0f);
    }

    // Member 0 walks its circle forwards, member 1 backwards, each facing along its path.
    const float before0 = std::atan2(cy(town->synthetic_crowd[0].position), cx(town->synthetic_crowd[0].position));
    const float before1 = std::atan2(cy(town->synthetic_crowd[1].position), cx(town->synthetic_crowd[1].position));
    for (int i = 0; i < 3; ++i) {
        ++town->frame_counter;
        move_town_crowds(*town);
    }
    const SyntheticCrowdMember& m0 = town->synthetic_crowd[0];
    const SyntheticCrowdMember& m1 = town->synthetic_crowd[1];
    EXPECT_GT(std::atan2(cy(m0.position), cx(m0.position)), before0);
    EXPECT_LT(std::atan2(cy(m1.position), cx(m1.position)), before1);
    // Facing f walks along (sin f, -cos f): for a counter-clockwise walker that is the tangent (-sin a, cos a).
    const float a0 = std::atan2(cy(m0.position), cx(m0.position));
    EXPECT_NEAR(std::sin(m0.facing), -std::sin(a0), 0.05f);
    EXPECT_NEAR(-std::cos(m0.facing), std::cos(a0), 0.05f);
}

TEST(SyntheticCrowd, ReplacedWholeOrNotAtAll) {
    auto town = crowd_town(false, 100);
    ASSERT_EQ(spawn_synthetic_crowd(*town, 100), std::nullopt);
    EXPECT_EQ(crowd_colliders(town->town.base.collision, SYNTHETIC_CROWD_ID_BASE), 100u);
    const data::NativeVec4 first = town->synthetic_crowd[0].position;

    EXPECT_EQ(spawn_synthetic_crowd(*town, 101), "crowd supports 0 to 100 synthetic players");
    EXPECT_EQ(town->synthetic_crowd.size(), 100u);
    EXPECT_EQ(crowd_colliders(town->town.base.collision, SYNTHETIC_CROWD_ID_BASE), 100u);

    // The same count again re-places nothing, even after the player and the clock moved on.
    town->frame_counter = 500;
    town->motion.position[0] = data::native_word(900.0f);
    EXPECT_EQ(spawn_synthetic_crowd(*town, 100), std::nullopt);
    EXPECT_EQ(town->synthetic_crowd[0].position, first);

    // A member whose avatar cannot be built refuses the whole crowd.
    town->archive = support::avatar_archive("town_crowd_empty", {});
    const auto refused = spawn_synthetic_crowd(*town, 3);
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->rfind("stress player 1 (", 0), 0u) << *refused;
    EXPECT_EQ(town->synthetic_crowd.size(), 100u);

    EXPECT_EQ(spawn_synthetic_crowd(*town, 0), std::nullopt);
    EXPECT_TRUE(town->synthetic_crowd.empty());
    EXPECT_EQ(crowd_colliders(town->town.base.collision, SYNTHETIC_CROWD_ID_BASE), 0u);
}

TEST(SyntheticCrowd, AWallHoldsMembersBackAndStepsStayShort) {
    // Member 0's circle (radius 320 round the origin) crosses the wall at x = 200.
    auto town = crowd_town(true);
    // Made at the frame that puts it at the far side of its circle, from where it walks round into the wall.
    town->frame_counter = 37;
    ASSERT_EQ(spawn_synthetic_crowd(*town, 1), std::nullopt);
    SyntheticCrowdMember& m = town->synthetic_crowd[0];
    ASSERT_LT(cx(m.position), -300.0f);
    // Held where the wall stops its step: about 200 less the body radius and the step's reach.
    int held = 0;
    for (int i = 0; i < 200; ++i) {
        const float x = cx(m.position), y = cy(m.position);
        ++town->frame_counter;
        move_town_crowds(*town);
        const float step = std::hypot(cx(m.position) - x, cy(m.position) - y);
        EXPECT_LE(step, 27.5f + 1e-3f) << i;
        EXPECT_LT(cx(m.position), 200.0f) << i;
        if (cx(m.position) > 120.0f) ++held;
    }
    EXPECT_GT(held, 20);  // it stayed behind the wall while its target ran on beyond it
    EXPECT_LT(held, 150);  // and walked on round its circle once the target came back
}

TEST(RouteCrowd, RefusedCountsAndATownWithoutRoutes) {
    auto town = crowd_town();
    const data::Mt19937 stream = town->mt;
    EXPECT_EQ(spawn_route_crowd(*town, 17), "Lathrim route crowd supports 0 to 16 actors");
    // Without route data every spawn word is 0xFFFFFFFF: slot 3's start landmark prints as -1.
    EXPECT_EQ(spawn_route_crowd(*town, 1), "Lathrim route slot 3 has invalid start landmark -1");
    EXPECT_TRUE(town->route_crowd.empty());
    EXPECT_EQ(town->mt, stream);
    EXPECT_EQ(spawn_route_crowd(*town, 0), std::nullopt);
}

TEST(RouteCrowd, WalkersGoFromLandmarkToLandmarkAndStandersStand) {
    auto town = crowd_town();
    town->route_data = support::line_route_data(3);
    // Slot 3 walks from 1 to 3 and then picks among 2 and 3; slot 4 stands at landmark 2.
    town->route_data.spawn_words[3] = {1, 3, 2, 3};
    town->route_data.spawn_words[4] = {2, 0x80, 0, 0};
    town->frame_counter = 77;
    ASSERT_EQ(spawn_route_crowd(*town, 2), std::nullopt);
    ASSERT_EQ(town->route_crowd.size(), 2u);
    EXPECT_EQ(crowd_colliders(town->town.base.collision, ROUTE_CROWD_ID_BASE), 2u);
    EXPECT_EQ(town->route_crowd[0].collider.id, ROUTE_CROWD_ID_BASE + 3);
    // The stream restarted from the frame count.
    data::Mt19937 expected = data::mt19937_seed(4352);
    for (int i = 0; i < 77; ++i) (void)data::mt19937_next_u32(expected);
    EXPECT_EQ(town->mt, expected);

    const RouteCrowdMember& walker = town->route_crowd[0];
    const RouteCrowdMember& stander = town->route_crowd[1];
    EXPECT_EQ(cx(walker.position), 400.0f);
    EXPECT_EQ(walker.destination, 3);
    EXPECT_EQ(walker.previous_destination, 1);
    // Slot 4 stands 200 from its landmark at the angle of slot mod 4 = 0: (0, -200) off it, facing it.
    EXPECT_LT(stander.destination, 0);
    EXPECT_FLOAT_EQ(cx(stander.position), 800.0f);
    EXPECT_FLOAT_EQ(cy(stander.position), -200.0f);
    EXPECT_NEAR(stander.facing, std::numbers::pi_v<float>, 1e-5f);

    float furthest = 0.0f;
    const data::NativeVec4 stood = stander.position;
    bool picked = false;
    for (int i = 0; i < 200; ++i) {
        const float x = cx(walker.position), y = cy(walker.position);
        move_town_crowds(*town);
        picked = picked || walker.previous_destination == 3;
        EXPECT_LE(std::hypot(cx(walker.position) - x, cy(walker.position) - y), 10.5f + 1e-3f) << i;
        furthest = std::max(furthest, cx(walker.position));
    }
    EXPECT_GT(furthest, 1100.0f);  // it reached the far landmark's neighbourhood
    EXPECT_EQ(stander.position, stood);
    EXPECT_TRUE(picked);  // at landmark 3 it drew a new destination
    // Equal frame counts give equal walks.
    auto again = crowd_town();
    again->route_data = town->route_data;
    again->frame_counter = 77;
    ASSERT_EQ(spawn_route_crowd(*again, 2), std::nullopt);
    for (int i = 0; i < 200; ++i) move_town_crowds(*again);
    EXPECT_EQ(again->route_crowd[0].position, walker.position);
    EXPECT_EQ(again->route_crowd[0].destination, walker.destination);
    EXPECT_EQ(again->mt, town->mt);
}

TEST(RouteCrowd, BadSpawnWordsAreRefusedAndLeaveTheCrowd) {
    struct SpawnCase {
        const char* name;
        std::array<std::uint8_t, 4> word;
        std::string error;
    };
    for (const SpawnCase& c :
         {SpawnCase{"start above the destinations", {4, 1, 0, 0}, "Lathrim route slot 3 has invalid start landmark 4"},
          SpawnCase{"start zero", {0, 1, 0, 0}, "Lathrim route slot 3 has invalid start landmark 0"},
          SpawnCase{"target zero", {1, 0, 0, 0}, "Lathrim route slot 3 has invalid target landmark 0"},
          SpawnCase{"target above the destinations", {1, 9, 0, 0}, "Lathrim route slot 3 has invalid target landmark 9"}}) {
        auto town = crowd_town();
        town->route_data = support::line_route_data(3);
        town->route_data.spawn_words[3] = c.word;
        EXPECT_EQ(spawn_route_crowd(*town, 1), c.error) << c.name;
        EXPECT_TRUE(town->route_crowd.empty()) << c.name;
        EXPECT_EQ(crowd_colliders(town->town.base.collision, ROUTE_CROWD_ID_BASE), 0u) << c.name;
    }
}

}  // namespace
}  // namespace ostwend::client
