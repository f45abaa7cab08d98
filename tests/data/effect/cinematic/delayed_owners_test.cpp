/*
 * Checks how delayed spells enter the world and what they leave there. A registration first
 * validates its input, then runs the spell's first requests through the selector, and then places
 * up to three objects, the trigger (kind 9), the emitter (10) and the program (12), as far as free
 * slots allow. The record is kept under the owner's id and counts those objects. The remaining
 * tests cover helpers around this path: building a record without a world, turning sparks into
 * objects, listing the dark spells' parts and packing events into requests the selector can read.
 */
#include "data/effect/cinematic/delayed_owners.hpp"

#include "data/effect/cinematic/cinematic_selector.hpp"

#include "support/delayed_spells.hpp"
#include "support/log_capture.hpp"

#include <gtest/gtest.h>

#include <array>
#include <span>
#include <functional>
#include <memory>
#include <vector>

namespace ostwend::data {
namespace {

using support::delayed_quad;

// Expects an empty world and leaves exactly the given number of slots free. The sum in the
// condition avoids an unsigned subtraction, and with all slots asked for nothing is inserted.
void owners_t_fill(CinematicWorld& world, std::size_t free_slots) {
    for (std::size_t i = 0; i + free_slots < CINEMATIC_SLOTS; ++i)
        insert_cinematic_object(world.globals, world.pool, GroundFadeObject{});
}

std::vector<std::uint8_t> owners_t_kinds(const CinematicWorld& world) {
    std::vector<std::uint8_t> kinds;
    // A pool entry is an index into the globals plus one, and zero marks a free slot, hence the
    // subtraction. The walk follows the slots, so the kinds come out in slot order, not in order
    // of insertion.
    for (const std::uint32_t entry : world.pool)
        if (entry != 0) kinds.push_back(cinematic_kind(*world.globals[entry - 1]));
    return kinds;
}

// The answer and the kept record are separate things. A full world answers true but drops the
// record unless the spell is silent, in which case it stays with no live objects. An id already
// held by a delayed spell answers false, and the record found afterwards is the earlier one, still
// with its 9 live objects and without the new clip.
struct OwnersTCase {
    const char* name;
    std::function<void(CinematicWorld&)> prepare;
    bool silent;
    bool answer;
    bool kept;
    std::uint64_t live;
    bool keep_when_empty;
    std::vector<std::uint8_t> new_kinds;  // the objects the registration left, in slot order
};

TEST(RegisterDelayedOwner, PlacesTheTriggerEmitterAndProgramByTheRoomLeft) {
    const OwnersTCase cases[] = {
        {"an empty world", [](CinematicWorld&) {}, false, true, true, 3, false, {9, 10, 12}},
        {"a full world", [](CinematicWorld& w) { owners_t_fill(w, 0); }, false, true, false, 0, false, {}},
        {"a full world, silent", [](CinematicWorld& w) { owners_t_fill(w, 0); }, true, true, true, 0, true, {}},
        {"room for two", [](CinematicWorld& w) { owners_t_fill(w, 2); }, false, true, true, 2, false, {9, 10}},
        {"room for two, silent", [](CinematicWorld& w) { owners_t_fill(w, 2); }, true, true, true, 2, true, {9, 10}},
        {"an id a homing spell holds", [](CinematicWorld& w) { w.homing_owners[7]; }, false, false, false, 0, false, {}},
        {"an id a delayed spell holds", [](CinematicWorld& w) { w.delayed_owners[7].live_objects = 9; }, false, false,
         true, 9, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CinematicWorld world;
        c.prepare(world);
        const std::vector<std::uint8_t> before = owners_t_kinds(world);
        auto clip = std::make_shared<const CinematicClip>(CinematicClip{10, true});
        const bool answer = register_delayed_owner_1(world, 7, support::small_delayed_wood(3), {},
                                                     support::delayed_anchor(), clip, c.silent);
        EXPECT_EQ(answer, c.answer);
        std::vector<std::uint8_t> after = owners_t_kinds(world);
        // The fillers occupy the first slots without gaps, so cutting off as many entries as there
        // were before leaves just the new objects.
        after.erase(after.begin(), after.begin() + static_cast<std::ptrdiff_t>(before.size()));
        EXPECT_EQ(after, c.new_kinds);
        ASSERT_EQ(world.delayed_owners.contains(7), c.kept);
        // Kept, the record holds the clip; dropped or refused, the shared reference is released.
        EXPECT_EQ(clip.use_count(), c.answer && c.kept ? 2 : 1);
        if (!c.kept) continue;
        const DelayedOwner& record = world.delayed_owners.at(7);
        EXPECT_EQ(record.live_objects, c.live);
        EXPECT_EQ(record.keep_when_empty, c.keep_when_empty);
    }
}

TEST(RegisterDelayedOwner, TheTierConstructorsRaiseTheMarkerAndBuildTheTiersTrack) {
    CinematicWorld world;
    ASSERT_TRUE(register_delayed_owner_1(world, 3, support::small_delayed_wood(4), {}, support::delayed_anchor(),
                                         nullptr, false));
    const DelayedOwner& wood = world.delayed_owners.at(3);
    EXPECT_EQ(wood.variant, 1);
    // The marker floats 10 above the point on which the emitter is centred; the dark spell below
    // shows the same offset, with 60 becoming 70.
    EXPECT_EQ(wood.trigger.position, delayed_quad(500, 0, 10));
    EXPECT_EQ(wood.trigger.scale, delayed_quad(0, 0, 0));
    // The speeds are just under 1/3 and 1/15, for a scale growing from 0 to 5 and an alpha from 0
    // to 1. Fifteen steps would give 4.9999997 and 0.99999994, so both targets are reached only on
    // the sixteenth.
    EXPECT_EQ((std::array{wood.trigger.alpha, wood.trigger.scale_speed, wood.trigger.scale_target,
                          wood.trigger.alpha_speed, wood.trigger.alpha_target}),
              (std::array{NativeFloat{0}, NativeFloat{0x3EAAAAAAu}, NativeFloat{0x40A00000u}, NativeFloat{0x3D888888u},
                          NativeFloat{0x3F800000u}}));
    EXPECT_EQ(wood.timer, (DelayTimer{0, 0, 0, 1}));
    EXPECT_EQ(wood.emitter.elements.size(), 320u);
    EXPECT_EQ(wood.emitter.centre, delayed_quad(500, 0, 0, 0));
    EXPECT_EQ(wood.clock, AnimationClock{});

    // The dark spell stands on its own position and counts its orb clocks.
    DelayedDarkInput dark = support::small_delayed_dark(3);
    // A position different from the anchor's shows which of the two the trigger is built on.
    dark.position = delayed_quad(40, 50, 60);
    ASSERT_TRUE(register_delayed_owner_2(world, 4, dark, {}, support::delayed_anchor(), nullptr, true));
    const DelayedOwner& record = world.delayed_owners.at(4);
    EXPECT_EQ(record.trigger.position, delayed_quad(40, 50, 70));
    // Tier 3 has 240 elements against 320 for tier 4, which is 80 for each tier number.
    EXPECT_EQ(record.emitter.elements.size(), 240u);
    EXPECT_EQ(record.clocks.size(), 3u);
    EXPECT_TRUE(record.silent);
}

TEST(BuildTrackProgram, APointSpellOfTierThreeOrFourWithAClockPerPoint) {
    DelayedPoints points;
    points.points = {{delayed_quad(1, 2, 3), 1, false}, {delayed_quad(4, 5, 6), 3, false}};
    // No world is involved: the record is handed back to the caller, and a tier other than 3 or 4
    // gives an empty result, as the last check shows with 5.
    const auto program = build_track_program(4, support::delayed_anchor(), delayed_quad(40, 50, 60), points);
    ASSERT_TRUE(program);
    EXPECT_EQ(program->variant, 5);
    EXPECT_EQ(program->tier, 4);
    EXPECT_EQ(program->clocks.size(), 2u);
    EXPECT_EQ(std::get<DelayedPoints>(program->state), points);
    EXPECT_EQ(program->trigger.position, delayed_quad(40, 50, 70));
    EXPECT_EQ(program->emitter.elements.size(), 320u);
    EXPECT_FALSE(build_track_program(5, support::delayed_anchor(), delayed_quad(0, 0, 0), points));
}

TEST(MakeFlashObjects, EachSparkBecomesAGroundFadeAtItsPoint) {
    const std::vector<CinematicSpark> sparks{{0, 161, delayed_quad(1, 2, 3), NativeFloat{0x3F000000u}, NativeFloat{0x3E800000u}},
                                             {0, 202, delayed_quad(4, 5, 6), NativeFloat{0}, NativeFloat{0}}};
    const std::vector<CinematicObject> objects = make_flash_objects(sparks);
    ASSERT_EQ(objects.size(), 2u);
    const auto& first = std::get<GroundFadeObject>(objects[0]);
    EXPECT_EQ(first.first, delayed_quad(1, 2, 3));
    // The spark's two numbers, 0.5 and 0.25, land in the middle components, between a fixed 0 and
    // a fixed 1. The second spark's zeros are as valid as other values and still give an object.
    EXPECT_EQ(first.second, (NativeVec4{NativeFloat{0}, NativeFloat{0x3F000000u}, NativeFloat{0x3E800000u}, NATIVE_ONE}));
    EXPECT_EQ(first.code, 161u);
    EXPECT_EQ(first.a, NATIVE_ONE);
    EXPECT_EQ(first.b, NATIVE_ONE);
    EXPECT_EQ(std::get<GroundFadeObject>(objects[1]).code, 202u);
}

TEST(RegisterDelayedOwner, RefusesWhatItsProgramsCouldNotRunOnWithALogLine) {
    const struct {
        const char* name;
        std::function<bool(CinematicWorld&)> attempt;
        const char* line;
    } cases[] = {
        {"a wood tier from the server's frame",
         [](CinematicWorld& w) {
             DelayedWood wood = support::small_delayed_wood(3);
             // The tier is read as a signed byte, so 0xFF appears as -1 in the log line.
             wood.tier = 0xFF;
             return register_delayed_owner_1(w, 9, wood, {}, support::delayed_anchor(), nullptr, false);
         },
         "warning delayed owner 9: tier -1 is neither 3 nor 4; the spell is not registered"},
        {"a dark tier",
         [](CinematicWorld& w) {
             DelayedDarkInput dark = support::small_delayed_dark(3);
             dark.dark.tier = 5;
             return register_delayed_owner_2(w, 9, dark, {}, support::delayed_anchor(), nullptr, false);
         },
         "warning delayed owner 9: tier 5 is neither 3 nor 4; the spell is not registered"},
        {"a thunder tier",
         [](CinematicWorld& w) {
             return register_delayed_owner_0(w, 9, DelayedThunder{2, false}, {}, support::delayed_anchor(), false);
         },
         "warning delayed owner 9: tier 2 is neither 3 nor 4; the spell is not registered"},
        {"too few orb clocks",
         [](CinematicWorld& w) {
             DelayedDarkInput dark = support::small_delayed_dark(3);
             // One clock fewer than the three orbs, each of which needs its own.
             dark.clocks = 2;
             return register_delayed_owner_2(w, 9, dark, {}, support::delayed_anchor(), nullptr, false);
         },
         "warning delayed owner 9 (variant 2): fewer orb clocks than orbs; the spell is not registered"},
        {"a tier-4 dark spell of three orbs",
         [](CinematicWorld& w) {
             DelayedDarkInput dark = support::small_delayed_dark(4);
             // Three orbs remain, for which the clocks still suffice, so it is the rule of four
             // orbs for tier 4 that refuses the spell and not the clock check.
             dark.dark.orbs.pop_back();
             return register_delayed_owner_2(w, 9, dark, {}, support::delayed_anchor(), nullptr, false);
         },
         "warning delayed owner 9 (variant 2): a tier-4 dark spell with fewer than four orbs; the spell is not "
         "registered"},
        {"too few point clocks",
         [](CinematicWorld& w) {
             DelayedPointsInput points{support::small_delayed_points(), 1, {}, {}, {}};
             return register_delayed_owner_5(w, 9, points, {}, support::delayed_anchor(), false);
         },
         "warning delayed owner 9 (variant 5): fewer point clocks than points; the spell is not registered"},
        {"a falling form of another element",
         [](CinematicWorld& w) {
             DelayedWater water;
             water.falling = FallingCinematic{};
             water.falling->element = 16;
             return register_cinematic_owner(
                 w, 9, support::constructed_delayed_owner(4, water, support::delayed_anchor()), {});
         },
         "warning delayed owner 9 (variant 4): a falling form of another element than water; the spell is not "
         "registered"},
        {"a state of another variant",
         [](CinematicWorld& w) {
             return register_cinematic_owner(
                 w, 9, support::constructed_delayed_owner(3, DelayedPoints{}, support::delayed_anchor()), {});
         },
         "warning delayed owner 9 (variant 3): its state is not of its variant; the spell is not registered"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        support::LogCapture log("ostwend_data::cinematic_world");
        // A new world for each case keeps id 9 free, so the refusal can only come from the input
        // under test.
        CinematicWorld world;
        EXPECT_FALSE(c.attempt(world));
        // A refusal must come before anything is changed: no record, no object and no event may
        // remain, and the log holds its one line and nothing else.
        EXPECT_TRUE(world.delayed_owners.empty());
        EXPECT_TRUE(owners_t_kinds(world).empty());
        EXPECT_TRUE(world.events.empty());
        EXPECT_EQ(log.lines(), (std::vector<std::string>{c.line}));
    }
}

TEST(RegisterDelayedOwner, TheSelectorRunsTheFirstRequestsOnThePoolTakenOut) {
    // A scorch item makes a ground fade, which takes the first free slot before the three objects; with room for
    // three, the program is left out.
    DelayedWoodItem scorch{WOOD_TAG_SCORCH, 0, 196, 0, delayed_quad(1, 2, 3), delayed_quad(0, 0.5f, 0.25f), {}};
    // With three free slots the fade takes one, and the trigger and emitter take the other two.
    // With the whole pool free all four objects fit.
    for (const std::size_t room : {CINEMATIC_SLOTS, std::size_t{3}}) {
        SCOPED_TRACE(room);
        CinematicWorld world;
        owners_t_fill(world, room);
        const std::size_t filled = CINEMATIC_SLOTS - room;
        ASSERT_TRUE(register_delayed_owner_1(world, 7, support::small_delayed_wood(3), std::span(&scorch, 1),
                                             support::delayed_anchor(), nullptr, false));
        std::vector<std::uint8_t> kinds = owners_t_kinds(world);
        kinds.erase(kinds.begin(), kinds.begin() + static_cast<std::ptrdiff_t>(filled));
        EXPECT_EQ(kinds, room == 3 ? (std::vector<std::uint8_t>{13, 9, 10}) : (std::vector<std::uint8_t>{13, 9, 10, 12}));
        // The fillers hold the globals from 0 to filled - 1, so the first object made by the
        // registration sits at index filled.
        const auto& fade = std::get<GroundFadeObject>(*world.globals[filled]);
        EXPECT_EQ(fade.code, 196u);
        EXPECT_EQ(fade.first, delayed_quad(1, 2, 3));
        EXPECT_EQ(fade.second, delayed_quad(0, 0.5f, 0.25f));
        ASSERT_EQ(world.events.size(), 1u);
        EXPECT_EQ(world.events[0], (CinematicEvent{7, delayed_wood_request(scorch)}));
        // The count covers the trigger, emitter and program but not the fade, so it is 2 where the
        // program found no slot and 3 otherwise.
        EXPECT_EQ(world.delayed_owners.at(7).live_objects, room == 3 ? 2u : 3u);
    }
}

TEST(ListDelayedParts, ListsTheDarkSpellsPartsInOwnerOrder) {
    CinematicWorld world;
    DelayedDarkInput four = support::small_delayed_dark(4);
    // Distinct x values tie each listed part to its orb: orb 3 stands at x 30 and must appear as
    // part 5.
    for (std::size_t i = 0; i < 4; ++i) four.dark.orbs[i].position = delayed_quad(10.0f * i, 0, 0);
    four.dark.centre = delayed_quad(7, 7, 7);
    ASSERT_TRUE(register_delayed_owner_2(world, 30, four, {}, support::delayed_anchor(), nullptr, false));
    DelayedDarkInput three = support::small_delayed_dark(3);
    three.dark.centre = delayed_quad(3, 3, 3);
    // The ids are registered in falling order, 30, 20 and 10, so a list in order of registration
    // would fail the comparison.
    ASSERT_TRUE(register_delayed_owner_2(world, 20, three, {}, support::delayed_anchor(), nullptr, false));
    ASSERT_TRUE(register_delayed_owner_1(world, 10, support::small_delayed_wood(4), {}, support::delayed_anchor(),
                                         nullptr, false));
    std::vector<DelayedPart> parts;
    list_delayed_parts(world, parts);
    // Parts 0 and 1 both stand at the spell's centre. A tier-4 spell adds its orbs from part 2 on,
    // while the tier-3 spell lists no orbs and the wood spell nothing at all.
    const std::vector<DelayedPart> expected{
        {3, 20, 0, delayed_quad(3, 3, 3)},  {3, 20, 1, delayed_quad(3, 3, 3)},  {3, 30, 0, delayed_quad(7, 7, 7)},
        {3, 30, 1, delayed_quad(7, 7, 7)},  {3, 30, 2, delayed_quad(0, 0, 0)},  {3, 30, 3, delayed_quad(10, 0, 0)},
        {3, 30, 4, delayed_quad(20, 0, 0)}, {3, 30, 5, delayed_quad(30, 0, 0)},
    };
    EXPECT_EQ(parts, expected);
}

TEST(DelayedRequests, TheSelectorFindsEachItemsFieldsWhereItReadsThem) {
    // Dark landing points become animated marks; shot and water effects become ground fades with their codes.
    CinematicWorld world;
    // The selector is given its pool separately from the world, so a local one does here; the
    // objects themselves are still found in the world's globals.
    CinematicPool pool{};
    const DelayedEvent landing{DARK_EVENT_LANDING, 0, 0, std::nullopt, 0, delayed_quad(4, 5, 6), {}, {}};
    const ShotEvent arrival = DelayedWordWriter<11>(SHOT_EVENT_EFFECT).word(196).quad(delayed_quad(1, 1, 1))
                                  .quad(delayed_quad(0, 2, 3)).done();
    const std::vector<CinematicRequest> requests{delayed_dark_request(landing), delayed_word_request(12, arrival)};
    world.delayed_owners[1];
    select_cinematic_events(world, pool, 1, requests);
    ASSERT_TRUE(world.globals[0] && world.globals[1]);
    const auto& mark = std::get<AnimatedObject>(*world.globals[0]);
    // The landing event carries a word of 0, so the 128 is the selector's own choice. The shot's
    // 196 below comes from the event and proves that the word was read from the right place.
    EXPECT_EQ(mark.code, 128u);
    EXPECT_EQ(mark.first, delayed_quad(4, 5, 6));
    const auto& fade = std::get<GroundFadeObject>(*world.globals[1]);
    EXPECT_EQ(fade.code, 196u);
    EXPECT_EQ(fade.first, delayed_quad(1, 1, 1));
    EXPECT_EQ(fade.second, delayed_quad(0, 2, 3));
}

}  // namespace
}  // namespace ostwend::data
