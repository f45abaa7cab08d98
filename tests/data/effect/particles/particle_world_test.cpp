/*
 * Drives a ParticleWorld frame by frame and checks the state it leaves. register_with adds an
 * instance under a generation number; render_online_particles then anchors the instances, spawns
 * into a fixed pool, steps the particles, fills the draws and lists the generations it retired.
 * Pool slots point back to their instance by generation, so many checks compare an instance's live
 * count with the slots that carry its number. Random numbers come from a stream the test owns,
 * whose state also shows whether anything was drawn. The last tests work on the instance list and
 * the pool records directly.
 */
#include "data/effect/particles/particle_world.hpp"

#include "data/effect/particles/online_spawn.hpp"
#include "data/effect/particles/particle_definitions.hpp"
#include "support/counting_streams.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace ostwend::data {
namespace {

using support::f;

// Everything near the origin is in view and nearer than the distance fade's start.
const ViewFrame WORLD_TEST_VIEW{.eye = {f(0), f(-1000), f(0), f(1)}, .look_at = {f(0), f(0), f(0), f(1)}};
// Repeats the eye of WORLD_TEST_VIEW, because the render call takes the eye and the view
// separately. Keep the two equal.
const NativeVec3 WORLD_TEST_EYE{f(0), f(-1000), f(0)};

// A lookup backed by a plain map. Clearing the map between frames is how a test makes its targets
// disappear.
class WorldTestTargets final : public FrameTargetLookup {
public:
    std::map<FrameTargetKey, FrameTarget> targets;
    std::optional<FrameTarget> lookup_frame_target(const FrameTargetKey& key) const override {
        const auto it = targets.find(key);
        // An empty result stands for a target that is gone, which makes the world give up the
        // particles attached to it.
        if (it == targets.end()) return std::nullopt;
        return it->second;
    }
};

Attachment world_test_attachment(Anchor anchor, float factor = 0.0f, float offset = 0.0f, bool delay = false) {
    Attachment a;
    // The anchor is moved in, so a shared record gains no extra owner from this helper. The
    // registration test counts owners and depends on that.
    a.target = std::move(anchor);
    // The anchor is raised by height × factor + offset. With the defaults both parts are zero and
    // it stays at its point.
    a.height_factor = f(factor);
    a.height_offset = f(offset);
    a.delay = delay;
    return a;
}

ParticleDefinition world_test_definition(std::uint16_t id) {
    // Ids with the top bit set are record particles, which the table lookup does not serve here.
    // They get a fixed resource so that a test can also use record numbers without a definition.
    if (id >= 0x8000) return make_particle_definition(id, 5, false, false);
    return particle_resource_for(id);
}

// Gives null once the instance has been retired, which tests use as the sign of it. The pointer
// leads into the world's list, so fetch it again after a frame or a registration.
const ParticleInstance* world_test_instance(const ParticleWorld& world, std::uint64_t generation) {
    for (const ParticleInstance& i : world.instances)
        if (i.generation == generation) return &i;
    return nullptr;
}

// Lists the slots in ascending order. Orphans are left out because their state is not the live
// one.
std::vector<std::size_t> world_test_slots_of(const ParticleWorld& world, std::uint64_t generation) {
    std::vector<std::size_t> out;
    for (std::size_t k = 0; k < world.online.size(); ++k)
        if (world.online[k].state == PARTICLE_SLOT_LIVE && world.online[k].generation == generation) out.push_back(k);
    return out;
}

// A particle that lives on (id 15, no life limit), owned by no emitter, to occupy a pool record.
OnlineParticleSlot world_test_orphan() {
    // A stream of its own keeps the orphan from drawing on the test's stream, so filling the pool
    // leaves that stream's state untouched. It also makes all orphans alike.
    LcgStream stream{99};
    OnlineParticleSlot slot;
    // Neither free nor live: the slot cannot be taken by a spawn, and no owning instance is looked
    // up for it.
    slot.state = 3;
    slot.particle = spawn_online_particle(world_test_definition(15).word, 1, 1, {}, stream);
    return slot;
}

const NativeVec3 WORLD_TEST_POINT{f(40), f(-20), f(10)};

void world_test_frame(ParticleWorld& world, LcgStream& stream, const FrameTargetLookup& targets) {
    render_online_particles(world, WORLD_TEST_EYE, WORLD_TEST_VIEW, targets, stream);
}

// A second registration under a held generation is refused and must leave the first wholly
// unchanged, even though its definition, pattern count, input and anchor all differ.
TEST(ParticleWorld, RegistersOneInstancePerGeneration) {
    ParticleWorld world = new_particle_world();
    const ParticleInput first{.spawn = {f(1), f(2), f(3)}, .update = {f(4), f(5), f(6)}};
    // Held here so that its owner count can be read afterwards: one owner means the world kept no
    // copy from the refused call.
    auto record = std::make_shared<AnchorRecord>();
    EXPECT_TRUE(register_with(world, 7, world_test_definition(2), 1, first,
                              world_test_attachment(fixed_anchor(WORLD_TEST_POINT))));
    EXPECT_FALSE(register_with(world, 7, world_test_definition(37), 4, {},
                               world_test_attachment(record_anchor(ANCHOR_RECORD, record))));
    ASSERT_EQ(world.instances.size(), 1u);
    const ParticleInstance& kept = world.instances[0];
    EXPECT_EQ(kept.definition, world_test_definition(2));
    EXPECT_EQ(kept.input, first);
    EXPECT_EQ(kept.attachment.target.tag, ANCHOR_FIXED);
    EXPECT_EQ(kept.mask, 15);
    EXPECT_EQ(record.use_count(), 1) << "the refused attachment is dropped";
    // The spawn factor starts the accumulator, so a rate of 10 a second spawns on the first frame.
    EXPECT_EQ(kept.emitter.accumulator, particle_spawn_params(world_test_definition(2)).factor);
    EXPECT_EQ(kept.emitter.particle, 2);
    EXPECT_EQ(kept.emitter.emitted, 0);

    // Resource 86 is drawn with its animation, which must be loaded first.
    const ParticleDefinition model = world_test_definition(243);
    ASSERT_EQ(model.resource(), 86);
    // Entered under the resource number before registering, since register_with stops when the
    // animation is missing.
    world.animations[86] = {.frame_count = 12, .loops = true};
    EXPECT_TRUE(register_with(world, 8, model, 1, {}, world_test_attachment(fixed_anchor({}))));
}

TEST(ParticleWorldDeathTest, RegistrationAssertions) {
    ParticleWorld world = new_particle_world();
    // Each of these calls breaks one precondition and meets the other: here the pattern count is
    // zero while id 2 needs no animation, and below the count is fine but the animation is absent.
    EXPECT_DEATH((void)register_with(world, 1, world_test_definition(2), 0, {}, world_test_attachment(fixed_anchor({}))),
                 "assertion failed: patterns > 0");
    EXPECT_DEATH((void)register_with(world, 1, world_test_definition(243), 1, {},
                                     world_test_attachment(fixed_anchor({}))),
                 "assertion failed: definition.animation_name\\(\\).is_none\\(\\) \\|\\|\n"
                 "    self.animations.contains_key\\(&definition.resource\\)");
}

// Registers each kind of anchor, runs one frame and reads back the spawn and update points it
// wrote. Which of the two gets the raised point, the bare point or zero depends on the anchor's
// tag and, for some tags, on the particle id.
TEST(ParticleWorld, AnchorsSpawnAndFollowByTag) {
    const NativeVec3 raised{f(40), f(-20), f(15)};  // the point with the height offset of 5
    const NativeVec3 zero{};
    // The height of 100 has no effect here because the height factor is 0: 10 + 100 × 0 + 5 gives
    // the 15 expected above.
    auto record = std::make_shared<AnchorRecord>(AnchorRecord{.point = WORLD_TEST_POINT, .height = f(100)});
    struct Case {
        const char* name;
        Anchor anchor;
        std::uint16_t particle;
        NativeVec3 spawn;
        NativeVec3 update;
    };
    // For the record and moving anchors the id decides where particles spawn. An id with an
    // emitter record spawns at the anchor, while one without spawns round zero and is carried by
    // the update point. 0x8002 falls in a gap of the records and 0x8000 + 40 lies past their end,
    // so both behave like a plain id.
    const Case cases[] = {
        {"record, a plain id spawns round the origin", record_anchor(ANCHOR_RECORD, record), 2, zero, raised},
        {"record, an id with a record follows", record_anchor(ANCHOR_RECORD, record), 122, raised, raised},
        {"moving point, a flagged record particle", point_anchor(ANCHOR_POINT_FOLLOW, WORLD_TEST_POINT), 0x8009,
         raised, raised},
        {"moving point, a record slot not in use", point_anchor(ANCHOR_POINT_FOLLOW, WORLD_TEST_POINT), 0x8002,
         zero, raised},
        {"moving point, a slot past the table", point_anchor(ANCHOR_POINT_FOLLOW, WORLD_TEST_POINT), 0x8000 + 40,
         zero, raised},
        {"still point", point_anchor(ANCHOR_POINT, WORLD_TEST_POINT), 2, raised, zero},
        {"other still point", point_anchor(ANCHOR_POINT_STILL, WORLD_TEST_POINT), 2, raised, zero},
        {"dark", dark_anchor(3, 4, WORLD_TEST_POINT), 2, raised, raised},
        {"wood", wood_anchor(3, WORLD_TEST_POINT), 2, raised, zero},
        {"fixed, not raised", fixed_anchor(WORLD_TEST_POINT), 2, WORLD_TEST_POINT, WORLD_TEST_POINT},
        {"living record, not raised", record_anchor(ANCHOR_LIVING_RECORD, record), 2, WORLD_TEST_POINT, zero},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParticleWorld world = new_particle_world();
        LcgStream stream{5};
        // No case expects a nine, so a point the frame failed to overwrite shows up.
        const ParticleInput stale{.spawn = {f(9), f(9), f(9)}, .update = {f(9), f(9), f(9)}};
        ASSERT_TRUE(register_with(world, 1, world_test_definition(c.particle), 1, stale,
                                  world_test_attachment(c.anchor, 0.0f, 5.0f)));
        world_test_frame(world, stream, WorldTestTargets{});
        ASSERT_EQ(world.instances.size(), 1u);
        EXPECT_EQ(world.instances[0].input.spawn, c.spawn);
        EXPECT_EQ(world.instances[0].input.update, c.update);
        // Anchoring alone must not push the emitter into its finishing state.
        EXPECT_EQ(world.instances[0].emitter.state, 0);
    }
}

TEST(ParticleWorld, TargetAnchorsRiseInHostSinglePrecision) {
    WorldTestTargets targets;
    const FrameTargetKey key{1, 2, 3};
    targets.targets[key] = {.point = {f(10), f(20), f(0.1f)}, .height = f(1.0f)};
    // 0.1 + 0.2 and then + 0.1 round to nearest on the host; the console's truncated sums would differ.
    const NativeFloat expected = f(0.1f + (1.0f * 0.1f + 0.2f));
    // Guards the test itself. If both ways of rounding gave the same word, the checks below could
    // not tell them apart.
    ASSERT_NE(expected, native_plus(f(0.1f), native_plus(native_mul(f(1.0f), f(0.1f)), f(0.2f))));
    ParticleWorld world = new_particle_world();
    LcgStream stream{5};
    // Id 238 has an emitter record, so its particles spawn at the anchor and both points can be
    // checked against one value.
    ASSERT_TRUE(register_with(world, 1, world_test_definition(238), 1, {},
                              world_test_attachment(target_anchor(ANCHOR_TARGET_ALT, key), 0.1f, 0.2f)));
    world_test_frame(world, stream, targets);
    const NativeVec3 anchor{f(10), f(20), expected};
    EXPECT_EQ(world.instances[0].input.spawn, anchor);
    EXPECT_EQ(world.instances[0].input.update, anchor);
}

// When a target can no longer be found, a single frame must free its particles, leave them out of
// the draws and retire the emitter, without touching its neighbour.
TEST(ParticleWorld, LostTargetFreesItsParticlesInTheSameFrame) {
    WorldTestTargets targets;
    const FrameTargetKey key{9};
    targets.targets[key] = {.point = {f(0), f(0), f(0)}, .height = f(100)};
    ParticleWorld world = new_particle_world();
    LcgStream stream{11};
    ASSERT_TRUE(register_with(world, 4, world_test_definition(37), 1, {},
                              world_test_attachment(target_anchor(ANCHOR_TARGET, key), 0.5f)));
    // A second emitter that needs no target, there to show that only the lost one is affected.
    ASSERT_TRUE(register_with(world, 5, world_test_definition(2), 1, {},
                              world_test_attachment(fixed_anchor(WORLD_TEST_POINT))));
    for (int frame = 0; frame < 12; ++frame) world_test_frame(world, stream, targets);
    const ParticleInstance* held = world_test_instance(world, 4);
    ASSERT_NE(held, nullptr);
    ASSERT_GT(held->live, 0u);
    // The live count and the slots must agree before the target goes, or the empty result
    // afterwards would prove little.
    ASSERT_EQ(world_test_slots_of(world, 4).size(), held->live);
    const std::size_t others = world_test_slots_of(world, 5).size();

    targets.targets.clear();
    world_test_frame(world, stream, targets);
    EXPECT_TRUE(world_test_slots_of(world, 4).empty());
    for (const ParticleDraw& d : world.draws) EXPECT_NE(d.generation, 4u);
    // Empty and finishing, it is retired in the same spawn pass; the other emitter keeps its particles.
    EXPECT_EQ(world_test_instance(world, 4), nullptr);
    EXPECT_EQ(world.finished_generations, std::vector<std::uint64_t>{4});
    EXPECT_GE(world_test_slots_of(world, 5).size(), others);
}

// The milder counterpart of a lost target: when the record dies the emitter goes to its finishing
// state, but the instance stays and its particles may live out their time.
TEST(ParticleWorld, LivingRecordFinishesItsEmitterWhenItDies) {
    auto record = std::make_shared<AnchorRecord>(AnchorRecord{.point = WORLD_TEST_POINT, .height = f(0)});
    ParticleWorld world = new_particle_world();
    LcgStream stream{3};
    ASSERT_TRUE(register_with(world, 2, world_test_definition(37), 1, {},
                              world_test_attachment(record_anchor(ANCHOR_LIVING_RECORD, record))));
    for (int frame = 0; frame < 10; ++frame) world_test_frame(world, stream, WorldTestTargets{});
    ASSERT_EQ(world.instances[0].emitter.state, 0);
    // Copied out, because the instance itself changes in the next frame.
    const std::uint64_t live = world.instances[0].live;
    ASSERT_GT(live, 0u);
    // The attachment shares this record, so the change reaches the world without another call.
    record->alive = false;
    world_test_frame(world, stream, WorldTestTargets{});
    ASSERT_EQ(world.instances.size(), 1u);
    EXPECT_EQ(world.instances[0].emitter.state, 2);
    // Particles may expire in this frame, so the count can fall but must not rise.
    EXPECT_LE(world.instances[0].live, live) << "a finishing emitter spawns no more";
}

TEST(ParticleWorld, SpawnsAlternateBetweenFrontAndBack) {
    // Id 2 spawns three particles a frame (90 a second).
    ParticleWorld world = new_particle_world();
    // Occupying both ends moves the first free slots to 1 and to the last but one, which shows
    // that a search passes over taken records.
    world.online[0] = world_test_orphan();
    world.online[PARTICLE_POOL_SIZE - 1] = world_test_orphan();
    LcgStream stream{21};
    support::CountedLcg counted(stream);
    ASSERT_TRUE(register_with(world, 6, world_test_definition(2), 1, {},
                              world_test_attachment(fixed_anchor(WORLD_TEST_POINT))));
    render_online_particles(world, WORLD_TEST_EYE, WORLD_TEST_VIEW, WorldTestTargets{}, counted.stream);
    // The three spawns take slot 1 from the front, the last but one from the back, then slot 2.
    // The helper lists them in slot order, not in order of spawning.
    EXPECT_EQ(world_test_slots_of(world, 6), (std::vector<std::size_t>{1, 2, PARTICLE_POOL_SIZE - 2}));
    // The flag tells which end was searched last, so an odd number of searches from a new world
    // leaves it true.
    EXPECT_TRUE(world.search_from_front) << "front, back, front";
    EXPECT_EQ(world.instances[0].live, 3u);
    EXPECT_EQ(world.instances[0].emitter.emitted, 3);
    EXPECT_EQ(counted.draws(), 12u) << "four draws for each particle of id 2";
    EXPECT_EQ(world.online[1].particle.track_mask, 15);

    counted.mark();
    render_online_particles(world, WORLD_TEST_EYE, WORLD_TEST_VIEW, WorldTestTargets{}, counted.stream);
    // The flag carries over: back, front, back.
    EXPECT_EQ(world_test_slots_of(world, 6), (std::vector<std::size_t>{1, 2, 3, PARTICLE_POOL_SIZE - 4,
                                                                       PARTICLE_POOL_SIZE - 3, PARTICLE_POOL_SIZE - 2}));
    EXPECT_FALSE(world.search_from_front);
}

TEST(ParticleWorld, FullPoolLosesParticlesSilently) {
    ParticleWorld world = new_particle_world();
    // With every record taken, each spawn attempt has to fail.
    for (OnlineParticleSlot& s : world.online) s = world_test_orphan();
    const std::size_t pool = world.online.size();
    LcgStream stream{21};
    ASSERT_TRUE(register_with(world, 6, world_test_definition(2), 1, {},
                              world_test_attachment(fixed_anchor(WORLD_TEST_POINT))));
    world_test_frame(world, stream, WorldTestTargets{});
    // 21 is the seed, so the stream has not moved. A slot has to be found before any random number
    // is drawn for the particle.
    EXPECT_EQ(stream.state, 21u) << "no spawn, no draw";
    EXPECT_EQ(world.instances[0].live, 0u);
    // Failed attempts are not counted as emitted.
    EXPECT_EQ(world.instances[0].emitter.emitted, 0);
    EXPECT_TRUE(world.search_from_front) << "three failed attempts flip the search three times";
    EXPECT_EQ(world.online.size(), pool);
    EXPECT_EQ(world.draws.size(), pool) << "the orphans are still stepped and drawn";

    // One record freed: the next attempt takes it whichever end it searches from.
    world.online[700].state = PARTICLE_SLOT_FREE;
    world_test_frame(world, stream, WorldTestTargets{});
    EXPECT_EQ(world_test_slots_of(world, 6), std::vector<std::size_t>{700});
    EXPECT_EQ(world.instances[0].live, 1u);
}

TEST(ParticleWorld, DelayedInstanceIsHeldForItsFirstFrame) {
    ParticleWorld world = new_particle_world();
    LcgStream stream{8};
    const ParticleInput registered{.spawn = {f(1), f(1), f(1)}, .update = {f(2), f(2), f(2)}};
    // The last argument asks for the delay. The registered points differ from the anchor, so an
    // instance anchored too early would be noticed.
    ASSERT_TRUE(register_with(world, 3, world_test_definition(2), 1, registered,
                              world_test_attachment(fixed_anchor(WORLD_TEST_POINT), 0.0f, 0.0f, true)));
    // A copy, since the comparison after the frame needs the emitter as it was at registration.
    const EmitterState before = world.instances[0].emitter;
    world_test_frame(world, stream, WorldTestTargets{});
    const ParticleInstance& inst = world.instances[0];
    EXPECT_EQ(inst.input, registered) << "not anchored";
    EXPECT_EQ(inst.live, 0u) << "the hold flag stops the spawn count";
    EXPECT_EQ(inst.emitter, before) << "held through the spawn pass, released at the end";
    EXPECT_FALSE(inst.attachment.delay);
    EXPECT_EQ(stream.state, 8u);

    world_test_frame(world, stream, WorldTestTargets{});
    EXPECT_EQ(world.instances[0].input.spawn, WORLD_TEST_POINT);
    // Three is what id 2 spawns in an ordinary first frame, so the held frame has only been put
    // off and not made up for.
    EXPECT_EQ(world.instances[0].live, 3u);
}

TEST(ParticleWorld, FinishedEmittersRetireInOrder) {
    // Id 96 bursts one particle and ends after a frame; id 37 runs on.
    ParticleWorld world = new_particle_world();
    LcgStream stream{13};
    // The generations are registered out of numerical order on purpose. The expected 5, 3, 9
    // therefore shows that retirement follows the order of the list and does not sort.
    for (const auto& [generation, id] : std::vector<std::pair<std::uint64_t, std::uint16_t>>{
             {5, 96}, {3, 96}, {7, 37}, {9, 96}}) {
        ASSERT_TRUE(register_with(world, generation, world_test_definition(id), 1, {},
                                  world_test_attachment(fixed_anchor(WORLD_TEST_POINT))));
    }
    std::vector<std::uint64_t> finished;
    int frames = 0;
    // The limit makes a burst that never ends fail the check below instead of hanging the test.
    while (finished.empty() && frames < 100) {
        world_test_frame(world, stream, WorldTestTargets{});
        // Copied out, because the world empties its own list at the next frame.
        finished = world.finished_generations;
        ++frames;
    }
    EXPECT_EQ(finished, (std::vector<std::uint64_t>{5, 3, 9}));
    ASSERT_EQ(world.instances.size(), 1u);
    EXPECT_EQ(world.instances[0].generation, 7u);
    world_test_frame(world, stream, WorldTestTargets{});
    EXPECT_TRUE(world.finished_generations.empty()) << "emptied every frame";
}

TEST(ParticleWorld, DrawsNameTheirRecords) {
    ParticleWorld world = new_particle_world();
    // An orphan in the middle of the pool, to show that its draw is placed by slot number among
    // the emitter's.
    world.online[10] = world_test_orphan();
    LcgStream stream{2};
    ASSERT_TRUE(register_with(world, 6, world_test_definition(2), 1, {},
                              world_test_attachment(fixed_anchor(WORLD_TEST_POINT))));
    world_test_frame(world, stream, WorldTestTargets{});
    // Three spawned particles and the orphan. They come in slot order 0, 1, 10, last, although the
    // particle at the far end was the second to spawn.
    ASSERT_EQ(world.draws.size(), 4u);
    EXPECT_EQ(world.draws[0].pool_index, 0u);
    EXPECT_EQ(world.draws[1].pool_index, 1u);
    EXPECT_EQ(world.draws[2].pool_index, 10u);
    // The draw passes on the slot's own state, which sets the orphan apart from the live
    // particles.
    EXPECT_EQ(world.draws[2].slot_state, 3u);
    EXPECT_EQ(world.draws[3].pool_index, PARTICLE_POOL_SIZE - 1);
    EXPECT_EQ(world.draws[3].generation, 6u);
    EXPECT_EQ(world.draws[3].resource, world_test_definition(2).resource());
}

TEST(ParticleWorld, ModelParticlesStepWithTheirResourcesAnimation) {
    // Id 243 draws resource 86; three frames without a loop end it on its second step.
    ParticleWorld world = new_particle_world();
    // Set before registering, as resource 86 needs its animation by then.
    world.animations[86] = {.frame_count = 3, .loops = false};
    LcgStream stream{4};
    ASSERT_TRUE(register_with(world, 1, world_test_definition(243), 1, {},
                              world_test_attachment(fixed_anchor(WORLD_TEST_POINT))));
    std::vector<std::uint32_t> frames;
    for (int frame = 0; frame < 3; ++frame) {
        world_test_frame(world, stream, WorldTestTargets{});
        for (const ParticleDraw& d : world.draws) {
            // Only the first particle is followed, so any spawned into other slots do not mix
            // their frames into the list.
            if (d.pool_index != 0) continue;
            EXPECT_EQ(d.draw.kind, PARTICLE_DRAW_MODEL);
            EXPECT_EQ(d.resource, 86);
            frames.push_back(d.draw.animation_frame);
        }
    }
    // The animation frame advances by 256 a step. Three frames are rendered but slot 0 is drawn in
    // two of them, and by the end it is free.
    EXPECT_EQ(frames, (std::vector<std::uint32_t>{256, 512}));
    EXPECT_EQ(world.online[0].state, PARTICLE_SLOT_FREE);
}

TEST(ParticleWorld, CullsParticlesOutsideTheViewArc) {
    // Two emitters, one before the eye and one behind it, seen in a plain scene and across the ring's seam.
    const struct {
        const char* name;
        ViewFrame view;
        NativeVec3 eye;
        NativeVec3 behind;
    } cases[] = {
        {"plain", WORLD_TEST_VIEW, WORLD_TEST_EYE, {f(0), f(-2000), f(0)}},
        {"ring",
         // The look point and the front emitter lie past the seam; both are brought next to the origin.
         {.space = {.kind = COORDINATE_FIELD_RING, .origin = {f(0), f(47500), f(0), f(1)}},
          .eye = {f(0), f(47000), f(0), f(1)},
          .look_at = {f(0), f(500), f(0), f(1)}},
         {f(0), f(47000), f(0)},
         {f(0), f(46000), f(0)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ParticleWorld world = new_particle_world();
        LcgStream stream{6};
        ASSERT_TRUE(register_with(world, 1, world_test_definition(2), 1, {},
                                  world_test_attachment(fixed_anchor(WORLD_TEST_POINT))));
        ASSERT_TRUE(register_with(world, 2, world_test_definition(2), 1, {},
                                  world_test_attachment(fixed_anchor(c.behind))));
        // Three frames of three particles give each emitter nine, and none has expired yet.
        for (int frame = 0; frame < 3; ++frame) render_online_particles(world, c.eye, c.view, WorldTestTargets{}, stream);
        std::size_t front = 0;
        for (const ParticleDraw& d : world.draws) {
            // Any draw from the emitter behind the eye fails here.
            EXPECT_EQ(d.generation, 1u);
            ++front;
        }
        EXPECT_EQ(front, 9u);
        // Culling leaves out the draws only; the particles keep their slots and go on living.
        EXPECT_EQ(world_test_slots_of(world, 2).size(), 9u) << "culled, not freed";
    }
}

// A live slot must carry the generation of an instance in the list. Here none has number 44, and
// the frame must stop rather than step a particle without its emitter.
TEST(ParticleWorldDeathTest, LiveRecordWithoutItsEmitterStops) {
    ParticleWorld world = new_particle_world();
    world.online[3] = world_test_orphan();
    world.online[3].state = PARTICLE_SLOT_LIVE;
    world.online[3].generation = 44;
    LcgStream stream{1};
    EXPECT_DEATH(world_test_frame(world, stream, WorldTestTargets{}), "no entry found for key");
}


// Three emitters through many frames, beside a second world run in lockstep: a one-particle burst (id 96:
// one particle of life 10 that fades in and out, freed on its 16th step, its emitter retired a frame later),
// a target-anchored spray (id 2: three a frame for five frames) whose target goes at frame 20, and a delayed
// dark-anchored emitter that runs on (id 37).
TEST(ParticleWorldRun, FramesFollowTheTrace) {
    WorldTestTargets targets;
    const FrameTargetKey key{7, 7};
    targets.targets[key] = {.point = {f(-60), f(30), f(0)}, .height = f(80)};
    // Builds the same three emitters for both worlds, so that any later difference between them
    // comes from the frames themselves.
    auto make = [&] {
        ParticleWorld world = new_particle_world();
        EXPECT_TRUE(register_with(world, 1, world_test_definition(96), 1, {},
                                  world_test_attachment(fixed_anchor(WORLD_TEST_POINT))));
        EXPECT_TRUE(register_with(world, 2, world_test_definition(2), 1, {},
                                  world_test_attachment(target_anchor(ANCHOR_TARGET, key), 0.5f, 10.0f)));
        EXPECT_TRUE(register_with(world, 3, world_test_definition(37), 1, {},
                                  world_test_attachment(dark_anchor(1, 2, {f(20), f(20), f(0)}), 0.0f, 0.0f, true)));
        return world;
    };
    ParticleWorld world = make();
    ParticleWorld rerun = make();
    LcgStream stream{0x1234};
    // A second stream with the same seed. Sharing one stream would split its numbers between the
    // worlds and part them at once.
    LcgStream rerun_stream{0x1234};
    std::vector<int> burst_draw_frames;
    std::vector<std::pair<int, std::uint64_t>> finished;
    for (int frame = 0; frame < 120; ++frame) {
        SCOPED_TRACE(frame);
        // Cleared before the frame is rendered, so frame 20 is the first without the target. Both
        // worlds use this lookup and lose it together.
        if (frame == 20) targets.targets.clear();
        world_test_frame(world, stream, targets);
        world_test_frame(rerun, rerun_stream, targets);

        for (const ParticleDraw& d : world.draws)
            if (d.generation == 1) burst_draw_frames.push_back(frame);
        for (const std::uint64_t g : world.finished_generations) finished.emplace_back(frame, g);
        // Checked after each frame: an instance's live count must equal the number of live slots
        // carrying its generation, or emitters would retire too early or not at all.
        for (const ParticleInstance& inst : world.instances)
            EXPECT_EQ(world_test_slots_of(world, inst.generation).size(), inst.live) << inst.generation;
        // Draws must come in strictly rising slot order, which also rules out drawing a slot
        // twice.
        for (std::size_t i = 1; i < world.draws.size(); ++i)
            EXPECT_LT(world.draws[i - 1].pool_index, world.draws[i].pool_index);
        // A record must still be in the state its draw reports once the frame is over.
        for (const ParticleDraw& d : world.draws) EXPECT_EQ(world.online[d.pool_index].state, d.slot_state);
        if (frame < 20) {
            const ParticleInstance* spray = world_test_instance(world, 2);
            ASSERT_NE(spray, nullptr);
            // Three more in each of the first five frames: 3 after frame 0, 15 after frame 4, and
            // 15 from then on up to frame 19. All fifteen are still alive when the target goes, so
            // it is the loss that empties the emitter.
            EXPECT_EQ(spray->live, 3u * static_cast<std::uint64_t>(std::min(frame + 1, 5)));
            EXPECT_EQ(spray->emitter.state, frame < 5 ? 0 : 2);
        }
        if (frame == 0) {
            EXPECT_EQ(world_test_instance(world, 3)->live, 0u) << "held in its first frame";
        }

        // The streams are compared along with the worlds, since an extra random draw could stay
        // hidden in the particles for some frames.
        ASSERT_EQ(world.online, rerun.online);
        ASSERT_EQ(world.draws, rerun.draws);
        ASSERT_EQ(world.finished_generations, rerun.finished_generations);
        ASSERT_EQ(stream, rerun_stream);
    }
    // The burst's particle is drawn in frames 0 to 14. The next step, in frame 15, frees it
    // without a draw, and its emitter follows in frame 16.
    std::vector<int> expected_draws(15);
    for (int i = 0; i < 15; ++i) expected_draws[static_cast<std::size_t>(i)] = i;
    EXPECT_EQ(burst_draw_frames, expected_draws);
    EXPECT_EQ(finished, (std::vector<std::pair<int, std::uint64_t>>{{16, 1}, {20, 2}}));
    // Only the emitter that runs on is left, and it must still have particles.
    ASSERT_EQ(world.instances.size(), 1u);
    EXPECT_GT(world.instances[0].live, 0u);
}

}  // namespace
}  // namespace ostwend::data

namespace ostwend::data {
namespace {

// The refusal must rest on what the instance list holds now, not on the calls made to
// register_with or on the highest number seen.
TEST(ParticleWorld, RefusesEveryHeldGenerationHoweverItCameIn) {
    ParticleWorld world = new_particle_world();
    ParticleInstance pushed;  // as the one-shot spawners add instances, past register_with
    pushed.generation = 40;
    world.instances.push_back(pushed);
    // Nothing but the generation varies between the attempts, so that alone decides the result.
    const auto reg = [&](std::uint64_t g) {
        return register_with(world, g, world_test_definition(2), 1, {}, world_test_attachment(fixed_anchor({})));
    };
    EXPECT_FALSE(reg(40)) << "an instance added directly";
    EXPECT_TRUE(reg(12)) << "below the newest but not held";
    EXPECT_FALSE(reg(12));
    EXPECT_TRUE(reg(41));
    // push_back copies, so changing this object leaves the instance already in the list at 40.
    pushed.generation = 90;
    world.instances.push_back(pushed);
    EXPECT_FALSE(reg(90));

    // Retiring emitters moves the list; the held ones are still refused and the retired ones free again.
    for (ParticleInstance& i : world.instances) {
        i.emitter.stopped = 1;  // held: nothing spawns, so nothing outlives its emitter
        // Marks two of the four instances for removal, one pushed directly and one registered, so
        // the frame below retires both kinds.
        if (i.generation == 40 || i.generation == 12) i.emitter.removable = 1;
    }
    LcgStream stream{3};
    world_test_frame(world, stream, WorldTestTargets{});
    EXPECT_FALSE(reg(41));
    EXPECT_FALSE(reg(90));
    // 40 is accepted again because its instance was retired. A retired generation is not
    // remembered.
    EXPECT_TRUE(reg(40));
}

TEST(ParticleWorld, PoolRecordsAreTakenFromEachEndInTurnUntilNoneIsFree) {
    ParticleWorld world = new_particle_world();
    const std::size_t last = PARTICLE_POOL_SIZE - 1;
    // The expected slots close in from both ends, starting at the front of a new world.
    const std::vector<std::optional<std::size_t>> want{0, last, 1, last - 1};
    for (std::size_t k = 0; k < want.size(); ++k) {
        // The state and generation passed in are written to the slot that is found, which the next
        // checks read back.
        const std::optional<std::size_t> got = take_pool_record(world, k % 2, 70 + k);
        ASSERT_EQ(got, want[k]) << k;
        EXPECT_EQ(world.online[*got].state, k % 2);
        EXPECT_EQ(world.online[*got].generation, 70 + k);
    }
    EXPECT_EQ(world.free_records, PARTICLE_POOL_SIZE - 4);

    // Filled by hand: the count is stale until a search finds nothing; the side still flips on every call.
    for (OnlineParticleSlot& s : world.online) s = world_test_orphan();
    // Four searches came before these three, which makes seven. An odd number leaves the flag at
    // the front, even though the last three found nothing.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(take_pool_record(world, 0, 0), std::nullopt);
    EXPECT_EQ(world.free_records, 0u);
    EXPECT_TRUE(world.search_from_front) << "seven searches";

    world.online[900].state = PARTICLE_SLOT_FREE;
    // The slot was freed by hand, so the count still says zero. Anything that changes slot states
    // directly has to recount before the next search.
    recount_free_records(world);
    EXPECT_EQ(take_pool_record(world, 0, 0), std::optional<std::size_t>{900});
    EXPECT_EQ(take_pool_record(world, 0, 0), std::nullopt);

    // A render step counts the records its particles leave free.
    world.online[5] = world_test_orphan();
    // A particle at the end of its life, set up so that the frame frees its record by itself. Slot
    // 6 is freed by hand beside it, and with no instances in the world nothing takes either slot
    // again.
    world.online[5].particle.alive = 0;
    world.online[5].particle.life = 1;
    world.online[6].state = PARTICLE_SLOT_FREE;
    LcgStream stream{4};
    world_test_frame(world, stream, WorldTestTargets{});
    // The count kept by the world is compared with a fresh count over the whole pool, so it must
    // be right again after a frame without a call to recount_free_records.
    EXPECT_EQ(world.free_records, static_cast<std::size_t>(std::count_if(
                                      world.online.begin(), world.online.end(),
                                      [](const OnlineParticleSlot& s) { return s.state == PARTICLE_SLOT_FREE; })));
    EXPECT_GE(world.free_records, 1u);
}

}  // namespace
}  // namespace ostwend::data
