/*
 * Steps the local character of a field scene and checks what each step leaves behind: the clip
 * cursor, the scene, the step result and the calls made to a motion driver. A fixture bundles
 * these with a small avatar, and the recording driver writes its calls down as text, so tests can
 * compare their exact order. State carries over between steps, which is how the tests cover
 * countdowns, sounds that play once and a camera mode that is saved and later restored.
 */
#include "client/field/local_character.hpp"

#include "client/field/field_scene.hpp"
#include "data/native/host_single.hpp"
#include "data/scene/scene_resource.hpp"
#include "protocol/admission/appearance.hpp"
#include "world/character/avatar.hpp"

#include "support/log_capture.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <memory>
#include <string>
#include <vector>

namespace ostwend::client {
namespace {

class RecordingMotionDriver final : public LocalMotionDriver {
public:
    std::vector<std::string> calls;
    std::uint16_t mode = 1;
    void walk(FieldScene&) override { calls.push_back("walk"); }
    void follow_action(FieldScene&) override { calls.push_back("follow"); }
    void focus_pond(FieldScene&, const data::NativeVec4& p) override {
        calls.push_back(fmt::format("pond {}", data::host_single(p[0])));
        // Changing the mode here lets the pond test tell the mode saved before the pond from the
        // one the pond sets.
        mode = 3;
    }
    void set_camera_mode(FieldScene&, std::uint16_t m) override {
        calls.push_back(fmt::format("mode {}", m));
        mode = m;
    }
    std::uint16_t camera_mode(const FieldScene&) const override { return mode; }
    void remove_transfer_sparkles(FieldScene&, std::uint32_t owner, std::uint32_t player) override {
        calls.push_back(fmt::format("sparkles {} {}", owner, player));
    }
    // Leaves no entry in the call list, so the exact lists compared below don't depend on it; the
    // combat test reads the state from the scene instead.
    void set_field_combat_state(FieldScene&, std::uint32_t, std::uint32_t) override {}
};

// A local avatar whose 26 motion states play clip 0, except state 25, which plays clip 1.
world::Avatar local_avatar() {
    auto scene = std::make_shared<data::SceneResource>();
    for (int i = 0; i < 2; ++i) {
        data::AnimationClip clip;
        clip.frame_count = 100;
        clip.ends_with_minus_two = true;
        // The event sits on frame 1, so a single step at normal speed is enough to reach it.
        clip.events.push_back({.frame = 1, .first = 1, .second = 2});
        scene->clips.push_back(clip);
    }
    world::Avatar avatar;
    avatar.scene = scene;
    avatar.clip_bindings.assign(26, 0);
    // Only the last state gets a different clip, which makes a lookup limited to the end of the
    // table visible.
    avatar.clip_bindings[25] = 1;
    return avatar;
}

struct LocalField {
    FieldScene scene;
    LocalActionClip clip;
    world::Avatar avatar = local_avatar();
    RecordingMotionDriver driver;
    LocalStepResult result;
    // The view points at this object's own avatar, so a copy of the fixture would still refer to
    // the avatar of the original.
    LocalStepView view{.avatar = &avatar};

    LocalField() {
        scene.area_kind = 1;
        scene.arrival_released = 1;
        scene.player_id = 5;
    }
    void act(std::uint8_t kind) {
        scene.local_action.tracking = ACTION_TRACKING;
        scene.local_action.kind = kind;
    }
    void step() {
        step_local_character(scene, clip, view, driver, result);
        // The counter advances after the step, so a step runs with the count left by the one
        // before it.
        ++scene.frame_count;
    }
    // Mute requests are skipped so that tests compare only sound effects. Requests pile up over
    // the steps unless a test clears them.
    std::vector<std::int64_t> effects() const {
        std::vector<std::int64_t> out;
        for (const SoundRequest& r : scene.sound_requests)
            if (r.kind != VOICE_MUTE_REQUEST) out.push_back(r.effect);
        return out;
    }
};

TEST(LocalCharacter, ActionClipStepsAreNativeProductsOfTheSpeedFactors) {
    // Speeds are in 256ths of a frame. Kind 6 gives 281 at scale 1 but 563 at scale 2, not 562, so
    // the fraction may be dropped only after the scale is applied. Kind 5 follows the scale from
    // 352 down to 176, while kind 7 stays at 256 even at scale 2.
    const struct {
        std::uint8_t kind;
        float scale;
        std::uint32_t step;
    } cases[] = {{5, 1.0f, 352}, {6, 1.0f, 281}, {0, 1.0f, 256}, {7, 2.0f, 256}, {5, 0.5f, 176}, {6, 2.0f, 563}};
    for (const auto& c : cases)
        EXPECT_EQ(local_clip_step(c.kind, data::native_word(c.scale)), c.step) << int{c.kind} << " " << c.scale;
}

// The table has 26 entries, 0 to 25, so kind 40 falls back to entry 25 and plays clip 1.
TEST(LocalCharacter, ActionKindsPastTheClipTableUseTheLastClip) {
    const struct {
        std::uint8_t kind;
        std::uint64_t clip;
    } cases[] = {{3, 0}, {25, 1}, {40, 1}};
    for (const auto& c : cases) {
        LocalField field;
        field.act(c.kind);
        field.step();
        EXPECT_EQ(field.clip.cursor.clip, c.clip) << int{c.kind};
        EXPECT_EQ(field.clip.cursor.frame, 256u);
        // The clock keeps the raw kind, 40 included; only the clip lookup is limited.
        EXPECT_EQ(field.scene.motion.clock.state, c.kind);
        EXPECT_EQ(field.result.ground_contacts, 1u);  // the contact on frame 1
        EXPECT_EQ(field.effects(), (std::vector<std::int64_t>{30}));
        EXPECT_EQ(field.driver.calls, (std::vector<std::string>{"follow"}));
    }
}

TEST(LocalCharacter, NothingMovesBeforeTheArrivalIsReleased) {
    LocalField field;
    field.scene.arrival_released = 0;
    field.act(5);
    field.step();
    EXPECT_EQ(field.clip.cursor.frame, 0u);
    EXPECT_EQ(field.result.ground_contacts, 0u);
    EXPECT_TRUE(field.driver.calls.empty());
    EXPECT_TRUE(field.effects().empty());
    // With no action tracked, the released step walks instead of following an action.
    field.scene.local_action.tracking = ACTION_IDLE;
    field.scene.arrival_released = 1;
    field.step();
    EXPECT_EQ(field.driver.calls, (std::vector<std::string>{"walk"}));
}

// The enemy is near for the first step only, yet state 1 lasts 61 steps (0 to 60) and state 2
// another 61 (61 to 121) before state 0 returns at step 122. Any change to either countdown shifts
// these bounds.
TEST(LocalCharacter, CombatStateWaitsOutItsCountdownEachWay) {
    LocalField field;
    FieldEnemy enemy;
    enemy.update.vitality = 5;
    enemy.update.position = {1000.0f, 0.0f, 0.0f, 1.0f};
    field.scene.actors.enemies.push_back(std::move(enemy));
    std::vector<std::uint32_t> states;
    std::vector<std::uint32_t> mutes;
    for (int i = 0; i < 124; ++i) {
        field.step();
        if (i == 0) field.scene.actors.enemies[0].update.position[0] = 2300.0f;  // leaves after one step
        states.push_back(field.scene.combat_state);
        // This relies on the mute request being the last one queued in a step; clearing the list
        // afterwards keeps one step's requests from being read as the next one's.
        mutes.push_back(field.scene.sound_requests.back().a);
        field.scene.sound_requests.clear();
    }
    for (int i = 0; i <= 60; ++i) EXPECT_EQ(states[i], 1u) << i;
    for (int i = 61; i <= 121; ++i) EXPECT_EQ(states[i], 2u) << i;
    EXPECT_EQ(states[122], 0u);
    EXPECT_EQ(mutes[0], 1u);
    EXPECT_EQ(mutes[122], 0u);
}

TEST(LocalCharacter, GhostLineEveryThirtyStepsWhilePowerful) {
    // Power 64 is the lowest that logs; 63 writes nothing.
    const struct {
        std::uint32_t power;
        std::size_t lines;
    } cases[] = {{64, 3}, {63, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.power);
        support::LogCapture capture("ostwend_client::lathrim_field");
        LocalField field;
        field.act(5);
        field.clip.ghost_state = 4;
        field.clip.native = 0x1234;
        // Four different values make a swapped field show up in the model name: they are read as
        // class 0, model 1, variant 2 and colour 3.
        field.scene.appearance = {0, 1, 2, 3};
        field.view.ghost = {.raw_power = c.power, .charge = 9, .moving = 1};
        // Lines come at steps 0, 30 and 60, so 61 steps are the fewest that give three.
        for (int i = 0; i < 61; ++i) field.step();
        std::vector<std::string> ghost;
        for (const std::string& line : capture.lines())
            if (line.find("ghost movement") != std::string::npos) ghost.push_back(line);
        ASSERT_EQ(ghost.size(), c.lines);
        // Without this, the row that expects no lines would read the first element of an empty
        // vector.
        if (c.lines == 0) continue;
        EXPECT_EQ(ghost[0], fmt::format("info local Lathrim ghost movement body={} location={} raw_power=64 "
                                        "sent_power=9 inactive=0 moving=1 capture_gameplay=0 capture_interaction=0 "
                                        "movement_stop=0 spell_bound=0 conditions=0x0 native=0x1234 local_act=5 "
                                        "local_posed=0 position=(0, 0, 0)",
                                        protocol::appearance_model_name({.character_class = 0, .colour = 3, .variant = 2, .model = 1}).value_or("none"),
                                        "AreaLocation { scene: Surface, epoch: 0 }"));
    }
}

// The local player and two remote ones, one held and one arriving, each get a single sparkle
// removal and together three sounds. The local player 5 is passed with owner 0, the remote players
// 8 and 9 with owner 1. All removals come before the second walk, so the second step adds none.
TEST(LocalCharacter, TransferSoundOncePerHoldAndForOtherPlayers) {
    LocalField field;
    field.scene.action_hold = {1, 3};
    FieldRemotePlayer held;
    held.hold = 1;
    held.hold_frames = 2;
    FieldRemotePlayer arriving;
    arriving.arrival = 1;
    arriving.arrival_frames = 30;
    field.scene.remote_players.emplace(8, std::move(held));
    field.scene.remote_players.emplace(9, std::move(arriving));
    field.step();
    field.scene.remote_players[9].arrival_frames = 31;
    field.step();
    EXPECT_EQ(field.effects(), (std::vector<std::int64_t>{76, 76, 76}));
    EXPECT_EQ(field.driver.calls, (std::vector<std::string>{"walk", "sparkles 0 5", "sparkles 1 8", "sparkles 1 9", "walk"}));
    EXPECT_EQ(field.scene.tail_bytes[TAIL_TRANSFER_SOUND], 1);
}

// The pond camera is focused again on each step while open, so the mode to restore must be saved
// before the first focus. By the second step the driver already reports 3, and saving again then
// would make the close restore 3 instead of 1.
TEST(LocalCharacter, PondCameraHoldsAndRestoresTheCameraMode) {
    LocalField field;
    field.scene.pond_state = PondState{.camera_point = {40.0f, 0.0f, 0.0f, 1.0f}, .dialogue_byte = 3, .actor = 5};
    field.step();
    field.step();
    EXPECT_EQ(field.scene.frame_hold, (FieldHold{1, 1}));
    // The closing step still walks but no longer focuses the pond; it clears the hold and puts the
    // mode back.
    field.scene.pond_state->flags = POND_FLAG_CLOSE;
    field.step();
    EXPECT_EQ(field.scene.frame_hold, (FieldHold{}));
    EXPECT_EQ(field.driver.calls, (std::vector<std::string>{"walk", "pond 40", "walk", "pond 40", "walk", "mode 1"}));
    EXPECT_EQ(field.driver.mode, 1);
}

TEST(LocalCharacter, LightsAndActorInstancesForTheRestOfTheFrame) {
    LocalField field;
    const std::vector<world::LightEntry> lights{{.intensity = 0.5f, .kind = 4}};
    field.view.area_lights = lights;
    field.view.directional = world::LightEntry{.intensity = 1.0f};
    field.scene.remote_players.emplace(9, FieldRemotePlayer{});
    field.scene.remote_players.emplace(2, FieldRemotePlayer{});
    field.step();
    ASSERT_EQ(field.result.lights.size(), 2u);
    // The directional light comes after the area lights.
    EXPECT_EQ(field.result.lights[1].intensity, 1.0f);
    std::vector<std::uint32_t> ids;
    for (const auto& [id, position] : field.result.actor_instances) ids.push_back(id);
    // Players 9 and 2 were added in that order and the local player is 5, so the result must be in
    // ascending id order with the local player merged in.
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{2, 5, 9}));
}

}  // namespace
}  // namespace ostwend::client
