/*
 * Runs the player's movement step by step and compares states, events and positions with expected
 * ones. A fixture holds a collision world, an orbit camera, the clips and one PlayerMotion; its
 * step method hands a pad sample to update_player_motion, which moves the player, advances the
 * clip clock and carries the camera along, and then gathers the events raised. settle_in skips the
 * entrance so that a test can begin in a chosen state. Other checks call the input, collision,
 * approach and placement functions directly. With the stick straight ahead the player moves along
 * -y, towards the fixture's wall.
 */
#include "world/character/player_motion.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "character_fixture.hpp"
#include "character_world.hpp"
#include "support/native_words.hpp"
#include "world/character/avatar.hpp"
#include "world/collision/dynamic_colliders.hpp"

namespace ostwend::world {
namespace {

using support::f;

float motion_test_value(data::NativeFloat x) { return std::bit_cast<float>(x.bits); }
data::NativeVec4 motion_test_point(float x, float y, float z) { return {f(x), f(y), f(z), f(1.0f)}; }

constexpr data::NativeFloat MOTION_TEST_AHEAD{0x40490FDBu};  // the stick straight ahead

// One player on a floor with a wall across y = -1000 facing it, its 26 clips from the character scene.
class PlayerMotionTest : public ::testing::Test {
protected:
    // Members are initialised in the order they are declared, and that order matters: the avatar
    // is built from the cache, and the clips are resolved from the avatar's bindings and scene.
    SceneResourceCache cache{fixture::chara_members().source()};
    Avatar avatar = build_avatar(cache, "chara", fixture::chara_clip_names(), "wpn", 1).value();
    std::vector<const data::AnimationClip*> clips = resolve_clip_records(avatar.clip_bindings, *avatar.scene);
    CollisionWorld world = fixture::character_world(-1000.0f, true);
    FollowCamera camera;
    PlayerMotion motion = new_player_motion(motion_test_point(0, 0, 0), motion_test_point(0, 0, 0), f(27.5f), f(45.0f),
                                            f(160.0f));
    std::int32_t next_random = -1234567;
    // Reads next_random at the moment of the call, so a test can change the value between steps.
    MotionRandom random = [this] { return next_random; };
    std::vector<MotionEvent> seen;

    void SetUp() override {
        motion.position[3] = f(1.0f);
        // motion_test_point puts 1 in the fourth component; the rotation carries 0 there instead.
        motion.rotation[3] = f(0.0f);
        reset_player_camera(camera, motion.position, motion.rotation, ORBIT_STEERED, {});
        // Registers the player's collider. The transition test depends on it being in the world
        // before the step that removes it.
        insert_dynamic_collider(world, motion.collider);
    }

    // Events are appended after each update, so seen spans all steps until a test clears it, and a
    // mark raised in the middle of a long phase is still found.
    void step(const PadSample& pad, int steps = 1, bool start_delay = false) {
        for (int i = 0; i < steps; ++i) {
            update_player_motion(motion, {.pad = pad, .camera = camera, .world = world, .clips = clips,
                                          .random = random, .start_delay = start_delay});
            seen.insert(seen.end(), motion.events.begin(), motion.events.end());
        }
    }

    // Without a payload the kind alone decides; with one, both must match in the same event.
    bool saw(std::uint8_t kind, std::optional<std::uint32_t> payload = std::nullopt) const {
        return std::any_of(seen.begin(), seen.end(), [&](const MotionEvent& e) {
            return e.kind == kind && (!payload || e.payload == *payload);
        });
    }

    // A new motion stays in state 13 for 73 steps and reaches the town idle on the 74th, as
    // ScriptedTownSteps shows. This writes the clock as if that were over. state and
    // previous_state are set alike, so the clock shows no change of state.
    void settle_in(std::uint16_t state) {
        motion.clock.state = motion.clock.previous_state = state;
        motion.clock.clip = state;
        motion.clock.countdown = 0;
        motion.clock.seated = 0;
    }
};

TEST_F(PlayerMotionTest, ScriptedTownSteps) {
    const PadSample still{};
    const PadSample walk{.left_angle = MOTION_TEST_AHEAD, .left_magnitude = 100};  // magnitude 86
    const PadSample run{.left_angle = MOTION_TEST_AHEAD, .left_magnitude = 255};
    struct Phase {
        const char* name;
        PadSample pad;
        int steps;
        std::uint16_t state;
        bool moving;
        bool running;
        float y_min, y_max;
        std::vector<MotionEvent> events;  // seen during the phase
    };
    // A step covers 86 / 140 x 3.1, about 1.904, so ten make 19.04.
    const float walked = 10 * (86.0f / 140.0f) * 3.1f;
    // The phases run on one motion, so their order matters and the bounds build on the phase
    // before. Running adds 10 x 27.5 = 275 to the 19.04 walked. The wall run then starts near y
    // -294 and needs about 24 steps to come within 72.5 of the wall, which leaves the rest of the
    // 40 pushing against it. The clip payloads are the state plus 100.
    const Phase phases[] = {
        {"entering", still, 31, 13, false, false, -0.01f, 0.01f, {}},
        {"transition mark at counter 30", still, 1, 13, false, false, -0.01f, 0.01f, {{MOTION_EVENT_MARK, 0}}},
        {"fading in", still, 41, 13, false, false, -0.01f, 0.01f, {}},
        {"entered the town idle", still, 1, 2, false, false, -0.01f, 0.01f, {{MOTION_EVENT_ENTERED, 0}}},
        {"walking", walk, 10, 6, true, false, -walked - 0.02f, -walked + 0.02f, {{MOTION_EVENT_CLIP, 106}}},
        {"running", run, 10, 5, true, true, -walked - 275.1f, -walked - 274.9f, {{MOTION_EVENT_CLIP, 105}}},
        // Blocked by the body radius widened by the speed, 72.5 from the wall.
        {"running into the wall", run, 40, 5, true, true, -1000.0f + 45.0f, -1000.0f + 80.0f, {}},
        {"letting go", still, 1, 2, false, false, -1000.0f + 45.0f, -1000.0f + 80.0f, {}},
    };
    for (const Phase& p : phases) {
        // Cleared per phase, so an event counts for the phase that raised it.
        seen.clear();
        step(p.pad, p.steps);
        EXPECT_EQ(motion.clock.state, p.state) << p.name;
        EXPECT_EQ(motion.moving != 0, p.moving) << p.name;
        EXPECT_EQ(motion.running != 0, p.running) << p.name;
        const float y = motion_test_value(motion.position[1]);
        EXPECT_GE(y, p.y_min) << p.name;
        EXPECT_LE(y, p.y_max) << p.name;
        EXPECT_NEAR(motion_test_value(motion.position[0]), 0.0f, 0.5f) << p.name;
        EXPECT_NEAR(motion_test_value(motion.position[2]), 0.0f, 1e-4f) << p.name;
        for (const MotionEvent& e : p.events) EXPECT_TRUE(saw(e.kind, e.payload)) << p.name << " " << int{e.kind};
        // A phase that lists no events must raise neither a mark nor an entrance, but a clip event
        // is allowed.
        if (p.events.empty()) {
            EXPECT_FALSE(saw(MOTION_EVENT_MARK) || saw(MOTION_EVENT_ENTERED)) << p.name;
        }
        // The orbit camera follows a point 140 above the player.
        EXPECT_EQ(camera.slot1.b, motion_test_point(motion_test_value(motion.position[0]),
                                                    motion_test_value(motion.position[1]), 140.0f))
            << p.name;
        // After the last step of a phase the still counter is zero exactly when the player is
        // moving.
        EXPECT_EQ(motion.still_counter == 0, p.moving) << p.name;
    }
}

TEST_F(PlayerMotionTest, StickMagnitudes) {
    struct Case {
        std::uint8_t magnitude;
        float speed;
        bool running;
    };
    // Magnitude 63 gives no movement, and 200 still walks, at 1.3 x 3.1 = 4.03. The run at 231
    // scales with the raw magnitude, 231 / 255 x 27.5 or about 24.9, whereas the walk at 100
    // counts as 86.
    const Case cases[] = {{63, 0.0f, false}, {100, (86.0f / 140.0f) * 3.1f, false}, {200, 1.3f * 3.1f, false},
                          {231, 231.0f / 255.0f * 27.5f, true}};
    for (const Case& c : cases) {
        PlayerMotion m = new_player_motion(motion_test_point(0, 0, 0), motion_test_point(0, 0, 0), f(27.5f), f(45.0f),
                                           f(160.0f));
        // The input function is called with no steps before it, so the seated copy is cleared by
        // hand.
        m.seated_copy = 0;
        MotionInput input{.stick_angle = MOTION_TEST_AHEAD, .turn_angle = f(0), .forward_yaw = f(0),
                          .orbit_state = ORBIT_STEERED, .magnitude = c.magnitude};
        apply_town_motion_input(m, input);
        EXPECT_NEAR(motion_test_value(m.speed), c.speed, 1e-4f) << int{c.magnitude};
        EXPECT_EQ(m.running != 0, c.running) << int{c.magnitude};
        // With the forward yaw at 0, a stick angle of pi moves the player towards -y, so the whole
        // speed appears negated in the y component.
        EXPECT_NEAR(motion_test_value(m.delta[1]), -c.speed, 1e-3f) << int{c.magnitude};
    }
}

TEST_F(PlayerMotionTest, StartDelayHoldsTheFirstFourSteps) {
    // Starting from the idle makes sure that the stillness measured belongs to the delay and not
    // to the entrance.
    settle_in(2);
    const PadSample run{.left_angle = MOTION_TEST_AHEAD, .left_magnitude = 255};
    std::vector<bool> moved;
    for (int i = 0; i < 6; ++i) {
        const float before = motion_test_value(motion.position[1]);
        step(run, 1, true);
        moved.push_back(motion_test_value(motion.position[1]) != before);
    }
    EXPECT_EQ(moved, (std::vector<bool>{false, false, false, false, true, true}));
}

TEST_F(PlayerMotionTest, IdleVariantAfterFourHundredFiftyOneStillSteps) {
    settle_in(2);
    int steps = 0;
    // The bound of 1000 keeps the loop from running for ever if the state does not change; the
    // count below then fails instead.
    while (motion.clock.state == 2 && steps < 1000) {
        step({});
        ++steps;
    }
    EXPECT_EQ(steps, 451);
    EXPECT_EQ(motion.clock.state, 3);
    // 1234567 is 60 x 20576 + 7, so the result is -7: in C++ the remainder takes the sign of the
    // dividend.
    EXPECT_EQ(motion.clock.idle, -1234567 % 60);  // the random value's sign is kept
    // Switching to the variant does not reset the still counter.
    EXPECT_EQ(motion.still_counter, 451);
}

TEST_F(PlayerMotionTest, TransitionTwelveLeavesTheWorld) {
    settle_in(12);
    motion.clock.transition = 1;
    // Checked before the step, because a collider that was never registered would also pass the
    // checks after it.
    ASSERT_TRUE(motion.collider.registered);
    step({});
    EXPECT_TRUE(saw(MOTION_EVENT_MARK));
    EXPECT_TRUE(saw(MOTION_EVENT_LEAVE_WORLD));
    EXPECT_FALSE(motion.collider.registered);
    // The collider's own flag and the world's list have to agree, so both are checked.
    EXPECT_TRUE(world.colliders.empty());
}

TEST_F(PlayerMotionTest, ActionClipsEndButLoopingClipsWrap) {
    // The walk clip loops: past its last frame it starts again without finishing.
    settle_in(6);
    motion.clock.stopped = 0;
    // Magnitude 195 walks, as 200 still does. Even at the 4.03 of magnitude 200, thirty steps
    // cover about 121 units, so the wall at y -1000 plays no part.
    const PadSample walk{.left_angle = MOTION_TEST_AHEAD, .left_magnitude = 255 - 60};
    for (int i = 0; i < 30; ++i) {
        step(walk);
        EXPECT_EQ(motion.clock.clip_finished, 0);
        EXPECT_EQ(motion.clock.state, 6);
    }
    // An action clip plays its 7 frames once and hands back to the idle.
    settle_in(15);
    std::vector<std::uint16_t> states;
    for (int i = 0; i < 9; ++i) {
        step({});
        states.push_back(motion.clock.state);
    }
    // Seven steps report state 15 and the eighth reports 0, not the town idle 2 in which the
    // entrance ends.
    EXPECT_EQ(states, (std::vector<std::uint16_t>{15, 15, 15, 15, 15, 15, 15, 0, 0}));
}

TEST_F(PlayerMotionTest, ClipOutsideTheListStops) {
    settle_in(6);
    // Three clips leave the indices 0 to 2, while the settled state uses clip 6. The death check
    // runs the step in a child process, so the failure does not end the test run.
    clips.resize(3);
    EXPECT_DEATH(step({}), "motion clip outside the clip list");
}

// A generated field 50 high everywhere.
class MotionTestFlatField final : public HeightSource {
public:
    data::NativeFloat height(data::NativeFloat, data::NativeFloat) const override { return f(50.0f); }
};

TEST_F(PlayerMotionTest, FieldStepsWrapAcrossTheTorus) {
    CollisionWorld field = build_collision_world({}, CollisionSettings{});
    field.fallback_source = std::make_shared<MotionTestFlatField>();
    field.generated_bounds = GENERATED_FIELD_BOUNDS;
    field.fallback_enabled = 1;
    // Starts 10 away from the seam at y 0. Four steps of at most 27.5 cover no more than 110, so
    // the crossing ends no lower than about y 47900.
    PlayerMotion m = new_player_motion(motion_test_point(100, 10, 50), motion_test_point(0, 0, 0), f(27.5f), f(45.0f),
                                       f(160.0f));
    // The clock is set by hand because settle_in works on the fixture's motion, not on this local
    // one.
    m.clock.state = m.clock.previous_state = m.clock.clip = 0;
    m.clock.countdown = 0;
    m.seated_copy = 0;
    // The fixture's camera was set up for the fixture's motion, so it is reset to this player's
    // position.
    reset_player_camera(camera, m.position, m.rotation, ORBIT_STEERED, {});
    insert_dynamic_collider(field, m.collider);
    const PadSample run{.left_angle = MOTION_TEST_AHEAD, .left_magnitude = 255};
    // The field input ramps up over its first reads, then runs 27.5 a step along -y.
    for (int i = 0; i < 4; ++i)
        update_player_motion(m, {.pad = run, .camera = camera, .world = field, .clips = clips, .random = random});
    EXPECT_EQ(m.clock.state, 5);
    EXPECT_EQ(m.position[2], f(50.0f));  // the fallback ground
    const float y = motion_test_value(m.position[1]);
    EXPECT_GT(y, 47000.0f);  // wrapped past 0 onto the far side
    EXPECT_NEAR(motion_test_value(m.position[0]), 100.0f, 0.5f);
    // The camera follows at the camera height and its view is built next to the player.
    EXPECT_EQ(camera.slot1.b[2], f(190.0f));
}

// Every move pushed by a character and blocked, or neither.
class MotionTestJam final : public HomebrewCollision {
public:
    // The test changes this after the world has taken a shared pointer to the object, so the next
    // move already sees the new flags.
    std::uint32_t flags = MOVE_PUSHED_BY_KIND_2 | MOVE_BLOCKED;
    MoveResult move_character(CollisionWorld&, DynamicCollider&, const data::NativeVec4&, const data::NativeVec4&,
                              data::NativeFloat, bool) const override {
        return {.flags = flags, .delta = motion_test_point(0, 0, 0)};
    }
};

TEST_F(PlayerMotionTest, StuckCounterClimbsWhilePushedAndBlocked) {
    auto jam = std::make_shared<MotionTestJam>();
    world.homebrew_collision = jam;
    std::vector<std::uint16_t> counts;
    // The counter gains 2 a step: the 50th step reaches 100, the 51st would make 102 and drops to
    // 50 instead, and counting goes on from there.
    for (int i = 0; i < 52; ++i) {
        move_player_with_collision(motion, world);
        counts.push_back(motion.stuck_counter);
    }
    EXPECT_EQ(counts[0], 2);
    EXPECT_EQ(counts[49], 100);
    EXPECT_EQ(counts[50], 50);  // past 100 it drops back
    EXPECT_EQ(counts[51], 52);
    jam->flags = MOVE_BLOCKED;
    // Blocked without a push, the counter loses 8 a step from 52. The last 4 goes to 0; an
    // unsigned 16-bit value would otherwise wrap to 65532.
    for (const std::uint16_t want : {44, 36, 28, 20, 12, 4, 0, 0}) {
        move_player_with_collision(motion, world);
        EXPECT_EQ(motion.stuck_counter, want);
    }
}

TEST(PlayerMotionHazard, HazardFloorUnlessSuppressed) {
    for (const bool suppressed : {false, true}) {
        CollisionWorld world = fixture::character_world(std::nullopt, false, 0x80001u);
        PlayerMotion m = new_player_motion(motion_test_point(0, 0, 0), motion_test_point(0, 0, 0), f(27.5f),
                                           f(45.0f), f(160.0f));
        m.hazard_suppressed = suppressed ? 1 : 0;
        move_player_with_collision(m, world);
        EXPECT_EQ(m.hazard_floor, suppressed ? 0 : 1);
        // Suppression affects the hazard flag alone: the floor under the player is still found.
        EXPECT_TRUE(m.surface.found);
    }
    CollisionWorld plain = fixture::character_world(std::nullopt);
    PlayerMotion m = new_player_motion(motion_test_point(0, 0, 0), motion_test_point(0, 0, 0), f(27.5f), f(45.0f),
                                       f(160.0f));
    move_player_with_collision(m, plain);
    EXPECT_EQ(m.hazard_floor, 0);
}

TEST(ApproachFactor, InsideOutsideAndBeyondTheFarDistance) {
    struct Case {
        float distance;
        bool flag_in;
        float factor;
        bool flag_out;
    };
    // Pitch 0: the inner radius is the body radius held to 180, outer 225, lower 144; far 4000, fade 400.
    const Case cases[] = {{100, false, 1.0f, false}, {225, false, 1.0f, false}, {300, false, (300 - 144) / 81.0f, true},
                          {300, true, 1.0f, false},  {4200, true, 0.5f, false}, {4400, true, 0.0f, false}};
    for (const Case& c : cases) {
        // The function reads and writes the flag through a reference, so the constant case needs a
        // local copy.
        bool flag = c.flag_in;
        const data::NativeFloat got =
            approach_factor(2, motion_test_point(0, 0, 0), motion_test_point(c.distance, 0, 0), 0, f(45.0f), f(200.0f),
                            f(4000.0f), f(400.0f), flag);
        EXPECT_NEAR(motion_test_value(got), c.factor, 1e-4f) << c.distance;
        EXPECT_EQ(flag, c.flag_out) << c.distance;
    }
}

TEST(FindNamedPlacement, PositionAndRotationOfTheFirstNamedDummy) {
    support::WbxBuilder b;
    b.version(0x100).name("points");
    // The records below refer to objects by their index in this list, with ROOT at 0. DMY_gate
    // stands at 1 and 3, and DMY_none gets no record.
    for (const char* name : {"ROOT", "DMY_gate", "DMY_lamp", "DMY_gate", "DMY_none"}) b.object(name);
    const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
    // A position followed by three angles in degrees; 90 and 180 come back as pi / 2 and pi.
    b.record(0x1400, support::LeWriter{}.u32(1).u32(bits(10)).u32(bits(20)).u32(bits(30)).u32(bits(0)).u32(bits(90)).u32(bits(180)).take());
    b.record(0x1300, support::LeWriter{}.u32(2).u32(bits(1)).u32(bits(2)).u32(bits(3)).take());
    // The second DMY_gate has a place of its own, so a search that returned the last match would
    // give (7, 8, 9) and fail.
    b.record(0x1300, support::LeWriter{}.u32(3).u32(bits(7)).u32(bits(8)).u32(bits(9)).take());
    b.record(0x0005, {});
    const data::SceneResource scene = fixture::load_model_scene(b, "points");

    const auto gate = find_named_placement(scene, "DMY_gate");
    ASSERT_TRUE(gate.has_value());
    EXPECT_EQ(gate->first, motion_test_point(10, 20, 30));
    EXPECT_NEAR(motion_test_value(gate->second[1]), 1.5707964f, 1e-6f);
    EXPECT_NEAR(motion_test_value(gate->second[2]), 3.1415927f, 1e-6f);
    EXPECT_EQ(gate->second[3], f(0.0f));
    const auto lamp = find_named_placement(scene, "DMY_lamp");
    ASSERT_TRUE(lamp.has_value());
    // A record with a position alone still gives a result, and its rotation is zero in all four
    // components.
    EXPECT_EQ(lamp->second, (data::NativeVec4{}));  // no rotation
    // An object that exists but has no placement record gives no result, just like an unknown
    // name.
    EXPECT_FALSE(find_named_placement(scene, "DMY_none").has_value());
    EXPECT_FALSE(find_named_placement(scene, "").has_value());
    EXPECT_FALSE(find_named_placement(scene, "DMY_other").has_value());
}

}  // namespace
}  // namespace ostwend::world
