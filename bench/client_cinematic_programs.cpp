// The cinematic programs: one program of each delayed family built from its tier-4 group and registered, with
// one program of every other family registered beside them (goal: under 0.25 ms on one core), and 16 delayed
// thunder programs stepped by the world once they play (goal: under 30 µs).

#include <benchmark/benchmark.h>

#include <vector>

#include "client/effects/cinematic/cinematic_constructors.hpp"
#include "client/effects/cinematic/cinematic_registrations.hpp"
#include "client/effects/cinematic/world_callbacks.hpp"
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

// 16 delayed thunders registered as the queue registers them and stepped, past their barrage, through the world's
// step over their program objects with the client's spawn-value source; the one-at-a-time form beside it.
void programs_thunder_step(benchmark::State& state, bool side_by_side) {
    data::Mt19937 stream = data::mt19937_seed(9);
    data::CinematicWorld world = data::new_cinematic_world(nullptr);
    world.thunder_batch = data::ThunderBatch(side_by_side);
    for (std::uint64_t owner = 1; owner <= PROGRAMS_THUNDERS; ++owner) {
        const auto parts = programs_parts(28, stream);
        CinematicValues values(parts);
        data::DelayedOwner program = build_ring_cinematic(4, PROGRAMS_ANCHOR, values)->owner;
        std::get<data::DelayedThunder>(program.state).counter = 60;  // past the barrage: the six falls play
        program.timer.count = 30;  // the marker has faded in and waited: the program runs from the first step
        program.trigger.alpha = data::NATIVE_ONE;
        program.trigger.alpha_count = data::DELAY_WAITING;
        register_x102_cinematic(world, owner, std::move(program), {});
    }
    // The working pool of the programs alone: the markers and emitters are other objects' work.
    data::CinematicPool programs{};
    for (std::size_t i = 0; i < data::CINEMATIC_SLOTS; ++i) {
        const std::uint32_t entry = world.pool[i];
        if (entry != 0 && data::cinematic_kind(*world.globals[entry - 1]) == 12) programs[i] = entry;
    }
    const data::CinematicWorld start = world;
    TransportedValues transported;
    data::Mt19937 generator = data::mt19937_seed(5);
    SpawnValueSource source(transported, generator);
    data::ViewRecord view;
    data::ReturnAddressStore store;
    data::CinematicStepContext context{world, source, view, store, std::nullopt};
    const auto step = [&] {
        world.outputs.clear();
        world.events.clear();
        data::CinematicPool pool = programs;
        data::step_cinematic_world(pool, context);
    };
    step();  // the world's lists, taken once
    world.delayed_owners = start.delayed_owners;
    int steps = 0;
    std::size_t allocations = 0;
    for (auto _ : state) {
        if (++steps == 18) {  // before the falls land and fade: the frame stays of one shape
            state.PauseTiming();
            world.delayed_owners = start.delayed_owners;
            steps = 0;
            state.ResumeTiming();
        }
        const std::size_t before = allocation_count();
        step();
        allocations += allocation_count() - before;
        benchmark::DoNotOptimize(world.outputs.data());
    }
    state.counters["allocs_per_step"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

void BM_CinematicProgramsThunderStep(benchmark::State& state) { programs_thunder_step(state, true); }
BENCHMARK(BM_CinematicProgramsThunderStep)->Unit(benchmark::kMicrosecond);

void BM_CinematicProgramsThunderStepOneAtATime(benchmark::State& state) { programs_thunder_step(state, false); }
BENCHMARK(BM_CinematicProgramsThunderStepOneAtATime)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ostwend::client
