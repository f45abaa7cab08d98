/*
 * Feeds made-up server events, requests and commands to the cinematic queue and checks what comes
 * out: programs registered in the world, pending particle requests, sound cues, and commands
 * handed on. The expected programs come from calling the same constructors and registration
 * functions directly, so the comparisons are about gathering, ordering and routing rather than
 * about the arithmetic inside a program. A homing state keeps its owners, half-filled groups, tint
 * and pending requests from one frame to the next, which is why cases start from a new one. The
 * helpers share one anchor, one world clip and one wood clip, and these must stay in step for
 * expected and actual owners to compare equal.
 */
#include "client/effects/cinematic/cinematic_queue.hpp"

#include "client/effects/cinematic/cinematic_command_reader.hpp"
#include "client/effects/cinematic/cinematic_constructors.hpp"
#include "client/effects/cinematic/cinematic_registrations.hpp"
#include "client/effects/cinematic/homing_fx.hpp"
#include "data/effect/cinematic/burst_cinematic.hpp"
#include "data/effect/cinematic/wood_burst.hpp"
#include "data/scene/scene_resource.hpp"
#include "support/log_capture.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <tuple>

namespace ostwend::client {
namespace {

using data::NativeVec4;
using support::f;
namespace ce = data::cinematic_event;
namespace command = data::command;

// The fourth component is 1 throughout, so positions built here from the same x, y and z are equal
// as whole vectors.
NativeVec4 queue_t_at(float x, float y, float z = 0) { return {f(x), f(y), f(z), f(1)}; }

// The wood clip the x406 family plays, as the homing state holds it after loading.
constexpr data::CinematicClip QUEUE_T_WOOD_CLIP{12, true};

// Both clip cursors point at entry 0 of a one-clip scene, and that entry copies QUEUE_T_WOOD_CLIP.
// The expected programs are registered with the same constant, so changing the clip in one place
// alone would break the comparison.
HomingCinematicFx queue_t_state() {
    HomingCinematicFx fx;
    // The same {4, false} clip is given to the worlds in queue_t_expected and
    // queue_t_expected_water; keep the three alike.
    fx.world = data::new_cinematic_world(std::make_shared<const data::CinematicClip>(data::CinematicClip{4, false}));
    auto scene = std::make_shared<data::SceneResource>();
    scene->clips.resize(1);
    scene->clips[0].frame_count = QUEUE_T_WOOD_CLIP.frame_count;
    scene->clips[0].ends_with_minus_two = QUEUE_T_WOOD_CLIP.loop;
    fx.scene = std::move(scene);
    fx.clips.emplace("ANM_x403", world::ClipCursor{.clip = 0});
    fx.clips.emplace("ANM_x603", world::ClipCursor{.clip = 0});
    return fx;
}

// A plain space, the camera well away from the spells.
struct QueueTFrame {
    data::ViewFrame view{{data::COORDINATE_PLAIN, {}}, queue_t_at(20000, 0, 500), queue_t_at(30000, 0, 0)};
    // The generator is seeded once for each QueueTFrame, so several runs on one frame object
    // continue the same random sequence instead of repeating it.
    data::Mt19937 generator = data::mt19937_seed(4352);
    // Neither this list nor out is cleared by run itself; both are handed to the queue as the
    // previous run left them.
    std::vector<FieldSoundCue> cues;
    std::vector<data::CombatEffectCommand> out;

    void run(HomingCinematicFx& fx, std::span<const data::ServerCinematicEvent> events) {
        run_cinematic_queue(fx, events, {view, generator, cues}, out);
    }
};

// Unsigned arithmetic wraps modulo 2^32 on purpose. The multiplier is odd, so within one salt two
// different indexes cannot share a low word, and a value stored in the wrong slot differs from the
// expected one. Index 0 with salt 1 gives low 1 and high ~1 * 7 = 0xFFFFFFF2.
std::uint64_t queue_t_value(std::uint16_t index, std::uint32_t salt) {
    const std::uint32_t low = index * 0x9E3779B9u + salt;
    return std::uint64_t{low} | std::uint64_t{~low * 7u} << 32;
}

// The anchor and the zero group words are the same for all parts, because a group accepts a part
// only when these repeated fields match its own. The salt changes the value alone, which makes it
// possible to send a second, different part for one slot.
ce::Part queue_t_part(std::uint8_t kind, std::uint64_t owner, std::uint16_t effect, std::uint16_t index,
                      std::uint32_t salt = 1) {
    return {.kind = kind, .owner = owner, .effect = effect, .part_index = index, .anchor = queue_t_at(1000, 2000, 30),
            .origin = {}, .value = queue_t_value(index, salt), .group_words = {}, .part_position = std::nullopt};
}

// The program the family's constructor builds from the values, registered as the driver registers it.
data::DelayedOwner queue_t_expected(std::uint8_t kind, std::uint16_t effect, std::uint8_t tier,
                                    std::span<const std::uint64_t> values) {
    // Each slot is filled here, since the constructors take optional values and this helper stands
    // for a complete group.
    std::vector<std::optional<std::uint64_t>> parts(values.begin(), values.end());
    CinematicValues cv(parts);
    // Must equal the anchor in queue_t_part, or the expected program would be placed somewhere
    // else than the gathered one.
    const CinematicAnchor anchor{queue_t_at(1000, 2000, 30), std::nullopt};
    // Kind 54 covers three families told apart by effect id: up to 256 is x406, from 287 on is the
    // point list, and those between, such as 271 and 272, are the ring.
    const bool x406 = kind == 54 && effect <= 256;
    data::CinematicWorld world = data::new_cinematic_world(std::make_shared<const data::CinematicClip>(data::CinematicClip{4, false}));
    const SteeringInput input{std::nullopt, anchor.anchor, 0};
    // The point list is handled apart because its registration also takes cv. The check that no
    // value is left therefore comes after registration here, while the other families are checked
    // straight after their constructor.
    if (kind == 54 && effect >= 287) {
        std::optional<PointListProgram> list = build_point_list_cinematic(tier, anchor, std::nullopt, cv);
        EXPECT_TRUE(list.has_value());
        EXPECT_TRUE(register_point_list_cinematic(world, 7, std::move(list->owner), cv, input,
                                                  std::make_shared<const data::CinematicClip>(QUEUE_T_WOOD_CLIP)));
        EXPECT_EQ(cv.left(), 0u);
        return world.delayed_owners.at(7);
    }
    // The last branch takes whatever the earlier ones did not, so a kind 58 passed here would be
    // built as a ring; water bursts have to go through queue_t_expected_water.
    std::optional<DelayedProgram> program = kind == 50   ? spawn_x102_cinematic(tier, anchor, cv)
                                            : kind == 52 ? build_track_cinematic(tier, anchor, cv)
                                            : x406       ? spawn_x406_cinematic(tier, anchor, std::nullopt, cv)
                                                         : build_ring_cinematic(tier, anchor, cv);
    EXPECT_TRUE(program.has_value());
    // Nothing left means the constructor consumed exactly as many values as the group holds, which
    // ties the part count in the test table to what the family really reads.
    EXPECT_EQ(cv.left(), 0u);
    // Only x406 registers with the wood clip. Kinds 50 and 52 and the ring share the x102
    // registration.
    if (x406)
        EXPECT_TRUE(register_x406_cinematic(world, 7, std::move(program->owner), input,
                                            std::make_shared<const data::CinematicClip>(QUEUE_T_WOOD_CLIP)));
    else
        EXPECT_TRUE(register_x102_cinematic(world, 7, std::move(program->owner), input));
    // Owner 7 is the id the gathering test uses for its parts, so both sides were registered under
    // the same number.
    return world.delayed_owners.at(7);
}

// The program's clip compared by what it holds (each registration makes its own).
void queue_t_expect_owner(const data::DelayedOwner& got, data::DelayedOwner expected) {
    // Both pointers must be null or both set before the clips' contents can be compared.
    EXPECT_EQ(got.clip == nullptr, expected.clip == nullptr);
    if (got.clip && expected.clip) EXPECT_EQ(*got.clip, *expected.clip);
    // The copy borrows the expected pointer so that the comparison of whole owners does not fail
    // merely because two equal clips live at different addresses.
    data::DelayedOwner same = got;
    same.clip = expected.clip;
    EXPECT_EQ(same, expected);
}

// The water burst the constructor builds from the values, as registered.
data::WaterOwner queue_t_expected_water(std::uint8_t tier, std::span<const std::uint64_t> values) {
    std::vector<std::optional<std::uint64_t>> parts(values.begin(), values.end());
    CinematicValues cv(parts);
    const CinematicAnchor anchor{queue_t_at(1000, 2000, 30), std::nullopt};
    data::WaterOwner program = *spawn_x203_cinematic(tier, anchor, cv);
    EXPECT_EQ(cv.left(), 0u);
    data::CinematicWorld world = data::new_cinematic_world(std::make_shared<const data::CinematicClip>(data::CinematicClip{4, false}));
    // Water bursts are stored in water_owners and not in delayed_owners, hence a helper of its own
    // with a different return type.
    EXPECT_TRUE(register_x203_cinematic(world, 7, std::move(program), {std::nullopt, anchor.anchor, 0}));
    return world.water_owners.at(7);
}

// Each value family gathers its parts in any order over several frames; a part for a filled slot replaces it,
// except in kind 54, where the first stays. The program is the constructor's over the values that stood.
TEST(CinematicQueue, ValueFamiliesGatherOverFramesAndStartOnceWhole) {
    // parts is the size of the full group, so valid indexes run from 0 to parts - 1. In each pair
    // of effects the lower id is tier 3 and the higher one tier 4, for example 207 and 208.
    struct Case {
        std::uint8_t kind;
        std::uint16_t effect;
        std::uint16_t parts;
        std::uint8_t tier;
        bool replaces;
    } cases[] = {{50, 207, 48, 3, true}, {50, 208, 96, 4, true}, {52, 239, 10, 3, true},
                 {52, 240, 40, 4, true}, {54, 271, 20, 3, false}, {54, 272, 28, 4, false},
                 {54, 255, 8, 3, false},  {54, 256, 96, 4, false}, {54, 287, 16, 3, false},
                 {54, 288, 18, 4, false}, {58, 219, 32, 3, true},   {58, 220, 128, 4, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.effect));
        HomingCinematicFx fx = queue_t_state();
        QueueTFrame frame;
        std::vector<std::uint16_t> order(c.parts);
        std::iota(order.begin(), order.end(), 0);
        // Seeding with the effect id gives each case its own order, yet the same one on each run
        // with the same standard library.
        std::shuffle(order.begin(), order.end(), std::mt19937(c.effect));
        std::vector<std::uint64_t> stood(c.parts);
        // stood is the model of what the slots should hold at the end; it is corrected below when
        // a repeated part is expected to win.
        for (std::uint16_t i = 0; i < c.parts; ++i) stood[i] = queue_t_value(i, 1);
        // Three frames; the second also brings part 0 again with another value.
        const std::size_t third = c.parts / 3;
        // The last frame takes the remainder of the division. With 10 parts, third is 3 and the
        // frames bring positions 0 to 2, 3 to 5 and 6 to 9 of the shuffled order.
        for (std::size_t f = 0; f < 3; ++f) {
            std::vector<data::ServerCinematicEvent> events;
            const std::size_t end = f == 2 ? c.parts : (f + 1) * third;
            for (std::size_t k = f * third; k < end; ++k) events.emplace_back(queue_t_part(c.kind, 7, c.effect, order[k]));
            if (f == 1) {
                // order[0] already arrived in the first frame, so this hits a filled slot while
                // the group is still incomplete. It also means arrivals outnumber filled slots by
                // one: with 8 parts there are 9 events, and a start based on counting events would
                // come one part too early.
                events.emplace_back(queue_t_part(c.kind, 7, c.effect, order[0], 99));
                if (c.replaces) stood[order[0]] = queue_t_value(order[0], 99);
            }
            frame.run(fx, events);
            // The owner must be absent after the first two frames and present after the third,
            // which pins the start to the frame that fills the last slot.
            EXPECT_EQ(data::cinematic_owner_registered(fx.world, 7), f == 2);
        }
        if (c.kind == 58) {
            ASSERT_TRUE(fx.world.water_owners.contains(7));
            EXPECT_EQ(fx.world.water_owners.at(7), queue_t_expected_water(c.tier, stood));
        } else {
            ASSERT_TRUE(fx.world.delayed_owners.contains(7));
            queue_t_expect_owner(fx.world.delayed_owners.at(7), queue_t_expected(c.kind, c.effect, c.tier, stood));
        }
        // The wood spells first start their particles 400.0 above the anchor; the point list's dark emitters
        // name a particle the table does not hold, so it asks for none.
        const bool wood = c.kind == 54 && c.effect <= 256;
        // An assertion that stops the test, because pending[0] is read just below.
        ASSERT_EQ(fx.pending.size(), wood ? 1u : 0u);
        if (wood) {
            EXPECT_EQ(fx.pending[0].kind, PARTICLE_REQUEST_WOOD);
            EXPECT_EQ(fx.pending[0].effect, 7u);
            // The anchor's z is 30, so the start height is 30 + 400 = 430.
            EXPECT_EQ(fx.pending[0].position, queue_t_at(1000, 2000, 430));
        }
        // Starting a program must remove its group; a leftover one would hold the slots of an
        // owner that is already registered.
        EXPECT_TRUE(fx.cinematic_groups.empty());
        // The water burst sends no start cue.
        ASSERT_EQ(frame.cues.size(), c.kind == 58 ? 0u : 1u);
        if (c.kind != 58) EXPECT_EQ(frame.cues[0], (FieldSoundCue{56, queue_t_at(1000, 2000, 30), CUE_WITH_OPTION, 0x48, 0}));
    }
}

// The point list's dark emitters name particle 262, which the definition table does not hold: they are left out
// with one log line for the visit, and the spells play without them.
TEST(CinematicQueue, PointListEmittersOutsideTheTableAreLeftOutWithOneLogLine) {
    // The capture is set up before the frame runs so that the line logged during the run is
    // caught.
    support::LogCapture log("ostwend::client::cinematic_queue");
    HomingCinematicFx fx = queue_t_state();
    QueueTFrame frame;
    std::vector<data::ServerCinematicEvent> events;
    // 18 parts complete effect 288, so both owners start within a single frame. That is what shows
    // the log line is limited to one for the visit and not one for each owner.
    for (const std::uint64_t owner : {7u, 8u})
        for (std::uint16_t i = 0; i < 18; ++i) events.emplace_back(queue_t_part(54, owner, 288, i));
    frame.run(fx, events);
    EXPECT_TRUE(data::cinematic_owner_registered(fx.world, 7));
    EXPECT_TRUE(data::cinematic_owner_registered(fx.world, 8));
    EXPECT_TRUE(fx.pending.empty());
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    // The line names owner 0x7, the first of the two to be completed.
    EXPECT_NE(lines[0].find("a dark emitter whose particle the definition table does not hold (owner 0x7, value 262)"),
              std::string::npos);
    // Without the dark clip nothing starts.
    HomingCinematicFx bare = queue_t_state();
    bare.clips.erase("ANM_x603");
    // Owner 7's parts were added first, so cutting the list to 18 keeps exactly its complete
    // group. The missing clip is then the one thing that can hold the spell back.
    events.resize(18);
    frame.run(bare, events);
    EXPECT_FALSE(data::cinematic_owner_registered(bare.world, 7));
}

// A part for a registered owner, for an effect the family does not list, past its group, or whose repeated fields
// differ from the group's starts nothing and stores nothing.
TEST(CinematicQueue, PartsThatDoNotBelongAreIgnored) {
    HomingCinematicFx fx = queue_t_state();
    QueueTFrame frame;
    // Effect 199 registers a ground spell for owner 3, so the kind 50 part sent for owner 3 in the
    // next frame finds the owner taken, although by another kind of program.
    std::vector<data::ServerCinematicEvent> events{ce::Start{queue_t_at(0, 0), 3, 199}};
    frame.run(fx, events);
    ASSERT_TRUE(fx.world.ground_owners.contains(3));

    ce::Part moved = queue_t_part(50, 8, 207, 1);
    // Index 1 is free and valid for effect 207, so the different anchor is the only reason to
    // refuse this part.
    moved.anchor = queue_t_at(1, 2, 3);
    ce::Part worded = queue_t_part(54, 9, 271, 1);
    worded.group_words = {5};
    // The order matters: the matching part for owners 8 and 9 comes first and fixes the group's
    // shared fields, and the differing one is then measured against it. Effect 209 is not listed
    // for kind 50, and index 48 is one past the end, as effect 207 has slots 0 to 47.
    events = {queue_t_part(50, 3, 207, 0), queue_t_part(50, 4, 209, 0), queue_t_part(50, 5, 207, 48),
              queue_t_part(50, 8, 207, 0), moved, queue_t_part(54, 9, 271, 0), worded};
    frame.run(fx, events);
    // Groups are keyed by kind and owner together, so the lookups need both.
    EXPECT_FALSE(fx.cinematic_groups.contains({50, 3}));
    EXPECT_FALSE(fx.cinematic_groups.contains({50, 4}));
    EXPECT_FALSE(fx.cinematic_groups.contains({50, 5}));
    ASSERT_TRUE(fx.cinematic_groups.contains({50, 8}));
    const auto& slots = fx.cinematic_groups.at({50, 8}).slots;
    // One filled slot is the accepted index 0; a count of 2 would mean the part with the moved
    // anchor had been stored.
    EXPECT_EQ(std::ranges::count_if(slots, [](const auto& s) { return s.has_value(); }), 1);
    EXPECT_FALSE(fx.cinematic_groups.at({54, 9}).slots[1].has_value());
}

// Kind 46 starts a ground scheduler at tiers 3 and 4 only, its element by the id's group of four.
TEST(CinematicQueue, PointStartsTakeTierAndElementFromTheId) {
    // The pair in started is tier and element code. The rows fit a tier of (id - 197) % 4 + 1: 212
    // gives 15 % 4 + 1 = 4 and starts, while 265 gives 68 % 4 + 1 = 1 and does not.
    struct Case {
        std::uint16_t effect;
        std::optional<std::pair<std::uint8_t, std::uint32_t>> started;
    } cases[] = {{197, std::nullopt}, {198, std::nullopt}, {199, {{3, 4}}}, {212, {{4, 8}}},
                 {231, {{3, 16}}},    {244, {{4, 32}}},    {263, {{3, 64}}}, {265, std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.effect);
        HomingCinematicFx fx = queue_t_state();
        QueueTFrame frame;
        const std::vector<data::ServerCinematicEvent> events{ce::Start{queue_t_at(5, 6), 11, c.effect}};
        frame.run(fx, events);
        // Compares presence in both directions, so a spell that starts when it should not fails as
        // well as one that is missing.
        ASSERT_EQ(fx.world.ground_owners.contains(11), c.started.has_value());
        if (!c.started) continue;
        EXPECT_EQ(fx.world.ground_owners.at(11).schedule.tier, c.started->first);
        EXPECT_EQ(fx.world.ground_owners.at(11).code, c.started->second);
    }
}

// The defaults describe a command with no effect at all, so a row written as {} asserts that the
// command was dropped: nothing handed on, no cue, no request, the default tint and no flash.
struct RouteExpect {
    bool handed = false;
    std::vector<FieldSoundCue> cues;
    std::vector<ParticleRequest> requests;
    HomingTint tint{};
    std::size_t flashes = 0;
};

// Effect 77 is the owner passed to route_cinematic_command in the test below; the two numbers have
// to match.
ParticleRequest queue_t_request(std::uint32_t kind, std::uint8_t action = 0, std::uint8_t value = 0,
                                const NativeVec4& at = {}, std::uint64_t emitter = 0) {
    return {.kind = kind, .effect = 77, .position = at, .emitters = {}, .emitter = emitter, .action = action, .value = value};
}

// Every variant of the command table: carried out by the driver, handed on unchanged, or dropped.
TEST(CinematicQueue, CommandsAreCarriedOutHandedOnOrDropped) {
    // a and b differ in each of x, y and z so that a row shows which of a command's two positions
    // ended up in which cue.
    const NativeVec4 a = queue_t_at(1, 2, 3);
    const NativeVec4 b = queue_t_at(4, 5, 6);
    const HomingTint started{5, CINEMATIC_TINT_FADE, CINEMATIC_TINT_COLOUR};
    const auto cue = [](std::uint64_t s, const NativeVec4& at, std::uint8_t tag = 0, std::uint8_t value = 0) {
        return FieldSoundCue{s, at, tag, value, 0};
    };
    struct Case {
        const char* name;
        data::CombatEffectFields fields;
        RouteExpect expect;
    };
    // Packed sound words carry the tag in the low byte and the value in the next: 0x3401 becomes
    // tag 1, value 0x34. Cue order counts, as in the tier 4 row, where 56 comes before 41 and 68.
    // A command can do two things, like the tint and shake, which sets the tint and is still
    // handed on whole. Commands with a three-word position get 1 as the fourth word, which is why
    // their cues equal a.
    const Case cases[] = {
        {"0 impact", command::Impact0{3, 16, a, 1, 2}, {.handed = true}},
        {"0 ground fade", command::Impact0{3, 16, a, 2, 2}, {}},
        {"0 corner 4", command::Impact0{3, 16, a, 0, 4}, {}},
        {"0 idle", command::Idle0{1}, {}},
        {"0 tint", command::Tint0{5}, {.tint = started}},
        {"1 sound", command::Sound1{90, 0x3401, a}, {.cues = {cue(90, a, 1, 0x34)}}},
        {"1 particle", command::Particle1{a}, {.requests = {queue_t_request(PARTICLE_REQUEST_POINT, 0, 0, a)}}},
        {"1 flash", command::Flash1{}, {.flashes = 1}},
        {"2 burst", command::Burst2{0, 1, a, {}, 9, {}}, {.handed = true}},
        {"2 flash burst", command::Burst2{1, 1, a, {}, 9, {}}, {}},
        {"3 sparkle", command::Particle3{a}, {.requests = {queue_t_request(PARTICLE_REQUEST_SPARKLE, 0, 0, a)}}},
        {"3 sound", command::Sound3{70, a, 1, 9}, {.cues = {cue(70, a, 1, 9)}}},
        {"4 sound", command::Sound4{a}, {.cues = {cue(56, a)}}},
        {"4 word", command::Word4{8, a}, {.cues = {cue(67, a)}}},
        {"4 action", command::Action4{7, 3, {}}, {.requests = {queue_t_request(PARTICLE_REQUEST_WOOD_ACTION, 7, 3)}}},
        {"4 idle", command::Idle4{5}, {}},
        {"5 action", command::Action5{6, 2, 0, 4},
         {.requests = {queue_t_request(PARTICLE_REQUEST_DARK_ACTION, 6, 2, {}, 4)}}},
        {"6 shake", command::Shake6{0x0002'0A01}, {.handed = true}},
        {"6 sound", command::Sound6{a, 44, 3}, {.cues = {cue(44, a, 1, 3)}}},
        {"6 idle", command::Idle6{1, {}}, {}},
        {"7 shake", command::Shake7{0, 2, 10}, {.handed = true}},
        {"7 particle", command::Particle7{}, {.requests = {queue_t_request(PARTICLE_REQUEST_WOOD_ACTION, 6, 0)}}},
        {"8 owner", command::Owner8{},
         {.requests = {queue_t_request(PARTICLE_REQUEST_WOOD_ACTION, 6, 0), queue_t_request(PARTICLE_REQUEST_WOOD_ACTION, 7, 0)}}},
        {"9 sound", command::Sound9{a}, {.cues = {cue(56, a)}}},
        {"9 values", command::Values9{1, {}, {}}, {.handed = true}},
        {"9 unlisted", command::Values9{3, {}, {}}, {}},
        {"10 sound", command::Sound10{4, a}, {.cues = {cue(57, a)}}},
        {"10 impact", command::Impact10{128, a, b}, {.handed = true, .cues = {cue(69, a)}}},
        {"10 bad element", command::Impact10{8, a, b}, {}},
        {"11 cues tier 4", command::Cues11{4, a, b}, {.cues = {cue(56, a, 1, 0x48), cue(41, b, 1, 0x43), cue(68, b)}}},
        {"11 cues tier 3", command::Cues11{3, a, b}, {.cues = {cue(41, b, 1, 0x43), cue(68, b)}}},
        {"11 particle", command::Particle11{b}, {.handed = true}},
        {"11 tint", command::Tint11{5}, {.tint = started}},
        {"11 shake", command::Shake11{{0, 2, 20, 2}}, {.handed = true}},
        {"12 impact", command::Impact12{1, 2, 4, a, b}, {.handed = true}},
        {"13 impact", command::Impact13{1, 2, a, b}, {.handed = true}},
        {"14 tint clear", command::Tint14{0}, {}},
        {"14 tint kept", command::Tint14{-1}, {}},
        {"15 element sound", command::ElementSound15{32, {f(1), f(2), f(3)}}, {.cues = {cue(67, a)}}},
        {"15 element bad", command::ElementSound15{8, {f(1), f(2), f(3)}}, {}},
        {"15 sound", command::Sound15{12, 0x0501, {f(1), f(2), f(3)}}, {.cues = {cue(12, a, 1, 5)}}},
        {"15 idle", command::Idle15{}, {}},
        {"15 particle", command::Particle15{a}, {.handed = true}},
        {"15 tint and shake", command::TintShake15{5, 0x0002'1400}, {.handed = true, .tint = started}},
        {"15 block", command::Block15{3, 16, 2, {}}, {.handed = true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Needed for each row, since a tint, flash or request from the previous command would
        // otherwise be counted again.
        HomingCinematicFx fx = queue_t_state();
        std::vector<FieldSoundCue> cues;
        std::vector<data::CombatEffectCommand> out;
        // Kept unchanged so that the handed-on command can be compared with the very one that went
        // in.
        const data::CombatEffectCommand raised{c.fields};
        route_cinematic_command(fx, cues, 77, raised, out);
        if (c.expect.handed) {
            ASSERT_EQ(out.size(), 1u);
            EXPECT_EQ(out[0], raised);
        } else {
            EXPECT_TRUE(out.empty());
        }
        EXPECT_EQ(cues, c.expect.cues);
        // Equal sizes are required before the loop, which indexes both lists with the same k.
        ASSERT_EQ(fx.pending.size(), c.expect.requests.size());
        for (std::size_t k = 0; k < fx.pending.size(); ++k) {
            const ParticleRequest& got = fx.pending[k];
            const ParticleRequest& want = c.expect.requests[k];
            // The emitter lists are left out of the tie and must simply be empty, as none of these
            // commands brings any.
            EXPECT_EQ(std::tie(got.kind, got.effect, got.position, got.emitter, got.action, got.value),
                      std::tie(want.kind, want.effect, want.position, want.emitter, want.action, want.value));
            EXPECT_TRUE(got.emitters.empty());
        }
        // Clearing and keeping both leave the default tint on a new state, so these rows cannot
        // tell 0 from -1; TintHoldsAndFlashChannels does that on a running tint.
        EXPECT_EQ(fx.tint, c.expect.tint);
        // A channel counts as started when its flags are not zero. The cast is there because
        // count_if returns a signed count.
        EXPECT_EQ(std::ranges::count_if(fx.flash_channels.channels, [](const auto& ch) { return ch.flags != 0; }),
                  static_cast<std::ptrdiff_t>(c.expect.flashes));
    }
}

// A positive hold restarts the whole tint, -1 leaves it as it is, and 0 clears the hold while fade
// and colour stay. The flash part then checks that repeated starts fill the channels with
// identical values.
TEST(CinematicQueue, TintHoldsAndFlashChannels) {
    HomingCinematicFx fx = queue_t_state();
    apply_cinematic_tint(fx, 5);
    EXPECT_EQ(fx.tint, (HomingTint{5, 6, 0x50808080u}));
    // Moved off its starting value of 6 by hand, so that a call which wrongly restarted the fade
    // would be noticed.
    fx.tint.fade = 3;
    apply_cinematic_tint(fx, -1);
    EXPECT_EQ(fx.tint, (HomingTint{5, 3, 0x50808080u}));
    apply_cinematic_tint(fx, 0);
    EXPECT_EQ(fx.tint, (HomingTint{0, 3, 0x50808080u}));

    // After five starts the loop below expects each channel to be in use, not just the first.
    for (int k = 0; k < 5; ++k) start_cinematic_flash(fx);
    for (const data::ScreenEffectChannel& ch : fx.flash_channels.channels) {
        EXPECT_EQ(ch.flags, 3);
        // Start and target differ in the top byte alone, 0x80 against 0x00; the lower three bytes
        // stay E0FFFF for the whole flash.
        EXPECT_EQ(ch.start_colour, 0x80E0FFFFu);
        EXPECT_EQ(ch.target_colour, 0x00E0FFFFu);
        EXPECT_EQ(ch.duration, 15);
        EXPECT_EQ(ch.rect[2], f(512));
        EXPECT_EQ(ch.rect[3], f(384));
    }
}

// The world's requests as the programs build them read back as the commands of their kind.
TEST(CinematicQueue, RequestsReadBackAsTheirCommands) {
    const NativeVec4 a = queue_t_at(7, 8, 9);
    data::BurstItem sound;
    sound.tag = 2;
    sound.position = a;
    sound.sound_id = 0x1234;
    sound.sound_byte = 5;
    // Only the tag is set, so the 0, 2 and 10 expected in Shake7 do not come from fields filled in
    // here.
    data::WoodItem shake;
    shake.tag = 5;
    data::CinematicRequest ground;
    // Byte 0 selects the command group: 0 reads back as Impact0 or Tint0 and 255 as End. The
    // remaining fields map onto Impact0 in order: byte 1 gives 4, word 1 gives 16, the quad gives
    // a, and bytes 25 and 26 give 1 and 3.
    ground.bytes[0] = 0;
    ground.bytes[1] = 4;
    data::set_request_word(ground, 1, 16);
    data::set_request_quad(ground, 2, a);
    ground.bytes[25] = 1;
    ground.bytes[26] = 3;
    // Copied after ground is complete, so it still carries the impact's fields. Setting byte 24 to
    // 2 turns it into a tint, whose value is taken from word 7, and the leftovers must not matter.
    data::CinematicRequest tint = ground;
    tint.bytes[24] = 2;
    data::set_request_word(tint, 7, 20);
    data::CinematicRequest end;
    end.bytes[0] = 255;
    data::CinematicRequest unknown;
    // With 10 in byte 0 and 2 in word 2 the reader has no command to return, so the result is
    // empty instead of a default command.
    unknown.bytes[0] = 10;
    data::set_request_word(unknown, 2, 2);
    struct Case {
        const char* name;
        data::CinematicRequest request;
        std::optional<data::CombatEffectFields> fields;
    } cases[] = {
        {"burst sound", data::burst_item_request(sound), command::Sound6{a, 0x1234, 5}},
        {"wood shake", data::wood_item_request(shake), command::Shake7{0, 2, 10}},
        {"ground impact", ground, command::Impact0{4, 16, a, 1, 3}},
        {"ground tint", tint, command::Tint0{20}},
        {"end", end, command::End{}},
        {"falling cue", unknown, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<data::CombatEffectCommand> read = read_cinematic_command(c.request);
        // Stops the test on a mismatch, so the expected fields are dereferenced below only when
        // both sides hold a value.
        ASSERT_EQ(read.has_value(), c.fields.has_value());
        if (read) EXPECT_EQ(read->fields, *c.fields);
    }
}

// An empty frame still steps the world: a registered point spell runs, its commands come out, and the queue is
// left empty. Unknown event kinds are dropped without stopping the frame.
TEST(CinematicQueue, EmptyFramesStepTheWorldAndBadKindsAreDropped) {
    HomingCinematicFx fx = queue_t_state();
    QueueTFrame frame;
    // Registered straight into the world, without an event, so that whatever comes out later is
    // due to stepping alone.
    ASSERT_TRUE(register_point_cinematic(fx.world, 5, queue_t_at(0, 0), 4, 16));
    std::size_t handed = 0;
    // A scheduled spell need not raise a command in each frame, so the output is summed over 200
    // frames and only has to be above zero.
    for (int k = 0; k < 200; ++k) {
        frame.run(fx, {});
        handed += frame.out.size();
    }
    EXPECT_GT(handed, 0u);
    EXPECT_TRUE(fx.queue_commands.empty());

    // Kind 51 is not one the queue gathers. It is placed before a valid part for the same owner,
    // so the stored group proves that the loop went on after dropping it.
    ce::Part bad = queue_t_part(51, 6, 207, 0);
    const std::vector<data::ServerCinematicEvent> events{bad, queue_t_part(50, 6, 207, 0)};
    frame.run(fx, events);
    EXPECT_TRUE(fx.cinematic_groups.contains({50, 6}));
    EXPECT_NE(fx.queue_notes.logged, 0u);
}

// A spawn value steered in for an owner that no program takes is dropped and logged, and the frame goes on.
TEST(CinematicQueue, SteeringMovesRegisteredOwnersOnly) {
    HomingCinematicFx fx = queue_t_state();
    QueueTFrame frame;
    std::vector<std::uint64_t> values(48);
    for (std::uint16_t i = 0; i < 48; ++i) values[i] = queue_t_value(i, 1);
    std::vector<std::optional<std::uint64_t>> parts(values.begin(), values.end());
    CinematicValues cv(parts);
    // 48 values at tier 3 are what effect 207 supplies when its group is complete; building the
    // program directly skips the gathering and leaves steering as the subject.
    std::optional<DelayedProgram> program = spawn_x102_cinematic(3, {queue_t_at(0, 0), std::nullopt}, cv);
    ASSERT_TRUE(program);
    ASSERT_TRUE(register_x102_cinematic(fx.world, 4, std::move(program->owner), {std::nullopt, queue_t_at(0, 0), 0}));
    // The first event steers owner 4, which is registered. The second names owner 12, which is
    // not, and must not stop the events after it.
    const std::vector<data::ServerCinematicEvent> events{ce::Steer{49, 4, queue_t_at(50, 60), 1},
                                                         ce::Steer{49, 12, queue_t_at(70, 80), 1},
                                                         ce::SteerSpawn{1, 9, 4, queue_t_at(50, 60), 1}};
    frame.run(fx, events);
    // The steered position and its flag are read after a full frame, so they must outlast the
    // world step that belongs to the same run.
    EXPECT_EQ(fx.world.delayed_owners.at(4).moved_position, queue_t_at(50, 60));
    EXPECT_TRUE(fx.world.delayed_owners.at(4).moved);
    EXPECT_NE(fx.queue_notes.logged, 0u);  // nothing took the spawn value
}

}  // namespace
}  // namespace ostwend::client
