/*
 * Checks where the camera eye may go over terrain, which points and segments are used to test for
 * occlusion, how an opacity fades and how motes drift around a moon. The camera tests place
 * terrain relative to a freshly reset camera, run clear_camera_over_terrain once and read the
 * corrected eye in slot1.a against the target in slot1.b. The remaining functions take plain
 * values and are compared with results worked out by hand.
 */
#include "world/town/homebrew_cairnhold.hpp"

#include "data/native/host_single.hpp"
#include "world/character/player_camera.hpp"
#include "world/collision/collision_world.hpp"

#include "support/hit_scene.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include "../character/character_world.hpp"

#include <cmath>

namespace ostwend::world {
namespace {

using support::HitScenePoint;

// A camera orbiting in the follow mode around a player at the origin, and the eye it orbits to.
struct CairnCamera {
    FollowCamera camera;
    NativeVec4 eye{};
};

CairnCamera cairn_camera() {
    CairnCamera out;
    reset_player_camera(out.camera, {support::ZERO, support::ZERO, support::ZERO, support::ONE}, {}, ORBIT_STEERED, {});
    const CameraSlot& slot = out.camera.slot1;
    // The eye before any correction, worked out from the slot's own target, angles and distance,
    // so that tests can place terrain under it or across the view.
    out.eye = orbit_camera_position(slot.b, slot.angles[0], slot.angles[2], slot.distance);
    return out;
}

// Two triangles wound counter-clockwise seen from above, so the square faces up.
std::vector<HitScenePoint> cairn_square(float cx, float cy, float half, float z) {
    return {{cx - half, cy - half, z}, {cx + half, cy - half, z}, {cx - half, cy + half, z},
            {cx + half, cy - half, z}, {cx + half, cy + half, z}, {cx - half, cy + half, z}};
}

support::HitGroup cairn_group(std::uint32_t word, const std::vector<HitScenePoint>& points) {
    std::vector<std::array<HitScenePoint, 3>> triangles;
    // Three points make a triangle; one or two left over at the end are dropped.
    for (std::size_t i = 0; i + 2 < points.size(); i += 3) triangles.push_back({points[i], points[i + 1], points[i + 2]});
    return support::hit_scene_group(word, triangles);
}

CollisionWorld cairn_camera_world(const std::vector<std::vector<support::HitGroup>>& meshes) {
    return build_collision_world(fixture::hit_scene_shapes(meshes), CollisionSettings{});
}

float cairn_h(NativeFloat x) { return data::host_single(x); }

TEST(CairnholdCamera, TheEyeStaysAboveTheGroundAndInFrontOfWalls) {
    const CairnCamera base = cairn_camera();
    const float ex = cairn_h(base.eye[0]), ey = cairn_h(base.eye[1]);
    const float px = cairn_h(base.camera.slot1.b[0]), py = cairn_h(base.camera.slot1.b[1]);
    const float length = std::hypot(ex - px, ey - py);
    // Unit vector from target to eye on the ground plane, which needs an eye that is not straight
    // above the target. Terrain is placed along it; its perpendicular (−uy, ux) gives the wall's
    // width and the sideways check.
    const float ux = (ex - px) / length, uy = (ey - py) / length;
    // A wall across the line halfway between target and eye, facing the target.
    const float mx = px + ux * length / 2, my = py + uy * length / 2;
    const float sx = -uy * 300, sy = ux * 300;
    const std::vector<HitScenePoint> wall{{mx - sx, my - sy, -100}, {mx + sx, my + sy, 1000}, {mx + sx, my + sy, -100},
                                          {mx - sx, my - sy, -100}, {mx - sx, my - sy, 1000}, {mx + sx, my + sy, 1000}};
    const auto floor = cairn_group(1, cairn_square(0, 0, 4000, 0));

    {  // Flat ground far below the eye changes nothing.
        CollisionWorld world = cairn_camera_world({{floor}});
        CairnCamera c = cairn_camera();
        clear_camera_over_terrain(c.camera, world, {});
        EXPECT_EQ(c.camera.slot1.a, (NativeVec4{base.eye[0], base.eye[1], base.eye[2], support::ONE}));
    }
    {  // A rise under the eye alone lifts it to 80 above the rise.
        CollisionWorld world = cairn_camera_world({{floor}, {cairn_group(1, cairn_square(ex, ey, 30, 400))}});
        CairnCamera c = cairn_camera();
        clear_camera_over_terrain(c.camera, world, {});
        EXPECT_EQ(c.camera.slot1.a[0], base.eye[0]);
        EXPECT_EQ(c.camera.slot1.a[1], base.eye[1]);
        EXPECT_NEAR(cairn_h(c.camera.slot1.a[2]), 480, 1e-3);  // the probe's own rounding of the rise
        // The view has to be rebuilt from the lifted eye, not left at the old one.
        EXPECT_NE(c.camera.view, base.camera.view);
    }
    {  // A rise a twelfth of the way out lifts the eye along the slope from the target over it.
        CollisionWorld world = cairn_camera_world(
            {{floor}, {cairn_group(1, cairn_square(px + ux * length / 12, py + uy * length / 12, 30, 130))}});
        CairnCamera c = cairn_camera();
        clear_camera_over_terrain(c.camera, world, {});
        // The line of sight needs 130 + 80 = 210 at one twelfth of the way, 90 above the target's
        // 120. Keeping that slope over the full distance gives 120 + 12 × 90 = 1200. Rounding in
        // the rise grows twelvefold too.
        EXPECT_NEAR(cairn_h(c.camera.slot1.a[2]), 120 + 12 * 90, 1e-2);
    }
    {  // A wall that blocks the view: the eye comes in front of it, out of the camera sphere's reach.
        CollisionWorld world = cairn_camera_world({{floor}, {cairn_group(5, wall)}});
        CairnCamera c = cairn_camera();
        clear_camera_over_terrain(c.camera, world, {});
        const float ax = cairn_h(c.camera.slot1.a[0]), ay = cairn_h(c.camera.slot1.a[1]);
        // Distance of the eye from the target along the view line. The wall stands at length / 2,
        // so the eye ends about 25 in front of it; the sideways check then shows that it was
        // pulled straight in.
        const float along = (ax - px) * ux + (ay - py) * uy;
        EXPECT_NEAR(length / 2 - along, 25, 0.5) << ax << " " << ay;
        EXPECT_NEAR((ax - px) * -uy + (ay - py) * ux, 0, 0.5);
    }
    {  // Another mode or orbit state leaves the camera alone.
        CollisionWorld world = cairn_camera_world({{floor}, {cairn_group(5, wall)}});
        for (const auto& [mode, state] : {std::pair<std::uint16_t, std::uint32_t>{2, ORBIT_STEERED}, {1, ORBIT_FREE}}) {
            CairnCamera c = cairn_camera();
            c.camera.mode = mode;
            c.camera.slot1.orbit_state = state;
            const FollowCamera before = c.camera;
            clear_camera_over_terrain(c.camera, world, {});
            EXPECT_EQ(c.camera.slot1, before.slot1);
            EXPECT_EQ(c.camera.view, before.view);
        }
    }
}

TEST(CairnholdCamera, AWallAtTheTargetKeepsTheEyeAtATenth) {
    const CairnCamera base = cairn_camera();
    const float ex = cairn_h(base.eye[0]), ey = cairn_h(base.eye[1]);
    const float px = cairn_h(base.camera.slot1.b[0]), py = cairn_h(base.camera.slot1.b[1]);
    const float length = std::hypot(ex - px, ey - py);
    const float ux = (ex - px) / length, uy = (ey - py) / length;
    // The wall stands 5 units from the target. The eye is held 0.1 away from the target, so the
    // two do not coincide and the view keeps a direction.
    const float mx = px + ux * 5, my = py + uy * 5;
    const float sx = -uy * 300, sy = ux * 300;
    const std::vector<HitScenePoint> wall{{mx - sx, my - sy, -100}, {mx + sx, my + sy, 1000}, {mx + sx, my + sy, -100},
                                          {mx - sx, my - sy, -100}, {mx - sx, my - sy, 1000}, {mx + sx, my + sy, 1000}};
    CollisionWorld world = cairn_camera_world({{cairn_group(5, wall)}});
    world.settings.camera_sphere_mask = 0;  // the segment alone
    CairnCamera c = cairn_camera();
    clear_camera_over_terrain(c.camera, world, {});
    const NativeVec4& a = c.camera.slot1.a;
    const NativeVec4& p = c.camera.slot1.b;
    const float gap = std::hypot(cairn_h(a[0]) - cairn_h(p[0]), cairn_h(a[1]) - cairn_h(p[1]), cairn_h(a[2]) - cairn_h(p[2]));
    EXPECT_NEAR(gap, 0.1f, 1e-5);
}

TEST(CairnholdOccluders, ProbePointsFollowTheViewAndTheCorridors) {
    // The view runs from eye to player on the ground. Relative to the player the points are 80 up,
    // 160 up and 45 to the right and left, and a fourth 110 up. Inside a corridor the fourth moves
    // 320 ahead and 250 up: (0, −3000, 10) looking along +x gives (320, −3000, 260). y = −340
    // still counts as inside, y = 1680 does not. An eye straight above gives no direction, so the
    // sideways and forward offsets vanish while the heights stay.
    const struct {
        const char* name;
        CairnholdPoint3 player;
        std::array<float, 2> eye;
        std::array<CairnholdPoint3, 4> want;
    } cases[] = {
        {"outside the corridors", {1000, 0, 10}, {1000, -100},
         {{{1000, 0, 90}, {1045, 0, 170}, {955, 0, 170}, {1000, 0, 120}}}},
        {"in the southern corridor", {0, -3000, 10}, {-100, -3000},
         {{{0, -3000, 90}, {0, -3045, 170}, {0, -2955, 170}, {320, -3000, 260}}}},
        {"at the corridor's far end", {0, 1680, 10}, {0, 1580},
         {{{0, 1680, 90}, {45, 1680, 170}, {-45, 1680, 170}, {0, 1680, 120}}}},
        {"at the corridor's near end", {0, -340, 10}, {0, -440},
         {{{0, -340, 90}, {45, -340, 170}, {-45, -340, 170}, {0, -20, 260}}}},
        {"beside the corridor", {360, 0, 10}, {360, -100},
         {{{360, 0, 90}, {405, 0, 170}, {315, 0, 170}, {360, 0, 120}}}},
        {"the eye above the player", {0, 0, 10}, {0, 0}, {{{0, 0, 90}, {0, 0, 170}, {0, 0, 170}, {0, 0, 260}}}},
    };
    for (const auto& c : cases) EXPECT_EQ(cairnhold_probe_points(c.player, c.eye), c.want) << c.name;
}

TEST(CairnholdOccluders, SegmentsCrossTrianglesStrictlyBetweenTheirEnds) {
    // A square at y = 100 over x, z in -50..50.
    const CairnholdTriangle square[] = {{{{-50, 100, -50}, {50, 100, -50}, {-50, 100, 50}}},
                                        {{{50, 100, -50}, {50, 100, 50}, {-50, 100, 50}}}};
    const CairnholdBounds box{{-50, 100, -50}, {50, 100, 50}};
    // A surface close to either end does not count: ending 0.4 past it or starting 0.1 before it
    // is too little, 1 unit is enough. The box decides as well: the row whose box misses does
    // cross the square, yet gives false.
    const struct {
        const char* name;
        CairnholdPoint3 from;
        CairnholdPoint3 to;
        CairnholdBounds bounds;
        bool want;
    } cases[] = {
        {"through the middle", {0, 0, 0}, {0, 200, 0}, box, true},
        {"through the second triangle", {40, 0, 40}, {40, 200, 40}, box, true},
        {"beside it", {80, 0, 0}, {80, 200, 0}, box, false},
        {"ending on it", {0, 0, 0}, {0, 100, 0}, box, false},
        {"ending a hair past it", {0, 0, 0}, {0, 100.4f, 0}, box, false},
        {"ending well past it", {0, 0, 0}, {0, 101, 0}, box, true},
        {"starting on it", {0, 100, 0}, {0, 200, 0}, box, false},
        {"starting just past the start", {0, 99.9f, 0}, {0, 200, 0}, box, false},
        {"starting before it", {0, 99, 0}, {0, 200, 0}, box, true},
        {"parallel to a face, outside its slab", {0, 0, 60}, {0, 200, 60}, {{-50, 90, -50}, {50, 110, 50}}, false},
        {"a box that misses", {0, 0, 0}, {0, 200, 0}, {{100, 0, 0}, {200, 200, 10}}, false},
        {"in its plane", {-100, 100, 0}, {100, 100, 0}, box, false},
    };
    for (const auto& c : cases) EXPECT_EQ(cairnhold_segment_occluded(c.from, c.to, c.bounds, square), c.want) << c.name;
}

TEST(CairnholdOccluders, FadesSnapToTheTarget) {
    float opacity = 1.0f;
    // A step closes a fifth of the gap, as 0.9 to 0.92 shows. From 0.95 that leaves about 0.0056
    // after 23 steps and 0.0045 after 24, and a gap below 0.005 snaps to the target. The bound of
    // 100 ends the loop should the target not be reached.
    int steps = 0;
    for (; opacity != 0.05f && steps < 100; ++steps) {
        const float next = cairnhold_fade(opacity, 0.05f);
        EXPECT_LT(next, opacity);
        if (next != 0.05f) {
            EXPECT_GE(std::fabs(next - 0.05f), 0.005f);
        }
        opacity = next;
    }
    EXPECT_EQ(steps, 24);
    EXPECT_EQ(cairnhold_fade(0.05f, 0.05f), 0.05f);
    // The plain step gives 0.9968, a gap of 0.0032, so it snaps upwards too.
    EXPECT_EQ(cairnhold_fade(0.996f, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(cairnhold_fade(0.9f, 1.0f), 0.92f);
}

TEST(CairnholdMotes, SpiralDownFromTheMoonAndGlowMidway) {
    // The moon's centre, then its radius.
    const std::array<float, 4> moon{1000, 2000, 3000, 500};
    // Mote 0 wraps after 540 counts, and mote 10 is back at its start phase after 570. The start
    // phases match the fraction of i × 0.618034: 10 gives 6.18034 and 41 gives 25.33939, which
    // spreads the motes over the cycle. In rows with an empty position, x and y are checked
    // through their distance from the moon's axis alone.
    const struct {
        const char* name;
        std::uint32_t i;
        std::uint64_t counter;
        float phase;
        CairnholdPoint3 position;
        float halo_radius;
        std::uint8_t alpha;
    } cases[] = {
        {"mote 0 at the start", 0, 0, 0, {1350, 2000, 1200}, 16, 0},
        {"mote 0 while it brightens", 0, 40, 40.0f / 540, {}, 16, 23},
        {"mote 0 halfway", 0, 270, 0.5f, {}, 16, 48},
        {"mote 0 while it fades", 0, 530, 530.0f / 540, {}, 16, 8},
        {"mote 0 round again", 0, 540, 0, {1350, 2000, 1200}, 16, 0},
        {"mote 10 on its own period", 10, 570, 0.1803398875f, {}, 24, 48},
        {"the last mote", 41, 0, 0.339393449f, {}, 20, 48},
    };
    for (const auto& c : cases) {
        const CairnholdMote got = cairnhold_moon_mote(c.i, c.counter, moon);
        EXPECT_NEAR(got.phase, c.phase, 1e-6) << c.name;
        EXPECT_EQ(got.halo_radius, c.halo_radius) << c.name;
        EXPECT_EQ(got.alpha, c.alpha) << c.name;
        // Height climbs with the phase from 1200 towards 3000 − 470 = 2530; mote 0 halfway is at
        // 1865.
        const float height = 1200 + c.phase * (3000 - 0.94f * 500 - 1200);
        EXPECT_NEAR(got.position[2], height, 1e-2) << c.name;
        // The circle shrinks towards a tenth over the cycle, from one of seven starting widths.
        // Mote 10 has 10 % 7 = 3, so it starts from 605, and at phase 0.18034 that leaves about
        // 506.8.
        const float spread = (1 - 0.9f * c.phase) * (static_cast<float>(c.i % 7) * 85 + 350);
        EXPECT_NEAR(std::hypot(got.position[0] - 1000, got.position[1] - 2000), spread, 1e-2) << c.name;
        if (c.position != CairnholdPoint3{}) {
            EXPECT_NEAR(got.position[0], c.position[0], 1e-3) << c.name;
            EXPECT_NEAR(got.position[1], c.position[1], 1e-3) << c.name;
        }
    }
}

}  // namespace
}  // namespace ostwend::world
