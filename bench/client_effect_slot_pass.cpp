// The effect slot pass and the spawners over a busy pool: 500 slots with 300 live effects of mixed variants,
// 40 hit events and 20 impact requests a frame over the field's families (goal: under 0.3 ms on one core, nothing
// allocated once warm).

#include <benchmark/benchmark.h>

#include <vector>

#include "client/effects/hit_spawner/hit_spawner.hpp"
#include "client/effects/slot_pass/effect_slot_pass.hpp"
#include "client/effects/slot_pass/slot_families.hpp"
#include "support/effect_pool_fixture.hpp"

#include "allocation_counter.hpp"

namespace ostwend::client {
namespace {

using support::npoint;

// Times one frame of the slot pass followed by the hit spawner over a pool that is refilled before
// each run. pass_bench_refill restores the slots, particles and event queues with the clock
// stopped, then the lambda runs both stages on the same state, random stream and sound list.
// Buffers are reserved up front and merely cleared between frames. After the timed loop one more
// frame runs to count its allocations.
constexpr std::size_t PASS_LIVE = 300;

// Cycles through six variants, so the 300 live slots hold 50 of each, interleaved rather than
// grouped.
FieldEffectSlot pass_bench_slot(std::size_t i) {
    switch (i % 6) {
    case 0: {
        data::ShardRecord shard;
        shard.position = npoint(static_cast<float>(i), 10, 50);
        shard.lifetime = 1000;
        // Life equals the full lifetime, so the shard starts at the beginning of its run.
        shard.life = 1000;
        shard.mode = 1;
        return ImpactShardSlot{shard};
    }
    case 1: return PointSlot{.point = npoint(100, static_cast<float>(i), 0)};
    case 2: return SprayGrowthSlot{.point = npoint(300, 0, 0), .growth = {.size = data::NATIVE_ONE, .alpha = data::NATIVE_ONE}};
    case 3: return WavePieceSlot{{.position = npoint(400, 0, 0), .alpha = data::NATIVE_ONE, .kind = 79, .duration = 500, .active = true}};
    case 4: return PlainGroundSlot{.position = npoint(200, 0, 0), .extra = 29};
    default: return DelayedSparkSlot{.point = npoint(50, 50, 0)};
    }
}

// A frame uses up what it is given, so the load must be rebuilt before the next one. The two
// queues are appended to and not cleared here, so they stay at 20 and 40 entries only as long as
// the spawners empty them.
void pass_bench_refill(support::PassFrame& frame) {
    // The sparks and emitters of the last frame go, the particle state keeping its storage.
    frame.fx.world.instances.clear();
    for (data::OnlineParticleSlot& s : frame.fx.world.online) s = {};
    // The free count must agree with the records: all were just reset, so all count as free.
    frame.fx.world.free_records = frame.fx.world.online.size();
    // Slots from 300 up are freed as well, because the spawners may have filled them during the
    // last frame.
    for (std::size_t i = 0; i < frame.state->slots.size(); ++i)
        if (i < PASS_LIVE) frame.state->slots[i] = pass_bench_slot(i);
        else free_effect_slot(*frame.state, i);
    // The kinds run from 2 to 9. Over 20 requests, kinds 2 to 5 come three times and 6 to 9 twice.
    for (int i = 0; i < 20; ++i)
        frame.state->impacts.push_back({.count = 3, .a = npoint(500, 0, 0), .value = support::nf(45).bits,
                                        .kind = static_cast<std::uint8_t>(2 + (i % 8))});
    // In each group of four, one event is an element hit, one a spray impact and two are sound
    // cues: 10, 10 and 20 in all.
    for (std::uint64_t i = 0; i < 40; ++i) {
        if (i % 4 == 0) frame.state->hit_events.push_back({i, ElementHitEvent{npoint(500, 0, 0), 16}});
        else if (i % 4 == 1) frame.state->hit_events.push_back({i, SprayImpactEvent{npoint(500, 0, 0), 206}});
        else frame.state->hit_events.push_back({i, SoundCueEvent{.code = i, .point = npoint(1, 1, 1)}});
    }
}

void BM_EffectSlotPassFrame(benchmark::State& state) {
    support::PassFrame frame{0};
    FieldSlotFamilies families;
    frame.stepping = &families;
    support::HitFrame hits;
    std::vector<HitEffectCall> calls;
    std::vector<HitEvent> scratch;
    // Reserving ahead keeps vector growth out of the timed frames; the clears below keep this
    // capacity.
    frame.out.reserve(4096);
    frame.sounds.reserve(1024);
    calls.reserve(1024);
    frame.state->spell_draws.entries.reserve(4096);
    // The contexts are built anew on each call, and the slot pass goes first, so the hit spawner
    // works on the pool as the pass left it.
    const auto one = [&] {
        SlotPassContext pass = frame.context();
        spawn_ground_spray_effects(pass);
        HitSpawnContext spawn{*frame.state, frame.rng.stream, frame.sounds, frame.view, frame.actors, frame.ground,
                              hits.services, calls};
        spawn_hit_effects(spawn, scratch);
    };
    for (auto _ : state) {
        state.PauseTiming();
        pass_bench_refill(frame);
        frame.out.clear();
        frame.sounds.clear();
        calls.clear();
        state.ResumeTiming();
        one();
        benchmark::DoNotOptimize(frame.state->serial_counter);
    }
    pass_bench_refill(frame);
    frame.out.clear();
    frame.sounds.clear();
    calls.clear();
    // The count is read after the refill, so allocations made while queueing events are left out
    // and just the two stages are measured.
    const std::size_t before = allocation_count();
    one();
    state.counters["allocs_per_frame"] = static_cast<double>(allocation_count() - before);
}
BENCHMARK(BM_EffectSlotPassFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ostwend::client
