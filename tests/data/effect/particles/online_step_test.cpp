/*
 * Steps particles frame by frame and checks both what the step changes in the particle and the
 * draw record it returns. Particles come from spawned, which uses the real spawn, or from
 * standing, which has no motion so that a single rule shows up alone. Drawing uses the fade held
 * before the step, so the draw record trails the particle's state by one frame. Outside influences
 * such as the listener, emitter state, animation and coordinate space arrive in the step input,
 * and a default input leaves them out.
 */
#include "data/effect/particles/online_step.hpp"

#include "data/effect/particles/emitter_tables.hpp"
#include "data/effect/particles/online_spawn.hpp"
#include "data/effect/particles/particle_definitions.hpp"
#include "support/native_words.hpp"
#include "support/particle_harness.hpp"

#include <gtest/gtest.h>

#include <bit>
#include "data/native/native_vec3.hpp"

#include <vector>

namespace ostwend::data {
namespace {

using support::f;
using support::host_value;

// Gives the particle index 1 and drops the stream afterwards, so the result depends on the
// arguments alone.
OnlineParticle spawned(std::uint64_t word, std::uint64_t state = 1, std::uint16_t patterns = 1,
                       const NativeVec3& origin = {}) {
    LcgStream stream{state};
    return spawn_online_particle(word, patterns, 1, origin, stream);
}

/// A particle of the id standing still at the origin, as spawned but without motion.
OnlineParticle standing(std::uint16_t id, std::uint16_t resource) {
    // Starting from zero leaves position, velocity, direction, count and track mask clear, so a
    // test sets just the fields its rule reads. The scale and alpha factors must be 1, or they
    // would cancel whatever is multiplied by them.
    OnlineParticle p{};
    p.particle = id;
    p.resource = resource;
    p.scale = {f(1), f(1), f(1)};
    p.alpha_factor = f(1);
    p.base_scale = f(1);
    // The direct dust and spark have no descriptor; they live until they fade.
    p.life = id == 65515 || id == 65520 ? -1 : particle_emitter_descriptor(id).life;
    p.alive = 1;
    return p;
}

// Fading in adds 409 a step and is capped at 2048 on the sixth. Life 30 runs out on step 30, which
// already subtracts: 2048 - 409 = 1639. After 3 on step 34 the next subtraction would go below
// zero, so the fade rests at 1 and the state becomes FADED_OUT.
TEST(OnlineStep, FadesInLivesAndFadesOut) {
    OnlineParticle p = spawned(support::particle_word(2));
    ASSERT_EQ(p.life, 30);
    const OnlineParticleStepInput in{};
    std::vector<std::int16_t> fades;
    std::vector<std::uint8_t> states;
    std::vector<std::uint8_t> kinds;
    for (int step = 1; step <= 36; ++step) {
        const OnlineParticleDraw d = step_online_particle_unculled(p, in);
        if (step == 1) {
            EXPECT_EQ(d.alpha, f(0.0f)) << "the fade before the step";
        }
        if (step == 7) {
            EXPECT_EQ(d.alpha, f(1.0f));
        }
        fades.push_back(p.fade);
        states.push_back(p.fade_state);
        kinds.push_back(d.kind);
    }
    const std::vector<std::int16_t> expected_fades{409,  818,  1227, 1636, 2045, 2048, 2048, 2048, 2048, 2048, 2048, 2048,
                                                   2048, 2048, 2048, 2048, 2048, 2048, 2048, 2048, 2048, 2048, 2048, 2048,
                                                   2048, 2048, 2048, 2048, 2048, 1639, 1230, 821,  412,  3,    1,    1};
    EXPECT_EQ(fades, expected_fades);
    EXPECT_EQ(states[5], FADE_STEADY);
    EXPECT_EQ(states[29], FADE_OUT);
    EXPECT_EQ(states[34], FADED_OUT);
    // Step 35 still draws, since it uses the 3 left by step 34; the particle vanishes one step
    // later.
    EXPECT_EQ(kinds[34], PARTICLE_DRAW_SPRITE);
    EXPECT_EQ(kinds[35], PARTICLE_DRAW_NOTHING);
    EXPECT_EQ(p.dead, 1);
    EXPECT_EQ(p.alive, 0);
}

TEST(OnlineStep, RelativeParticlesFollowTheirEmitterAndFixedOnesDoNot) {
    const NativeVec3 follow{f(1000), f(1000), f(1000)};
    for (const std::uint16_t id : {2, 94}) {
        SCOPED_TRACE(id);
        OnlineParticle a = spawned(support::particle_word(id), 3, 3);
        // Both steps must start from the same particle, so that the follow vector is the sole
        // difference between the two draws.
        OnlineParticle b = a;
        const OnlineParticleDraw still = step_online_particle_unculled(a, {});
        const OnlineParticleDraw moved = step_online_particle_unculled(b, {.follow = follow});
        if (id == 2) {
            EXPECT_EQ(moved.position, native_add_vec3(still.position, follow));
        } else {
            EXPECT_EQ(moved.position, still.position);
        }
    }
}

// Over a count of 60 the factor rises as count / 15, holds at 1 from 15 to 45 and falls as (60 -
// count) / 15, so 59 gives 1 / 15. The particle starts with a factor of 1, which shows that the
// zeros are written by the rule.
TEST(OnlineStep, CircleParticlesPulse) {
    const struct {
        std::int16_t count;
        std::uint32_t alpha_factor;
    } cases[] = {
        // The native quotients truncate: 14 ÷ 15 and 1 ÷ 15 sit one unit below the nearest words.
        {0, 0x00000000}, {14, 0x3F6EEEEE}, {15, 0x3F800000}, {44, 0x3F800000}, {45, 0x3F800000}, {59, 0x3D888888},
        {60, 0x00000000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        OnlineParticle p = standing(24, 22);
        p.count = c.count;
        step_online_particle_unculled(p, {});
        EXPECT_EQ(p.alpha_factor, support::F(c.alpha_factor));
    }
}

// For id 93 the alpha is full up to 3000 and gone at 5000; halfway, at 4000, it is (5000 - 4000) /
// 2000 = 0.5. The two high ids ignore the distance and keep full alpha at 9000.
TEST(OnlineStep, DistanceFadesFromTheListener) {
    const struct {
        std::uint16_t id;
        float distance;
        std::uint8_t kind;
        float alpha;
    } cases[] = {
        {93, 5000, PARTICLE_DRAW_NOTHING, 0}, {93, 3000, PARTICLE_DRAW_SPRITE, 1}, {93, 100, PARTICLE_DRAW_SPRITE, 1},
        {93, 4000, PARTICLE_DRAW_SPRITE, 0.5f}, {65516, 9000, PARTICLE_DRAW_SPRITE, 1},
        {65519, 9000, PARTICLE_DRAW_SPRITE, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        SCOPED_TRACE(c.distance);
        OnlineParticle p = standing(c.id, 102);
        // A completed fade-in contributes exactly 1, so the alpha that is drawn comes from the
        // distance alone.
        p.fade = 2048;
        p.fade_state = FADE_STEADY;
        p.track_mask = 0;
        const OnlineParticleDraw d = step_online_particle_unculled(p, {.listener = {f(c.distance), f(0), f(0)}});
        EXPECT_EQ(d.kind, c.kind);
        if (d.kind != PARTICLE_DRAW_NOTHING) {
            EXPECT_EQ(d.alpha, f(c.alpha));
        }
    }
}

TEST(OnlineStep, ModelAnimationEndsOrLoops) {
    for (const bool loops : {false, true}) {
        SCOPED_TRACE(loops);
        const ParticleAnimation animation{.frame_count = 10, .loops = loops};
        OnlineParticle p = standing(240, 86);
        p.animation_flag = 1;
        // Unlimited life leaves the animation as the one thing that can end the particle.
        p.life = -1;
        const OnlineParticleStepInput in{.animation = &animation};
        for (int step = 1; step <= 8; ++step) {
            const OnlineParticleDraw d = step_online_particle_unculled(p, in);
            EXPECT_EQ(d.kind, PARTICLE_DRAW_MODEL);
            EXPECT_EQ(p.animation_frame, static_cast<std::uint32_t>(step * 256));
        }
        const OnlineParticleDraw last = step_online_particle_unculled(p, in);
        EXPECT_EQ(last.kind, PARTICLE_DRAW_MODEL);
        // Frames are counted in units of 256, and the last of ten frames is 9 × 256 = 2304,
        // reached on the ninth step. A looping animation wraps to 0 there, while the other holds
        // the frame, marks the particle dead and is still drawn this once.
        EXPECT_EQ(p.unwrapped_animation_frame, 2304u);
        EXPECT_EQ(p.animation_frame, loops ? 0u : 2304u);
        EXPECT_EQ(p.dead, loops ? 0 : 1);
        const OnlineParticleDraw after = step_online_particle_unculled(p, in);
        EXPECT_EQ(after.kind, loops ? PARTICLE_DRAW_MODEL : PARTICLE_DRAW_NOTHING);
    }
}

TEST(OnlineStep, RecordTracksSlowAndStopTheParticle) {
    OnlineParticle p = spawned(support::particle_word(222), 9);
    ASSERT_EQ(p.speed, f(20.0f));
    // Kept before the step, because the step overwrites the velocity it is compared with.
    const NativeVec3 velocity = p.velocity;
    step_online_particle_unculled(p, {});
    // The word 0xBFD9999A is -1.7, the change of speed in one step. The velocity changes by the
    // same amount along the direction, so the two stay in agreement.
    EXPECT_EQ(p.speed, native_plus(f(20.0f), NativeFloat{0xBFD9999Au}));
    EXPECT_NEAR(host_value(p.speed), 18.3f, 1e-5f);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(p.velocity[i], native_plus(velocity[i], native_mul(NativeFloat{0xBFD9999Au}, p.direction[i])));
    // Eleven further steps are enough: after eleven in all the speed is 20 - 18.7 = 1.3, and the
    // twelfth stops at 0 instead of going negative. Stopping also clears the velocity, sets life
    // to -1 and starts the fade-out.
    for (int step = 0; step < 12 && p.speed != f(0.0f); ++step) step_online_particle_unculled(p, {});
    EXPECT_EQ(p.speed, f(0.0f));
    EXPECT_EQ(p.velocity, (NativeVec3{}));
    EXPECT_EQ(p.life, -1);
    EXPECT_EQ(p.fade_state, FADE_OUT);
}

TEST(OnlineStep, CulledAndUnculledStepsDifferOnlyByTheViewArc) {
    // The camera sits at the origin and looks along negative y, so the particle at -200 is in
    // front and the one at 200 behind.
    const ViewFrame view{.eye = {f(0), f(0), f(0), f(1)}, .look_at = {f(0), f(-100), f(0), f(1)}};
    for (const float y : {-200.0f, 200.0f}) {
        SCOPED_TRACE(y);
        OnlineParticle p = standing(93, 102);
        p.position = {f(0), f(y), f(0)};
        OnlineParticle q = p;
        const OnlineParticleDraw culled = step_online_particle(p, {}, view);
        const OnlineParticleDraw unculled = step_online_particle_unculled(q, {});
        // Culling may change the draw record but not the particle, so one that is out of view
        // keeps ageing and moving as usual.
        EXPECT_EQ(p, q);
        EXPECT_EQ(unculled.kind, PARTICLE_DRAW_SPRITE);
        if (y < 0) {
            EXPECT_EQ(culled, unculled);
        } else {
            EXPECT_EQ(culled.kind, PARTICLE_DRAW_NOTHING) << "behind the camera";
        }
    }
}

// The ring is 48000 around: 47990 becomes 47990 - 48000 = -10, which is 110 from the origin's x of
// 100 instead of 47890. Anchor kinds 0 and 2 leave x as it is, and y is untouched in every case.
TEST(OnlineStep, RingUnwrappingOnlyWithoutAnAnchorOrFromKindThree) {
    const CoordinateSpace ring{.kind = COORDINATE_FIELD_RING, .origin = {f(100), f(100), f(0), f(1)}};
    const struct {
        std::optional<std::uint8_t> anchor;
        float x;
    } cases[] = {{std::nullopt, -10.0f}, {3, -10.0f}, {7, -10.0f}, {2, 47990.0f}, {0, 47990.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.anchor.value_or(255));
        // Id 65516 ignores the listener's distance; with its mask clear it does not move.
        OnlineParticle p = standing(65516, 102);
        p.track_mask = 0;
        p.position = {f(47990.0f), f(50.0f), f(0)};
        const OnlineParticleDraw d = step_online_particle_unculled(p, {.space = ring, .anchor_kind = c.anchor});
        EXPECT_EQ(d.position[0], f(c.x));
        EXPECT_EQ(d.position[1], f(50.0f));
    }
}

TEST(OnlineStep, EmitterEndAndPatternCycles) {
    // Ids bound to their emitter fade out when it finishes and vanish when it has ended.
    OnlineParticle finishing = standing(23, 21);
    finishing.fade = 2048;
    finishing.fade_state = FADE_STEADY;
    step_online_particle_unculled(finishing, {.emitter_state = 2});
    EXPECT_EQ(finishing.fade_state, FADE_OUT);
    // The fade-out begins in the very step that sees the emitter finished, so one step of 256 has
    // already been taken off.
    EXPECT_EQ(finishing.fade, 2048 - 256);
    OnlineParticle ended = standing(23, 21);
    EXPECT_EQ(step_online_particle_unculled(ended, {.emitter_state = 3}).kind, PARTICLE_DRAW_NOTHING);
    OnlineParticle unbound = standing(93, 102);
    step_online_particle_unculled(unbound, {.emitter_state = 3});
    EXPECT_EQ(unbound.fade_state, FADE_STEADY) << "fade-in 2048 reaches steady at once";

    // Id 1 plays its pattern once and ends; a sheet particle loops its pattern.
    OnlineParticle once = standing(1, 144);
    once.pattern_count = 3;
    once.life = -1;
    std::vector<std::int16_t> drawn;
    // The frame is drawn before it advances, which gives 0, 1, 2. Passing the last pattern marks
    // the particle dead, and the next step draws nothing.
    for (int i = 0; i < 3; ++i) drawn.push_back(step_online_particle_unculled(once, {}).pattern_frame);
    EXPECT_EQ(drawn, (std::vector<std::int16_t>{0, 1, 2}));
    EXPECT_EQ(once.dead, 1);
    EXPECT_EQ(step_online_particle_unculled(once, {}).kind, PARTICLE_DRAW_NOTHING);

    OnlineParticle looping = standing(94, 121);
    // This flag makes the pattern wrap to 0 after the last frame instead of ending the particle.
    looping.flags = 0x0100;
    looping.pattern_count = 2;
    looping.life = -1;
    drawn.clear();
    for (int i = 0; i < 4; ++i) drawn.push_back(step_online_particle_unculled(looping, {}).pattern_frame);
    EXPECT_EQ(drawn, (std::vector<std::int16_t>{0, 1, 0, 1}));
}

TEST(OnlineStep, PerKindRulesScaleAndMove) {
    // One step of a standing particle at the given count: its scale x, then the moves of the motion rules.
    const struct {
        std::uint16_t id, resource;
        std::int16_t count;
        float scale_x, scale_y;
    } scales[] = {
        {85, 114, 20, 2.5f, 2.5f},   {96, 200, 0, 1, 1},         {96, 200, 15, 4, 4},      {97, 103, 80, 1, 1},
        {130, 42, 40, 20, 20},       {144, 114, 60, 5, 5},       {203, 3, 20, 0, 0},       {204, 3, 20, 2, 2},
        {213, 43, 60, 12, 12},       {240, 86, 4, 2.5f, 2.5f},   {243, 86, 4, 4, 4},       {65529, 0, 15, 1.5f, 1.5f},
        {65532, 0, 60, 15, 15},      {23, 21, 0, 2, 2},          {91, 155, 0, 3, 3},       {239, 155, 0, 4, 4},
        {242, 155, 0, 5, 5},         {201, 16, 0, 0.75f, 0.75f}, {215, 5, 25, 0.2f, 1},    {217, 0, 5, 2, 2},
        {217, 0, 7, 1.6f, 1.6f},     {197, 142, 10, 0.75f, 0.75f}, {199, 19, 31, 1, 1},    {65515, 4, 900, 20, 20},
        {15, 125, 0, 1, 0.16666666f}, {190, 103, 15, 1, 1},      {193, 0, 20, 6.5f, 6.5f}, {195, 0, 20, 7.5f, 7.5f},
    };
    const ParticleAnimation animation{.frame_count = 4, .loops = true};
    for (const auto& c : scales) {
        SCOPED_TRACE(c.id);
        SCOPED_TRACE(c.count);
        OnlineParticle p = standing(c.id, c.resource);
        // Setting the count directly tests a late point of a scale curve in one step, without
        // running the frames before it.
        p.count = c.count;
        p.animation_flag = c.resource == 86 ? 1 : 0;
        // The animation must be passed for resource 86 and left out for the others, or the step
        // aborts, as the death test below shows.
        step_online_particle_unculled(p, {.animation = c.resource == 86 ? &animation : nullptr});
        EXPECT_NEAR(host_value(p.scale[0]), c.scale_x, 1e-5f);
        EXPECT_NEAR(host_value(p.scale[1]), c.scale_y, 1e-5f);
    }

    // Some rules move the position directly, like id 2 with 6.66 and no velocity. Others change
    // the velocity first and apply it in the same step, like id 158, where dz and vz are both 0.5.
    // Id 171 gains speed but stays put, because a standing particle has no direction.
    const struct {
        std::uint16_t id, resource, flags;
        float dy, dz, vz, speed;
    } moves[] = {
        {2, 0, 0, 0, 6.66f, 0, 0},        {150, 107, 0, 0, 12.5f, 0, 0}, {119, 118, 0, 0, 6, 0, 0},
        {65523, 0, 0, 0.1f, 40, 0, 0},    {158, 0, 0, 0, 0.5f, 0.5f, 0}, {171, 107, 1, 0, 0, 0, 0.4f},
        {65522, 0, 0, 0, 0.5f, 0.5f, 0},  {65528, 0, 0, 0, -0.6f, -0.6f, 0}, {98, 103, 0, 0, 0.1f, 0.1f, 0},
        {65521, 0, 0, 0, 0.1f, 0.1f, 0},  {20, 126, 0, 0, 0, 0, 0},      {200, 16, 0, 0, 0, 0, 0},
    };
    for (const auto& c : moves) {
        SCOPED_TRACE(c.id);
        OnlineParticle p = standing(c.id, c.resource);
        p.flags = c.flags;
        step_online_particle_unculled(p, {});
        EXPECT_NEAR(host_value(p.position[1]), c.dy, 1e-5f);
        EXPECT_NEAR(host_value(p.position[2]), c.dz, 1e-5f);
        EXPECT_NEAR(host_value(p.velocity[2]), c.vz, 1e-5f);
        EXPECT_NEAR(host_value(p.speed), c.speed, 1e-5f);
    }
}

// Runs linearly from the first value to the second over the given length: at 30 of 60 it is 2 + 6
// × 0.5 = 5. Beyond the end it holds 8 instead of overshooting.
TEST(OnlineStep, ProgressRampsAndHolds) {
    OnlineParticle p{};
    const struct {
        std::int16_t count;
        float out;
    } cases[] = {{0, 2.0f}, {30, 5.0f}, {60, 8.0f}, {90, 8.0f}};
    for (const auto& c : cases) {
        p.count = c.count;
        EXPECT_EQ(online_particle_progress(p, f(2.0f), f(8.0f), 60), f(c.out)) << c.count;
    }
}

TEST(OnlineStep, OrbitTurnsTheDrawnPointRoundTheCentre) {
    OnlineParticle p{};
    p.position = {f(100), f(0), f(0)};
    // The position itself is unchanged and the turn goes into the offset. The vector to the centre
    // is (-100, 0), a half turn; adding the quarter gives three quarters, so the drawn point is
    // 100 × (0, -1).
    online_particle_orientation(p, 16384, f(0), f(0));
    // The drawn point keeps its distance from the centre and turns a quarter.
    const float x = host_value(p.position[0]) + host_value(p.offset[0]);
    const float y = host_value(p.position[1]) + host_value(p.offset[1]);
    EXPECT_NEAR(x, 0.0f, 1e-2f);
    EXPECT_NEAR(y, -100.0f, 1e-2f);
    EXPECT_EQ(p.angle, 16384);
}

// Both directions are checked: a model without its animation and a sprite that is given one.
TEST(OnlineStepDeathTest, TheAnimationComesExactlyWithResource86) {
    const ParticleAnimation animation{.frame_count = 4};
    OnlineParticle model = standing(240, 86);
    EXPECT_DEATH(step_online_particle_unculled(model, {}), "exactly for resource 86");
    OnlineParticle sprite = standing(93, 102);
    EXPECT_DEATH(step_online_particle_unculled(sprite, {.animation = &animation}), "exactly for resource 86");
}

}  // namespace
}  // namespace ostwend::data
