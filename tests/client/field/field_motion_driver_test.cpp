// The field's drive of the local character: walking with the follow camera, the action camera, the pond's focus
// view and its release, the transfer sparkles, the camera angles and the combat state handed to the field UI,
// alone and through the field frame.

#include "client/field/field_body_draw.hpp"
#include "client/field/field_frame.hpp"
#include "client/field/field_motion_driver.hpp"
#include "client/field/field_scene.hpp"
#include "client/field/local_character.hpp"
#include "client/field/normal_field_disc.hpp"
#include "client/town/town_avatars.hpp"

#include "data/archive/lathrim_catalog.hpp"
#include "data/effect/random_streams.hpp"
#include "data/native/host_single.hpp"
#include "data/scene/scene_resource.hpp"
#include "desktop/layers.hpp"
#include "draw/draw_list.hpp"
#include "world/character/avatar.hpp"
#include "world/model/scene_cache.hpp"
#include "world/character/player_camera.hpp"
#include "world/collision/box_tree.hpp"

#include "support/avatar_archive.hpp"
#include "support/hit_scene.hpp"
#include "support/quiet_field_seams.hpp"
#include "support/refusing_field_ui.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace ostwend::client {
namespace {

using data::host_single;
using data::native_word;

// Steps a local character through hand-built scenes and reads back what the step leaves there:
// position, camera, holds, flags, sparkles and the combat calls, which this recorder collects. The
// walking tests mostly share one harness that keeps a scene, the field's motion driver and the
// step result together and runs the local step alone. One test puts the same driver into the whole
// field frame. Others call a single helper directly, such as the pad sample, the camera angles or
// the sparkle step. The body tests at the end compare counts of draw commands and the chosen clip.
class CombatUi final : public support::RefusingFieldUi {
public:
    void set_field_combat_state(std::uint32_t state, std::uint32_t countdown) override {
        // Repeats are kept, so a test can check the number and order of the calls as well as their
        // values.
        told.emplace_back(state, countdown);
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> told;
};

// The field's clip table (22 slots, 19 for the short class) over one 100-frame clip: the motion's 26 states
// outnumber it.
world::Avatar walking_avatar(std::size_t slots = 22) {
    auto scene = std::make_shared<data::SceneResource>();
    data::AnimationClip clip;
    clip.frame_count = 100;
    scene->clips.push_back(clip);
    world::Avatar avatar;
    avatar.scene = scene;
    // Every slot is bound to clip 0, the scene's only clip, so whichever slot a motion state
    // picks, it plays the same 100 frames.
    avatar.clip_bindings.assign(slots, 0);
    return avatar;
}

data::NativeVec4 point(float x, float y, float z) { return {native_word(x), native_word(y), native_word(z), data::NATIVE_ONE}; }

// Builds an input record with a stick push and newly pressed buttons. The held word and the second
// stick stay zero.
std::array<std::uint8_t, 40> stick_input(float radians, std::uint8_t power, std::uint32_t pressed = 0) {
    std::array<std::uint8_t, 40> input{};
    const std::uint32_t angle = std::bit_cast<std::uint32_t>(radians);
    for (std::size_t i = 0; i < 4; ++i) {
        input[INPUT_STICK_DIRECTION + i] = static_cast<std::uint8_t>(angle >> (8 * i));
        // Both words go in low byte first whatever the host's own order is: a `pressed` of 0x400
        // puts 4 in byte 5 and zero in bytes 4, 6 and 7.
        input[4 + i] = static_cast<std::uint8_t>(pressed >> (8 * i));
    }
    input[INPUT_RAW_POWER] = power;
    return input;
}

struct DrivenField {
    FieldScene scene;
    std::unique_ptr<LocalMotionDriver> driver = field_motion_driver();
    LocalStepResult result;
    // Points at the recorder that `scene.ui` owns, so it is good only while the scene keeps that
    // UI.
    CombatUi* ui = nullptr;

    explicit DrivenField(std::uint64_t area_kind = AREA_DUNGEON_ROOM) {
        scene.area_kind = area_kind;
        scene.arrival_released = 1;
        scene.player_id = 5;
        scene.avatar = walking_avatar();
        scene.motion.position = point(1000.0f, 1000.0f, 0.0f);
        // Has to follow the position above, because the camera is placed from it.
        world::reset_player_camera(scene.camera, scene.motion.position, scene.motion.rotation, 0, {});
        auto owned = std::make_unique<CombatUi>();
        ui = owned.get();
        scene.ui = std::move(owned);
    }
    // Runs the local step without the rest of the field frame. The same result object is passed to
    // each step, and the frame count goes up afterwards.
    void step() {
        step_local_character(scene, scene.local_clip, {.avatar = &scene.avatar}, *driver, result);
        ++scene.frame_count;
    }
};

TEST(FieldMotionDriver, PadSampleReadsTheInputRecordsWords) {
    std::array<std::uint8_t, 40> input = stick_input(1.5f, 200, 0x400);
    input[0] = 0x0A;
    input[INPUT_SECOND_STICK] = 0x00;
    // With the other three bytes zero the word is 0x40000000, which is 2.0 as a float.
    input[INPUT_SECOND_STICK + 3] = 0x40;  // 2.0
    input[INPUT_SECOND_ANALOG] = 90;
    // The two pressure bytes lie at 33 and 35, not side by side, so the sample has to skip the
    // byte between them.
    input[24 + 9] = 11;
    input[24 + 11] = 22;
    const world::PadSample pad = field_pad_sample(input);
    EXPECT_EQ(pad.held, 0x0A);
    // Both `held` and `buttons` come from the record's first word, while `pressed` comes from the
    // second, at byte 4.
    EXPECT_EQ(pad.buttons, 0x0A);
    EXPECT_EQ(pad.pressed, 0x400u);
    EXPECT_EQ(host_single(pad.left_angle), 1.5f);
    EXPECT_EQ(host_single(pad.right_angle), 2.0f);
    EXPECT_EQ(pad.left_magnitude, 200);
    EXPECT_EQ(pad.right_magnitude, 90);
    EXPECT_EQ(pad.pressure, (std::array<std::uint8_t, 2>{11, 22}));
}

TEST(FieldMotionDriver, WalkingMovesTheCharacterAndTheCameraFollows) {
    // A power of 20 must leave the character standing and 200 must move it. The 19-slot case shows
    // that walking does not need the longer table.
    const struct {
        const char* name;
        std::uint8_t power;
        std::size_t slots;
        bool moves;
    } cases[] = {{"pushed", 200, 22, true},
                 {"pushed, the short clip table", 200, 19, true},
                 {"below a push", 20, 22, false},
                 {"idle", 0, 22, false}};
    for (const auto& c : cases) {
        // A new field for each case, so no position, speed or camera carries over from the one
        // before.
        DrivenField field;
        field.scene.avatar = walking_avatar(c.slots);
        field.scene.frame_input = stick_input(0.0f, c.power);
        const data::NativeMat4 view_before = field.scene.camera.view;
        for (int i = 0; i < 20; ++i) field.step();
        const float dx = host_single(field.scene.motion.position[0]) - 1000.0f;
        const float dy = host_single(field.scene.motion.position[1]) - 1000.0f;
        const float moved = std::hypot(dx, dy);
        if (c.moves) {
            EXPECT_GT(moved, 50.0f) << c.name;
            EXPECT_NE(field.scene.camera.view, view_before) << c.name;
            EXPECT_EQ(field.scene.motion.moving, 1) << c.name;
        } else {
            // The comparison is exact: without a push the character may not drift at all in twenty
            // steps.
            EXPECT_EQ(moved, 0.0f) << c.name;
        }
    }
}

TEST(FieldMotionDriver, WithoutTheMotionClipsTheCharacterStandsAndTheViewIsKept) {
    const struct {
        const char* name;
        // The scene has a single clip, number 0, so a binding of 1 is the first index past its
        // end.
        std::vector<std::uint64_t> bindings;
    } cases[] = {{"no clip table", {}}, {"a clip outside the scene", std::vector<std::uint64_t>(22, 1)}};
    for (const auto& c : cases) {
        DrivenField field;
        field.scene.avatar.clip_bindings = c.bindings;
        // The same full push that walks in the test above, so the clips are the only reason left
        // to stand still.
        field.scene.frame_input = stick_input(0.0f, 200);
        for (int i = 0; i < 5; ++i) field.step();
        EXPECT_EQ(host_single(field.scene.motion.position[0]), 1000.0f) << c.name;
        EXPECT_EQ(host_single(field.scene.motion.position[1]), 1000.0f) << c.name;
    }
}

TEST(FieldMotionDriver, TheOrbitButtonTogglesTheHeadingFlag) {
    DrivenField field;
    ASSERT_EQ(field.scene.tail_bytes[1], world::ORBIT_STEERED);
    // Bit 10 of the pressed word, with the stick at rest, so only the button can act.
    field.scene.frame_input = stick_input(0.0f, 0, 1u << 10);
    field.step();
    EXPECT_EQ(field.scene.tail_bytes[1], world::ORBIT_FREE);
    // The camera's own orbit state has to match the scene's flag within the same step, not one
    // step later.
    EXPECT_EQ(field.scene.camera.slot1.orbit_state, world::ORBIT_FREE);
    // The input record is unchanged, and its pressed bit counts as a new press at each step, so
    // the flag goes back.
    field.step();
    EXPECT_EQ(field.scene.tail_bytes[1], world::ORBIT_STEERED);
    // The action branch toggles the same flag.
    field.scene.local_action.tracking = ACTION_TRACKING;
    field.scene.local_action.kind = 3;
    // The button bit is still set, so this third press turns the flag from steered to free again,
    // now with an action tracked.
    field.step();
    EXPECT_EQ(field.scene.tail_bytes[1], world::ORBIT_FREE);
}

TEST(FieldMotionDriver, TheActionCameraKeepsFollowingTheCharacter) {
    DrivenField field;
    field.scene.local_action.tracking = ACTION_TRACKING;
    field.scene.local_action.kind = 3;
    field.step();
    // Kept after the first action step, so the difference checked below comes from the move and
    // not from the camera's first placement.
    const data::NativeMat4 first = field.scene.camera.view;
    field.scene.motion.position = point(1400.0f, 1000.0f, 0.0f);  // the server moves the character
    field.step();
    EXPECT_NE(field.scene.camera.view, first);
    // One step is enough for the target to reach the new x exactly, with no easing on the way. Its
    // height is 140 above the character's, which is 0 here.
    EXPECT_EQ(host_single(field.scene.motion.camera_target[0]), 1400.0f);
    EXPECT_EQ(host_single(field.scene.motion.camera_target[2]), 140.0f);
}

TEST(FieldMotionDriver, ThePondFocusHoldsTheCameraModeUntilTheDialogueCloses) {
    DrivenField field;
    PondState pond;
    // The same id as the harness gives the local player.
    pond.actor = 5;
    pond.dialogue_byte = 3;
    pond.camera_point = {1200.0f, 900.0f, 300.0f, 1.0f};
    field.scene.pond_state = pond;
    field.step();
    EXPECT_EQ(field.scene.camera.mode, 3);
    EXPECT_EQ(field.scene.frame_hold.flag, 1);
    // The hold's value is the camera mode to return to, here 1, and the last step of the test
    // restores it.
    EXPECT_EQ(field.scene.frame_hold.value, 1);
    // While the focus holds, slot 3 looks from the pond's camera point to the character's
    // position.
    EXPECT_EQ(field.scene.camera.slot3.a, point(1200.0f, 900.0f, 300.0f));
    EXPECT_EQ(field.scene.camera.slot3.b, field.scene.motion.position);
    EXPECT_EQ(field.scene.camera.slot3.angles, world::camera_forward(field.scene.camera, 3, field.scene.motion.rotation));
    field.step();  // held: the saved mode stays the follow mode
    // The camera is already in mode 3 during this step. Saving the mode again would store 3, and
    // closing the dialogue would then leave the camera there.
    EXPECT_EQ(field.scene.frame_hold.value, 1);
    // The pond state stays in the scene and only its close flag is raised, which must be enough to
    // release the camera.
    field.scene.pond_state->flags = POND_FLAG_CLOSE;
    field.step();
    EXPECT_EQ(field.scene.camera.mode, 1);
    EXPECT_EQ(field.scene.frame_hold.flag, 0);
}

// A round trip: an eye is placed 800 from the target by pitch and yaw, and the angles are then
// worked out again from the two points. Yaws such as 3.0 and -2.5 lie beyond a quarter turn, so an
// arctangent that ignores the quadrant would fail, and the negative pitch covers the opposite
// tilt.
TEST(FieldMotionDriver, CameraAnglesInvertTheOrbitPlacement) {
    const struct {
        float pitch;
        float yaw;
    } cases[] = {{0.3f, 0.0f}, {0.6f, 1.2f}, {0.2f, -2.5f}, {1.0f, 3.0f}, {-0.4f, -0.7f}};
    const data::NativeVec4 target = point(500.0f, -200.0f, 140.0f);
    for (const auto& c : cases) {
        const data::NativeVec4 eye =
            world::orbit_camera_position(target, native_word(c.pitch), native_word(c.yaw), native_word(800.0f));
        const data::NativeVec4 angles = world::camera_angles(eye, target, 0);
        // Pitch comes back in component 0 and yaw in component 2. The tolerance allows for
        // rounding in single precision.
        EXPECT_NEAR(host_single(angles[0]), c.pitch, 1e-3f) << c.pitch << " " << c.yaw;
        EXPECT_NEAR(host_single(angles[2]), c.yaw, 1e-3f) << c.pitch << " " << c.yaw;
    }
}

TEST(FieldMotionDriver, TheStepsCameraAnglesComeFromTheViewRecordOnlyInViewModeOne) {
    const struct {
        std::uint32_t view_mode;
        bool own;
    } cases[] = {{world::ORBIT_FREE, true}, {world::ORBIT_STEERED, false}};
    for (const auto& c : cases) {
        world::FollowCamera camera;
        camera.slot1.orbit_state = c.view_mode;
        // The slot is made to disagree with itself. Its stored angles are 0.25 and 2.0, while its
        // eye and target points stand for 0.5 and -1.0, so the result shows which source was used:
        // the stored angles when free, the points when steered.
        camera.slot1.angles = {native_word(0.25f), data::NATIVE_ZERO, native_word(2.0f), data::NATIVE_ZERO};
        camera.slot1.b = point(0.0f, 0.0f, 0.0f);
        camera.slot1.a = world::orbit_camera_position(camera.slot1.b, native_word(0.5f), native_word(-1.0f),
                                                      native_word(600.0f));
        const data::NativeVec4 angles = active_camera_angles(camera);
        EXPECT_NEAR(host_single(angles[0]), c.own ? 0.25f : 0.5f, 1e-3f) << c.view_mode;
        EXPECT_NEAR(host_single(angles[2]), c.own ? 2.0f : -1.0f, 1e-3f) << c.view_mode;
    }
}

TEST(FieldMotionDriver, TransferSparklesFollowEachSoundedHold) {
    struct Remote {
        std::uint32_t id;
        std::uint8_t hold;
        std::uint16_t frames;
        std::uint8_t sounded;
    };
    // An expected age is the hold's counter less one and never below zero: 6 gives 5, 9 gives 8,
    // and 0 stays 0. The local character needs its latch together with a hold or a waiting exit.
    // Among the others, player 9 has not sounded and player 11 is not held, so neither gets a
    // sparkle.
    const struct {
        const char* name;
        std::uint8_t latch;
        std::int16_t hold_flag;
        std::uint16_t hold_counter;
        std::uint32_t exit_phase;
        std::uint32_t exit_counter;
        std::vector<Remote> remotes;
        std::vector<std::pair<TransferOwner, std::uint16_t>> sparkles;
    } cases[] = {
        {"local hold", 1, 1, 6, 0, 0, {}, {{transfer_local(), 5}}},
        {"local hold at zero", 1, 1, 0, 0, 0, {}, {{transfer_local(), 0}}},
        {"leaving", 1, 0, 0, EXIT_WAITING, 9, {}, {{transfer_local(), 8}}},
        {"latch clear", 0, 1, 6, 0, 0, {}, {}},
        {"no hold", 1, 0, 0, 0, 0, {}, {}},
        {"others", 0, 0, 0, 0, 0,
         {{8, 1, 12, 1}, {9, 1, 4, 0}, {11, 0, 7, 1}, {12, 1, 0, 1}},
         {{transfer_remote(8), 11}, {transfer_remote(12), 0}}},
    };
    for (const auto& c : cases) {
        FieldScene scene;
        // The seed is known, so the number of draws taken from the scene's random stream can be
        // checked at the end.
        scene.rng_state = 77;
        scene.tail_bytes[TAIL_TRANSFER_SOUND] = c.latch;
        scene.action_hold = {c.hold_flag, c.hold_counter};
        scene.exit_phase = {c.exit_phase, c.exit_counter};
        for (const Remote& r : c.remotes) {
            FieldRemotePlayer player;
            player.hold = r.hold;
            player.hold_frames = r.frames;
            player.latch = r.sounded;
            scene.remote_players.emplace(r.id, std::move(player));
        }
        step_transfer_sparkles(scene);
        std::vector<std::pair<TransferOwner, std::uint16_t>> seen;
        for (const TransferSparkle& s : scene.transfer_effect.sparkles) seen.emplace_back(s.owner, s.age);
        EXPECT_EQ(seen, c.sparkles) << c.name;
        // Replays the stream from the same seed with one draw for each expected sparkle. A case
        // without sparkles must leave the state at 77, or the later random numbers of the scene
        // would shift.
        data::LcgStream stream{77};
        for (std::size_t i = 0; i < c.sparkles.size(); ++i) data::lcg_next(stream);
        EXPECT_EQ(scene.rng_state, stream.state) << c.name;
    }
}

TEST(FieldMotionDriver, TheTransferSoundRemovesOnlyItsOwnersSparkles) {
    DrivenField field;
    // A separate stream for setting up, so these three sparkles take nothing from the scene's own
    // random state.
    data::LcgStream stream{1};
    TransferEffect& effect = field.scene.transfer_effect;
    add_transfer_sparkle(effect, transfer_local(), 3, stream);
    add_transfer_sparkle(effect, transfer_remote(8), 3, stream);
    add_transfer_sparkle(effect, transfer_remote(9), 3, stream);
    FieldRemotePlayer arriving;
    arriving.arrival = 1;
    // Player 9 is part way through an arrival, and the local hold below is running as well, so one
    // step has two owners to clear.
    arriving.arrival_frames = 30;
    field.scene.remote_players.emplace(9, std::move(arriving));
    field.scene.action_hold = {1, 2};
    field.step();
    // The local sparkle and player 9's are gone. The one for player 8, who has neither a hold nor
    // an arrival here, has to survive.
    ASSERT_EQ(effect.sparkles.size(), 1u);
    EXPECT_EQ(effect.sparkles[0].owner, transfer_remote(8));
}

TEST(FieldMotionDriver, TheFieldUiIsToldTheCombatState) {
    DrivenField field;
    FieldEnemy enemy;
    enemy.update.vitality = 5;
    // The enemy stands 500 units from the character, along x.
    enemy.update.position = {1500.0f, 1000.0f, 0.0f, 1.0f};
    field.scene.actors.enemies.push_back(std::move(enemy));
    field.step();
    field.step();
    // The count starts at 60 and falls by one on the next step, even though the enemy is still
    // there.
    EXPECT_EQ(field.ui->told, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 60}, {1, 59}}));
}

// The whole frame with the field's own driver: the arrival act holds the stick until its clip has played, then
// the walk, the camera and the combat state reach the scene and the field UI, and the pond's focus view takes and
// returns the camera.
// On a surface field the walk takes the surface scene's collision world, the one the frame's local step takes:
// walls round the character stop the push that carries it past them on open ground.
TEST(FieldMotionDriver, OnASurfaceFieldTheWalkMeetsTheScenesCollision) {
    std::vector<std::array<support::HitScenePoint, 3>> walls;
    // The four sides of a square around the start at (1000, 1000), each 80 units away from it.
    const float sides[4][4] = {{920, 920, 1080, 920}, {1080, 920, 1080, 1080}, {1080, 1080, 920, 1080}, {920, 1080, 920, 920}};
    for (const auto& w : sides)
        for (const bool inward : {false, true}) {  // both faces, whichever the rule takes as the front
            // Corners a and b are the foot of the wall and c and d its top, from 100 below the
            // character to 300 above.
            const support::HitScenePoint a{w[0], w[1], -100}, b{w[2], w[3], -100}, c{w[2], w[3], 300}, d{w[0], w[1], 300};
            // Each side becomes the triangles a-b-c and a-c-d, and once more with the order
            // reversed, so four sides give sixteen triangles.
            walls.push_back(inward ? std::array{a, c, b} : std::array{a, b, c});
            walls.push_back(inward ? std::array{a, d, c} : std::array{a, c, d});
        }
    auto meshes = support::load_hit_scene(support::hit_scene({{support::hit_scene_group(1, walls)}}));
    // Needed before the first mesh is taken out below.
    ASSERT_TRUE(meshes.has_value());
    std::vector<world::CollisionShape> shapes;
    shapes.push_back(world::new_collision_mesh(0, std::move(meshes->at(0))));
    for (const bool walled : {false, true}) {
        DrivenField field(AREA_SURFACE);
        auto surface = std::make_unique<DiscFieldEnvironment>();
        if (walled) surface->scene.collision = world::build_collision_world(shapes, world::CollisionSettings{});
        field.scene.surface_area = std::move(surface);
        // The same push and number of steps with and without walls, so the collision world is the
        // only difference.
        field.scene.frame_input = stick_input(0.0f, 200);
        for (int i = 0; i < 60; ++i) field.step();
        const float dx = host_single(field.scene.motion.position[0]) - 1000.0f;
        const float dy = host_single(field.scene.motion.position[1]) - 1000.0f;
        // The larger of the two offsets is used because the walls run along the axes and the push
        // may go either way. Staying under 80 means inside the square. Passing 120 on open ground
        // proves that the push would have carried the character through, so the first result is
        // not just a short walk.
        if (walled)
            EXPECT_LT(std::max(std::fabs(dx), std::fabs(dy)), 80.0f);
        else
            EXPECT_GT(std::max(std::fabs(dx), std::fabs(dy)), 120.0f);
    }
}

TEST(FieldMotionDriver, TheFieldFrameWalksWithTheFieldsOwnDriver) {
    FieldScene scene;
    scene.area_kind = AREA_SURFACE;
    scene.surface_field = FieldSurfaceRecord{};
    scene.arrival_released = 1;
    scene.scene_phase = {SCENE_SETTLED, 0};
    scene.player_id = 5;
    scene.avatar = walking_avatar();
    // Ten units before the ring's seam at 48000, so that even a short walk along x has to cross
    // it.
    scene.motion.position = point(47990.0f, 1000.0f, 0.0f);
    world::reset_player_camera(scene.camera, scene.motion.position, scene.motion.rotation, 0, {});
    auto owned = std::make_unique<CombatUi>();
    CombatUi& ui = *owned;
    scene.ui = std::move(owned);
    // Declared before the services that are built from it, so it is destroyed after them.
    const data::Catalog catalog;
    FieldFrameServices services = support::quiet_field_frame_services(catalog);
    // Replaces the motion part of the quiet services with the field's own driver; the others stay
    // quiet.
    services.motion = field_motion_driver();
    FieldFrameScratch scratch;

    const std::array<std::uint8_t, 40> input = stick_input(0.0f, 220);
    // A whole step: begin, update, finish. The pond frames at the end call the update alone.
    const auto step = [&] {
        begin_field_step(scene);
        (void)update_field_frame(scene, input, services, scratch);
        finish_field_step(scene);
    };
    scene.motion.clock.state = LOCAL_ACT_BLOCKED_B;  // the arrival act, as a load starts it
    int arrival = 0;
    // The limit of 300 steps turns an arrival act that never ends into a failed check instead of a
    // test that hangs.
    for (; scene.motion.clock.state == LOCAL_ACT_BLOCKED_B && arrival < 300; ++arrival) step();
    ASSERT_LT(arrival, 300) << "the arrival act never ends";
    // The stick was pushed during the whole act, so an unchanged x shows that the input was held
    // back.
    EXPECT_EQ(host_single(scene.motion.position[0]), 47990.0f);
    step();
    // Forgets the calls made during the arrival, so that the count below covers just the thirty
    // steps that follow.
    ui.told.clear();
    for (int i = 0; i < 30; ++i) step();
    // On the field ring the walk goes on across the seam instead of stopping at it.
    const float x = host_single(scene.motion.position[0]);
    const float y = host_single(scene.motion.position[1]);
    // An x in the lower half of the ring has crossed the seam, so one turn is added before
    // subtracting: 90 becomes 48090 - 47990 = 100. Without this the distance would come out at
    // nearly a full turn, and the check would pass for the wrong reason.
    const float moved = std::hypot(x < 24000.0f ? x + 48000.0f - 47990.0f : x - 47990.0f, y - 1000.0f);
    EXPECT_GT(moved, 100.0f);
    EXPECT_EQ(ui.told.size(), 60u);  // the first pass and the second, every step
    // The angles the local step hands on must be those of the camera as it stands after the step.
    EXPECT_EQ(scratch.local.camera_angles, active_camera_angles(scene.camera));

    PondState pond;
    pond.actor = 5;
    pond.camera_point = {host_single(scene.motion.position[0]) + 300.0f, 1000.0f, 250.0f, 1.0f};
    scene.pond_state = pond;
    (void)update_field_frame(scene, {}, services, scratch);
    EXPECT_EQ(scene.camera.mode, 3);
    // Here the pond state is removed altogether instead of being flagged closed, and the camera
    // has to come back this way too.
    scene.pond_state.reset();
    (void)update_field_frame(scene, {}, services, scratch);
    EXPECT_EQ(scene.camera.mode, 1);
}

// A field whose characters have the real avatar of the first appearance, seen from the follow camera.
struct BodyField {
    FieldScene scene;
    std::shared_ptr<const data::Archive> archive;
    // Kept beside the scene and not put into it, so that a test can first draw a scene without any
    // body.
    world::Avatar avatar;
    BodyField() {
        const auto names = avatar_asset_names({.character_class = 0, .model = 0}).value();
        // The archive holds just this model, its clips and the weapon, the same names that the
        // avatar is built from below.
        archive = support::avatar_archive("field_body_avatars",
                                          {{names.model, {names.clips.begin(), names.clips.end()}, "wpn01"}});
        world::SceneResourceCache cache(world::archive_scene_source(archive));
        avatar = world::build_avatar(cache, names.model, names.clips, "wpn01", 0).value();
        scene.area_kind = AREA_DUNGEON_ROOM;
        scene.motion.position = point(1000.0f, 1000.0f, 0.0f);
        world::reset_player_camera(scene.camera, scene.motion.position, scene.motion.rotation, 0, {});
        // Brings the view up to date with the position, since the bodies are drawn through it.
        world::update_camera_view(scene.camera, scene.motion.position);
    }
    // Returns the number of finished draw commands. The layers and lights are new on each call, so
    // counts from different calls can be compared.
    std::size_t drawn(std::span<const RemoteDrawEntry> entries) {
        desktop::Layers layers;
        world::LightRig rig;
        draw_field_bodies(scene, entries, layers, field_frame_view(scene).view, rig);
        return desktop::finish_layers(std::move(layers)).cmds.size();
    }
};

TEST(FieldBodies, EveryShownPlayerIsDrawnAfterTheLocalCharacter) {
    BodyField field;
    EXPECT_EQ(field.drawn({}), 0u);  // no body yet
    field.scene.avatar = field.avatar;
    // The command count of one body. Every player here shares the same avatar, so the other scenes
    // can be expected as multiples of it.
    const std::size_t one = field.drawn({});
    ASSERT_GT(one, 0u);
    // Both players stay in the scene for all the cases, so what is drawn depends on the entries:
    // with an entry for 7 alone, player 8 adds nothing.
    for (const std::uint32_t id : {7u, 8u}) {
        FieldRemotePlayer player;
        player.body.avatar = field.avatar;
        field.scene.remote_players.emplace(id, std::move(player));
    }
    const auto entry = [](std::uint32_t player, std::uint8_t visible, float fade, std::uint32_t act) {
        return RemoteDrawEntry{.position = {1050.0f, 1000.0f, 0.0f, 1.0f}, .player = player, .fade = fade,
                               .act = act, .visible = visible};
    };
    const struct {
        const char* name;
        std::vector<RemoteDrawEntry> entries;
        // Counts the local character too, so 1 means that the entry itself drew nothing.
        std::size_t bodies;
    } cases[] = {
        {"shown", {entry(7, 1, 1.0f, 5)}, 2},
        {"both", {entry(7, 1, 1.0f, 5), entry(8, 1, 1.0f, 5)}, 3},
        {"out of sight", {entry(7, 0, 1.0f, 5)}, 1},
        {"faded out", {entry(7, 1, 0.0f, 5)}, 1},
        {"gone from the scene", {entry(9, 1, 1.0f, 5)}, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(field.drawn(c.entries), c.bodies * one) << c.name;
    // Half faded, and an act past the clip table (its last clip): still drawn.
    const std::vector<RemoteDrawEntry> faded{entry(8, 1, 0.5f, 40)};
    // Asks only for more than the local body's commands, because a half-faded body need not take
    // the same number as a solid one.
    EXPECT_GT(field.drawn(faded), one);
}

TEST(FieldBodies, TheLocalBodyTakesTheActionsClipWhileItActs) {
    FieldScene scene;
    // Slots 6 and 25 get clips that differ from each other and from the action's clip 3, so the
    // result names its source.
    scene.avatar.clip_bindings.assign(26, 0);
    scene.avatar.clip_bindings[6] = 4;
    scene.avatar.clip_bindings[25] = 9;
    const struct {
        bool acting;
        std::uint16_t state;
        std::uint64_t clip;
        std::uint32_t frame;
    } cases[] = {{false, 6, 4, 512}, {false, 40, 9, 512}, {true, 6, 3, 1024}};
    // State 6 gives clip 4 at the motion clock's frame 512. State 40 is past the 26 slots and
    // falls back to the last, slot 25, with clip 9. While an action is tracked, the action's own
    // cursor wins, with clip 3 at frame 1024, although the state is again 6.
    for (const auto& c : cases) {
        scene.local_action.tracking = c.acting ? ACTION_TRACKING : ACTION_IDLE;
        scene.local_clip.cursor = {.clip = 3, .frame = 1024, .sample_frame = 1024};
        scene.motion.clock.state = c.state;
        scene.motion.clock.frame = 512;
        const world::ClipCursor cursor = local_body_cursor(scene);
        EXPECT_EQ(cursor.clip, c.clip) << c.state;
        EXPECT_EQ(cursor.frame, c.frame) << c.state;
    }
}

}  // namespace
}  // namespace ostwend::client
