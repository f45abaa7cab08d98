// The families the driver builds from the events alone: the wood, earth and dark bursts of kind 60, the falling
// spells of kind 48 and the waves and homing spells of kind 63.

#include "../spells/spell_recording_sink.hpp"
#include "client/effects/cinematic/cinematic_constructors.hpp"
#include "client/effects/cinematic/cinematic_queue.hpp"
#include "client/effects/cinematic/cinematic_registrations.hpp"
#include "client/effects/cinematic/homing_draw.hpp"
#include "client/effects/cinematic/homing_fx.hpp"
#include "data/scene/scene_resource.hpp"
#include "support/homing_member.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <iterator>
#include <numeric>
#include <random>
#include <string>
#include <tuple>

namespace ostwend::client {
namespace {

using data::NativeVec4;
using support::f;
namespace ce = data::cinematic_event;

// The part indexes 0..n-1 in an order fixed by the seed.
template <class Index>
std::vector<Index> shuffled_order(std::size_t n, std::uint32_t seed) {
    std::vector<Index> order(n);
    std::iota(order.begin(), order.end(), Index{0});
    std::shuffle(order.begin(), order.end(), std::mt19937(seed));
    return order;
}

NativeVec4 starts_t_at(float x, float y, float z = 0) { return {f(x), f(y), f(z), f(1)}; }

const NativeVec4 STARTS_T_ANCHOR = starts_t_at(1000, 2000, 30);
// Beside the ring's seam: the anchor lies just across it from the origin.
const NativeVec4 STARTS_T_SEAM_ORIGIN = starts_t_at(47900, 2000, 0);

// A world of its own and the two clips the bursts play, as the homing state holds them after loading.
HomingCinematicFx starts_t_state() {
    HomingCinematicFx fx;
    fx.world = data::new_cinematic_world(std::make_shared<const data::CinematicClip>(data::CinematicClip{4, false}));
    auto scene = std::make_shared<data::SceneResource>();
    scene->clips.resize(2);
    scene->clips[0].frame_count = 12;
    scene->clips[0].ends_with_minus_two = true;
    scene->clips[1].frame_count = 9;
    fx.scene = std::move(scene);
    fx.clips.emplace("ANM_x403", world::ClipCursor{.clip = 0});
    fx.clips.emplace("ANM_x605", world::ClipCursor{.clip = 1});
    return fx;
}

struct StartsTFrame {
    data::ViewFrame view{{data::COORDINATE_PLAIN, {}}, starts_t_at(20000, 0, 500), starts_t_at(30000, 0, 0)};
    data::Mt19937 generator = data::mt19937_seed(4352);
    std::vector<FieldSoundCue> cues;
    std::vector<data::CombatEffectCommand> out;

    static StartsTFrame ring() {
        StartsTFrame frame;
        frame.view.space = {data::COORDINATE_FIELD_RING, STARTS_T_SEAM_ORIGIN};
        return frame;
    }
    bool plain() const { return view.space.kind == data::COORDINATE_PLAIN; }
    void run(HomingCinematicFx& fx, std::span<const data::ServerCinematicEvent> events) {
        run_cinematic_queue(fx, events, {view, generator, cues}, out);
    }
};

// What a request without emitter specs carries.
using StartsTRequest = std::tuple<std::uint32_t, std::uint64_t, NativeVec4, std::uint8_t, std::uint8_t>;
std::vector<StartsTRequest> starts_t_requests(std::span<const ParticleRequest> requests) {
    std::vector<StartsTRequest> out;
    for (const ParticleRequest& r : requests) {
        EXPECT_TRUE(r.emitters.empty());
        out.emplace_back(r.kind, r.effect, r.position, r.action, r.value);
    }
    return out;
}

CinematicAnchor starts_t_anchor(const StartsTFrame& frame) {
    return {STARTS_T_ANCHOR, frame.plain() ? std::nullopt : std::optional<NativeVec4>{STARTS_T_SEAM_ORIGIN}};
}

SteeringInput starts_t_input(const StartsTFrame& frame) {
    return {frame.plain() ? std::nullopt : std::optional<NativeVec4>{STARTS_T_ANCHOR}, STARTS_T_ANCHOR, 0};
}

ce::Animation starts_t_animation(std::uint64_t owner, std::uint16_t effect) {
    return {owner, effect, STARTS_T_ANCHOR, STARTS_T_SEAM_ORIGIN};
}

ce::Part starts_t_wave(std::uint64_t owner, std::uint16_t effect, std::uint16_t index,
                       std::vector<std::uint32_t> words = {}) {
    return {.kind = 63, .owner = owner, .effect = effect, .part_index = index, .anchor = STARTS_T_ANCHOR,
            .origin = STARTS_T_SEAM_ORIGIN, .value = 0x1234u + index, .group_words = std::move(words),
            .part_position = starts_t_at(1000.0f + 300.0f * index, 2500, 0)};
}

ce::PointPart starts_t_falling(std::uint64_t owner, std::uint16_t effect, std::uint8_t index, std::uint8_t byte = 0) {
    return {.anchor = STARTS_T_ANCHOR, .owner = owner,
            .part_point = {f(800.0f + 150.0f * index).bits, f(2400).bits, f(10).bits}, .effect = effect,
            .part_index = index, .part_byte = byte};
}

NativeVec4 starts_t_falling_point(std::uint8_t index) { return starts_t_at(800.0f + 150.0f * index, 2400, 10); }

ce::Part starts_t_clump(std::uint64_t owner, std::uint16_t effect, std::uint16_t index, std::uint32_t model = 1) {
    ce::Part part = starts_t_wave(owner, effect, index, {model});
    part.part_position = starts_t_at(1000.0f + 90.0f * index, 2600.0f - 40.0f * index, 200);
    return part;
}

// Kind 60 starts whole in one frame: the wood burst with its clip, a tier-4 one after its two particle
// requests; the earth and dark bursts with theirs. Each program is the builder's, registered as the driver does,
// in a plain space and beside the ring's seam.
TEST(CinematicQueueStarts, AnimationEffectsStartTheirBurstsWhole) {
    struct Case {
        std::uint16_t effect;
        std::uint8_t tier;
        std::uint32_t element;  // 0: the wood burst
    } cases[] = {{251, 3, 0}, {252, 4, 0}, {203, 3, 4}, {204, 4, 4}, {283, 3, 128}, {284, 4, 128}};
    for (const bool plain : {true, false})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.effect) + (plain ? " plain" : " ring"));
            HomingCinematicFx fx = starts_t_state();
            StartsTFrame frame = plain ? StartsTFrame{} : StartsTFrame::ring();
            const std::vector<data::ServerCinematicEvent> events{starts_t_animation(7, c.effect)};
            frame.run(fx, events);
            ASSERT_TRUE(data::cinematic_owner_registered(fx.world, 7));
            data::CinematicWorld expected = data::new_cinematic_world(fx.world.clip);
            if (c.element == 0) {
                ASSERT_TRUE(register_x403_cinematic(expected, 7, build_x403_program(c.tier, starts_t_anchor(frame)),
                                                    starts_t_input(frame), data::CinematicClip{12, true}));
                EXPECT_EQ(fx.world.wood_owners.at(7), expected.wood_owners.at(7));
                EXPECT_EQ(fx.world.wood_owners.at(7).burst.rings, c.tier);
            } else {
                ASSERT_TRUE(register_x605_cinematic(expected, 7,
                                                    build_x605_program(c.tier, c.element, starts_t_anchor(frame)),
                                                    starts_t_input(frame), data::CinematicClip{9, false}));
                EXPECT_EQ(fx.world.burst_owners.at(7), expected.burst_owners.at(7));
                EXPECT_EQ(fx.world.burst_owners.at(7).burst.element, c.element);
            }
            EXPECT_EQ(fx.world.pool, expected.pool);
            const data::RingReference ring = fx.world.wood_owners.contains(7) ? fx.world.wood_owners.at(7).ring
                                                                              : fx.world.burst_owners.at(7).ring;
            EXPECT_EQ(ring.mode, plain ? data::COORDINATE_PLAIN : data::COORDINATE_FIELD_RING);
            if (!plain) EXPECT_EQ(ring.origin, STARTS_T_SEAM_ORIGIN);
            std::vector<ParticleRequest> requests;
            if (c.effect == 252) {
                requests.push_back({.kind = PARTICLE_REQUEST_WOOD, .effect = 7, .position = starts_t_at(1000, 2000, 430),
                                    .emitters = {}, .emitter = 0, .action = 0, .value = 0});
                requests.push_back({.kind = PARTICLE_REQUEST_WOOD_ACTION, .effect = 7, .position = {}, .emitters = {},
                                    .emitter = 0, .action = PARTICLE_ACTION_VALUE, .value = 1});
            }
            EXPECT_EQ(starts_t_requests(fx.pending), starts_t_requests(requests));
            EXPECT_TRUE(frame.cues.empty());
            EXPECT_EQ(fx.queue_notes.logged, 0u);

            // A second start for the running owner starts nothing more.
            frame.run(fx, events);
            EXPECT_EQ(fx.world.wood_owners.size() + fx.world.burst_owners.size(), 1u);
            EXPECT_EQ(starts_t_requests(fx.pending), starts_t_requests(requests));
        }
}

// The rise of a four-ring wood burst: its centre model grows from nothing by a third a step to 5.0 and fades in;
// a three-ring burst keeps a still model it never shows.
TEST(CinematicQueueStarts, WoodBurstCentreModelsByTier) {
    const CinematicAnchor anchor{STARTS_T_ANCHOR, std::nullopt};
    const data::WoodOwner four = build_x403_program(4, anchor);
    EXPECT_EQ(four.burst.origin, STARTS_T_ANCHOR);
    EXPECT_EQ(four.burst.centre, STARTS_T_ANCHOR);
    EXPECT_EQ(four.burst.core.position, STARTS_T_ANCHOR);
    EXPECT_EQ(four.burst.core.growth.scale, (NativeVec4{f(0), f(0), f(0), f(1)}));
    EXPECT_EQ(four.burst.core.growth.rate[0].bits, 0x3EAAAAAAu);
    EXPECT_EQ(four.burst.core.growth.fade, f(1));
    EXPECT_EQ(four.burst.core.growth.growing, 1);
    EXPECT_EQ(four.burst.core.growth.fading, 1);
    data::GrowFade growth = four.burst.core.growth;
    int steps = 0;
    while (growth.growing != 0 && steps < 100) {
        data::grow_fade_step(growth);
        ++steps;
    }
    EXPECT_EQ(steps, 16);  // the third is truncated: fifteen steps stop just short
    EXPECT_EQ(growth.scale[0], f(5));

    const data::WoodOwner three = build_x403_program(3, anchor);
    EXPECT_EQ(three.burst.rings, 3);
    EXPECT_EQ(three.burst.core.position, (NativeVec4{f(0), f(0), f(0), f(1)}));
    EXPECT_EQ(three.burst.core.growth.scale, (NativeVec4{f(1), f(1), f(1), f(1)}));
    EXPECT_EQ(three.burst.core.growth.growing, 0);
    EXPECT_EQ(three.burst.core.growth.fading, 0);
}

// Without a slot a tier-4 wood burst's particles are ended again; without its clip nothing starts (logged); an
// unlisted animation effect starts nothing.
TEST(CinematicQueueStarts, AnimationStartsWithoutASlotOrAClip) {
    HomingCinematicFx fx = starts_t_state();
    StartsTFrame frame;
    for (std::uint64_t k = 0; k < data::CINEMATIC_SLOTS; ++k)
        ASSERT_TRUE(register_point_cinematic(fx.world, 1000 + k, starts_t_at(0, 0), 3, 4));
    std::vector<data::ServerCinematicEvent> events{starts_t_animation(7, 252), starts_t_animation(8, 204)};
    // The full world stays full through the step: the ground schedulers take several steps to finish.
    frame.run(fx, events);
    EXPECT_FALSE(data::cinematic_owner_registered(fx.world, 7));
    EXPECT_FALSE(data::cinematic_owner_registered(fx.world, 8));
    std::vector<ParticleRequest> mine;
    std::ranges::copy_if(fx.pending, std::back_inserter(mine), [](const ParticleRequest& r) { return r.effect == 7; });
    ASSERT_EQ(mine.size(), 4u);
    EXPECT_EQ(mine[0].kind, PARTICLE_REQUEST_WOOD);
    for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(mine[i].kind, PARTICLE_REQUEST_WOOD_ACTION) << i;
    EXPECT_EQ(mine[1].value, 1);
    EXPECT_EQ(mine[2].action, PARTICLE_ACTION_VALUE);
    EXPECT_EQ(mine[2].value, 0);
    EXPECT_EQ(mine[3].action, PARTICLE_ACTION_FINISH);
    EXPECT_TRUE(std::ranges::none_of(fx.pending, [](const ParticleRequest& r) { return r.effect == 8; }));

    HomingCinematicFx bare = starts_t_state();
    bare.clips.clear();
    events = {starts_t_animation(7, 251), starts_t_animation(8, 283), starts_t_animation(9, 250)};
    frame.run(bare, events);
    EXPECT_TRUE(bare.world.wood_owners.empty());
    EXPECT_TRUE(bare.world.burst_owners.empty());
    EXPECT_NE(bare.queue_notes.logged, 0u);
    HomingCinematicFx unlisted = starts_t_state();
    events = {starts_t_animation(9, 250), starts_t_animation(9, 205)};
    frame.run(unlisted, events);
    EXPECT_FALSE(data::cinematic_owner_registered(unlisted.world, 9));
    EXPECT_TRUE(unlisted.pending.empty());
}

// A wave gathers its parts in any order over frames; the first part for a slot stays, and each odd part that
// fills its slot sounds at its position. Whole, it registers one bolt per part from the anchor to the part's
// position, waiting part index × 5 steps.
TEST(CinematicQueueStarts, WavesGatherTheirBoltsAndStartOnceWhole) {
    struct Case {
        std::uint16_t effect;
        std::uint16_t parts;
        std::uint8_t tier;
    } cases[] = {{259, 3, 3}, {260, 8, 4}};
    for (const bool plain : {true, false})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.effect) + (plain ? " plain" : " ring"));
            HomingCinematicFx fx = starts_t_state();
            StartsTFrame frame = plain ? StartsTFrame{} : StartsTFrame::ring();
            const auto order = shuffled_order<std::uint16_t>(c.parts, c.effect);
            std::vector<FieldSoundCue> cues;
            for (std::size_t k = 0; k < c.parts; ++k) {
                std::vector<data::ServerCinematicEvent> events{starts_t_wave(7, c.effect, order[k])};
                ce::Part again = starts_t_wave(7, c.effect, order[k]);
                again.part_position = starts_t_at(-5, -5);
                events.emplace_back(again);  // the slot is filled: ignored, and silent
                frame.run(fx, events);
                if (order[k] % 2 == 1)
                    cues.push_back({41, *starts_t_wave(7, c.effect, order[k]).part_position, CUE_WITH_OPTION, 0x43, 0});
                EXPECT_EQ(fx.world.thunder_owners.contains(7), k + 1 == c.parts);
            }
            EXPECT_EQ(frame.cues, cues);
            EXPECT_TRUE(fx.cinematic_groups.empty());
            std::vector<data::FallingThunder> bolts;
            for (std::uint16_t i = 0; i < c.parts; ++i)
                bolts.push_back(wave_bolt(STARTS_T_ANCHOR, *starts_t_wave(7, c.effect, i).part_position, 0,
                                          data::THUNDER_GROWING, i));
            data::CinematicWorld expected = data::new_cinematic_world(fx.world.clip);
            ASSERT_TRUE(register_wave_cinematic(expected, 7, build_wave_program(c.tier, starts_t_anchor(frame), bolts),
                                                starts_t_input(frame)));
            const data::ThunderOwner& wave = fx.world.thunder_owners.at(7);
            EXPECT_EQ(wave, expected.thunder_owners.at(7));
            EXPECT_EQ(wave.group.tier, c.tier);
            EXPECT_EQ(wave.group.centre, STARTS_T_ANCHOR);
            EXPECT_EQ(std::ranges::count_if(wave.group.bolts, [](const auto& b) { return b.has_value(); }), c.parts);
            EXPECT_EQ(wave.group.bolts[c.parts - 1]->delay, 5 * (c.parts - 1));
            EXPECT_EQ(wave.group.bolts[0]->fade, f(1));
        }
}

// A part past its group, a part whose repeated fields differ, and bolt words no bolt can have are dropped; the
// words a group repeats become every bolt's segment count and state.
TEST(CinematicQueueStarts, WavePartsThatDoNotBelong) {
    HomingCinematicFx fx = starts_t_state();
    StartsTFrame frame;
    ce::Part moved = starts_t_wave(8, 259, 1);
    moved.anchor = starts_t_at(1, 2, 3);
    std::vector<data::ServerCinematicEvent> events{starts_t_wave(7, 259, 3), starts_t_wave(8, 259, 0), moved,
                                                   starts_t_wave(9, 259, 0, {20, 0}), starts_t_wave(10, 259, 0, {0, 1}),
                                                   starts_t_wave(11, 258, 0)};
    frame.run(fx, events);
    EXPECT_FALSE(fx.cinematic_groups.contains({63, 7}));
    ASSERT_TRUE(fx.cinematic_groups.contains({63, 8}));
    EXPECT_FALSE(fx.cinematic_groups.at({63, 8}).slots[1].has_value());
    EXPECT_FALSE(fx.cinematic_groups.contains({63, 9}));
    EXPECT_FALSE(fx.cinematic_groups.contains({63, 10}));
    EXPECT_FALSE(fx.cinematic_groups.contains({63, 11}));
    EXPECT_NE(fx.queue_notes.logged, 0u);

    events = {starts_t_wave(12, 259, 0, {19, 2}), starts_t_wave(12, 259, 1, {19, 2}), starts_t_wave(12, 259, 2, {19, 2})};
    frame.run(fx, events);
    const data::ThunderOwner& wave = fx.world.thunder_owners.at(12);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(wave.group.bolts[i]->segment_count, 19u) << i;
        EXPECT_EQ(wave.group.bolts[i]->state, data::THUNDER_FADING) << i;
    }
}

// A falling spell's parts arrive shuffled over frames, a later part for a slot replacing its piece; once all are
// in, the pieces (the first 15 of a tier-4 group) fall round the anchor, the empty places landed. No cue.
TEST(CinematicQueueStarts, FallingPartsBuildTheirPiecesAndStartOnceWhole) {
    struct Case {
        std::uint16_t effect;
        std::uint8_t parts;
        std::uint32_t element;
    } cases[] = {{215, 8, 8}, {216, 24, 8}, {236, 24, 16}, {247, 8, 32}, {280, 24, 128}};
    for (const bool plain : {true, false})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.effect) + (plain ? " plain" : " ring"));
            HomingCinematicFx fx = starts_t_state();
            StartsTFrame frame = plain ? StartsTFrame{} : StartsTFrame::ring();
            const auto order = shuffled_order<std::uint8_t>(c.parts, c.effect);
            for (std::size_t k = 0; k < c.parts; ++k) {
                // Each slot but the last first comes with another byte and is replaced at once by its own
                // index's; the last part completes the group, so it comes once.
                std::vector<data::ServerCinematicEvent> events;
                if (k + 1 < c.parts) events.emplace_back(starts_t_falling(7, c.effect, order[k], (order[k] + 1) % 4));
                events.emplace_back(starts_t_falling(7, c.effect, order[k], order[k] % 4));
                frame.run(fx, events);
                EXPECT_EQ(fx.world.falling_owners.contains(7), k + 1 == c.parts);
            }
            EXPECT_TRUE(frame.cues.empty());
            EXPECT_TRUE(fx.cinematic_groups.empty());
            const auto element_index = static_cast<std::uint8_t>(std::countr_zero(c.element) - 3);
            const std::optional<NativeVec4> ring =
                plain ? std::nullopt : std::optional<NativeVec4>{STARTS_T_ANCHOR};
            std::vector<data::FallingPiece> pieces;
            for (std::uint8_t i = 0; i < std::min<std::uint8_t>(c.parts, 15); ++i)
                pieces.push_back(data::build_falling_piece(element_index, i % 4, i, STARTS_T_ANCHOR, ring,
                                                           starts_t_falling_point(i)));
            const CinematicAnchor anchor{STARTS_T_ANCHOR, ring};
            data::CinematicWorld expected = data::new_cinematic_world(fx.world.clip);
            ASSERT_TRUE(register_falling_cinematic(expected, 7,
                                                   build_falling_program(c.element, anchor, pieces, fx.world.clip),
                                                   starts_t_input(frame)));
            const data::FallingOwner& falling = fx.world.falling_owners.at(7);
            EXPECT_EQ(falling, expected.falling_owners.at(7));
            EXPECT_EQ(falling.falling.element, c.element);
            EXPECT_EQ(falling.clip, fx.world.clip);
            EXPECT_EQ(falling.falling.pieces[7].landing, starts_t_falling_point(7));
            EXPECT_EQ(falling.falling.pieces[7].drawn, 3);
            EXPECT_EQ(falling.falling.pieces[8].landed, c.parts == 8);
            EXPECT_EQ(falling.falling.pieces[14].landed, c.parts == 8);
        }
}

// Parts past their group, a model byte element 8 cannot draw, and parts of another anchor are dropped or ignored;
// an owner already registered takes none.
TEST(CinematicQueueStarts, FallingPartsThatDoNotBelong) {
    HomingCinematicFx fx = starts_t_state();
    StartsTFrame frame;
    ce::PointPart moved = starts_t_falling(8, 215, 1);
    moved.anchor = starts_t_at(1, 2, 3);
    std::vector<data::ServerCinematicEvent> events{starts_t_falling(7, 215, 8), starts_t_falling(8, 215, 0),
                                                   moved, starts_t_falling(9, 215, 0, 4),
                                                   starts_t_falling(10, 236, 23, 4), starts_t_falling(11, 214, 0)};
    frame.run(fx, events);
    EXPECT_FALSE(fx.cinematic_groups.contains({48, 7}));
    ASSERT_TRUE(fx.cinematic_groups.contains({48, 8}));
    EXPECT_FALSE(fx.cinematic_groups.at({48, 8}).slots[1].has_value());
    EXPECT_FALSE(fx.cinematic_groups.contains({48, 9}));
    EXPECT_TRUE(fx.cinematic_groups.contains({48, 10}));  // element 16 does not read the byte
    EXPECT_FALSE(fx.cinematic_groups.contains({48, 11}));
    EXPECT_NE(fx.queue_notes.logged, 0u);

    ASSERT_TRUE(register_point_cinematic(fx.world, 12, STARTS_T_ANCHOR, 3, 4));
    events = {starts_t_falling(12, 215, 0)};
    frame.run(fx, events);
    EXPECT_FALSE(fx.cinematic_groups.contains({48, 12}));
}

// A homing spell's parts each place a projectile at the part's position facing the anchor, sized by element and
// tier, its model kind by element and its index from the group's word, waiting (index / 2) × 5 steps; a later
// part for a slot replaces it.
TEST(CinematicQueueStarts, HomingPartsPlaceTheirProjectilesAndStartOnceWhole) {
    struct Case {
        std::uint16_t effect;
        std::uint16_t parts;
        std::uint8_t tier;
        std::uint32_t element;
        float scale;
        std::uint8_t kind;
    } cases[] = {{195, 8, 3, 4, 1.5f, 2},   {196, 15, 4, 4, 1.5f, 2},   {228, 15, 4, 16, 1.5f, 1},
                 {275, 8, 3, 128, 4.0f, 4}, {276, 15, 4, 128, 8.0f, 4}};
    for (const bool plain : {true, false})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.effect) + (plain ? " plain" : " ring"));
            HomingCinematicFx fx = starts_t_state();
            StartsTFrame frame = plain ? StartsTFrame{} : StartsTFrame::ring();
            const auto order = shuffled_order<std::uint16_t>(c.parts, c.effect);
            for (std::size_t k = 0; k < c.parts; ++k) {
                // A slot's first part is replaced by its second, but for the last, which completes the group.
                ce::Part first = starts_t_clump(7, c.effect, order[k], 3);
                first.part_position = starts_t_at(-7, -7);
                std::vector<data::ServerCinematicEvent> events;
                if (k + 1 < c.parts) events.emplace_back(first);
                events.emplace_back(starts_t_clump(7, c.effect, order[k], 3));
                frame.run(fx, events);
                EXPECT_EQ(fx.world.homing_owners.contains(7), k + 1 == c.parts);
            }
            EXPECT_TRUE(fx.cinematic_groups.empty());
            const CinematicAnchor anchor = starts_t_anchor(frame);
            std::vector<data::HomingProjectile> projectiles;
            for (std::uint16_t i = 0; i < c.parts; ++i)
                projectiles.push_back(clump_projectile(anchor, *starts_t_clump(7, c.effect, i).part_position, c.kind,
                                                       3, f(c.scale), i));
            data::CinematicWorld expected = data::new_cinematic_world(fx.world.clip);
            ASSERT_TRUE(register_clump_cinematic(expected, 7, build_clump_program(c.tier, c.element, anchor, projectiles),
                                                 starts_t_input(frame), fx.world.clip));
            const data::HomingRecord& homing = fx.world.homing_owners.at(7);
            EXPECT_EQ(homing, expected.homing_owners.at(7));
            EXPECT_EQ(homing.variant, c.tier);
            EXPECT_EQ(homing.element, c.element);
            EXPECT_EQ(homing.centre, STARTS_T_ANCHOR);
            const data::HomingProjectile& last = *homing.projectiles[c.parts - 1];
            EXPECT_EQ(last.delay, (c.parts - 1) / 2 * 5);
            EXPECT_EQ(last.position, *starts_t_clump(7, c.effect, c.parts - 1).part_position);
            EXPECT_EQ(last.scale, (NativeVec4{f(c.scale), f(c.scale), f(c.scale), f(1)}));
            EXPECT_EQ(last.element_index, c.kind);
            EXPECT_EQ(last.tag, 3);
            EXPECT_FALSE(homing.projectiles[c.parts].has_value());
        }
}

// The model word: the earth models are four, the clips take any index.
TEST(CinematicQueueStarts, HomingPartsWhoseModelWordNamesNoModelAreDropped) {
    HomingCinematicFx fx = starts_t_state();
    StartsTFrame frame;
    std::vector<data::ServerCinematicEvent> events{starts_t_clump(7, 195, 0, 4), starts_t_clump(8, 227, 0, 9),
                                                   starts_t_clump(9, 195, 8), starts_t_clump(10, 195, 0, 0x103)};
    frame.run(fx, events);
    EXPECT_FALSE(fx.cinematic_groups.contains({63, 7}));
    EXPECT_TRUE(fx.cinematic_groups.contains({63, 8}));
    EXPECT_FALSE(fx.cinematic_groups.contains({63, 9}));
    EXPECT_FALSE(fx.cinematic_groups.contains({63, 10}));
}

// Every family of this file started through the driver over the loaded homing state and stepped until the world
// is empty, in a plain space and beside the seam: its objects are listed meanwhile, and every slot is free after.
// The bursts take the value the server sends each frame for their owner.
TEST(CinematicQueueStartsEndToEnd, EachFamilyRunsToItsEndThroughTheDriver) {
    auto loaded = load_homing_cinematic_assets(support::homing_member_source());
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    enum Family { Whole, Wave, Falling, Homing, Wood, Water, PointList };
    struct Case {
        std::uint16_t effect;
        Family family;
        std::uint16_t parts;
    } cases[] = {{251, Whole, 0},   {252, Whole, 0},   {203, Whole, 0},   {204, Whole, 0},   {283, Whole, 0},
                 {284, Whole, 0},   {259, Wave, 3},    {260, Wave, 8},    {216, Falling, 24}, {236, Falling, 24},
                 {247, Falling, 8}, {280, Falling, 24}, {196, Homing, 15}, {227, Homing, 8},  {276, Homing, 15},
                 {255, Wood, 8},    {256, Wood, 96},   {219, Water, 32},  {220, Water, 128}, {287, PointList, 16},
                 {288, PointList, 18}};
    for (const bool plain : {true, false})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.effect) + (plain ? " plain" : " ring"));
            HomingCinematicFx& fx = *loaded;
            reset_homing_cinematics(fx);
            // The marks the strikes leave play the world's clip once (the synthetic member's loops).
            fx.world.clip = std::make_shared<const data::CinematicClip>(data::CinematicClip{4, false});
            StartsTFrame frame = plain ? StartsTFrame{} : StartsTFrame::ring();
            std::vector<data::ServerCinematicEvent> events;
            for (std::uint16_t i = 0; i < c.parts; ++i) {
                if (c.family == Wave) events.emplace_back(starts_t_wave(7, c.effect, i));
                if (c.family == Falling) events.emplace_back(starts_t_falling(7, c.effect, static_cast<std::uint8_t>(i), i % 4));
                if (c.family == Homing) events.emplace_back(starts_t_clump(7, c.effect, i, 2));
                if (c.family == Wood || c.family == Water || c.family == PointList) {
                    ce::Part part = starts_t_wave(7, c.effect, i);
                    part.kind = c.family == Water ? 58 : 54;
                    part.part_position.reset();
                    part.value = std::uint64_t{i * 0x9E3779B9u} | std::uint64_t{i * 0x85EBCA6Bu} << 32;
                    events.emplace_back(part);
                }
            }
            if (c.family == Whole) events.emplace_back(starts_t_animation(7, c.effect));
            frame.run(fx, events);
            ASSERT_TRUE(data::cinematic_owner_registered(fx.world, 7));
            const auto busy = [&] { return std::ranges::count_if(fx.world.pool, [](std::uint32_t e) { return e != 0; }); };
            std::size_t frames = 0;
            std::size_t outputs = 0;
            std::ptrdiff_t most = 0;
            std::size_t commands = 0;
            while (busy() != 0 && frames < 1000) {
                events = {ce::SteerSpawn{1, static_cast<std::uint32_t>(frames * 0x9E3779B9u), 7, STARTS_T_ANCHOR, 0}};
                frame.run(fx, events);
                outputs += fx.world.outputs.size();
                RecordingSpellDraws drawn;  // every visual of a step draws
                draw_homing_visuals(fx, drawn, {.no_ring = true});
                commands += frame.out.size();
                most = std::max(most, busy());
                ++frames;
            }
            EXPECT_LT(frames, 1000u);
            EXPECT_GT(outputs, 0u);
            EXPECT_GE(most, c.family == Whole ? 4 : 1);  // a burst's pieces live beside it
            EXPECT_FALSE(data::cinematic_owner_registered(fx.world, 7));
            EXPECT_TRUE(std::ranges::none_of(fx.world.globals, [](const auto& g) { return g.has_value(); }));
            if (c.family != Wave && c.family != Falling && c.family != Water) EXPECT_GT(commands + frame.cues.size(), 0u);
        }
}

}  // namespace
}  // namespace ostwend::client
