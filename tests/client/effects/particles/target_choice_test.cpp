/*
 * Checks three choices made around the player: the context of a selected field target, the nearest
 * interaction target and the bearing to the nearest point. The target tests start from a fixture
 * that meets every condition, then change one thing per case, so a result of none can be traced to
 * that change. The interaction tests pass in a best so far and expect it back unless something
 * strictly nearer qualifies. Distances are compared as exact native words, except for one long
 * plain distance that is allowed a small error.
 */
#include "client/effects/particles/target_choice.hpp"

#include "data/native/native_angle.hpp"

#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

namespace ostwend::client {
namespace {

using support::f;
using support::w;

// The height of 7 differs from the heights of the targets below, so a distance that wrongly took
// height into account would not match the expected round numbers.
const NativeVec4 CHOICE_PLAYER{f(0), f(0), f(7), f(1)};
// The value needs more than 32 bits. Cut to 32 bits it becomes 0x55667788, a different number,
// which the narrow tag case below relies on.
constexpr std::uint64_t CHOICE_FOE = 0x1122334455667788ull;

// A target setup that meets every condition as long as x is within reach. The inputs point at the
// anchors member of the same object, so a copy would still read the map of the object it was
// copied from; the tests therefore build a fresh one in place for each case.
struct ChoiceField {
    data::ActorMap anchors;
    // The three mode words differ from each other, so the word that ends up in the record shows
    // which entry was picked.
    FieldTargetInputs inputs{.player = CHOICE_PLAYER,
                             .mode = 0,
                             .mode_words = {0xA0, 0xB0, 0xC0},
                             .selection = TARGET_SELECTION_ACTIVE,
                             .layout = {{1, 2, 3, 4}},
                             .ui_flag = 6};
    // A counter of 32 is the lowest value that passes: the case with 31 below must give none.
    TargetCandidate candidate{.actor = CHOICE_FOE, .shown = 1, .hidden = 0, .counter = 32, .words = {0x11, 0x22}};
    // The player stands at the origin and the anchor has y 0, so x is also the planar distance to
    // the target.
    explicit ChoiceField(float x) {
        anchors[data::ActorKey::wide(CHOICE_FOE)] = {{x, 0.0f, 40.0f}, 150.0f};
        inputs.anchors = &anchors;
    }
};

TEST(TargetChoiceTest, TargetContextCarriesTheAnchorAndTheRecordWithinReach) {
    ChoiceField field(3000.0f);
    // Guards the setup: the distance must be exactly 3000 in native words, so that the test stands
    // on the limit itself. With the height difference of 33 included it would be about 3000.18 and
    // out of reach.
    ASSERT_EQ(data::planar_distance(CHOICE_PLAYER, {f(3000), f(0), f(40), f(1)}), f(3000));
    const NativeVec4 anchor{f(3000), f(0), f(40), f(1)};
    // The height is the anchor's separate value of 150, not its z of 40. Anchor, height, distance
    // and words appear twice, once in the context and once in the record inside it.
    const FieldTargetContext expected{
        .anchor = anchor,
        .height = f(150),
        .distance = f(3000),
        .words = {0x11, 0x22},
        .record = {.anchor = anchor, .height = f(150), .distance = f(3000), .words = {0x11, 0x22},
                   .layout = {{1, 2, 3, 4}}, .player = CHOICE_PLAYER, .mode_word = 0xA0, .ui_flag = 6}};
    EXPECT_EQ(field_target_context(field.inputs, field.candidate), expected);

    struct Mode {
        std::uint8_t mode;
        std::uint32_t word;
    };
    // Modes 2 and 3 pick crosswise: mode 2 takes the third word and mode 3 the second. Modes 1 and
    // 4 take the first, as mode 0 did above.
    for (const Mode m : {Mode{1, 0xA0}, Mode{2, 0xC0}, Mode{3, 0xB0}, Mode{4, 0xA0}}) {
        field.inputs.mode = m.mode;
        const auto context = field_target_context(field.inputs, field.candidate);
        ASSERT_TRUE(context.has_value()) << int(m.mode);
        EXPECT_EQ(context->record.mode_word, m.word) << int(m.mode);
    }
}

TEST(TargetChoiceTest, TargetContextIsNoneForEveryFailedCondition) {
    struct Case {
        const char* name;
        float x;
        void (*change)(ChoiceField&);
    };
    // Apart from the first case, x is 10 and well within reach, so the change alone must account
    // for the missing context.
    const std::vector<Case> cases{
        {"just past 3000", 3000.01f, [](ChoiceField&) {}},
        {"selection not active", 10.0f, [](ChoiceField& c) { c.inputs.selection = 1; }},
        {"candidate not shown", 10.0f, [](ChoiceField& c) { c.candidate.shown = 0; }},
        {"candidate hidden", 10.0f, [](ChoiceField& c) { c.candidate.hidden = 1; }},
        {"counter below 32", 10.0f, [](ChoiceField& c) { c.candidate.counter = 31; }},
        {"another actor", 10.0f, [](ChoiceField& c) { c.candidate.actor = CHOICE_FOE + 1; }},
        {"same value under the narrow tag",
         10.0f,
         [](ChoiceField& c) {
             // The anchor is copied out before the clear, which destroys the map's own entry.
             const data::ActorAnchor a = c.anchors.begin()->second;
             c.anchors.clear();
             c.anchors[data::ActorKey::narrow(static_cast<std::uint32_t>(CHOICE_FOE))] = a;
             // Key and candidate now hold the same number, 0x55667788, and differ in the tag
             // alone. The lookup must still miss.
             c.candidate.actor = static_cast<std::uint32_t>(CHOICE_FOE);
         }},
        {"empty table", 10.0f, [](ChoiceField& c) { c.anchors.clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChoiceField field(c.x);
        c.change(field);
        EXPECT_EQ(field_target_context(field.inputs, field.candidate), std::nullopt);
    }
}

TEST(TargetChoiceDeathTest, TargetContextNeedsTheFieldUi) {
    ChoiceField field(10.0f);
    // A missing UI flag is a broken precondition and not a failed condition: the call ends the
    // process with a message instead of returning none.
    field.inputs.ui_flag.reset();
    EXPECT_DEATH((void)field_target_context(field.inputs, field.candidate), "validated Lathrim field UI");
}

// The player faces +x; reach 20.
const InteractionBearing CHOICE_BEARING{.player = CHOICE_PLAYER, .facing = data::NATIVE_HALF_PI, .reach = f(20)};
// The starting best for a search that has found nothing: id 0 and a distance word of 10000. It
// comes back unchanged when no candidate qualifies.
constexpr InteractionBest CHOICE_NOTHING{0, data::NativeFloat{0x461C4000u}};

InteractionObject choice_object(std::uint64_t id, float x, float y, std::uint32_t margin = 0,
                                std::uint8_t targetable = 1) {
    return {.id = id, .position = {f(x), f(y), f(0), f(1)}, .radius = f(30), .margin = margin,
            .targetable = targetable};
}

// No radius is passed for a breakable; the 60 named in a case below is supplied by the search.
InteractionBreakable choice_breakable(std::uint64_t id, float x, float y, std::uint8_t broken = 0) {
    return {.id = id, .position = {f(x), f(y), f(0), f(1)}, .broken = broken};
}

TEST(TargetChoiceTest, NearestInteractionTargetKeepsTheFirstOfEqualsAndTakesOnlyStrictlyNearer) {
    struct Case {
        const char* name;
        std::vector<InteractionObject> objects;
        std::vector<InteractionBreakable> breakables;
        InteractionBearing bearing;
        InteractionBest before;
        InteractionBest expected;
    };
    // Objects are weighed before breakables, each against the best so far. With an object and a
    // breakable both at 30 the object therefore stays, while a breakable at 30 replaces an object
    // at 50. A targetable value of 2 is passed over just like 0.
    const std::vector<Case> cases{
        {"two objects at the same distance", {choice_object(1, 50, 0), choice_object(2, 0, 50)}, {}, CHOICE_BEARING,
         CHOICE_NOTHING, {1, f(50)}},
        {"an object as near as the best so far", {choice_object(1, 50, 0)}, {}, CHOICE_BEARING, {9, f(50)},
         {9, f(50)}},
        {"a breakable after the objects, nearer", {choice_object(1, 50, 0)}, {choice_breakable(5, 30, 0)},
         CHOICE_BEARING, CHOICE_NOTHING, {5, f(30)}},
        {"an object as near as a breakable", {choice_object(1, 30, 0)}, {choice_breakable(5, 0, -30)},
         CHOICE_BEARING, CHOICE_NOTHING, {1, f(30)}},
        {"untargetable objects and broken breakables are passed over",
         {choice_object(1, 10, 0, 0, 0), choice_object(2, 10, 0, 0, 2), choice_object(3, 80, 0)},
         {choice_breakable(4, 5, 0, 1)}, CHOICE_BEARING, CHOICE_NOTHING, {3, f(80)}},
        {"out of range", {choice_object(1, 1000, 0)}, {}, CHOICE_BEARING, CHOICE_NOTHING, CHOICE_NOTHING},
        {"behind: a breakable's radius of 60 reaches, an object's 30 does not",
         {choice_object(1, -125, 0)}, {choice_breakable(2, -125, 0)}, CHOICE_BEARING, CHOICE_NOTHING, {2, f(125)}},
        {"the breakables' margin word widens their reach ahead",
         {choice_object(1, 200, 0)}, {choice_breakable(2, 200, 0)},
         InteractionBearing{.player = CHOICE_PLAYER, .facing = data::NATIVE_HALF_PI, .reach = f(20),
                            .flag_margins = true},
         CHOICE_NOTHING, {2, f(200)}},
        {"an object whose margin word shuts it out",
         {choice_object(1, 10, 0, 0x8000)}, {},
         InteractionBearing{.player = CHOICE_PLAYER, .facing = data::NATIVE_HALF_PI, .reach = f(20),
                            .flag_margins = true},
         CHOICE_NOTHING, CHOICE_NOTHING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nearest_interaction_target(c.objects, c.breakables, c.bearing, c.before), c.expected);
    }
}

TEST(TargetChoiceTest, NearestPointBearingTakesTheFirstNearestPoint) {
    const data::CoordinateSpace plain{};
    // The ring is 48000 long: from 47990 to 10 the short way is 48000 - 47990 + 10 = 20.
    const data::CoordinateSpace ring{.kind = data::COORDINATE_FIELD_RING, .origin = {f(47990), f(0), f(0), f(1)}};
    const NativeVec4 origin{f(0), f(0), f(0), f(1)};
    const NativeVec4 east{f(10), f(0), f(0), f(1)};
    const NativeVec4 north{f(0), f(10), f(0), f(1)};
    const NativeFloat fallback = f(1.25f);

    // Both points are 10 away, so swapping them shows that list order decides a tie and not
    // direction.
    const std::vector<NativeVec4> ordered{east, north};
    EXPECT_EQ(nearest_point_bearing(plain, origin, ordered, fallback),
              (PointBearing{f(10), data::yaw_towards(plain, origin, east)}));
    const std::vector<NativeVec4> reversed{north, east};
    EXPECT_EQ(nearest_point_bearing(plain, origin, reversed, fallback),
              (PointBearing{f(10), data::yaw_towards(plain, origin, north)}));
    const std::vector<NativeVec4> farther_first{{f(40), f(0), f(0), f(1)}, north};
    EXPECT_EQ(nearest_point_bearing(plain, origin, farther_first, fallback).distance, f(10));
    // With no points there is no direction to compute, so the fallback angle is returned as given,
    // with a distance of 10000.
    EXPECT_EQ(nearest_point_bearing(plain, origin, {}, fallback), (PointBearing{f(10000), fallback}));

    // Across the ring's seam the points are 20 apart; a plain space measures straight across.
    const NativeVec4 near_seam{f(47990), f(0), f(0), f(1)};
    const std::vector<NativeVec4> past_seam{{f(10), f(0), f(0), f(1)}};
    EXPECT_EQ(nearest_point_bearing(ring, near_seam, past_seam, fallback).distance, f(20));
    const NativeFloat straight = nearest_point_bearing(plain, near_seam, past_seam, fallback).distance;
    EXPECT_NEAR(std::bit_cast<float>(straight.bits), 47980.0f, 0.01f);  // the table root is not exact here
}

}  // namespace
}  // namespace ostwend::client
