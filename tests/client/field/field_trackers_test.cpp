/*
 * Checks two things that move forward tick by tick: the tracker that follows a reported action,
 * and the playback of an animation clip. The tracker tests feed the same reports to the local and
 * the remote variant and require equal trackers, then check what stopping does to a character and
 * its collider. The playback test advances a clip by a time step and compares both the new state
 * and the events crossed. Both tables carry state from one step to the next, so the order of the
 * steps within a case matters.
 */
#include "client/field/action_tracker.hpp"
#include "client/field/clip_playback.hpp"

#include "data/scene/animation_types.hpp"
#include "world/collision/collision_world.hpp"
#include "world/collision/dynamic_colliders.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <optional>
#include <string>
#include <vector>

namespace ostwend::client {
namespace {

// The payload fields are built from the arguments, so a field that was not copied shows up. For
// action(1, 4, 10) the payload word ends in 7789, the tail is 70 and extra is 0xABCD0004.
ReportedAction action(std::uint32_t id, std::uint8_t kind, std::uint32_t progress, std::uint16_t state = 1) {
    return ReportedAction{.payload_word = 0x1122334455667788ull + id, .payload_tail = 7 * progress, .progress = progress,
                          .action_id = id, .extra = 0xABCD0000u + kind, .flag = 3, .kind = kind, .state = state};
}

TEST(ActionTracker, FollowsTheReportedActionStepByStep) {
    struct Step {
        // No value means that no action is reported on this step.
        std::optional<ReportedAction> entry;
        bool stopped;
        // Values expected after the step. The loop sets ticks to 77 after each step, so an
        // expected 77 means the same action went on, and 0 means that it started over or never
        // began.
        std::uint32_t low, high, ticks;
        std::uint8_t kind, tracking;
    };
    // Kinds 15 and 25 keep their highest progress: after 10, a report of 4 leaves low and high at
    // 10, while kind 22 follows the report down. Going from kind 9 to 10 continues the action, but
    // 10 to 9 starts a new one. The entry with state 0x0102 counts as state 2 and is treated like
    // no entry.
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"idle stays idle without an entry", {{std::nullopt, false, 0, 0, 0, 0, ACTION_IDLE}}},
        {"an entry in state 2 is no action", {{action(1, 4, 9, 0x0102), false, 0, 0, 0, 0, ACTION_IDLE}}},
        {"start, follow, stop",
         {{action(1, 4, 10), false, 10, 10, 0, 4, ACTION_TRACKING},
          {action(1, 4, 5), false, 5, 5, 77, 4, ACTION_TRACKING},
          {std::nullopt, true, 5, 5, 77, 4, ACTION_IDLE},
          {std::nullopt, false, 5, 5, 77, 4, ACTION_IDLE}}},
        {"kind 15 never goes back",
         {{action(1, 15, 10), false, 10, 10, 0, 15, ACTION_TRACKING},
          {action(1, 15, 4), false, 10, 10, 77, 15, ACTION_TRACKING},
          {action(1, 15, 12), false, 12, 12, 77, 15, ACTION_TRACKING}}},
        {"kind 25 never goes back", {{action(2, 25, 8), false, 8, 8, 0, 25, ACTION_TRACKING}, {action(2, 25, 1), false, 8, 8, 77, 25, ACTION_TRACKING}}},
        {"kind 22 follows the server", {{action(2, 22, 8), false, 8, 8, 0, 22, ACTION_TRACKING}, {action(2, 22, 1), false, 1, 1, 77, 22, ACTION_TRACKING}}},
        {"kind 9 goes on as kind 10",
         {{action(3, 9, 6), false, 6, 6, 0, 9, ACTION_TRACKING}, {action(3, 10, 2), false, 2, 2, 77, 10, ACTION_TRACKING}}},
        {"kind 10 does not go back to 9",
         {{action(3, 10, 6), false, 6, 6, 0, 10, ACTION_TRACKING}, {action(3, 9, 7), false, 7, 7, 0, 9, ACTION_TRACKING}}},
        {"another action starts over",
         {{action(3, 4, 6), false, 6, 6, 0, 4, ACTION_TRACKING}, {action(4, 4, 1), false, 1, 1, 0, 4, ACTION_TRACKING}}},
        {"the same action of another kind starts over",
         {{action(3, 4, 6), false, 6, 6, 0, 4, ACTION_TRACKING}, {action(3, 5, 9), false, 9, 9, 0, 5, ACTION_TRACKING}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ActionTracker local, remote;
        // Filled with values that differ from the rest state, so a reset and an untouched record
        // can be told apart.
        PresentationRest presentation{.word_0 = 1, .value_16 = 2, .bytes = {9, 9, 9, 9, 9, 9, 9, 9}, .later_64 = 5};
        const PresentationRest moved = presentation;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i + 1));
            const Step& s = c.steps[i];
            // Only the local variant takes a presentation; the return value tells whether this
            // step stopped the action.
            EXPECT_EQ(track_reported_action(local, s.entry, presentation), s.stopped);
            EXPECT_EQ(track_remote_action(remote, s.entry), s.stopped);
            EXPECT_EQ(local, remote);
            EXPECT_EQ(local.progress_low, s.low);
            EXPECT_EQ(local.progress_high, s.high);
            EXPECT_EQ(local.ticks, s.ticks);
            EXPECT_EQ(local.kind, s.kind);
            EXPECT_EQ(local.tracking, s.tracking);
            // Skipped for steps without a running action: a stop keeps the old payload, and an
            // entry that is no action is not taken over.
            if (s.entry && s.tracking == ACTION_TRACKING) {
                EXPECT_EQ(local.payload_word, s.entry->payload_word);
                EXPECT_EQ(local.payload_tail, s.entry->payload_tail);
                // The plain progress copies the report even where low and high refuse to go back:
                // kind 15 reporting 4 after 10 gives progress 4 with both marks at 10.
                EXPECT_EQ(local.progress, s.entry->progress);
                EXPECT_EQ(local.extra, s.entry->extra);
                EXPECT_EQ(local.flag, s.entry->flag);
                EXPECT_EQ(local.state, s.entry->state);
            }
            // The scene counts ticks of a running action; the tracker keeps them until a new action starts.
            local.ticks = remote.ticks = 77;
        }
        // The presentation is reset by a stop and by nothing else, so a case without one must
        // leave it as it was.
        const bool stopped = std::any_of(c.steps.begin(), c.steps.end(), [](const Step& s) { return s.stopped; });
        EXPECT_EQ(presentation, stopped ? PresentationRest{} : moved);
    }
}

// A default-constructed record is itself the rest state, which is why other tests compare with
// PresentationRest{}. The bits 0x3F800000 are 1.0f.
TEST(ActionTracker, RestPresentationValues) {
    const PresentationRest rest;
    EXPECT_EQ(rest.bytes, (std::array<std::uint8_t, 8>{0, 0, 0, 1, 0, 0, 1, 0}));
    EXPECT_EQ(rest.floats[3].bits, 0x3F800000u);
    EXPECT_EQ(rest.floats[0].bits, 0u);
}

TEST(ActionTracker, StoppingPutsTheRecordAtRestAndTakesTheColliderOutOfTheWorld) {
    world::CollisionWorld collision = world::build_collision_world({}, world::CollisionSettings{});
    // Builds a collider on the x axis from raw float words; the last position word is 1.0.
    const auto body = [](std::uint32_t id, float x) {
        world::DynamicCollider c;
        c.position = {data::NativeFloat{std::bit_cast<std::uint32_t>(x)}, data::NativeFloat{0}, data::NativeFloat{0},
                      data::NativeFloat{0x3F800000}};
        c.radius = data::NativeFloat{0x42340000};  // 45
        c.id = id;
        return c;
    };
    // Each field starts away from its rest value, so every check after the stop proves a write.
    // The pair starts as 2.0 and 2.0 and ends as 1.0 and 0.0.
    TrackedCharacter player{.presentation = {.word_0 = 5, .value_32 = 7, .later_64 = 9},
                            .pair = {data::NativeFloat{0x40000000}, data::NativeFloat{0x40000000}},
                            .flag = 0,
                            .stance = 3,
                            .stance_next = 4,
                            .stance_word = -1,
                            .collider = body(1, 10.0f)};
    // At 600 against 10 with a radius of 45 the two bodies do not touch. This one is there to show
    // that only the player's collider is removed.
    world::DynamicCollider other = body(2, 600.0f);
    world::insert_dynamic_collider(collision, player.collider);
    world::insert_dynamic_collider(collision, other);
    ASSERT_EQ(collision.colliders.size(), 2u);

    ActionTracker tracker{.kind = 4, .tracking = ACTION_TRACKING};
    stop_action_tracking(tracker, player, collision);
    EXPECT_EQ(tracker.tracking, ACTION_IDLE);
    // Stopping changes the tracking state but keeps the kind of the last action.
    EXPECT_EQ(tracker.kind, 4);
    EXPECT_EQ(player.presentation, PresentationRest{});
    EXPECT_EQ(player.pair[0].bits, 0x3F800000u);
    EXPECT_EQ(player.pair[1].bits, 0u);
    EXPECT_EQ(player.flag, 1);
    EXPECT_EQ(player.stance, 12);
    EXPECT_EQ(player.stance_next, 0xFFFF);
    EXPECT_EQ(player.stance_word, 12);
    EXPECT_FALSE(player.collider.registered);
    ASSERT_EQ(collision.colliders.size(), 1u);
    EXPECT_EQ(collision.colliders[0].id, 2u);
    // The index by id has to lose its entry together with the list, or a lookup would still find
    // the removed collider.
    EXPECT_FALSE(collision.collider_index.contains(1u));

    // A second stop finds nothing to remove and leaves the other collider.
    stop_action_tracking(tracker, player, collision);
    EXPECT_EQ(collision.colliders.size(), 1u);
}

// Each event stores ten times its frame and its place in the list. Frame 29 appears twice and
// gives (290, 5) and (290, 6). The event on frame 30 lies past the end of a 30-frame clip, whose
// last frame is 29.
data::AnimationClip clip_with_events(std::uint32_t frames) {
    data::AnimationClip clip;
    clip.frame_count = frames;
    for (const std::uint32_t f : {0u, 1u, 2u, 27u, 28u, 29u, 29u, 30u})
        clip.events.push_back(data::FrameEvent{.frame = f, .first = f * 10, .second = static_cast<std::uint32_t>(clip.events.size())});
    return clip;
}

TEST(ClipPlayback, AdvancesAndCollectsTheCrossedEvents) {
    using Events = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    struct Step {
        std::optional<std::uint32_t> set_time;  // the scene moves the playback first
        std::uint32_t delta;
        // Listed as the time, the time reached before a wrap, the high water and whether the clip
        // has finished. Times count 256 to a frame, so a delta of 512 is two frames.
        ClipPlayback after;
        // Events are expected latest first, and for one frame in reverse list order.
        Events events;
    };
    // A one-shot clip at frame 28 moved by two frames is held at 29 and finishes; later steps
    // report nothing, as the high water is already there. A looping clip goes to 0 instead, leaves
    // its high water at 28 and reports frame 1 again on the next step. The event on the frame a
    // playback starts from is not reported.
    const struct {
        const char* name;
        std::uint32_t frames;
        bool looping;
        ClipPlayback start;
        std::vector<Step> steps;
    } cases[] = {
        {"a one-shot clip finishes at its last frame and reports it once",
         30, false, {28 * 256, 0, 28 * 256, false},
         {{std::nullopt, 512, {29 * 256, 29 * 256, 29 * 256, true}, {{290, 6}, {290, 5}}},
          {std::nullopt, 512, {29 * 256, 29 * 256, 29 * 256, true}, {}}}},
        {"a one-shot clip moved back reports nothing up to its high water",
         30, false, {0, 0, 0, false},
         {{std::nullopt, 3 * 256, {3 * 256, 3 * 256, 3 * 256, false}, {{20, 2}, {10, 1}}},
          {0u, 2 * 256, {2 * 256, 2 * 256, 3 * 256, false}, {}},
          {std::nullopt, 256, {3 * 256, 3 * 256, 3 * 256, false}, {}}}},
        {"part of a frame crosses no frame",
         30, false, {256, 0, 256, false},
         {{std::nullopt, 100, {356, 356, 356, false}, {}}, {std::nullopt, 156, {512, 512, 512, false}, {{20, 2}}}}},
        {"a looping clip wraps to the start",
         30, true, {28 * 256, 0, 28 * 256, false},
         {{std::nullopt, 512, {0, 29 * 256, 28 * 256, false}, {{290, 6}, {290, 5}}},
          {std::nullopt, 256, {256, 256, 28 * 256, false}, {{10, 1}}}}},
        {"a one-shot clip held at its end finishes again without moving",
         3, false, {512, 512, 512, false}, {{std::nullopt, 0, {512, 512, 512, false}, {}}, {std::nullopt, 1, {512, 512, 512, true}, {}}}},
        {"an empty clip stays at 0", 0, false, {}, {{std::nullopt, 256, {0, 0, 0, true}, {}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const data::AnimationClip clip = clip_with_events(c.frames);
        ClipPlayback playback = c.start;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i + 1));
            // Only the time is moved back. The high water stays, and that is what keeps frames
            // already reported from being reported again.
            if (c.steps[i].set_time) playback.time = *c.steps[i].set_time;
            const Events events = advance_clip_playback(playback, clip, c.looping, c.steps[i].delta);
            EXPECT_EQ(playback, c.steps[i].after);
            EXPECT_EQ(events, c.steps[i].events);
        }
    }
}

}  // namespace
}  // namespace ostwend::client
