/*
 * Steps cast flashes, weakness markers and level-up records one frame at a time and checks the
 * draws, particles and sounds they produce. A step reads the record and the actor map through a
 * shared context, updates the record in place and may append to the context's draw lists,
 * returning a reference to the new entry. Records end in two stages: one step marks them finished
 * or done, and a later one clears live or active. A waiting flash does not draw but hands on a
 * running copy, which does the drawing.
 */
#include "client/effects/actors/cast_flash.hpp"

#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace ostwend::client {
namespace {

using support::f;

// Stands in for the particle system and keeps the id and offset of each request in call order. The
// offset is stored as a host float so that it can be compared with plain literals.
struct CastRecordingParticles final : ActorParticleSink {
    std::vector<std::pair<std::uint16_t, float>> attached;
    std::vector<std::int16_t> ages;
    // Not owned, and may be null. When set, it must point at the sprite being stepped, so that the
    // age is read at the moment of the attach call; when null, ages stays empty.
    const FloatingSprite* sprite = nullptr;
    std::expected<void, std::string> attach_entity_particle(const data::ActorKey&, std::uint16_t particle,
                                                            NativeFloat offset) override {
        attached.emplace_back(particle, std::bit_cast<float>(offset.bits));
        if (sprite) ages.push_back(sprite->age);
        return {};
    }
};

// The context refers to the members declared above it, so a test can clear actors or read lists
// directly and the step functions see the same objects. Those members must stay declared before
// it, and a copied fixture would still have a context tied to the original.
struct CastFixture {
    CastDrawLists lists;
    CastRecordingParticles particles;
    data::ActorMap actors;
    CastContext context{lists, particles, actors, {f(0), f(0), f(0), f(1)},
                        data::ViewFrame{.space = {}, .eye = {f(0), f(0), f(0), f(1)}, .look_at = {f(1000), f(0), f(0), f(1)}}};
    CastFixture() { actors[data::ActorKey::narrow(5)] = {.position = {500.0f, 0.0f, 0.0f}, .height = 0.0f}; }
};

// Reinterprets the stored bits as a host float, needed wherever a check allows a tolerance.
float cast_host(NativeFloat x) { return std::bit_cast<float>(x.bits); }

TEST(CastFlash, WaitingRecordHandsOnItsRunningCopyAndEnds) {
    CastFixture fx;
    CastFlash waiting{.actor = data::ActorKey::narrow(5), .offset = {f(1), f(2), f(3), f(0)}, .value = 9, .tag = 1};
    for (int step = 1; step <= 10; ++step) {
        SCOPED_TRACE(step);
        // The same record is stepped ten times. Step 8 hands on the copy, step 9 marks the record
        // finished and step 10 clears live, so the follow-on appears once although the record
        // lives on after it.
        const CastFlashStep result = step_cast_flash(fx.context, waiting);
        EXPECT_FALSE(result.draw);
        EXPECT_EQ(result.follow_on.has_value(), step == 8);
        if (result.follow_on) {
            // Copied after the step, so actor, offset, value, tag and live must all match the
            // waiting record as it now stands. Just the two counts and the two state flags differ.
            CastFlash expected = waiting;
            expected.age = expected.counter = 0;
            expected.running = true;
            expected.finished = false;
            EXPECT_EQ(*result.follow_on, expected);
        }
        EXPECT_EQ(waiting.finished, step >= 9);
        EXPECT_EQ(waiting.live, step < 10);
    }
    EXPECT_TRUE(fx.lists.cast_flash.empty());
}

TEST(CastFlash, RunningRecordZoomsAndFadesOverTwentySevenSteps) {
    const struct {
        std::uint8_t mode;
        std::uint16_t age;
        float scale, alpha;
    } cases[] = {
        {0, 0, 0.0f, 0.0f},  {0, 1, 0.08f, 0.5f}, {0, 5, 0.4f, 1.0f},     {0, 10, 0.8f, 1.0f},
        {0, 22, 1.76f, 0.2f}, {1, 6, 1.52f, 0.5f}, {1, 23, 0.16f, 1.0f},  {1, 24, 0.08f, 0.5f},
        {1, 26, -0.08f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int{c.mode} << " age " << c.age);
        CastFixture fx;
        CastFlash running{.actor = data::ActorKey::narrow(5), .offset = {f(0), f(0), f(10), f(0)}, .age = c.age,
                          .counter = c.age, .mode = c.mode, .running = true};
        const CastFlashStep result = step_cast_flash(fx.context, running);
        // A new fixture per case starts with an empty list, so the draw lands at index 0.
        ASSERT_EQ(result.draw, (CastDrawRef{1, 0}));
        const CastFlashDraw& draw = fx.lists.cast_flash[0];
        EXPECT_NEAR(cast_host(draw.scale), c.scale, 1e-5);
        EXPECT_NEAR(cast_host(draw.alpha), c.alpha, 1e-6);
        // The actor's position (500, 0, 0) plus the record's offset (0, 0, 10).
        EXPECT_EQ(draw.point, (data::NativeVec3{f(500), f(0), f(10)}));
        EXPECT_TRUE(draw.in_view);
        // Age 26 is the 27th step counting from 0; it still draws and marks the record finished.
        EXPECT_EQ(running.finished, c.age == 26);
    }
    CastFixture fx;
    // Age is past the end while counter is 0, so the cut-off has to come from age.
    CastFlash old{.actor = data::ActorKey::narrow(5), .age = 27, .counter = 0, .mode = 1, .running = true};
    EXPECT_FALSE(step_cast_flash(fx.context, old).draw);
    EXPECT_TRUE(fx.lists.cast_flash.empty());
}

TEST(CastFlash, MissingActorEndsTheRecord) {
    CastFixture fx;
    fx.actors.clear();
    // A running record whose actor is gone ends in a single step, without drawing or ageing. The
    // waiting record further down needs two: the first marks it finished, the second clears live.
    CastFlash running{.actor = data::ActorKey::narrow(5), .age = 4, .counter = 4, .running = true};
    EXPECT_FALSE(step_cast_flash(fx.context, running).draw);
    EXPECT_FALSE(running.live);
    EXPECT_EQ(running.age, 4);

    // A character key never finds an object of the same id.
    fx.actors[data::ActorKey::wide(5)] = {};
    // Counter 7 is set by hand; with no actor to be found, the step finishes the record and hands
    // nothing on.
    CastFlash waiting{.actor = data::ActorKey::narrow(5), .counter = 7};
    EXPECT_FALSE(step_cast_flash(fx.context, waiting).follow_on);
    EXPECT_TRUE(waiting.finished);
    EXPECT_TRUE(waiting.live);
    step_cast_flash(fx.context, waiting);
    EXPECT_FALSE(waiting.live);
}

TEST(FloatingSprite, WeaknessAlphaByAge) {
    const struct {
        std::int16_t age;
        std::optional<float> alpha;
    } cases[] = {{0, {}}, {2, {}}, {3, 0.0f}, {4, 1.0f / 3}, {5, 2.0f / 3}, {6, 1.0f}, {44, 1.0f}, {45, 1.0f},
                 {46, 0.8f}, {47, 0.6f}, {48, 0.4f}, {49, 0.2f}, {50, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.age);
        FloatingSprite sprite{.position = {f(100), f(0), f(0), f(1)}, .age = c.age, .counter = c.age};
        const auto drawn = weakness_sprite_step(sprite, std::nullopt, {f(0), f(0), f(0), f(1)});
        ASSERT_EQ(drawn.has_value(), c.alpha.has_value());
        if (drawn) EXPECT_NEAR(cast_host(drawn->alpha), *c.alpha, 1e-6);
        // A drawn step moves the phase by 13107, about a fifth of the 65536 units in a full wave.
        // Hidden steps leave it alone, so the bob starts from phase 0 when the sprite appears.
        EXPECT_EQ(sprite.phase, drawn ? 13107u : 0u);
    }
}

TEST(FloatingSprite, SitsAThousandUnitsFromTheEyeWithADampedBob) {
    // Starting at age 10 skips the hidden ages, so all forty steps draw.
    FloatingSprite sprite{.position = {f(0), f(3000), f(0), f(1)}, .height = f(0), .amplitude = f(10), .age = 10};
    const NativeVec4 eye{f(0), f(0), f(0), f(1)};
    std::vector<float> amplitudes;
    for (int step = 0; step < 40; ++step) {
        const NativeFloat before = sprite.amplitude;
        const auto drawn = weakness_sprite_step(sprite, std::nullopt, eye);
        ASSERT_TRUE(drawn);
        // The sprite is 3000 units away along y but is placed at 1000 on the same line from the
        // eye.
        EXPECT_NEAR(cast_host(drawn->point[1]), 1000.0f, 1e-3);
        EXPECT_EQ(drawn->point[3], f(1));
        // The phase is read after the step, so the height uses the advanced phase together with
        // the amplitude from before the step. Swapping either would shift the bob at a sign
        // change.
        const float s = std::sin(((sprite.phase & 0xFFFF) / 65536.0f) * 6.2831853f);
        EXPECT_NEAR(cast_host(drawn->point[2]), -cast_host(before) * s, 1e-3) << step;  // the amplitude before
        amplitudes.push_back(cast_host(sprite.amplitude));
    }
    EXPECT_EQ(amplitudes[0], 10.0f);
    EXPECT_EQ(amplitudes[1], 10.0f);
    EXPECT_NEAR(amplitudes[2], 7.0f, 1e-5);  // phase 39321: the sign of the wave changed
    // Each sign change damps by 0.7; below 0.5 the bob stops at once.
    float expected = 10.0f;
    int changes = 0;
    for (std::size_t i = 0; i < amplitudes.size(); ++i) {
        // Bit 15 splits the 65536-unit wave into halves, so a change in that bit means the sine
        // changed sign. At i = 2 the phase goes from 26214 to 39321 and passes 32768, the first
        // damping.
        const std::uint32_t before = static_cast<std::uint32_t>(i) * 13107u, after = before + 13107u;
        if (((before ^ after) & 0x8000u) != 0 && expected != 0.0f) {
            expected *= 0.7f;
            ++changes;
            if (expected < 0.5f) expected = 0.0f;
        }
        EXPECT_NEAR(amplitudes[i], expected, 1e-4) << i;
    }
    // 10 * 0.7^8 is about 0.58 and stays; the ninth change gives about 0.40, which is below 0.5
    // and becomes 0. Later sign changes are not counted because the amplitude is already 0.
    EXPECT_EQ(changes, 9);
    EXPECT_EQ(amplitudes.back(), 0.0f);
}

TEST(WeaknessMarker, FollowsItsActorAndWritesTheSharedPoint) {
    CastFixture fx;
    WeaknessMarker marker{.actor = data::ActorKey::narrow(5),
                          .sprite = {.position = {f(1), f(1), f(1), f(1)}, .height = f(0)},
                          .shared_point = std::make_shared<NativeVec4>(),
                          .sprite_id = 12,
                          .follow = true};
    int drawn = 0;
    for (int step = 0; step < 53; ++step) {
        SCOPED_TRACE(step);
        const auto ref = step_weakness_marker(fx.context, marker);
        EXPECT_EQ(ref.has_value(), step >= 3 && step <= 51);
        // While the sprite is hidden the shared point already holds the sprite's own starting
        // position; by the end it has moved to the actor's.
        if (step < 3) EXPECT_EQ(*marker.shared_point, (NativeVec4{f(1), f(1), f(1), f(1)}));
        // The list is not cleared between steps, so each new entry's index equals the number of
        // draws before it.
        if (ref) EXPECT_EQ(ref->index, static_cast<std::uint32_t>(drawn++));
    }
    EXPECT_FALSE(marker.sprite.active);
    EXPECT_EQ(*marker.shared_point, (NativeVec4{f(500), f(0), f(0), f(1)}));
    ASSERT_FALSE(fx.lists.weakness.empty());
    EXPECT_EQ(fx.lists.weakness[0].scale, f(2.5f));
    EXPECT_EQ(fx.lists.weakness[0].sprite_id, 12);
    EXPECT_TRUE(fx.lists.weakness[0].in_view);
}

TEST(LevelUp, RegistersItsParticlesChimesOnceAndShowsFromFifty) {
    CastFixture fx;
    LevelUp record{.actor = data::ActorKey::narrow(5),
                   .sprite = {.position = {f(500), f(0), f(0), f(1)}, .height = f(180), .amplitude = f(10),
                              .alpha = f(1)}};
    // Lets the sink note the record's age at each attach call, which the ages check below depends
    // on.
    fx.particles.sprite = &record.sprite;
    std::vector<FieldSoundCue> sounds;
    std::vector<int> drawn_ages;
    // The limit of 90 is just a guard; the loop is expected to end when the record turns inactive.
    for (int step = 0; step < 90 && record.sprite.active; ++step)
        if (step_level_up(fx.context, record, sounds)) drawn_ages.push_back(step);
    // The first three particles sit at the sprite's height of 180 and the last two at offset 0.
    // They attach at ages 0, 15, 25, 40 and 40, so the final pair shares a step.
    EXPECT_EQ(fx.particles.attached, (std::vector<std::pair<std::uint16_t, float>>{
                                         {222, 180.0f}, {223, 180.0f}, {224, 180.0f}, {225, 0.0f}, {226, 0.0f}}));
    EXPECT_EQ(fx.particles.ages, (std::vector<std::int16_t>{0, 15, 25, 40, 40}));
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0], (FieldSoundCue{.sound = 84, .position = {f(500), f(0), f(0), f(1)}, .emitter_mode = 1}));
    // Shown from age 50; the step at age 81 still draws (at alpha 0) as it marks the record done.
    ASSERT_EQ(drawn_ages.size(), 32u);
    EXPECT_EQ(drawn_ages.front(), 50);
    EXPECT_EQ(drawn_ages.back(), 81);
    EXPECT_EQ(fx.lists.level_up.back().alpha, f(0));
}

TEST(LevelUp, VanishingActorEndsItWithoutDrawing) {
    CastFixture fx;
    LevelUp record{.actor = data::ActorKey::narrow(5), .sprite = {.height = f(20), .amplitude = f(10)}};
    std::vector<FieldSoundCue> sounds;
    // Thirty steps cover ages 0 to 29: three particles have been attached, but neither the sound
    // nor the first draw has come yet. The step without an actor sets done, and the one after it
    // clears active.
    for (int step = 0; step < 30; ++step) step_level_up(fx.context, record, sounds);
    fx.actors.clear();
    EXPECT_FALSE(step_level_up(fx.context, record, sounds));
    EXPECT_TRUE(record.sprite.done);
    EXPECT_FALSE(step_level_up(fx.context, record, sounds));
    EXPECT_FALSE(record.sprite.active);
    EXPECT_EQ(fx.particles.attached.size(), 3u);
    EXPECT_TRUE(sounds.empty());
    EXPECT_TRUE(fx.lists.level_up.empty());
}

}  // namespace
}  // namespace ostwend::client
