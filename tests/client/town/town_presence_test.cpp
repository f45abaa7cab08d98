#include "client/town/town_presence.hpp"

#include "client/shell/step_pacing.hpp"
#include "client/town/root_town_context.hpp"
#include "client/town/town_values.hpp"
#include "data/native/host_single.hpp"
#include "input/pad_types.hpp"
#include "support/manual_clock.hpp"
#include "world/character/player_motion.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

namespace ostwend::client {
namespace {

namespace ev = protocol::town_event;


protocol::Pose pose_at(float x, protocol::PoseMode mode = protocol::PoseMode::Idle, std::uint32_t word = 0) {
    return protocol::Pose{.x = x, .y = 2.0f * x, .z = 3.0f, .facing = 0.5f, .pose_word = word, .pose_mode = mode};
}

/// A presence whose session is this test: events go in by `send`, rosters by `roster`, poses come out of `sent`.
struct FakeSession {
    support::ManualClock clock{50.0};
    TownPresence presence;
    protocol::ChannelSender<protocol::TownEvent> events;

    FakeSession() {
        auto [sender, receiver] = protocol::make_channel<protocol::TownEvent>(protocol::TOWN_CHANNEL_CAPACITY);
        events = std::move(sender);
        presence.session.events = std::move(receiver);
        presence.session.state_slot = std::make_shared<protocol::SharedSlot<protocol::Pose>>();
        presence.session.roster_slot = std::make_shared<protocol::SharedSlot<protocol::TownRoster>>();
        presence.clock = &clock;
    }
    void send(protocol::TownEvent event) { ASSERT_TRUE(events.try_send(std::move(event)).has_value()); }
    void roster(std::vector<protocol::PlayerEntry> players) {
        presence.session.roster_slot->put(protocol::TownRoster{.players = std::move(players)});
    }
    std::optional<protocol::Pose> sent() { return presence.session.state_slot->take(); }
    std::vector<std::uint32_t> players() const {
        std::vector<std::uint32_t> ids;
        for (const auto& [id, queue] : presence.presence_players) ids.push_back(id);
        std::sort(ids.begin(), ids.end());
        return ids;
    }
};

TEST(TownPresence, EventsAndRostersShapeTheSetOfPlayers) {
    FakeSession s;
    world::PlayerMotion motion;
    s.send(ev::Assigned{.player_id = 7});
    s.send(ev::Joined{.players = {{7, pose_at(1)}, {8, pose_at(2)}, {9, pose_at(3)}},
                      .own_pose = {.x = 10, .y = 20, .z = 30, .facing = 1.5f, .pose_word = 99,
                                   .pose_mode = protocol::PoseMode::Run},
                      .own_id = 7});
    s.send(ev::PlayerUpdate{.player_id = 7, .pose = pose_at(5)});  // our own echo
    s.send(ev::PlayerUpdate{.player_id = 10, .pose = pose_at(4)});
    apply_town_events(s.presence, motion);
    EXPECT_EQ(s.presence.player_id, 7u);
    EXPECT_EQ(s.presence.active, 1);
    EXPECT_EQ(s.players(), (std::vector<std::uint32_t>{8, 9, 10}));
    EXPECT_EQ(motion.position, (data::NativeVec4{float_word(10), float_word(20), float_word(30), float_word(1)}));
    EXPECT_EQ(motion.rotation[2], float_word(1.5f));
    EXPECT_EQ(motion.clock.frame, 0u);  // the carried clip time is not applied
    EXPECT_EQ(s.presence.presence_players.at(8)[0].received, 50.0);

    // A roster adds and updates, never with our own id; a player that leaves goes with its queue.
    s.roster({{7, pose_at(1)}, {11, pose_at(6)}, {8, pose_at(7)}});
    s.send(ev::PlayerLeft{.player_id = 9});
    apply_town_events(s.presence, motion);
    EXPECT_EQ(s.players(), (std::vector<std::uint32_t>{8, 10, 11}));
    EXPECT_EQ(s.presence.presence_players.at(8).size(), 2u);

    // Rejected stops publishing but keeps the players; the ends of a session remove them all.
    s.send(ev::Rejected{.reason = 1});
    apply_town_events(s.presence, motion);
    EXPECT_EQ(s.presence.active, 0);
    EXPECT_EQ(s.players().size(), 3u);
    const protocol::TownEvent ends[] = {ev::PresenceReset{}, ev::Disconnected{.reason = 2},
                                        ev::Failed{.text = "town session: closed"}};
    for (const protocol::TownEvent& end : ends) {
        FakeSession joined;
        joined.send(ev::Joined{.players = {{3, pose_at(1)}}, .own_id = 1});
        apply_town_events(joined.presence, motion);
        ASSERT_EQ(joined.presence.active, 1);
        joined.send(end);
        apply_town_events(joined.presence, motion);
        EXPECT_EQ(joined.presence.active, 0) << end.index();
        EXPECT_TRUE(joined.players().empty()) << end.index();
    }
}

// A paced (headless) run: a step's wait waits for the join's answer however late it comes (Assigned is not one),
// and each step reads only what its wait held, so that an event or roster that comes while a step runs is read at
// the next step, never by chance at this one.
TEST(TownPresence, APacedRunWaitsForTheJoinAndReadsOnlyWhatEachWaitHeld) {
    using namespace std::chrono_literals;
    FakeSession s;
    const auto pacing = std::make_shared<StepPacing>();
    pace_town_presence(s.presence, pacing);
    world::PlayerMotion motion;
    s.send(ev::Assigned{.player_id = 7});
    apply_town_events(s.presence, motion);
    EXPECT_EQ(s.presence.player_id, std::nullopt) << "read before any wait";
    std::thread late([&] {
        std::this_thread::sleep_for(200ms);
        s.send(ev::Joined{.players = {{8, pose_at(2)}}, .own_pose = pose_at(9), .own_id = 7});
    });
    pacing->wait_for_answers();
    late.join();
    apply_town_events(s.presence, motion);
    EXPECT_EQ(s.presence.player_id, 7u);
    EXPECT_EQ(s.presence.active, 1);
    EXPECT_EQ(s.players(), std::vector<std::uint32_t>{8});
    EXPECT_EQ(motion.position[0], float_word(9));

    s.send(ev::PlayerUpdate{.player_id = 9, .pose = pose_at(4)});
    s.roster({{10, pose_at(5)}});
    apply_town_events(s.presence, motion);
    EXPECT_EQ(s.players(), std::vector<std::uint32_t>{8}) << "came while the step ran";
    pacing->wait_for_answers();
    apply_town_events(s.presence, motion);
    EXPECT_EQ(s.players(), (std::vector<std::uint32_t>{8, 9, 10}));

    // A refused join and the ends of a session answer it too: the next wait does not wait at all.
    const protocol::TownEvent answers[] = {ev::Rejected{.reason = 1}, ev::PresenceReset{}, ev::Disconnected{.reason = 2},
                                           ev::Failed{.text = "town session: closed"}};
    for (const protocol::TownEvent& answer : answers) {
        FakeSession t;
        const auto paced = std::make_shared<StepPacing>();
        pace_town_presence(t.presence, paced);
        t.send(ev::Assigned{.player_id = 3});
        t.send(answer);
        paced->wait_for_answers();
        apply_town_events(t.presence, motion);
        EXPECT_EQ(t.presence.player_id, 3u) << answer.index();
        const auto before = std::chrono::steady_clock::now();
        paced->wait_for_answers();
        EXPECT_LT(std::chrono::steady_clock::now() - before, StepPacing::ANSWER_BOUND) << answer.index();
    }
}

TEST(TownPresence, QueueKeepsTheNewestThreeAndShowsTheNewestTwo) {
    FakeSession s;
    for (int i = 1; i <= 4; ++i) {
        s.clock.set(10.0 + i);
        push_presence_sample(s.presence, {5, pose_at(static_cast<float>(i))});
    }
    const PresenceQueue& queue = s.presence.presence_players.at(5);
    ASSERT_EQ(queue.size(), 3u);
    EXPECT_EQ(queue[0].x, 2.0f);
    EXPECT_EQ(queue[2].x, 4.0f);
    // Half-way between the third and fourth samples, a tenth of a second in the past.
    const auto shown = sample_presence_player(queue, 13.6);
    ASSERT_TRUE(shown);
    EXPECT_FLOAT_EQ(data::host_single(shown->position[0]), 3.5f);
    EXPECT_EQ(sample_presence_player(PresenceQueue{}, 1.0), std::nullopt);
}

TEST(TownPresence, DisplayIsATenthOfASecondInThePast) {
    const auto queue_of = [](std::initializer_list<PresenceSample> samples) {
        PresenceQueue q;
        for (const PresenceSample& s : samples) q.push(s);
        return q;
    };
    const PresenceSample p{.x = 0, .facing = 3.1f, .pose_word = 1000, .pose_mode = protocol::PoseMode::Walk,
                           .received = 1.0};
    const PresenceSample n{.x = 100, .facing = -3.1f, .pose_word = 2000, .pose_mode = protocol::PoseMode::Run,
                           .received = 2.0};
    struct Case {
        const char* label;
        PresenceQueue queue;
        double now;
        float x, facing;
        std::uint32_t clip_time;
        std::uint16_t state;
    };
    const Case cases[] = {
        // One sample: shown, its clip running on at most 767 past it.
        {"one sample, just received", queue_of({p}), 1.0, 0, 3.1f, 1000, 6},
        {"one sample, 0.05 s on", queue_of({p}), 1.05, 0, 3.1f, 1000 + 383, 6},
        {"one sample, long stale", queue_of({p}), 60.0, 0, 3.1f, 1000 + 767, 6},
        {"before the previous", queue_of({p, n}), 1.05, 0, 3.1f, 1000 + 383, 6},
        {"after the newest", queue_of({p, n}), 2.2, 100, -3.1f, 2000 + 767, 5},
        // Between: the previous sample's clip until the newest is reached; the facing turns through pi.
        {"a quarter between", queue_of({p, n}), 1.35, 25, 3.1f + 0.0207963f, 1000 + 767, 6},
        {"three quarters between", queue_of({p, n}), 1.85, 75, -3.1f - 0.0207963f, 1000 + 767, 6},
    };
    for (const Case& c : cases) {
        const auto shown = sample_presence_player(c.queue, c.now);
        ASSERT_TRUE(shown) << c.label;
        EXPECT_NEAR(data::host_single(shown->position[0]), c.x, 1e-3) << c.label;
        EXPECT_EQ(shown->position[3], float_word(1.0f)) << c.label;
        EXPECT_NEAR(data::host_single(shown->rotation[2]), c.facing, 1e-5) << c.label;
        EXPECT_EQ(shown->clip_time, c.clip_time) << c.label;
        EXPECT_EQ(shown->motion_state, c.state) << c.label;
    }
}

TEST(TownPresence, LocalPoseIsPublishedOnEvenFramesAndOnEveryChange) {
    FakeSession s;
    world::PlayerMotion motion;
    motion.clock.state = 2;
    motion.position = {float_word(4), float_word(5), float_word(6), float_word(1)};
    motion.clock.frame = 512;
    // Not joined yet: nothing goes out, whatever the frame.
    for (std::uint64_t frame = 1; frame <= 4; ++frame) publish_local_pose(s.presence, motion, frame);
    EXPECT_EQ(s.sent(), std::nullopt);

    s.send(ev::Joined{.own_id = 1});
    apply_town_events(s.presence, motion);
    motion.position = {float_word(4), float_word(5), float_word(6), float_word(1)};
    struct Frame {
        std::uint64_t counter;
        std::uint16_t state;
        bool published;
    };
    const Frame frames[] = {
        {1, 2, true},    // the first animation is a change
        {2, 2, true},    // even
        {3, 2, false},   // odd, unchanged
        {4, 6, true},    // walking
        {5, 5, true},    // running on an odd frame
        {7, 5, false},
        {9, 13, true},   // any other state stands
        {11, 12, false},
    };
    for (const Frame& f : frames) {
        motion.clock.state = f.state;
        publish_local_pose(s.presence, motion, f.counter);
        const auto sent = s.sent();
        EXPECT_EQ(sent.has_value(), f.published) << f.counter;
        if (sent) {
            EXPECT_EQ(*sent, (protocol::Pose{.x = 4, .y = 5, .z = 6, .pose_word = 512,
                                             .pose_mode = pose_mode_of_motion_state(f.state)}))
                << f.counter;
        }
    }
}

TEST(TownPresence, FieldUiHoldShapesThePlayersInput) {
    input::PadFrame frame;
    frame.held = 0x00FF0FF3u;
    frame.pressed = 0x10E0u;  // triangle held but not pressed: the menu stays closed
    frame.movement_angle = float_word(1.25f);
    frame.right_stick_angle = float_word(-2.0f);
    frame.movement_strength = 90;
    frame.right_stick_strength = 40;
    RootTownContext ui;
    world::PlayerMotion motion;
    motion.moving = 1;
    // The field UI holds nothing here: the buttons lose their upper half and the two gate buttons.
    const input::PadFrame open = gated_player_input(ui, motion, frame);
    EXPECT_EQ(open.held, 0x09F3u);
    EXPECT_EQ(open.pressed, 0x10E0u);
    EXPECT_EQ(open.movement_angle, frame.movement_angle);
    EXPECT_EQ(open.movement_strength, 90);
    EXPECT_EQ(motion.moving, 1);
}

}  // namespace
}  // namespace ostwend::client
