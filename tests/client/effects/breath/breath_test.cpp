/*
 * Tests the breath effect from its per-enemy definitions through to the sprites it draws. An enemy
 * kind selects definitions, build_breath_state ties each to a bone and yields emitters with a
 * fixed set of slots, and update_breath_effects is then called once a frame. The expectations
 * depend on the order inside one update: live particles are stepped and snapshotted first, and a
 * launch comes after, so a new particle has age 0 and is not drawn until the next update. Drawing
 * works from the snapshots.
 */
#include "client/effects/breath/breath.hpp"

#include "desktop/layers.hpp"
#include "support/effect_scene.hpp"
#include "support/native_words.hpp"
#include "world/effect/ground_queries.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <numeric>

namespace ostwend::client {
namespace {

using data::NativeFloat;
using support::f;

// Reinterprets the stored bits and converts nothing, so ordinary float expectations can be used.
// Signed zeros and NaN patterns have to be compared as NativeFloat instead, since host comparison
// hides or rejects them.
float breath_test_host(NativeFloat x) { return std::bit_cast<float>(x.bits); }

// A body container holding the breath sprites, with the named bones appended after them.
struct BreathTestBody {
    data::WbxIndex index;
    // Object ids in the order the bone search walks them; a test may reorder them or add ids that
    // have no name.
    std::vector<std::uint32_t> objects;
};

// The bones are appended last, so the ids of n bones are the last n of the index whatever the
// sprite scene puts in front. The object list starts out as every id in ascending order.
BreathTestBody breath_test_body(const std::vector<std::string>& bones) {
    support::EffScene scene;
    scene.sprites = {support::EffSceneSprite{.name = "EFF_ehk1fire"}, support::EffSceneSprite{.name = "EFF_plane01"}};
    scene.palettes = {"CLT_elw1fire", "CLT_elw1firec1", "CLT_elwafire", "CLT_elwafirec1"};
    BreathTestBody body{support::effect_scene_index(scene), {}};
    for (const std::string& bone : bones) body.index.objects.push_back({.name = bone});
    body.objects.resize(body.index.objects.size());
    std::iota(body.objects.begin(), body.objects.end(), 0u);
    return body;
}

BreathState breath_test_state(std::uint32_t kind, const BreathTestBody& body) {
    auto state = build_breath_state(kind, body.objects, body.index);
    // Two layers can be empty: the outer one holds an error text, the inner one means the kind has
    // no breath. ADD_FAILURE is used because the fatal assertions cannot return from a function
    // with a result; the caller gets a state without emitters.
    if (!state || !*state) {
        ADD_FAILURE() << (state ? "no breath" : state.error());
        return {};
    }
    return std::move(**state);
}

// The translation sits in elements 12 to 14 of the flat matrix; the rest stays identity, so a bone
// placed this way is not turned.
world::Matrix4 breath_test_pose(float x, float y, float z) {
    world::Matrix4 m = world::IDENTITY_MATRIX;
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

std::size_t breath_test_live(const BreathEmitter& e) {
    std::size_t n = 0;
    // The hit field doubles as the occupancy mark of a slot, so a slot counts as live whatever its
    // age or remaining life.
    for (const BreathSlot& s : e.slots) n += s.particle.hit != BREATH_FREE ? 1 : 0;
    return n;
}

TEST(BreathDefinitions, ByEnemyKind) {
    EXPECT_EQ(breath_definitions(179).size(), 2u);
    EXPECT_EQ(breath_definitions(181)[1].bone, "OBJ_neckl04");
    EXPECT_EQ(breath_definitions(178)[0], (BreathDefinition{"OBJ_neckr04", "EFF_ehk1fire", std::nullopt, 1, 204}));
    EXPECT_EQ(breath_definitions(202)[0], (BreathDefinition{"OBJ_t0 head", "EFF_plane01", "CLT_elw1firec1", 0, 209}));
    EXPECT_EQ(breath_definitions(206)[0].palette, std::optional<std::string_view>{"CLT_elwafire"});
    struct Case {
        std::uint32_t kind;
        std::uint16_t hit;
    };
    for (const Case c : {Case{211, 44}, Case{212, 205}, Case{213, 207}, Case{214, 209}, Case{215, 206}, Case{216, 208},
                         Case{217, 204}, Case{221, 204}, Case{204, 205}, Case{205, 204}}) {
        SCOPED_TRACE(c.kind);
        ASSERT_EQ(breath_definitions(c.kind).size(), 1u);
        EXPECT_EQ(breath_definitions(c.kind)[0].hit_particle, c.hit);
    }
    // Apart from the two extremes these sit directly beside kinds that do breathe, such as 177
    // before 178 and 207 after 206. An unknown kind gives an empty list and no error.
    for (const std::uint32_t kind : {0u, 177u, 182u, 200u, 207u, 210u, 222u, 0xFFFFFFFFu}) {
        EXPECT_TRUE(breath_definitions(kind).empty()) << kind;
    }
}

TEST(BreathDefinitions, ProgressOverTheWindow) {
    struct Case {
        std::uint64_t program, live;
        float expected;
    };
    // The windows hold 60, 23, 18 and 15 launches.
    for (const Case c : {Case{0, 60, 1.0f}, Case{0, 30, 0.5f}, Case{1, 23, 1.0f}, Case{2, 9, 0.5f}, Case{3, 15, 1.0f},
                         Case{3, 0, 0.0f}}) {
        // Packs both inputs into one number: program 3 with 15 live shows as 315.
        SCOPED_TRACE(c.program * 100 + c.live);
        // Progress is the live count over the window's launches, so 9 live of program 2's 18 give
        // 0.5.
        EXPECT_EQ(breath_test_host(breath_progress(breath_program(c.program), c.live)), c.expected);
    }
    const BreathProgram narrow{.first = 10, .last = 11, .mask = 1};
    // Read as a host float this pattern is a NaN and would not equal even itself, so the
    // comparison stays on NativeFloat.
    EXPECT_EQ(breath_progress(narrow, 3), (NativeFloat{0x7FFFFFFFu})) << "an empty window divides by zero";
}

TEST(BreathAngles, BoneAxes) {
    data::NativeMat4 m = data::native_identity_matrix();
    m[3] = {f(5), f(6), f(7), f(1)};
    // The matrix is changed in place, so a caller that still needs the bone's position has to read
    // it before this call.
    const data::NativeVec3 plain = bone_breath_angles(m, 1);
    EXPECT_NEAR(breath_test_host(plain[0]), M_PI / 4, 1e-6);
    // This is minus zero: negating a zero turn changes only the sign bit, which a comparison with
    // 0.0f would not notice.
    EXPECT_EQ(plain[1], (NativeFloat{0x80000000u})) << "the y turn negated";
    EXPECT_EQ(plain[2], f(0));
    EXPECT_EQ(m[3], (data::NativeVec4{f(0), f(0), f(0), f(1)})) << "the matrix loses its translation";

    data::NativeMat4 turned = data::native_identity_matrix();
    const data::NativeVec3 fixed = bone_breath_angles(turned, 0);
    EXPECT_NE(fixed, plain) << "orientation 0 turns the bone's axes first";
    EXPECT_NE(turned[0], data::native_identity_matrix()[0]);
}

TEST(BreathState, BuildsEmittersOnTheirBones) {
    const BreathTestBody body = breath_test_body({"OBJ_neckl04", "OBJ_neckr04", "OBJ_neckl04"});
    BreathTestBody reordered = body;
    // With the list reversed, the second OBJ_neckl04 is met before the first, which separates list
    // order from id order.
    std::reverse(reordered.objects.begin(), reordered.objects.end());
    const BreathState state = breath_test_state(179, reordered);
    ASSERT_EQ(state.emitters.size(), 2u);
    // Counted back from the end: the three bones hold this id and the next two, so OBJ_neckr04 is
    // first_bone + 1 and the later OBJ_neckl04 is first_bone + 2.
    const std::uint32_t first_bone = static_cast<std::uint32_t>(body.index.objects.size()) - 3;
    EXPECT_EQ(state.emitters[0].bone, first_bone + 1);
    EXPECT_EQ(state.emitters[1].bone, first_bone + 2) << "the first in list order, not the lowest id";
    for (const BreathEmitter& e : state.emitters) EXPECT_EQ(breath_test_live(e), 0u);

    // A kind without breath is a success holding nothing, which callers must tell apart from the
    // failure below.
    const auto none = build_breath_state(200, body.objects, body.index);
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->has_value());

    const auto missing = build_breath_state(201, body.objects, body.index);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), "Lathrim enemy 201: missing breath bone OBJ_t0 head");

    // A bone id outside the name table is passed over.
    BreathTestBody outside = breath_test_body({"OBJ_t0 head"});
    // Put in front so that the search meets it before the real bone.
    outside.objects.insert(outside.objects.begin(), 5000);
    EXPECT_TRUE(build_breath_state(201, outside.objects, outside.index).has_value());

    support::EffScene bare;
    data::WbxIndex no_sprite = support::effect_scene_index(bare);
    // The bone is present, so the missing sprite is the only reason left for the build to fail.
    no_sprite.objects.push_back({.name = "OBJ_t0 head"});
    const std::vector<std::uint32_t> ids{static_cast<std::uint32_t>(no_sprite.objects.size() - 1)};
    const auto unloaded = build_breath_state(211, ids, no_sprite);
    ASSERT_FALSE(unloaded.has_value());
    EXPECT_EQ(unloaded.error(), "missing Lathrim EFF_plane01");
}

struct BreathTestRun {
    BreathState state;
    world::ObjectTransformMap poses;
    world::GroundScene ground{};
    std::vector<BreathPuff> requests;

    // The returned frame points into this run, so it must be used while the run is alive and in
    // place; the tests build a new one for each update.
    BreathFrame frame(std::uint8_t animation, std::uint16_t at, float fade = 1.0f, bool spawn = true) const {
        return BreathFrame{.ground = &ground, .poses = &poses, .spawn = spawn, .animation = animation, .frame = at,
                           .fade = f(fade)};
    }
};

BreathTestRun breath_test_run(std::uint32_t kind) {
    const BreathTestBody body = breath_test_body({"OBJ_neckr04", "OBJ_neckl04", "OBJ_t0 head"});
    BreathTestRun run{breath_test_state(kind, body), {}, {}, {}};
    for (const BreathEmitter& e : run.state.emitters)
        run.poses[e.bone] = breath_test_pose(100.0f * static_cast<float>(e.bone), 0, 500);
    return run;
}

TEST(BreathUpdate, NecksAlternateInsideTheWindow) {
    BreathTestRun run = breath_test_run(179);
    ASSERT_EQ(run.state.emitters.size(), 2u);
    std::vector<std::pair<std::size_t, std::size_t>> counts;
    BreathSlot launched;
    // An update advances particles by one step however far the animation frame jumps, so going
    // from 50 to 109 ends no flight. Frames 48 and 50 launch from the first neck, 49 from the
    // second, while 47 and 109 lie outside the window.
    for (const std::uint16_t at : {47, 48, 49, 50, 109}) {
        update_breath_effects(run.state, run.frame(4, at), run.requests);
        counts.emplace_back(breath_test_live(run.state.emitters[0]), breath_test_live(run.state.emitters[1]));
        if (at == 50) {
            // Slot 0 is still in flight, so the second launch took slot 1. It is copied here
            // because the update at 109 will step it.
            launched = run.state.emitters[0].slots[1];
            EXPECT_EQ(run.state.emitters[0].snapshots.size(), 1u) << "the older one was stepped and snapshotted";
        }
    }
    EXPECT_EQ(counts, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 1}}));

    EXPECT_EQ(launched.program, 0u);
    EXPECT_EQ(launched.particle.position, (data::NativeVec3{f(100.0f * run.state.emitters[0].bone), f(0), f(500)}));
    EXPECT_EQ(launched.particle.velocity, (data::NativeVec3{f(50), f(0), f(0)}));
    EXPECT_EQ(launched.particle.size, f(2.5f));
    // With one particle live out of 60 launches, the spread is 1/60.
    EXPECT_EQ(launched.particle.spread, breath_progress(breath_program(0), 1)) << "one was live before it";
    EXPECT_EQ(launched.particle.life, 24) << "launched on the last update, not stepped yet";
    EXPECT_EQ(launched.particle.hit, BREATH_LIVE);
}

TEST(BreathUpdate, LaunchCountsPerWindow) {
    struct Case {
        std::uint32_t kind;
        std::uint8_t animation;
        std::size_t launches;
    };
    for (const Case c : {Case{212, 5, 19}, Case{212, 4, 24}, Case{203, 4, 15}, Case{203, 5, 0}}) {
        SCOPED_TRACE(c.kind * 10 + c.animation);
        BreathTestRun run = breath_test_run(c.kind);
        std::size_t launches = 0;
        for (std::uint16_t at = 0; at < 250; ++at) {
            update_breath_effects(run.state, run.frame(c.animation, at), run.requests);
            // A launch shows age 0 only in the update that made it, because the next one steps it
            // before launching; each is therefore counted once.
            for (const BreathSlot& s : run.state.emitters[0].slots)
                launches += (s.particle.hit != BREATH_FREE && s.particle.age == 0) ? 1 : 0;
        }
        EXPECT_EQ(launches, c.launches);
    }
}

TEST(BreathUpdate, FadeStopsLaunchesButNotFlights) {
    BreathTestRun run = breath_test_run(211);
    update_breath_effects(run.state, run.frame(4, 122), run.requests);
    ASSERT_EQ(breath_test_live(run.state.emitters[0]), 1u);
    for (const float fade : {0.04f, 0.0f}) {
        update_breath_effects(run.state, run.frame(4, 124, fade), run.requests);
        EXPECT_EQ(breath_test_live(run.state.emitters[0]), 1u) << fade;
        EXPECT_EQ(run.state.emitters[0].snapshots.size(), 1u) << "still flying and drawn";
    }
    // A fade of 0.05 is enough to launch and 0.04 is not, so the threshold itself still launches
    // or lies between them.
    update_breath_effects(run.state, run.frame(4, 126, 0.05f), run.requests);
    EXPECT_EQ(breath_test_live(run.state.emitters[0]), 2u);
    update_breath_effects(run.state, run.frame(4, 128, 1.0f, false), run.requests);
    EXPECT_EQ(breath_test_live(run.state.emitters[0]), 2u) << "no launch outside state 1";
}

TEST(BreathUpdate, ParticlesLiveTheirProgramsFrames) {
    for (const std::uint32_t kind : {179u, 211u}) {
        SCOPED_TRACE(kind);
        BreathTestRun run = breath_test_run(kind);
        const std::uint16_t at = kind == 179 ? 48 : 122;
        update_breath_effects(run.state, run.frame(4, at), run.requests);
        int drawn = 0;
        for (int i = 0; i < 100; ++i) {
            // Animation 0 launches nothing, so the single particle flies out alone, and adding up
            // the snapshots gives the number of frames it was drawn.
            update_breath_effects(run.state, run.frame(0, 0), run.requests);
            drawn += static_cast<int>(run.state.emitters[0].snapshots.size());
        }
        EXPECT_EQ(drawn, kind == 179 ? 24 : 48);
        EXPECT_EQ(breath_test_live(run.state.emitters[0]), 0u);
    }
}

TEST(BreathUpdate, FullEmitterAndMissingPose) {
    BreathTestRun run = breath_test_run(211);
    // Occupying each slot with a long life leaves no room; the update then steps them all, so an
    // age of 0 afterwards would betray a launch.
    for (BreathSlot& s : run.state.emitters[0].slots) {
        s.particle.hit = BREATH_LIVE;
        s.particle.life = 100;
    }
    update_breath_effects(run.state, run.frame(4, 122), run.requests);
    for (const BreathSlot& s : run.state.emitters[0].slots) EXPECT_NE(s.particle.age, 0) << "nothing launched";
    // Its last step frees the slot, and the launch in that same update can already use it.
    run.state.emitters[0].slots[9].particle.life = 1;
    update_breath_effects(run.state, run.frame(4, 124), run.requests);
    EXPECT_EQ(run.state.emitters[0].slots[9].particle.age, 0) << "the freed slot takes the launch";

    BreathTestRun unposed = breath_test_run(211);
    // The emitters keep their bones but no pose is found for them, so two updates inside the
    // window must pass without a launch.
    unposed.poses.clear();
    update_breath_effects(unposed.state, unposed.frame(4, 122), unposed.requests);
    update_breath_effects(unposed.state, unposed.frame(4, 124), unposed.requests);
    EXPECT_EQ(breath_test_live(unposed.state.emitters[0]), 0u);
    EXPECT_TRUE(unposed.state.missing_pose_logged);
}

TEST(BreathDraw, OneSpritePerSnapshot) {
    BreathTestRun run = breath_test_run(179);
    run.poses[run.state.emitters[0].bone] = breath_test_pose(0, 0, 0);
    run.poses[run.state.emitters[1].bone] = breath_test_pose(0, 0, 0);
    for (const std::uint16_t at : {48, 49, 50, 51}) update_breath_effects(run.state, run.frame(4, at), run.requests);
    for (BreathEmitter& e : run.state.emitters)
        for (BreathParticle& p : e.snapshots) p.intensity = f(1);
    desktop::Layers layers;
    draw_breath_sprites(run.state, layers, support::effect_scene_camera(), support::effect_scene_view());
    const desktop::Layer* layer = layers.layers.find(run.state.emitters[0].sprites.layer);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->sorted.size(), run.state.emitters[0].snapshots.size() + run.state.emitters[1].snapshots.size());
    // Four frames launch four particles, but the one from frame 51 has not been stepped yet, so
    // three snapshots remain; both necks draw into the same layer.
    EXPECT_EQ(layer->sorted.size(), 3u);
}

}  // namespace
}  // namespace ostwend::client
