/*
 * Runs ground fades, animated objects, delayed triggers, ground schedulers and wood pieces, and
 * compares what they show, request and leave in the return-address store. Objects enter the world
 * directly, through scheduler registration or through a spawn request, and are then driven frame
 * by frame. Those with an owner keep state in a record of the world, which the tests fill
 * beforehand and inspect afterwards. The store is preset with marker values, so that an untouched
 * word can be told from a written one.
 */
#include "data/effect/cinematic/cinematic_object.hpp"
#include "data/effect/cinematic/cinematic_selector.hpp"

#include "support/cinematic_driver.hpp"

#include <gtest/gtest.h>

namespace ostwend::data {
namespace {

constexpr NativeFloat OBJ_T_ONE{0x3F800000u};
// Zero in x, y and z with w at 1.0. It serves as the trigger's starting scale and as the piece's
// offset and speed.
constexpr NativeVec4 OBJ_T_UNIT_W{NativeFloat{0}, NativeFloat{0}, NativeFloat{0}, OBJ_T_ONE};
// The word a ground fade leaves first in the store's payload; the other three become 0.
constexpr std::uint32_t OBJ_T_FADE_ADDRESS = 0x545BD0;

// Takes raw bit patterns, not numbers: 0x447A0000 for x gives 1000.0, while a plain 1000 would
// give a tiny value near zero.
NativeVec4 obj_point(std::uint32_t x, std::uint32_t y) { return {NativeFloat{x}, NativeFloat{y}, NativeFloat{0}, OBJ_T_ONE}; }

// A plain view from the origin looking along +x.
ViewRecord obj_view() {
    ViewRecord view;
    view.space.kind = COORDINATE_PLAIN;
    view.eye = obj_point(0, 0);
    view.look_at = obj_point(0x447A0000u, 0);  // 1000
    return view;
}

TEST(CinematicGroundFade, OneOutputPerStepUntilItsSecondValuePassesZero) {
    CinematicWorld world;
    const NativeVec4 a = obj_point(0x3F800000u, 0x40000000u);
    const NativeVec4 b = obj_point(0x40400000u, 0x40800000u);
    insert_cinematic_object(world.globals, world.pool, GroundFadeObject{a, b, 195, OBJ_T_ONE, OBJ_T_ONE, false});
    support::ScriptedCinematicRandom random;
    ReturnAddressStore store{1, {1, 2, 3, 4}};

    std::vector<GroundFadeOutput> shown;
    int frames = 0;
    // A pool entry of 0 means the slot is free, so the loop ends once the object has left; the
    // limit of 100 keeps a fade that never ends from hanging the test.
    while (world.pool[0] != 0 && frames < 100) {
        const auto frame = support::drive_cinematic_frame(world, random, obj_view(), store);
        ++frames;
        // The object leaves on a frame of its own: nothing is shown and the state becomes 1, but
        // the payload from the last shown frame remains.
        if (world.pool[0] == 0) {
            EXPECT_TRUE(frame.outputs.empty());
            EXPECT_EQ(store, (ReturnAddressStore{1, {OBJ_T_FADE_ADDRESS, 0, 0, 0}}));
            break;
        }
        ASSERT_EQ(frame.outputs.size(), 1u);
        shown.push_back(std::get<GroundFadeOutput>(frame.outputs[0]));
        EXPECT_EQ(store, (ReturnAddressStore{0, {OBJ_T_FADE_ADDRESS, 0, 0, 0}}));
    }
    // 1.0 less twenty of 0.05 (a little above 0.05, each difference truncated) is the first value below 0.
    ASSERT_EQ(shown.size(), 20u);
    EXPECT_EQ(frames, 21);
    // The first value is already advanced when shown, from 1.0 to 1.5, while the second is shown
    // as it was before the step, at 1.0.
    EXPECT_EQ(shown[0], (GroundFadeOutput{195, NativeFloat{0x3FC00000u}, OBJ_T_ONE, a, b}));
    EXPECT_EQ(shown[1].a, NativeFloat{0x40000000u});
    EXPECT_EQ(shown[1].b, native_minus(OBJ_T_ONE, NativeFloat{0x3D4CCCCDu}));
    // The twentieth output still carries a value that is not below zero. The step after showing it
    // takes the value below zero, which is why frame 21 has no output.
    EXPECT_FALSE(native_less(shown[19].b, NativeFloat{0}));
    EXPECT_TRUE(random.draws.empty());
}

// Fade and growth are shown as they stood before the step, so a change made on one frame appears
// on the next.
TEST(CinematicAnimatedObject, FadesByModeAndGrowsFromTheValueOfBefore) {
    const struct {
        const char* name;
        std::uint8_t mode;
        std::uint32_t fade;
        // The fades seen on three successive frames, as bits. The fixed row shows 1.0 although 0.3
        // is stored, and the hold row shows the stored 0.3.
        std::array<std::uint32_t, 3> shown;
        std::uint8_t mode_after;
    } cases[] = {
        {"fixed shows full", ANIMATED_FADE_FIXED, 0x3E99999Au, {0x3F800000u, 0x3F800000u, 0x3F800000u}, ANIMATED_FADE_FIXED},
        {"hold keeps its fade", ANIMATED_FADE_HOLD, 0x3E99999Au, {0x3E99999Au, 0x3E99999Au, 0x3E99999Au}, ANIMATED_FADE_HOLD},
        // 0.05 − 1/30 (truncated constant) = 0.016666669; the next step goes below 0, holds 0 and stops fading.
        {"fading stops at zero", ANIMATED_FADE_FADING, 0x3D4CCCCDu,
         {0x3D4CCCCDu, native_plus(NativeFloat{0x3D4CCCCDu}, NativeFloat{0xBD088888u}).bits, 0}, ANIMATED_FADE_HOLD},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CinematicWorld world;
        // A looping clip, so the object cannot finish during the three frames.
        world.clip = std::make_shared<CinematicClip>(CinematicClip{100, true});
        AnimatedObject object;
        object.code = 64;
        object.fade = NativeFloat{c.fade};
        object.fade_mode = c.mode;
        const NativeFloat s{0x3E888888u};
        // The second quad is added to the first once per step. Its w is 0, so only the first three
        // components grow, by about 0.267 each time.
        object.growing = {{OBJ_T_ONE, OBJ_T_ONE, OBJ_T_ONE, OBJ_T_ONE}, {s, s, s, NativeFloat{0}}, NativeFloat{0x40A00000u}, 1};
        insert_cinematic_object(world.globals, world.pool, object);
        support::ScriptedCinematicRandom random;
        ReturnAddressStore store{0, {1, 2, 3, 4}};
        std::vector<AnimatedOutput> shown;
        for (int i = 0; i < 3; ++i) {
            const auto frame = support::drive_cinematic_frame(world, random, obj_view(), store);
            ASSERT_EQ(frame.outputs.size(), 1u);
            shown.push_back(std::get<AnimatedOutput>(frame.outputs[0]));
            EXPECT_EQ(store, (ReturnAddressStore{1, {1, 2, 3, 4}}));
            // Cleared so that the next frame has to set state 1 again; otherwise a single write
            // would satisfy all three checks.
            store.state = 0;
        }
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(shown[i].fade, NativeFloat{c.shown[i]}) << i;
            // Unlike fade and growth, the clock is shown after it has advanced: 256 on the first
            // frame, then 512 and 768.
            EXPECT_EQ(shown[i].clock, (AnimationClock{256u * (i + 1), 256u * (i + 1)}));
            EXPECT_EQ(shown[i].code, 64u);
        }
        EXPECT_EQ(shown[0].growth, (NativeVec4{OBJ_T_ONE, OBJ_T_ONE, OBJ_T_ONE, OBJ_T_ONE}));
        EXPECT_EQ(shown[1].growth[0], native_plus(OBJ_T_ONE, s));
        // Fading ends during the second step: 0.0167 − 0.0333 is below zero, so the fade becomes 0
        // and the mode changes to hold. The other modes stay as they were.
        EXPECT_EQ(std::get<AnimatedObject>(*world.globals[0]).fade_mode, c.mode_after);
    }
}

TEST(CinematicAnimatedObject, AFinishedObjectShowsNothingAndLeavesTheStore) {
    CinematicWorld world;
    AnimatedObject object;
    object.finished = true;
    world.globals[0].emplace(object);
    // Pool entries are one higher than the index into globals, because 0 marks a free slot; entry
    // 1 refers to globals[0].
    world.pool[0] = 1;
    support::ScriptedCinematicRandom random;
    ReturnAddressStore store{2, {1, 2, 3, 4}};
    const ViewRecord view = obj_view();
    CinematicStepContext context{world, random, view, store, std::nullopt};
    run_cinematic_object(context, 1, world.pool);
    EXPECT_TRUE(world.outputs.empty());
    EXPECT_EQ(store, (ReturnAddressStore{2, {1, 2, 3, 4}}));
    // Running a finished object does not remove it, so the slot can be filled again below.
    EXPECT_TRUE(world.globals[0].has_value());

    // A non-looping clip finishes the object on the step that reaches its last frame.
    world.clip = std::make_shared<CinematicClip>(CinematicClip{3, false});
    // The new object starts unfinished. With 3 frames the first step leaves it running and the
    // second reaches the last frame.
    world.globals[0].emplace(AnimatedObject{});
    run_cinematic_object(context, 1, world.pool);
    EXPECT_FALSE(std::get<AnimatedObject>(*world.globals[0]).finished);
    run_cinematic_object(context, 1, world.pool);
    EXPECT_TRUE(std::get<AnimatedObject>(*world.globals[0]).finished);
    // Both steps of the new object add an output, including the one that finishes it; the finished
    // object above added none.
    EXPECT_EQ(world.outputs.size(), 2u);
}

// Runs each of the six variants through one frame with a live marker and one after it has ended.
// The variant selects the element shown and changes nothing else that is checked here.
TEST(CinematicDelayedTrigger, ShowsTheMarkerAsItWasAndRecordsAddressWordZero) {
    for (std::uint8_t variant = 0; variant < 6; ++variant) {
        SCOPED_TRACE(static_cast<int>(variant));
        CinematicWorld world;
        DelayedOwner& owner = world.delayed_owners[5];
        owner.variant = variant;
        owner.live_objects = 1;
        owner.trigger.position = obj_point(0x41200000u, 0x41A00000u);
        owner.trigger.scale = OBJ_T_UNIT_W;
        owner.trigger.scale_speed = NativeFloat{0x3EAAAAAAu};
        owner.trigger.scale_target = NativeFloat{0x40A00000u};
        owner.trigger.alpha_speed = NativeFloat{0x3D888888u};
        owner.trigger.alpha_target = OBJ_T_ONE;
        insert_cinematic_object(world.globals, world.pool, OwnedCinematicObject<9>{5});
        support::ScriptedCinematicRandom random;
        ReturnAddressStore store{0, {1, 2, 3, 4}};
        auto frame = support::drive_cinematic_frame(world, random, obj_view(), store);
        ASSERT_EQ(frame.outputs.size(), 1u);
        // Scale and alpha are still the starting values, although the same frame also advances the
        // marker.
        EXPECT_EQ(frame.outputs[0], (CinematicOutput{TriggerOutput{DELAYED_VARIANT_ELEMENTS[variant],
                                                                   obj_point(0x41200000u, 0x41A00000u), OBJ_T_UNIT_W,
                                                                   NativeFloat{0}}}));
        // Only the first payload word is written, with 0; the state and the other three words keep
        // their preset values.
        EXPECT_EQ(store, (ReturnAddressStore{0, {0, 2, 3, 4}}));
        EXPECT_TRUE(frame.events.empty());
        // The step added the scale speed to a start of 0, so the stored scale now equals the
        // speed, about 0.333.
        EXPECT_EQ(world.delayed_owners[5].trigger.scale[0], NativeFloat{0x3EAAAAAAu});

        // Once the marker has ended the trigger has started: the object leaves without showing it.
        world.delayed_owners[5].trigger.ended = 1;
        // New markers show that leaving sets the state to 1 and does not touch the payload, not
        // even its first word.
        store = {2, {7, 7, 7, 7}};
        frame = support::drive_cinematic_frame(world, random, obj_view(), store);
        EXPECT_TRUE(frame.outputs.empty());
        EXPECT_EQ(store, (ReturnAddressStore{1, {7, 7, 7, 7}}));
        EXPECT_EQ(world.pool[0], 0u);
    }
    // The loop takes its expected elements from this same table, so a changed or reordered entry
    // would pass there; the literal values catch it.
    EXPECT_EQ(DELAYED_VARIANT_ELEMENTS, (std::array<std::uint32_t, 6>{64, 32, 128, 4, 8, 16}));
}

// The type-0 requests of a ground scheduler, as (tag, byte 25, byte 26) or (tag, data words).
struct ObjGroundEvent {
    std::uint8_t tag = 0;
    // Tag 0 fills the first two words from single bytes and leaves the rest 0; other tags fill all
    // four from request words 7 to 10.
    std::array<std::uint32_t, 4> data{};
    bool operator==(const ObjGroundEvent&) const = default;
};

// Also checks what the requests have in common: owner, type, tier, code and position. The tests
// then need to compare only the tag and its data.
std::vector<ObjGroundEvent> obj_ground_events(const std::vector<CinematicEvent>& events, const GroundOwner& owner,
                                              std::uint64_t id) {
    std::vector<ObjGroundEvent> out;
    for (const CinematicEvent& e : events) {
        EXPECT_EQ(e.owner, id);
        EXPECT_EQ(request_type(e.request), 0);
        EXPECT_EQ(e.request.bytes[1], owner.schedule.tier);
        EXPECT_EQ(request_word(e.request, 1), owner.code);
        EXPECT_EQ(request_quad(e.request, 2), owner.schedule.position);
        const std::uint8_t tag = e.request.bytes[24];
        if (tag == 0) out.push_back({tag, {e.request.bytes[25], e.request.bytes[26], 0, 0}});
        else out.push_back({tag, {request_word(e.request, 7), request_word(e.request, 8), request_word(e.request, 9),
                                  request_word(e.request, 10)}});
    }
    return out;
}

// The first frame takes the counter from 39 to 40 and sends the requests due there. The second
// leaves 40 and sends the shake pair, tags 2 and 3, if the ground point lies ahead of the eye and
// near enough. The third sends nothing.
TEST(CinematicGroundScheduler, ShakesOnlyWhenItsCounterLeavesFortyInArcAndReach) {
    const struct {
        const char* name;
        std::uint8_t tier;
        NativeVec4 ground;
        // An empty list means no shake. The two tiers differ only in the first word of tag 3: 2
        // for tier three and 0 for tier four.
        std::vector<ObjGroundEvent> at41;
    } cases[] = {
        {"tier three in reach", 3, obj_point(0x43FA0000u, 0),
         {{2, {20, 0, 0, 0}}, {3, {2, 2, 20, 2}}}},
        {"tier four in reach", 4, obj_point(0x43FA0000u, 0),
         {{2, {20, 0, 0, 0}}, {3, {0, 2, 20, 2}}}},
        {"behind the eye", 3, obj_point(0xC3FA0000u, 0), {}},
        {"beyond reach", 3, obj_point(0x45FA0000u, 0), {}},  // 8000
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CinematicWorld world;
        GroundOwner owner;
        owner.code = 0x1234;
        // The eye is at the origin looking along +x, so x = 500 is ahead of it and x = −500 is
        // behind.
        owner.source = c.ground;
        owner.source_mode = 1;
        owner.schedule = {c.ground, 39, c.tier, 2, 0};
        ASSERT_TRUE(support::register_ground_scheduler(world, 3, owner));
        support::ScriptedCinematicRandom random;
        ReturnAddressStore store{-1, {}};
        auto frame = support::drive_cinematic_frame(world, random, obj_view(), store);
        const GroundOwner& record = world.ground_owners.at(3);
        // On reaching 40 both tiers send the tag 0 request, whose second byte is the 2 set in the
        // schedule; tier three adds a tag 1 request with zero data.
        const std::vector<ObjGroundEvent> at40 =
            c.tier == 3 ? std::vector<ObjGroundEvent>{{0, {1, 2, 0, 0}}, {1, {}}} : std::vector<ObjGroundEvent>{{0, {1, 2, 0, 0}}};
        EXPECT_EQ(obj_ground_events(frame.events, record, 3), at40);
        frame = support::drive_cinematic_frame(world, random, obj_view(), store);
        EXPECT_EQ(obj_ground_events(frame.events, record, 3), c.at41);
        frame = support::drive_cinematic_frame(world, random, obj_view(), store);
        EXPECT_TRUE(frame.events.empty());
        EXPECT_EQ(store, (ReturnAddressStore{-1, {}}));  // no optional view: the store is not touched
    }
}

// The store is written only if an optional view is given and the source mode is not 0. The main
// view is the same in all four rows, so it cannot cause the difference.
TEST(CinematicGroundScheduler, TheOptionalViewTakesTheGroundPositionIntoTheStore) {
    ViewRecord ring = obj_view();
    ring.space.kind = COORDINATE_FIELD_RING;
    ring.space.origin = obj_point(0x473B8000u, 0x42C80000u);  // 48000 − 48000... x = 48000, y = 100
    const NativeVec4 ground = obj_point(0x42C80000u, 0x473B8000u);  // (100, 48000)
    const struct {
        const char* name;
        std::uint32_t source_mode;
        // A plain view passes the ground point on unchanged. A ring view gives the delta from its
        // origin to the ground point instead, so the order of the arguments matters: origin first.
        std::optional<ViewRecord> optional_view;
        ReturnAddressStore after;
    } cases[] = {
        {"plain optional view", 1, obj_view(), {0, {ground[0].bits, ground[1].bits, 0, OBJ_T_ONE.bits}}},
        {"ring optional view", 2, ring,
         {0, {field_ring_delta(ring.space.origin, ground)[0].bits, field_ring_delta(ring.space.origin, ground)[1].bits, 0,
              OBJ_T_ONE.bits}}},
        {"final source", 0, obj_view(), {2, {9, 9, 9, 9}}},
        {"no optional view", 1, std::nullopt, {2, {9, 9, 9, 9}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CinematicWorld world;
        GroundOwner owner;
        owner.source = ground;
        owner.source_mode = c.source_mode;
        owner.schedule = {ground, 0, 3, 0, 0};
        support::register_ground_scheduler(world, 3, owner);
        support::ScriptedCinematicRandom random;
        // A write sets the state to 0 and replaces the payload, so a store still holding 2 and the
        // nines was left alone.
        ReturnAddressStore store{2, {9, 9, 9, 9}};
        support::drive_cinematic_frame(world, random, obj_view(), store, c.optional_view);
        EXPECT_EQ(store, c.after);
    }
}

// The piece is made by a spawn request, not inserted directly, so the selector and the owner's
// count of live objects are covered too. The piece lives equally long with and without the
// optional view; only the report depends on it.
TEST(CinematicWoodPiece, RisesShowsItsModelAndReportsItsRiseWithTheOptionalView) {
    for (const bool with_view : {true, false}) {
        SCOPED_TRACE(with_view);
        CinematicWorld world;
        world.wood_owners[4].live_objects = 1;
        world.wood_owners[4].ring = {COORDINATE_PLAIN, {}};
        CinematicBurstPiece piece;
        piece.position = piece.base = obj_point(0x447A0000u, 0);
        piece.offset = piece.speed = OBJ_T_UNIT_W;
        piece.element = 32;
        piece.life = 80;
        piece.fade_to = OBJ_T_ONE;
        piece.fade_delta = NativeFloat{0x3E000000u};
        piece.fade_active = true;
        piece.variant = 2;
        CinematicRequest spawn;
        spawn.bytes[0] = 7;
        write_burst_piece(spawn, piece);
        select_cinematic_events(world, world.pool, 4, std::span(&spawn, 1));
        // Spawning counts the new piece on its owner, from 1 to 2; the count must return to 1 when
        // the piece leaves.
        ASSERT_EQ(world.wood_owners[4].live_objects, 2u);

        support::ScriptedCinematicRandom random;
        const std::array<std::uint32_t, 4> caller{1, 2, 3, 4};
        std::vector<std::size_t> risen;
        int frames = 0;
        while (world.pool[0] != 0 && frames < 100) {
            // Rebuilt on every frame, since a report overwrites the payload and has to carry the
            // caller's words as they were before.
            ReturnAddressStore store{0, caller};
            // The view is wrapped explicitly because both branches of the conditional need a
            // common type, which a bare ViewRecord and nullopt do not have.
            const auto frame = support::drive_cinematic_frame(world, random, obj_view(), store,
                                                              with_view ? std::optional(obj_view()) : std::nullopt);
            ++frames;
            // The frame that frees the slot shows no piece, so the loop must end before the output
            // is required.
            if (world.pool[0] == 0) break;
            ASSERT_EQ(frame.outputs.size(), 1u);
            const auto& shown = std::get<PieceOutput>(frame.outputs[0]);
            EXPECT_EQ(shown.asset, "CMP_x401c_1");
            EXPECT_EQ(shown.has_animation, 0u);
            for (const CinematicEvent& e : frame.events) {
                risen.push_back(static_cast<std::size_t>(frames));
                EXPECT_EQ(e.owner, 4u);
                EXPECT_EQ(request_type(e.request), 9);
                EXPECT_EQ(request_word(e.request, 1), 1u);
                // The caller's words 1 to 4 come back as raw bits, so they are compared as bit
                // patterns and not as the numbers 1.0 to 4.0.
                EXPECT_EQ(request_quad(e.request, 6), (NativeVec4{NativeFloat{1}, NativeFloat{2}, NativeFloat{3}, NativeFloat{4}}));
                EXPECT_EQ(store.payload, (std::array<std::uint32_t, 4>{0xBFC90FDBu, 0, 0, OBJ_T_ONE.bits}));
            }
        }
        EXPECT_EQ(frames, 39);  // 38 steps, then the finisher
        // The rise is reported once, on frame 15, and only with the optional view; without it the
        // list stays empty.
        EXPECT_EQ(risen, with_view ? std::vector<std::size_t>{15} : std::vector<std::size_t>{});
        EXPECT_EQ(world.wood_owners[4].live_objects, 1u);
        EXPECT_TRUE(random.draws.empty());
    }
}

}  // namespace
}  // namespace ostwend::data
