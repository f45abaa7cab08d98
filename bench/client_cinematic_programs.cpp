// The cinematic programs: one program of each delayed family built from its tier-4 group and registered, with
// one program of every other family registered beside them (goal: under 0.25 ms on one core), and 16 delayed
// thunders stepped together once they play (goal: under 30 µs).

#include <benchmark/benchmark.h>

#include <vector>

#include "client/effects/cinematic/cinematic_constructors.hpp"
#include "client/effects/cinematic/cinematic_registrations.hpp"
#include "client/effects/cinematic/thunder_batch.hpp"
#include "data/effect/cinematic/delayed_thunder.hpp"
#include "data/effect/cinematic/falling_cinematic.hpp"
#include "data/effect/random_streams.hpp"
#include "support/cinematic_driver.hpp"

#include "allocation_counter.hpp"

namespace ostwend::client {
namespace {

constexpr int PROGRAMS_THUNDERS = 16;

std::vector<std::optional<std::uint64_t>> programs_parts(std::size_t count, data::Mt19937& stream) {
    std::vector<std::optional<std::uint64_t>> parts;
    for (std::size_t p = 0; p < count; ++p)
        parts.push_back(std::uint64_t{data::mt19937_next_u32(stream)} | std::uint64_t{data::mt19937_next_u32(stream)} << 32);
    return parts;
}

const CinematicAnchor PROGRAMS_ANCHOR{{data::NativeFloat{0x44FA0000u}, data::NativeFloat{0x45000000u}, data::NATIVE_ZERO,
                                       data::NATIVE_ONE},
                                      std::nullopt};

void BM_CinematicProgramsBuildAndRegister(benchmark::State& state) {
    data::Mt19937 stream = data::mt19937_seed(3);
    const auto x102 = programs_parts(96, stream);
    const auto track = programs_parts(40, stream);
    const auto ring = programs_parts(28, stream);
    const auto x406 = programs_parts(96, stream);
    const data::CinematicClip clip{20, false};
    const auto shared = std::make_shared<const data::CinematicClip>(clip);
    for (auto _ : state) {
        data::CinematicWorld world = data::new_cinematic_world(shared);
        std::uint64_t owner = 1;
        CinematicValues a(x102);
        CinematicValues b(track);
        CinematicValues c(ring);
        CinematicValues d(x406);
        register_x102_cinematic(world, owner++, spawn_x102_cinematic(4, PROGRAMS_ANCHOR, a)->owner, {});
        register_x102_cinematic(world, owner++, build_track_cinematic(4, PROGRAMS_ANCHOR, b)->owner, {});
        register_x102_cinematic(world, owner++, build_ring_cinematic(4, PROGRAMS_ANCHOR, c)->owner, {});
        register_x406_cinematic(world, owner++, spawn_x406_cinematic(4, PROGRAMS_ANCHOR, std::nullopt, d)->owner, {},
                                shared);
        register_point_cinematic(world, owner++, PROGRAMS_ANCHOR.anchor, 4, 16);
        register_x203_cinematic(world, owner++, {}, {});
        register_x605_cinematic(world, owner++, {}, {}, clip);
        register_x403_cinematic(world, owner++, {}, {}, clip);
        std::vector<data::HomingProjectile> projectiles;
        std::vector<data::FallingPiece> pieces;
        for (std::uint8_t i = 0; i < 15; ++i) {
            data::NativeVec4 at = PROGRAMS_ANCHOR.anchor;
            at[0] = data::native_plus(at[0], data::NativeFloat{0x43480000u});  // 200 beside the anchor
            projectiles.push_back(clump_projectile(PROGRAMS_ANCHOR, at, 2, i & 3, data::NATIVE_ONE, i));
            pieces.push_back(data::build_falling_piece(0, i & 3, i, PROGRAMS_ANCHOR.anchor, std::nullopt, at));
        }
        register_clump_cinematic(world, owner++, build_clump_program(4, 4, PROGRAMS_ANCHOR, projectiles), {}, shared);
        register_wave_cinematic(world, owner++, {}, {});
        register_falling_cinematic(world, owner++, build_falling_program(8, PROGRAMS_ANCHOR, pieces, shared), {});
        benchmark::DoNotOptimize(world.pool.data());
    }
}
BENCHMARK(BM_CinematicProgramsBuildAndRegister)->Unit(benchmark::kMicrosecond);

// The effect stream alone: the tests' sources record every draw, which allocates.
class ProgramsRandom : public data::CinematicRandomSource {
public:
    std::uint32_t next_cinematic_random(std::uint64_t, bool) override { return data::mt19937_next_u32(stream_); }
    std::optional<std::uint64_t> take_fault() override { return std::nullopt; }

private:
    data::Mt19937 stream_ = data::mt19937_seed(5);
};

void BM_CinematicProgramsThunderStep(benchmark::State& state) {
    data::Mt19937 stream = data::mt19937_seed(9);
    std::vector<data::DelayedThunder> thunders;
    for (int i = 0; i < PROGRAMS_THUNDERS; ++i) {
        const auto parts = programs_parts(28, stream);
        CinematicValues values(parts);
        data::DelayedThunder thunder = std::get<data::DelayedThunder>(build_ring_cinematic(4, PROGRAMS_ANCHOR, values)->owner.state);
        thunder.counter = 60;  // past the barrage: the six falls play
        thunders.push_back(std::move(thunder));
    }
    data::CinematicWorld world;
    ProgramsRandom random;
    data::ViewRecord view;
    data::ReturnAddressStore store;
    std::vector<data::ThunderEvent> events;
    std::vector<data::ThunderSegment> segments;
    events.reserve(256);
    segments.reserve(4096);
    std::vector<data::DelayedThunder> running = thunders;
    data::ThunderSpawn spawn{world, world.pool, 1, 0};
    std::vector<ThunderBatchStep> steps;
    for (data::DelayedThunder& thunder : running)
        steps.push_back({&thunder, {}, data::RingReference{}, false, data::CinematicDraw{&random, 1, true}, &spawn, &store,
                         &events, &segments});
    DelayedThunderBatch batch;
    batch.step(steps, view);  // the batch's working space, taken once
    running = thunders;
    int step = 0;
    std::size_t allocations = 0;
    for (auto _ : state) {
        if (++step == 18) {  // before the falls land and fade: the frame stays of one shape
            state.PauseTiming();
            running = thunders;
            step = 0;
            state.ResumeTiming();
        }
        const std::size_t before = allocation_count();
        events.clear();
        segments.clear();
        batch.step(steps, view);
        allocations += allocation_count() - before;
        benchmark::DoNotOptimize(segments.data());
    }
    state.counters["allocs_per_step"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CinematicProgramsThunderStep)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ostwend::client
