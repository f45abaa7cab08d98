/*
 * Runs remote players through step_remote_players and checks the clip times, pose times, fades,
 * footsteps and dust calls that come out. A RemotePass holds the players, the view and the output
 * lists, and its step runs one pass and then advances the frame count. Players keep their clip
 * time, arrival and hold counters from one step to the next, so several tests take a series of
 * steps and read the first draw entry after each. The builder gives all players the same simple
 * clip, which leaves speed, distance and timers as the only differences.
 */
#include "client/field/remote_players.hpp"

#include "client/field/field_scene.hpp"
#include "data/scene/scene_resource.hpp"
#include "world/effect/ground_queries.hpp"


#include <gtest/gtest.h>

#include <fmt/format.h>

#include <memory>
#include <string>
#include <vector>

namespace ostwend::client {
namespace {

// Writes each call down as text, so order and arguments are compared together. The player is not
// written, and the two players of the footstep test are told apart by their x.
class RecordingRemoteDust final : public RemoteRunningDust {
public:
    std::vector<std::string> calls;
    void running_dust(FieldRemotePlayer&, std::uint32_t act, std::uint32_t time, const std::array<float, 3>& p,
                      float height, std::uint32_t contacts) override {
        calls.push_back(fmt::format("dust act {} time {} at {} {} height {} contacts {}", act, time, p[0], p[1], height, contacts));
    }
};

// Every motion state plays one looping clip of 200 frames; frame 1 of it holds a ground contact of value 2.
FieldRemotePlayer remotepass_player(float x, float y, std::uint32_t act) {
    auto scene = std::make_shared<data::SceneResource>();
    data::AnimationClip clip;
    clip.frame_count = 200;
    clip.ends_with_minus_two = true;
    clip.events.push_back({.frame = 1, .first = 1, .second = 2});
    scene->clips.push_back(clip);
    FieldRemotePlayer player;
    player.body.avatar.scene = scene;
    // All 26 bindings lead to clip 0, so a change of act within them does not change the clip.
    player.body.avatar.clip_bindings.assign(26, 0);
    player.motion = new_remote_motion(0.0, x, y, 0.0f, 0.0f, false);
    player.act = act;
    return player;
}

// The map is ordered by player id, and the draw entries follow it: player 4 comes before player 9.
// The draw list must describe the latest step alone, because the tests read entry 0 again after
// each step.
struct RemotePass {
    std::map<std::uint32_t, FieldRemotePlayer> players;
    RecordingRemoteDust dust;
    std::vector<SoundRequest> sounds;
    std::vector<RemoteDrawEntry> draws;
    RemotePassView view{.draw_distance = 4000.0f};

    void step() {
        step_remote_players(players, view, dust, sounds, draws);
        // Advanced after the pass, so the first step sees frame 0, and the reduced pose rates
        // count from there.
        ++view.frame_count;
    }
};

TEST(RemotePlayers, WalkingClipStepFollowsTheRunningKindsSpeedFactor) {
    // Steps are in units of 256 to a frame. Bit 22 speeds up acts 5 and 6 and bit 2 slows them;
    // with both set the slow step of 176 is used. Acts 0 and 12 ignore the bits and keep 256.
    const struct {
        std::uint32_t act;
        std::uint32_t flags;
        std::uint32_t step;
    } cases[] = {
        {6, 1u << 22, 493},  // 282 x 1.75, truncated
        {6, 0, 282},
        {5, 1u << 2, 176},
        {5, (1u << 2) | (1u << 22), 176},  // slowed wins
        {0, 1u << 22, 256},                // other kinds keep their speed
        {12, 1u << 2, 256},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("act {} flags {:#x}", c.act, c.flags));
        RemotePass pass;
        pass.players.emplace(9, remotepass_player(0.0f, 0.0f, c.act));
        pass.players[9].action_flags = c.flags;
        pass.step();
        ASSERT_EQ(pass.draws.size(), 1u);
        EXPECT_EQ(pass.draws[0].clip_time, c.step);
        EXPECT_EQ(pass.draws[0].base_step, c.step);
    }
}

TEST(RemotePlayers, ActionClipStepIsTheHostProductTruncated) {
    // The product is truncated once, at its end. Kind 6 shows 281 without a flag, and 281 * 1.75 =
    // 491.75 would give 491, but the expected step is 492. The walking clip differs: it starts
    // from a whole 282 and reaches 493.
    const struct {
        std::uint8_t kind;
        std::uint32_t flags;
        std::uint32_t step;
    } cases[] = {{5, 0, 352}, {6, 0, 281}, {6, 1u << 22, 492}, {5, 1u << 2, 176}, {3, 1u << 22, 256}, {30, 0, 256}};
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("kind {} flags {:#x}", c.kind, c.flags));
        RemotePass pass;
        pass.players.emplace(9, remotepass_player(0.0f, 0.0f, 0));
        FieldRemotePlayer& player = pass.players[9];
        // With the action tracked, the draw entry shows the action's kind in place of the walking
        // act 0.
        player.action.tracking = ACTION_TRACKING;
        player.action.kind = c.kind;
        player.action_flags = c.flags;
        pass.step();
        EXPECT_EQ(pass.draws[0].act, c.kind);
        EXPECT_EQ(pass.draws[0].clip_time, c.step);
    }
}

TEST(RemotePlayers, DistantPlayersRefreshTheirPoseAtAReducedRate) {
    // At 3500 the pose is renewed every fourth step and at 2500 every second, beginning with step
    // 0. At 4100 the player is past the draw distance of 4000: hidden, and not put on a reduced
    // rate.
    const struct {
        float distance;
        std::vector<int> refreshed;  // steps 0..7 whose pose time is the step's own clip time
        bool visible;
    } cases[] = {
        {3500.0f, {1, 0, 0, 0, 1, 0, 0, 0}, true},
        {2500.0f, {1, 0, 1, 0, 1, 0, 1, 0}, true},
        {1500.0f, {1, 1, 1, 1, 1, 1, 1, 1}, true},
        {4100.0f, {1, 1, 1, 1, 1, 1, 1, 1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        RemotePass pass;
        pass.players.emplace(9, remotepass_player(c.distance, 0.0f, 0));
        std::vector<int> refreshed;
        for (int i = 0; i < 8; ++i) {
            pass.step();
            // The clip time moves 256 a step and does not reach the end of 200 frames in eight
            // steps, so a pose time left from an earlier step cannot equal it by chance.
            refreshed.push_back(pass.draws[0].pose_time == pass.draws[0].clip_time ? 1 : 0);
            EXPECT_EQ(pass.draws[0].visible, c.visible ? 1 : 0);
        }
        EXPECT_EQ(refreshed, c.refreshed);
    }
    RemotePass off;
    // At this distance the pose would otherwise be renewed on one step in four.
    off.view.distant_lod = false;
    off.players.emplace(9, remotepass_player(3500.0f, 0.0f, 0));
    for (int i = 0; i < 4; ++i) {
        off.step();
        EXPECT_EQ(off.draws[0].pose_time, off.draws[0].clip_time);
    }
}

TEST(RemotePlayers, ArrivalFadesInAndSwitchesToTheStanceAct) {
    RemotePass pass;
    pass.players.emplace(9, remotepass_player(0.0f, 0.0f, 12));
    FieldRemotePlayer& player = pass.players[9];
    player.arrival = 1;
    player.stance = 2;
    std::vector<float> fades;
    std::vector<std::uint32_t> acts;
    // The fade on step i is (i - 50) / 20 held between 0 and 1, so step 60 gives 0.5. Steps 0 to
    // 72 are just enough to see the act change, one step after the counter is found above 70.
    for (int i = 0; i < 73; ++i) {
        pass.step();
        fades.push_back(pass.draws[0].fade);
        acts.push_back(pass.draws[0].act);
    }
    for (int i = 0; i <= 50; ++i) EXPECT_EQ(fades[i], 0.0f) << i;
    EXPECT_FLOAT_EQ(fades[51], 0.05f);
    EXPECT_FLOAT_EQ(fades[60], 0.5f);
    EXPECT_EQ(fades[70], 1.0f);
    EXPECT_EQ(acts[71], 12u);  // the counter is found above 70 on this step
    EXPECT_EQ(acts[72], 5u);   // stance 2 runs
    EXPECT_EQ(player.arrival, 0);
    EXPECT_EQ(player.cache_present, 1);
}

TEST(RemotePlayers, HeldPlayerFadesOutOverTwentyFrames) {
    // The fade is (41 - frames) / 20 held between 0 and 1: 22 gives 19 / 20 = 0.95 and 31 gives
    // 0.5. It is read from the player alone, without a step.
    const struct {
        std::uint16_t frames;
        float fade;
    } cases[] = {{0, 1.0f}, {21, 1.0f}, {22, 0.95f}, {31, 0.5f}, {41, 0.0f}, {60, 0.0f}};
    for (const auto& c : cases) {
        FieldRemotePlayer player;
        player.hold = 1;
        player.hold_frames = c.frames;
        EXPECT_FLOAT_EQ(remote_player_fade(player), c.fade) << c.frames;
    }
    RemotePass pass;
    pass.players.emplace(9, remotepass_player(0.0f, 0.0f, 0));
    pass.players[9].hold = 1;
    pass.players[9].hold_frames = 3;
    pass.step();
    // The hold pins the walking clip to its frames, and the hold counts on.
    EXPECT_EQ(pass.draws[0].clip_time, 3u * 256u + 256u);
    EXPECT_EQ(pass.players[9].hold_frames, 4);
}

TEST(RemotePlayers, GroundContactsPlayFootstepsAndFeedTheDust) {
    RemotePass pass;
    FieldListener listener;
    const world::GroundScene ground;
    // The view holds plain pointers, so the listener and the ground must outlive the step. The
    // other tests leave both unset.
    pass.view.listener = &listener;
    pass.view.ground = &ground;
    pass.players.emplace(4, remotepass_player(100.0f, 50.0f, 0));
    pass.players.emplace(9, remotepass_player(200.0f, 50.0f, 0));
    // The contact is at frame 1, time 256. Player 4 moves from 0 to 256 and reaches it, while this
    // player moves from 512 to 768 and makes no sound. The dust is still called for it, with no
    // contacts.
    pass.players[9].clip_time = 512;  // past the contact
    pass.step();
    ASSERT_EQ(pass.sounds.size(), 1u);
    EXPECT_EQ(pass.sounds[0].effect, 30);
    EXPECT_EQ(pass.sounds[0].flag1, 0);
    EXPECT_EQ(pass.sounds[0].flag2, 60);
    EXPECT_EQ(pass.dust.calls, (std::vector<std::string>{"dust act 0 time 256 at 100 50 height 27.5 contacts 1",
                                                         "dust act 0 time 768 at 200 50 height 27.5 contacts 0"}));
    ASSERT_EQ(pass.draws.size(), 2u);
    EXPECT_EQ(pass.draws[0].player, 4u);
    EXPECT_EQ(pass.draws[1].player, 9u);
}

}  // namespace
}  // namespace ostwend::client
