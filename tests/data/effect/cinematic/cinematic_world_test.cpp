/*
 * Checks the parts that carry a cinematic world from frame to frame: the small store that objects
 * write to, the animation clock, insertion into the slots, release of finished objects, and the
 * reset. A pool entry is the slot number plus one, with 0 for free, and the object itself sits in
 * globals at that slot; the two must change together. An object names its owner by number, and
 * finishing it either removes that owner or lowers a count of live objects, sometimes sending
 * closing events first.
 */
#include "data/effect/cinematic/cinematic_world.hpp"

#include "support/cinematic_driver.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace ostwend::data {
namespace {

constexpr NativeFloat WORLD_T_ONE{0x3F800000u};

enum class WorldStoreOp { ReturnAddress, AddressWord, Position, State1, State2, Clear };

// States 1 and 2 make the next address wipe the payload and return to state 0; in states -1 and 0
// the old words 2 and 3 survive. The two address operations differ in state 0: from {1, 2, 3, 4} a
// return address gives {0x10, 0, 3, 4}, an address word {0x10, 2, 3, 4}. Storing a position
// replaces all four words, and setting a state leaves them alone.
TEST(ReturnAddressStore, OperationsByState) {
    const std::array<std::uint32_t, 4> before{1, 2, 3, 4};
    const NativeVec4 p{NativeFloat{5}, NativeFloat{6}, NativeFloat{7}, NativeFloat{8}};
    const struct {
        std::int32_t state;
        WorldStoreOp op;
        std::int32_t after;
        std::array<std::uint32_t, 4> payload;
    } cases[] = {
        {-1, WorldStoreOp::ReturnAddress, -1, {0x10, 0, 3, 4}},
        {0, WorldStoreOp::ReturnAddress, 0, {0x10, 0, 3, 4}},
        {1, WorldStoreOp::ReturnAddress, 0, {0x10, 0, 0, 0}},
        {2, WorldStoreOp::ReturnAddress, 0, {0x10, 0, 0, 0}},
        {-1, WorldStoreOp::AddressWord, -1, {0x10, 0, 3, 4}},
        {0, WorldStoreOp::AddressWord, 0, {0x10, 2, 3, 4}},
        {1, WorldStoreOp::AddressWord, 0, {0x10, 0, 0, 0}},
        {2, WorldStoreOp::AddressWord, 0, {0x10, 0, 0, 0}},
        {-1, WorldStoreOp::Position, 0, {5, 6, 7, 8}},
        {2, WorldStoreOp::Position, 0, {5, 6, 7, 8}},
        {0, WorldStoreOp::State1, 1, {1, 2, 3, 4}},
        {-1, WorldStoreOp::State2, 2, {1, 2, 3, 4}},
        {1, WorldStoreOp::Clear, 0, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        ReturnAddressStore store{c.state, before};
        switch (c.op) {
            case WorldStoreOp::ReturnAddress: record_return_address(store, 0x10); break;
            case WorldStoreOp::AddressWord: record_address_word(store, 0x10); break;
            case WorldStoreOp::Position: store_position(store, p); break;
            case WorldStoreOp::State1: store_state(store, 1); break;
            case WorldStoreOp::State2: store_state(store, 2); break;
            case WorldStoreOp::Clear: clear_store(store); break;
        }
        EXPECT_EQ(store, (ReturnAddressStore{c.after, c.payload})) << c.state << " op " << static_cast<int>(c.op);
    }
}

// A frame is 256 units, so five frames end at 4 * 256 = 1024. The first clock value is where the
// next step starts, the second is what is shown: a looping clip stepped from 768 shows 1024 but
// continues from 0, giving {0, 1024}. Without frames or without a clip the clock is left as it was
// and counts as finished at once, even for a looping clip.
TEST(AnimationClock, StopsOrLoopsAtTheLastFrame) {
    const struct {
        const char* name;
        std::optional<CinematicClip> clip;
        AnimationClock before;
        AnimationClock after;
        bool finished;
    } cases[] = {
        {"first step", CinematicClip{5, false}, {0, 0}, {256, 256}, false},
        {"reaches the last frame", CinematicClip{5, false}, {768, 768}, {1024, 1024}, true},
        {"stays on the last frame", CinematicClip{5, false}, {1024, 1024}, {1024, 1024}, true},
        {"looping shows the last frame and starts over", CinematicClip{5, true}, {768, 768}, {0, 1024}, false},
        {"looping from the start", CinematicClip{5, true}, {0, 1024}, {256, 256}, false},
        {"one frame", CinematicClip{1, false}, {0, 0}, {0, 0}, true},
        {"no frames", CinematicClip{0, true}, {0, 7}, {0, 7}, true},
        {"no clip", std::nullopt, {0, 0}, {0, 0}, true},
    };
    for (const auto& c : cases) {
        AnimationClock clock = c.before;
        EXPECT_EQ(advance_animation_clock(clock, c.clip ? &*c.clip : nullptr), c.finished) << c.name;
        EXPECT_EQ(clock, c.after) << c.name;
    }
}

TEST(CinematicWorldInsertion, TakesTheLowestFreeSlotUntilFull) {
    CinematicWorld world;
    for (std::size_t i = 0; i < CINEMATIC_SLOTS; ++i)
        ASSERT_TRUE(insert_cinematic_object(world.globals, world.pool, GroundFadeObject{}));
    EXPECT_EQ(world.pool[0], 1u);
    EXPECT_EQ(world.pool[1023], 1024u);
    // A full world is no error: the object is dropped, its list with it.
    EXPECT_FALSE(insert_cinematic_object(world.globals, world.pool,
                                         FreeEmitterObject{{std::vector<EmitterElement>(64)}, 5, 0}));

    // Slot and pool entry are freed together, since insertion stops on a free entry whose slot is
    // still occupied. The higher slot is freed first to show that the lowest one is taken, not the
    // one freed last.
    world.globals[700].reset();
    world.pool[700] = 0;
    world.globals[3].reset();
    world.pool[3] = 0;
    ASSERT_TRUE(insert_cinematic_object(world.globals, world.pool, AnimatedObject{}));
    EXPECT_EQ(world.pool[3], 4u);
    EXPECT_EQ(cinematic_kind(*world.globals[3]), 14);
    ASSERT_TRUE(insert_cinematic_object(world.globals, world.pool, AnimatedObject{}));
    EXPECT_EQ(world.pool[700], 701u);
}

// The pool entry is left at 0 while slot 0 holds an object. Insertion must stop here, because
// going on would overwrite an object that was never released.
TEST(CinematicWorldInsertionDeathTest, AnOccupiedSlotUnderAFreeEntryStops) {
    CinematicWorld world;
    world.globals[0].emplace(GroundFadeObject{});
    EXPECT_DEATH(insert_cinematic_object(world.globals, world.pool, GroundFadeObject{}),
                 R"(assertion failed: self\.globals\[slot\]\.is_none\(\))");
}

// The key of a bolt is its own number and the owner is stored inside the entry, so finding 9 there
// says nothing about an owner 9.
TEST(CinematicOwnerRegistered, SearchesEveryOwnerMapButNotTheBolts) {
    CinematicWorld world;
    world.delayed_owners[1];
    world.homing_owners[2];
    world.falling_owners[3];
    world.thunder_owners[4];
    world.burst_owners[5];
    world.wood_owners[6];
    world.water_owners[7];
    world.ground_owners[8];
    world.thunder_bolts[9];
    for (std::uint64_t owner = 1; owner <= 8; ++owner) EXPECT_TRUE(cinematic_owner_registered(world, owner)) << owner;
    EXPECT_FALSE(cinematic_owner_registered(world, 9));
    EXPECT_FALSE(cinematic_owner_registered(world, 0));
}

// One finished object of each kind in slot 0 with its owner, stepped once through the stand-in driver.
struct WorldFinishCase {
    const char* name;
    std::function<void(CinematicWorld&)> place;
    // When true, finishing leaves a default store; otherwise the step turns state 2 into state 1
    // and keeps the payload.
    bool store_cleared;
    std::function<void(const CinematicWorld&)> check;
};

// Ground, water, falling, thunder and homing owners belong to one object and go with it. Burst,
// wood and delayed owners are shared: each finished object lowers live_objects by one, and the
// owner is removed at zero unless a delayed owner asks to be kept.
TEST(CinematicWorldFinishing, StoreAndReleaseByKind) {
    const auto single_owner_gone = [](auto member) {
        return [member](const CinematicWorld& w) { EXPECT_TRUE((w.*member).empty()); };
    };
    // Trigger, timer and emitter are all set as finished, so the same owner serves the rows with
    // objects 9, 10 and 12, whichever part the object looks at.
    const auto delayed = [](std::uint8_t variant, std::uint8_t tier, std::uint64_t live, bool keep) {
        DelayedOwner d;
        d.variant = variant;
        d.tier = tier;
        d.live_objects = live;
        d.keep_when_empty = keep;
        d.trigger.ended = d.timer.expired = 1;
        d.emitter.finished = true;
        return d;
    };
    const WorldFinishCase cases[] = {
        {"ground scheduler",
         [](CinematicWorld& w) {
             w.ground_owners[1].schedule.finished = 1;
             w.globals[0].emplace(OwnedCinematicObject<0>{1});
         },
         false, single_owner_gone(&CinematicWorld::ground_owners)},
        {"water burst",
         [](CinematicWorld& w) {
             w.water_owners[1].finished = true;
             w.globals[0].emplace(OwnedCinematicObject<1>{1});
         },
         true, single_owner_gone(&CinematicWorld::water_owners)},
        {"falling object",
         [](CinematicWorld& w) {
             w.falling_owners[1].falling.finished = true;
             w.globals[0].emplace(OwnedCinematicObject<6>{1});
         },
         true, single_owner_gone(&CinematicWorld::falling_owners)},
        {"falling thunder",
         [](CinematicWorld& w) {
             w.thunder_owners[1].group.finished = true;
             w.globals[0].emplace(OwnedCinematicObject<7>{1});
         },
         true, single_owner_gone(&CinematicWorld::thunder_owners)},
        {"homing object",
         [](CinematicWorld& w) {
             w.homing_owners[1].finished = true;
             w.globals[0].emplace(OwnedCinematicObject<8>{1});
         },
         true, single_owner_gone(&CinematicWorld::homing_owners)},
        {"last object of a burst",
         [](CinematicWorld& w) {
             w.burst_owners[1].burst.finished = true;
             w.burst_owners[1].live_objects = 1;
             w.globals[0].emplace(OwnedCinematicObject<3>{1});
         },
         false, single_owner_gone(&CinematicWorld::burst_owners)},
        {"one of two of a burst",
         [](CinematicWorld& w) {
             w.burst_owners[1].burst.finished = true;
             w.burst_owners[1].live_objects = 2;
             w.globals[0].emplace(OwnedCinematicObject<3>{1});
         },
         false, [](const CinematicWorld& w) { EXPECT_EQ(w.burst_owners.at(1).live_objects, 1u); }},
        {"four-ring wood burst",
         [](CinematicWorld& w) {
             w.wood_owners[1].burst.finished = true;
             // The row expects a closing request of type 8 for this four-ring burst, sent although
             // a second object still keeps the owner alive.
             w.wood_owners[1].burst.rings = 4;
             w.wood_owners[1].live_objects = 2;
             w.globals[0].emplace(OwnedCinematicObject<4>{1});
         },
         false,
         [](const CinematicWorld& w) {
             ASSERT_EQ(w.events.size(), 1u);
             EXPECT_EQ(w.events[0].owner, 1u);
             EXPECT_EQ(request_type(w.events[0].request), 8);
             EXPECT_EQ(w.wood_owners.at(1).live_objects, 1u);
         }},
        {"wood piece counted in the wood map first",
         [](CinematicWorld& w) {
             // Both maps hold owner 1 with one live object. The piece must be counted off in the
             // wood map and leave the burst map alone; lowering both would release a burst that
             // still has an object.
             w.wood_owners[1].live_objects = 1;
             w.burst_owners[1].live_objects = 1;
             BurstPieceObject piece{1, {}, {}};
             piece.piece.element = 32;
             piece.piece.finished = true;
             w.globals[0].emplace(piece);
         },
         false,
         [](const CinematicWorld& w) {
             EXPECT_TRUE(w.wood_owners.empty());
             EXPECT_EQ(w.burst_owners.at(1).live_objects, 1u);
             EXPECT_TRUE(w.events.empty());
         }},
        {"last object of a delayed owner takes its bolts",
         [&](CinematicWorld& w) {
             w.delayed_owners[1] = delayed(0, 3, 1, false);
             // Bolt 0 belongs to owner 1 and bolt 1 to owner 2. Only the bolt of the released
             // owner may go, so the check below looks for key 1, which is the bolt of owner 2.
             w.thunder_bolts[0] = {1, {}};
             w.thunder_bolts[1] = {2, {}};
             w.globals[0].emplace(OwnedCinematicObject<9>{1});
         },
         false,
         [](const CinematicWorld& w) {
             EXPECT_TRUE(w.delayed_owners.empty());
             EXPECT_EQ(w.thunder_bolts.size(), 1u);
             EXPECT_EQ(w.thunder_bolts.count(1), 1u);
         }},
        {"a delayed owner kept when empty",
         [&](CinematicWorld& w) {
             // With keep_when_empty the count still falls to 0, but the entry stays in the map.
             w.delayed_owners[1] = delayed(0, 3, 1, true);
             w.globals[0].emplace(OwnedCinematicObject<10>{1});
         },
         false, [](const CinematicWorld& w) { EXPECT_EQ(w.delayed_owners.at(1).live_objects, 0u); }},
        {"a bolt releases its delayed owner",
         [&](CinematicWorld& w) {
             // Variant 2 and tier 4 make object 12 send twelve closing requests in a later row; a
             // bolt of the same kind of owner must lower the count and send none.
             w.delayed_owners[1] = delayed(2, 4, 2, false);
             w.thunder_bolts[5] = {1, {}};
             w.thunder_bolts[5].bolt.finished = true;
             w.globals[0].emplace(ThunderBoltObject{1, 5});
         },
         false,
         [](const CinematicWorld& w) {
             EXPECT_EQ(w.delayed_owners.at(1).live_objects, 1u);
             EXPECT_TRUE(w.events.empty());
         }},
        {"delayed wood program",
         [&](CinematicWorld& w) {
             w.delayed_owners[1] = delayed(1, 3, 3, false);
             w.globals[0].emplace(OwnedCinematicObject<12>{1});
         },
         false,
         [](const CinematicWorld& w) {
             ASSERT_EQ(w.events.size(), 2u);
             for (std::size_t i = 0; i < 2; ++i) {
                 EXPECT_EQ(request_type(w.events[i].request), 4);
                 EXPECT_EQ(w.events[i].request.bytes[8], 6 + i);
             }
             EXPECT_EQ(w.delayed_owners.at(1).live_objects, 2u);
         }},
        {"tier-three delayed dark program",
         [&](CinematicWorld& w) {
             // This is the owner's last object, so the four closing requests and the removal of
             // the owner happen in the same step. Each number from 0 to 1 is sent with byte 8 at 6
             // and then 7.
             w.delayed_owners[1] = delayed(2, 3, 1, false);
             w.globals[0].emplace(OwnedCinematicObject<12>{1});
         },
         false,
         [](const CinematicWorld& w) {
             std::vector<std::pair<std::uint64_t, int>> seen;
             for (const CinematicEvent& e : w.events) {
                 EXPECT_EQ(request_type(e.request), 5);
                 seen.emplace_back(request_u64(e.request, 16), e.request.bytes[8]);
             }
             EXPECT_EQ(seen, (std::vector<std::pair<std::uint64_t, int>>{{0, 6}, {0, 7}, {1, 6}, {1, 7}}));
             EXPECT_TRUE(w.delayed_owners.empty());
         }},
        {"tier-four delayed dark program",
         [&](CinematicWorld& w) {
             w.delayed_owners[1] = delayed(2, 4, 1, false);
             w.globals[0].emplace(OwnedCinematicObject<12>{1});
         },
         false,
         [](const CinematicWorld& w) {
             // The comparison covers the order too: the numbers run 0, 1, 5, 4, 3, 2, each with 6
             // before 7, which makes twelve events.
             std::vector<std::pair<std::uint64_t, int>> seen;
             for (const CinematicEvent& e : w.events) seen.emplace_back(request_u64(e.request, 16), e.request.bytes[8]);
             EXPECT_EQ(seen, (std::vector<std::pair<std::uint64_t, int>>{{0, 6}, {0, 7}, {1, 6}, {1, 7}, {5, 6}, {5, 7},
                                                                         {4, 6}, {4, 7}, {3, 6}, {3, 7}, {2, 6}, {2, 7}}));
         }},
        {"free emitter",
         [](CinematicWorld& w) {
             // Owner 1 is in no map here, so finishing a free emitter must not look its owner up.
             FreeEmitterObject free{{{EmitterElement{}}}, 1, 0};
             free.emitter.finished = true;
             w.globals[0].emplace(free);
         },
         false,
         [](const CinematicWorld& w) { EXPECT_TRUE(w.events.empty()); }},
    };
    for (const WorldFinishCase& c : cases) {
        SCOPED_TRACE(c.name);
        CinematicWorld world;
        c.place(world);
        // The place functions fill slot 0 directly, without insertion, so its pool entry has to be
        // set by hand or the step would not visit the object.
        world.pool[0] = 1;
        support::ScriptedCinematicRandom random;
        // State 2 and a payload without zeros make a cleared store and a kept one easy to tell
        // apart.
        ReturnAddressStore store{2, {1, 2, 3, 4}};
        support::drive_cinematic_frame(world, random, ViewRecord{}, store);
        EXPECT_FALSE(world.globals[0].has_value());
        EXPECT_EQ(world.pool[0], 0u);
        EXPECT_EQ(store, (c.store_cleared ? ReturnAddressStore{} : ReturnAddressStore{1, {1, 2, 3, 4}}));
        EXPECT_TRUE(random.draws.empty());
        c.check(world);
    }
}

// The object is put in slot 0 and finished as entry 1, without a step before it, so the checks of
// the release itself are reached. They require the remove flag, a finished object, a piece element
// of 4, 32 or 128, and an owner that is registered. The texts are matched as regular expressions,
// hence the escaped brackets and bars.
TEST(CinematicWorldFinishingDeathTest, BrokenInvariantsStopWithTheirTexts) {
    const auto finish = [](CinematicObject object, std::function<void(CinematicWorld&)> owners, bool remove) {
        CinematicWorld world;
        owners(world);
        world.globals[0].emplace(std::move(object));
        support::ScriptedCinematicRandom random;
        ReturnAddressStore store;
        const ViewRecord view;
        CinematicStepContext context{world, random, view, store, std::nullopt};
        finish_cinematic_object(context, 1, remove);
    };
    const auto none = [](CinematicWorld&) {};
    BurstPieceObject wrong_element{1, {}, {}};
    wrong_element.piece.finished = true;
    // The piece is finished and its owner is registered, so the element 8 is all that is left to
    // stop on.
    wrong_element.piece.element = 8;
    EXPECT_DEATH(finish(GroundFadeObject{{}, {}, 0, WORLD_T_ONE, WORLD_T_ONE, true}, none, false),
                 "assertion failed: delete");
    EXPECT_DEATH(finish(wrong_element, [](CinematicWorld& w) { w.burst_owners[1].live_objects = 1; }, true),
                 R"(assertion failed: self\.finished && matches!\(self\.element, 4 \| 32 \| 128\))");
    EXPECT_DEATH(finish(GroundFadeObject{}, none, true), "assertion failed: self\\.finished");
    EXPECT_DEATH(finish(OwnedCinematicObject<6>{3}, none, true), "no entry found for key");
    // Owner 4 is registered and finished, but the object names owner 3: an entry under another
    // number must not be used in its place.
    EXPECT_DEATH(finish(OwnedCinematicObject<3>{3}, [](CinematicWorld& w) { w.burst_owners[4].burst.finished = true; }, true),
                 "no entry found for key");
}

TEST(CinematicWorldStep, AnEmptyPoolDoesNothing) {
    CinematicWorld world;
    // An output left from before must not be handed out again, so the frame has to start with an
    // empty list even when there is nothing to step.
    world.outputs.push_back(GroundFadeOutput{});
    support::ScriptedCinematicRandom random;
    ReturnAddressStore store{-1, {9, 9, 9, 9}};
    const auto frame = support::drive_cinematic_frame(world, random, ViewRecord{}, store);
    EXPECT_TRUE(frame.outputs.empty());
    EXPECT_TRUE(frame.events.empty());
    EXPECT_EQ(store, (ReturnAddressStore{-1, {9, 9, 9, 9}}));
}

// The clip is shared data that outlives the objects playing it, so a reset keeps it. The slots are
// emptied but their number stays, because insertion reaches them by index.
TEST(CinematicWorldReset, EmptiesEverythingButTheClip) {
    CinematicWorld world;
    world.clip = std::make_shared<CinematicClip>(CinematicClip{4, true});
    world.ground_owners[1];
    insert_cinematic_object(world.globals, world.pool, OwnedCinematicObject<0>{1});
    world.events.push_back({});
    reset_cinematic_world(world);
    EXPECT_EQ(world.pool, CinematicPool{});
    EXPECT_FALSE(world.globals[0].has_value());
    EXPECT_EQ(world.globals.size(), CINEMATIC_SLOTS);
    EXPECT_TRUE(world.ground_owners.empty());
    EXPECT_TRUE(world.events.empty());
    ASSERT_TRUE(world.clip);
    EXPECT_EQ(world.clip->frame_count, 4u);
}

}  // namespace
}  // namespace ostwend::data
