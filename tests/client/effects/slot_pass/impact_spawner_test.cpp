/*
 * Queues impact requests in a pool with a chosen number of free slots, runs spawn_impacts and
 * checks the shards started, the follow-ups and the random draws taken. The main table ties draw
 * counts to slot shortage for each kind of request, because skipped pieces still consume part of
 * the stream. The other tests look at the values written into the shards, the serials shared with
 * their follow-ups, and the warning for a dropped request.
 */
#include "client/effects/slot_pass/impact_spawner.hpp"

#include <gtest/gtest.h>

#include "support/effect_pool_fixture.hpp"
#include "support/log_capture.hpp"

namespace ostwend::client {
namespace {

using support::nf;

// Builds a request at the fixed point (10, 20, 30), turned by minus a quarter circle in the first
// component of b. The value travels as the raw bits of 45.0f. The default element 4 has a single
// bit set, as element impacts require.
ImpactRequest impact_request(std::uint8_t kind, std::uint64_t count, std::uint32_t element = 4) {
    return {.count = count, .a = support::npoint(10, 20, 30), .b = {nf(-1.5707964f), nf(0), nf(0), nf(1)},
            .element = element, .value = nf(45.0f).bits, .kind = kind};
}

TEST(ImpactSpawner, DrawsInTheConsolesOrderWhateverThePoolHolds) {
    // Counts follow from draws per piece. An element impact takes one draw plus one per piece: 1 +
    // 3 = 4. A stone burst takes two per piece with or without a slot: 3 * 2 = 6. Kind 8 with one
    // slot for two pieces takes 3 + 2 = 5. Mask 12 is 8 + 4, two bits, so it is dropped.
    const struct {
        const char* name;
        std::uint8_t kind;
        std::uint64_t count;
        std::uint32_t element;
        std::size_t free;
        std::uint64_t draws;
        std::size_t started;
    } cases[] = {
        {"element impact of count 0 draws once", 0, 0, 4, support::ROOMY_POOL, 1, 0},
        {"element impact, one slot", 1, 3, 16, 1, 4, 1},
        {"stone burst, empty pool: u and f per piece", 6, 3, 0, 0, 6, 0},
        {"stone burst, roomy", 6, 3, 0, support::ROOMY_POOL, 6, 3},
        {"dust burst draws f only for a placed piece", 7, 2, 0, 0, 2, 0},
        {"dust burst, roomy", 7, 2, 0, support::ROOMY_POOL, 4, 2},
        {"kind 8: three per started piece, two per skipped", 8, 2, 0, 1, 5, 1},
        {"kind 9: two per started piece, one per skipped", 9, 2, 0, 1, 3, 1},
        {"plain shards", 2, 2, 0, support::ROOMY_POOL, 2, 2},
        {"mask not one bit: dropped after its draw", 0, 5, 12, support::ROOMY_POOL, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = support::effect_pool(c.free);
        state->impacts.push_back(impact_request(c.kind, c.count, c.element));
        support::CountedLcg rng{data::LcgStream{77}};
        std::vector<EffectFollowUp> out;
        spawn_impacts(*state, rng.stream, out);
        EXPECT_EQ(rng.draws(), c.draws);
        EXPECT_EQ(support::slots_of<ImpactShardSlot>(*state).size(), c.started);
        // The queue is emptied even when a request starts nothing, so it cannot be served again on
        // a later call.
        EXPECT_TRUE(state->impacts.empty());
    }
}

TEST(ImpactSpawner, PlainShardsAttachConsecutiveSerials) {
    auto state = support::effect_pool(support::ROOMY_POOL);
    // Starting from 41 rather than 0 shows that serials come from the pool's counter. Shard and
    // follow-up must carry the same serial, since that ties the particle to its shard.
    state->serial_counter = 41;
    state->impacts.push_back(impact_request(2, 2));
    data::LcgStream rng{5};
    std::vector<EffectFollowUp> out;
    spawn_impacts(*state, rng, out);
    ASSERT_EQ(out.size(), 2u);
    const auto& first = std::get<AttachedParticleFollowUp>(out[0]);
    const auto& second = std::get<AttachedParticleFollowUp>(out[1]);
    EXPECT_EQ(first.sub_kind, ATTACHED_SINGLE);
    EXPECT_EQ(first.serial, 41u);
    EXPECT_EQ(second.serial, 42u);
    EXPECT_EQ(first.point, support::npoint(10, 20, 30));
    const auto* shard = std::get_if<ImpactShardSlot>(&state->slots[0]);
    ASSERT_NE(shard, nullptr);
    EXPECT_EQ(shard->shard.mode, 2);
    EXPECT_EQ(shard->shard.size_factor, data::NATIVE_ONE);
    EXPECT_EQ(shard->shard.serial, 41u);
}

TEST(ImpactSpawner, ElementFourPicksFromTheSameFourParticlesForBothKinds) {
    for (std::uint8_t kind : {std::uint8_t{0}, std::uint8_t{1}}) {
        for (std::uint64_t seed : {1ull, 2ull, 3ull, 99ull}) {
            SCOPED_TRACE(testing::Message() << "kind " << int(kind) << " seed " << seed);
            auto state = support::effect_pool(support::ROOMY_POOL);
            state->impacts.push_back(impact_request(kind, 1, 4));
            data::LcgStream rng{seed};
            // The copy is advanced by one step to predict the first draw, and must be taken before
            // spawn_impacts moves the real stream.
            data::LcgStream first = rng;
            data::lcg_next(first);
            std::vector<EffectFollowUp> out;
            spawn_impacts(*state, rng, out);
            const auto* shard = std::get_if<ImpactShardSlot>(&state->slots[0]);
            ASSERT_NE(shard, nullptr);
            // Bits 35 and 36 of the advanced state pick one of four particles, 134 to 137. If
            // those bits read 2, the particle is 136.
            EXPECT_EQ(shard->shard.particle, 134 + ((first.state >> 35) & 3));
            EXPECT_EQ(shard->shard.mode, kind);
        }
    }
}

TEST(ImpactSpawner, DustBurstsTakeTheirParticleModeAndTurn) {
    auto state = support::effect_pool(support::ROOMY_POOL);
    // Requests are served in queue order, so kind 8 fills slot 0 and kind 9 slot 1. Neither
    // attaches a follow-up.
    state->impacts.push_back(impact_request(8, 1));
    state->impacts.push_back(impact_request(9, 1));
    data::LcgStream rng{11};
    std::vector<EffectFollowUp> out;
    spawn_impacts(*state, rng, out);
    const auto& eight = std::get<ImpactShardSlot>(state->slots[0]).shard;
    const auto& nine = std::get<ImpactShardSlot>(state->slots[1]).shard;
    EXPECT_EQ(eight.particle, 50);
    EXPECT_EQ(eight.mode, 8);
    EXPECT_EQ(nine.particle, 54);
    EXPECT_EQ(nine.mode, 9);
    EXPECT_TRUE(out.empty());
}

TEST(ImpactSpawner, LogsTheDroppedElementImpact) {
    support::LogCapture log{"ostwend::client::impact_spawner"};
    auto state = support::effect_pool(support::ROOMY_POOL);
    // Mask 6 is 4 + 2, so it does not name a single element. The warning is expected once for the
    // request, not once for each of its two pieces.
    state->impacts.push_back(impact_request(1, 2, 6));
    data::LcgStream rng{1};
    std::vector<EffectFollowUp> out;
    spawn_impacts(*state, rng, out);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "warning element impact of kind 1 with element mask 0x6 dropped");
}

}  // namespace
}  // namespace ostwend::client
