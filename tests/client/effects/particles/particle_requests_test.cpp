/*
 * Sends particle requests into a ParticleFx and reads the result from its list of instances.
 * Spawning requests append instances and take generations from the shared counter, so list order
 * and numbering can both be checked. Move and action requests add nothing; they search the
 * existing instances by effect and emitter key and change those that match. The emit functions for
 * element groups, attached particles, single element particles, records and pairs are called
 * directly and checked by definition and anchor. The death tests at the end cover arguments that
 * stop the program.
 */
#include "client/effects/particles/particle_requests.hpp"

#include "client/effects/particles/particle_spawn.hpp"
#include "data/effect/particles/particle_definitions.hpp"
#include "data/effect/particles/spawn_lists.hpp"
#include "data/native/host_single.hpp"
#include "support/particle_fx_fixture.hpp"

#include <gtest/gtest.h>

namespace ostwend::client {
namespace {

using data::native_word;

ParticleFx request_test_fx() {
    return support::sprite_particle_fx({0, 1, 8, 11, 31, 91, 102, 103, 107, 110, 112, 114, 115, 151, 152, 155});
}

// Request positions carry a fourth component of 1, while the stored anchor points have three,
// hence the separate helper below for expected values.
data::NativeVec4 request_test_point(float x, float y, float z) {
    return {native_word(x), native_word(y), native_word(z), native_word(1)};
}

data::NativeVec3 request_test_xyz(float x, float y, float z) { return {native_word(x), native_word(y), native_word(z)}; }

// The instances keep their spawn order, so the result shows both how many there are and in which
// order they were numbered.
std::vector<std::uint64_t> request_generations(const ParticleFx& fx) {
    std::vector<std::uint64_t> out;
    for (const data::ParticleInstance& i : fx.world.instances) out.push_back(i.generation);
    return out;
}

TEST(ParticleRequests, PointRequestsSpawnOneShots) {
    // The two kinds differ in definition and anchor tag: the first uses the tag for a followed
    // point, the second the one for a plain point. Both take their place from the request.
    const struct {
        std::uint32_t kind;
        std::uint64_t definition;
        std::uint8_t tag;
    } cases[] = {{PARTICLE_REQUEST_POINT, 0x73FFFC, data::ANCHOR_POINT_FOLLOW},
                 {PARTICLE_REQUEST_SPARKLE, 0xBFFFE, data::ANCHOR_POINT}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        ParticleFx fx = request_test_fx();
        admit_particle_request(fx, {.kind = c.kind, .position = request_test_point(1, 2, 3)});
        ASSERT_EQ(fx.world.instances.size(), 1u);
        EXPECT_EQ(fx.world.instances[0].definition.word, c.definition);
        EXPECT_EQ(fx.world.instances[0].attachment.target.tag, c.tag);
        EXPECT_EQ(fx.world.instances[0].attachment.target.point, request_test_xyz(1, 2, 3));
        // The counter moves by one for one particle, so a request that spent a number without
        // adding an instance would fail here.
        EXPECT_EQ(fx.generation, 1u);
    }
}

TEST(ParticleRequests, AListEndsAtItsMarker) {
    ParticleFx fx = request_test_fx();
    // The last request is a valid one behind the marker. Four requests must therefore give two
    // instances, and the second instance must be the sparkle, which shows that order is kept.
    std::vector<ParticleRequest> requests{{.kind = PARTICLE_REQUEST_POINT},
                                          {.kind = PARTICLE_REQUEST_SPARKLE},
                                          {.kind = PARTICLE_REQUEST_END},
                                          {.kind = PARTICLE_REQUEST_POINT}};
    admit_particle_requests(fx, std::move(requests));
    ASSERT_EQ(fx.world.instances.size(), 2u);
    EXPECT_EQ(fx.world.instances[1].definition.word, 0xBFFFEu);
}

TEST(ParticleRequests, WoodEmittersSpawnAtTheirPointAndStayStill) {
    ParticleFx fx = request_test_fx();
    admit_particle_request(fx, {.kind = PARTICLE_REQUEST_WOOD, .effect = 0xABC, .position = request_test_point(7, 8, 9)});
    ASSERT_EQ(fx.world.instances.size(), 1u);
    const data::ParticleInstance& i = fx.world.instances[0];
    EXPECT_EQ(i.definition.word, 0x5BFFFDu);
    EXPECT_EQ(i.patterns, 3);
    // The first input vector is the request's point and the second stays zero. Dark emitters
    // differ: the next test expects both of their vectors to be equal.
    EXPECT_EQ(i.input, (data::ParticleInput{request_test_xyz(7, 8, 9), {}}));
    EXPECT_EQ(i.attachment.target.tag, data::ANCHOR_WOOD);
    EXPECT_EQ(i.attachment.target.effect, 0xABCu);
}

TEST(ParticleRequests, DarkEmittersStopAtTheEndMarker) {
    const data::ParticleDefinition live = data::particle_resource_for(2);
    const EmitterSpec a{.key = 1, .definition = live, .point = request_test_point(1, 0, 0)};
    const EmitterSpec b{.key = 2, .definition = live, .point = request_test_point(2, 0, 0)};
    // An entry ends the list by having no definition. Its key 3 must not turn up in the results,
    // and neither may the valid entry after it.
    const EmitterSpec end{.key = 3, .definition = data::NO_PARTICLE_DEFINITION, .point = {}};
    const struct {
        const char* name;
        std::vector<EmitterSpec> entries;
        std::vector<std::uint64_t> keys;
    } cases[] = {
        {"two", {a, b}, {1, 2}},
        {"end marker before the rest", {a, end, b}, {1}},
        {"empty", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ParticleFx fx = request_test_fx();
        admit_particle_request(fx, {.kind = PARTICLE_REQUEST_DARK, .effect = 9, .emitters = c.entries});
        ASSERT_EQ(fx.world.instances.size(), c.keys.size());
        for (std::size_t k = 0; k < c.keys.size(); ++k) {
            const data::ParticleInstance& i = fx.world.instances[k];
            // Generations start at 1 in a fresh state and follow the order of the entries, so
            // position k has number k + 1.
            EXPECT_EQ(i.generation, k + 1);
            EXPECT_EQ(i.attachment.target.tag, data::ANCHOR_DARK);
            EXPECT_EQ(i.attachment.target.effect, 9u);
            EXPECT_EQ(i.attachment.target.emitter, c.keys[k]);
            EXPECT_EQ(i.input.spawn, i.input.update);
            // Dark emitters start with this byte at 1. The helper below has to clear it before
            // actions are tested.
            EXPECT_EQ(i.emitter.stopped, 1);
        }
    }
}

// Two dark emitters of effect 9 key 1, one of key 2, one of effect 8 key 1, and a wood emitter of each effect.
ParticleFx request_emitter_fx() {
    ParticleFx fx = request_test_fx();
    const data::ParticleDefinition d = data::particle_resource_for(2);
    // The order of these requests fixes the positions in the expected lists further down: 0 and 1
    // are effect 9 key 1, 2 is effect 9 key 2, 3 is effect 8 key 1, 4 is the wood emitter of
    // effect 9 and 5 that of effect 8. Adding or moving a request shifts all of those lists.
    admit_particle_request(fx, {.kind = PARTICLE_REQUEST_DARK,
                                .effect = 9,
                                .emitters = {{1, d, request_test_point(1, 0, 0)},
                                             {1, d, request_test_point(2, 0, 0)},
                                             {2, d, request_test_point(3, 0, 0)}}});
    admit_particle_request(fx, {.kind = PARTICLE_REQUEST_DARK, .effect = 8, .emitters = {{1, d, {}}}});
    admit_particle_request(fx, {.kind = PARTICLE_REQUEST_WOOD, .effect = 9});
    admit_particle_request(fx, {.kind = PARTICLE_REQUEST_WOOD, .effect = 8});
    // With the byte at 0 everywhere, a value written by an action stands out, and an emitter that
    // was wrongly left alone or wrongly touched can be told apart.
    for (data::ParticleInstance& i : fx.world.instances) i.emitter.stopped = 0;
    return fx;
}

TEST(ParticleRequests, MovesAndActionsReachEveryMatchingEmitter) {
    const data::NativeVec3 moved = request_test_xyz(50, 60, 70);
    ParticleFx fx = request_emitter_fx();
    // Effect and key must both match. Positions 0 and 1 move, position 2 has another key, position
    // 3 has the key but another effect, and the wood emitter of effect 9 is not reached by a dark
    // move.
    admit_particle_request(fx, {.kind = PARTICLE_REQUEST_DARK_MOVE, .effect = 9, .position = request_test_point(50, 60, 70),
                                .emitter = 1});
    std::vector<bool> at_moved;
    for (const data::ParticleInstance& i : fx.world.instances) at_moved.push_back(i.attachment.target.point == moved);
    EXPECT_EQ(at_moved, (std::vector<bool>{true, true, false, false, false, false}));

    // Action 6 writes the request's value into the stopped byte, action 7 sets the state to 2, and
    // action 8 changes neither. Wood actions match by effect alone, dark ones by effect and
    // emitter key. An action without a match is accepted and leaves the emitters as they were.
    const struct {
        const char* name;
        ParticleRequest request;
        std::vector<std::uint8_t> values;
        std::vector<std::uint8_t> states;
    } cases[] = {
        {"wood value", {.kind = PARTICLE_REQUEST_WOOD_ACTION, .effect = 9, .action = 6, .value = 5},
         {0, 0, 0, 0, 5, 0}, {0, 0, 0, 0, 0, 0}},
        {"wood finish", {.kind = PARTICLE_REQUEST_WOOD_ACTION, .effect = 8, .action = 7},
         {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 2}},
        {"dark value", {.kind = PARTICLE_REQUEST_DARK_ACTION, .effect = 9, .emitter = 1, .action = 6, .value = 4},
         {4, 4, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
        {"dark finish", {.kind = PARTICLE_REQUEST_DARK_ACTION, .effect = 9, .emitter = 2, .action = 7},
         {0, 0, 0, 0, 0, 0}, {0, 0, 2, 0, 0, 0}},
        {"other action", {.kind = PARTICLE_REQUEST_DARK_ACTION, .effect = 9, .emitter = 1, .action = 8, .value = 4},
         {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
        {"no match", {.kind = PARTICLE_REQUEST_WOOD_ACTION, .effect = 7, .action = 7},
         {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from new emitters, so a value or state set by one case cannot carry
        // over into the next.
        ParticleFx acted = request_emitter_fx();
        admit_particle_request(acted, c.request);
        std::vector<std::uint8_t> values, states;
        for (const data::ParticleInstance& i : acted.world.instances) {
            values.push_back(i.emitter.stopped);
            states.push_back(i.emitter.state);
        }
        EXPECT_EQ(values, c.values);
        EXPECT_EQ(states, c.states);
    }
}

TEST(ParticleRequests, ElementGroupsHoldTheirRecord) {
    // The mask picks the group: 4 and 16 give three particles each, 128 gives one, and 64 is
    // accepted but gives none.
    const struct {
        std::uint32_t mask;
        std::vector<std::uint16_t> particles;
    } cases[] = {{4, {185, 186, 187}}, {16, {87, 88, 89}}, {64, {}}, {128, {188}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        ParticleFx fx = request_test_fx();
        auto record = std::make_shared<data::AnchorRecord>();
        emit_element_group(fx, record, c.mask);
        std::vector<std::uint16_t> particles;
        for (const data::ParticleInstance& i : fx.world.instances) {
            particles.push_back(i.definition.particle());
            EXPECT_EQ(i.attachment.target.tag, data::ANCHOR_LIVING_RECORD);
        }
        EXPECT_EQ(particles, c.particles);
        EXPECT_EQ(fx.generation, c.particles.size());
        // Each instance shares ownership of the record, so the record stays alive as long as one
        // of its particles does. For mask 4 that makes the local pointer plus three instances, a
        // count of 4.
        EXPECT_EQ(record.use_count(), static_cast<long>(1 + c.particles.size()));
    }
}

TEST(ParticleRequests, AttachedParticlesSitAtTheirKey) {
    // A single request and an element request each give one particle, while the group depends on
    // the variant: 0 gives two and 3 gives one with another id. The four element cases share
    // particle id 85 and differ in their resource.
    const struct {
        const char* name;
        AttachedParticleRequest request;
        std::vector<std::pair<std::uint16_t, std::uint16_t>> particles;  // id, resource
    } cases[] = {
        {"single", {.kind = ATTACHED_SINGLE, .key = 4}, {{189, 1}}},
        {"group of variant 0", {.kind = ATTACHED_GROUP, .variant = 0, .key = 4}, {{85, 114}, {86, 151}}},
        {"group of another variant", {.kind = ATTACHED_GROUP, .variant = 3, .key = 4}, {{189, 31}}},
        {"fire", {.kind = ATTACHED_ELEMENT, .key = 4, .element_mask = 8}, {{85, 110}}},
        {"water", {.kind = ATTACHED_ELEMENT, .key = 4, .element_mask = 16}, {{85, 151}}},
        {"earth", {.kind = ATTACHED_ELEMENT, .key = 4, .element_mask = 32}, {{85, 1}}},
        {"dark", {.kind = ATTACHED_ELEMENT, .key = 4, .element_mask = 128}, {{85, 31}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ParticleFx fx = request_test_fx();
        AttachedParticleRequest r = c.request;
        // The table leaves the position out, so it is set here for each case and compared with the
        // stored anchor point below.
        r.position = request_test_point(3, 3, 3);
        emit_attached_particle(fx, r);
        std::vector<std::pair<std::uint16_t, std::uint16_t>> particles;
        for (const data::ParticleInstance& i : fx.world.instances) {
            particles.emplace_back(i.definition.particle(), i.definition.resource());
            EXPECT_EQ(i.attachment.target.tag, data::ANCHOR_POINT_STILL);
            EXPECT_EQ(i.attachment.target.point, request_test_xyz(3, 3, 3));
        }
        EXPECT_EQ(particles, c.particles);
        EXPECT_EQ(fx.generation, c.particles.size());
        // The water definition must also have its sheet flag set, which the id and resource pair
        // does not show. The name is compared through a string_view because comparing two char
        // pointers would compare addresses, not text.
        if (c.name == std::string_view{"water"}) EXPECT_TRUE(fx.world.instances[0].definition.sheet());
    }

    // Two particles share key 4 and one has key 5. The move must reach both of the first and leave
    // the third where it was.
    ParticleFx fx = request_test_fx();
    emit_attached_particle(fx, {.kind = ATTACHED_SINGLE, .key = 4});
    emit_attached_particle(fx, {.kind = ATTACHED_SINGLE, .key = 4});
    emit_attached_particle(fx, {.kind = ATTACHED_SINGLE, .key = 5});
    emit_attached_particle(fx, {.kind = ATTACHED_MOVE, .key = 4, .position = request_test_point(9, 9, 9)});
    std::vector<bool> moved;
    for (const data::ParticleInstance& i : fx.world.instances)
        moved.push_back(i.attachment.target.point == request_test_xyz(9, 9, 9));
    EXPECT_EQ(moved, (std::vector<bool>{true, true, false}));
    // A move keeps the instances and their numbers. Had it spawned anew, a generation of 4 or more
    // would appear here.
    EXPECT_EQ(request_generations(fx), (std::vector<std::uint64_t>{1, 2, 3}));
}

TEST(ParticleRequests, ElementParticlesRiseAboveTheirPoint) {
    // Each mask is a single bit that selects the resource, while the particle id stays 196. Mask
    // 16 is the one whose definition has the sheet flag set.
    const struct {
        std::uint32_t mask;
        std::uint16_t resource;
    } cases[] = {{4, 114}, {8, 110}, {16, 8}, {32, 112}, {64, 11}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        ParticleFx fx = request_test_fx();
        emit_element_particle(fx, {}, c.mask, request_test_point(10, 20, 2.5f));
        ASSERT_EQ(fx.world.instances.size(), 1u);
        const data::ParticleInstance& i = fx.world.instances[0];
        EXPECT_EQ(i.definition.particle(), 196);
        EXPECT_EQ(i.definition.resource(), c.resource);
        EXPECT_EQ(i.definition.sheet(), c.mask == 16);
        EXPECT_EQ(i.attachment.target.tag, data::ANCHOR_POINT);
        // The particle sits 40 units above the given point on the third axis: 2.5 + 40 gives 42.5.
        // The other two coordinates are passed on unchanged.
        EXPECT_EQ(i.attachment.target.point, request_test_xyz(10, 20, 42.5f));
    }
}

TEST(ParticleRequests, RecordsAndPairsSpawnOnTheirTarget) {
    ParticleFx fx = request_test_fx();
    emit_record_particle(fx, 91, request_test_point(1, 1, 1));
    ASSERT_EQ(fx.world.instances.size(), 1u);
    EXPECT_EQ(fx.world.instances[0].definition, data::particle_resource_for(91));
    EXPECT_EQ(fx.world.instances[0].attachment.target.tag, data::ANCHOR_POINT);

    // The flags' two low bits do not choose the pair.
    data::FrameTargetKey actor{};
    actor[0] = 1;
    // 0x08 and 0x0B differ in their two lowest bits, 0x0B being binary 1011. With those bits
    // cleared both are 8, so the two runs must give the same pair.
    for (const std::uint8_t flags : {std::uint8_t{0x08}, std::uint8_t{0x0B}}) {
        SCOPED_TRACE(flags);
        // The pair draws on resources that the common helper does not list, so this state gets its
        // own set of sprites.
        ParticleFx paired = support::sprite_particle_fx({1, 2, 31, 103, 107, 110, 114, 151, 152, 153, 155});
        emit_element_pair(paired, actor, flags);
        const std::vector<data::ParticleSpec> entries = data::particle_pair_for_bit(8, 0);
        // With an empty expected list, the size check and the loop below would pass even if
        // nothing had been spawned.
        ASSERT_FALSE(entries.empty());
        ASSERT_EQ(paired.world.instances.size(), entries.size());
        for (std::size_t k = 0; k < entries.size(); ++k) {
            EXPECT_EQ(paired.world.instances[k].definition, entries[k].definition);
            EXPECT_EQ(paired.world.instances[k].attachment.height_factor, entries[k].height_factor);
            EXPECT_EQ(paired.world.instances[k].attachment.target.target, actor);
        }
    }
}

TEST(ParticleRequestsDeath, CallersNeverAskForTheseShapes) {
    // One state serves the three checks, because each death statement runs in a child process and
    // leaves the parent's copy unchanged.
    ParticleFx fx = request_test_fx();
    // Record 92 lies between the accepted values 91 and 93, so the check is on single values and
    // not on a range. The parenthesis and bars are escaped because the expected text is a regular
    // expression, where they would otherwise group and separate alternatives.
    EXPECT_DEATH(emit_record_particle(fx, 92, {}), "assertion failed: matches!\\(record, 91 \\| 93 \\| 190 \\| 191");
    EXPECT_DEATH(emit_attached_particle(fx, {.kind = ATTACHED_ELEMENT, .element_mask = 64}), "wood has no attached emitter");
    // Mask 8 stops the program here, although emit_attached_particle and emit_element_particle
    // accept it. Mask 64 is the reverse case: this function takes it and emits nothing, while the
    // attached form stops on it. A caller has to know which function it feeds before passing a
    // mask on.
    EXPECT_DEATH(emit_element_group(fx, std::make_shared<data::AnchorRecord>(), 8), "entered unreachable code");
}

}  // namespace
}  // namespace ostwend::client
