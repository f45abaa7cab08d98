// A cinematic frame of the larger object programs: two tier-4 water bursts raising their rings, two homing spells
// of 24 projectiles in flight, two falling objects of fifteen pieces and a free emitter of 60 live elements.
#include "allocation_counter.hpp"

#include "data/effect/cinematic/cinematic_object.hpp"
#include "data/effect/cinematic/cinematic_random.hpp"
#include "data/effect/random_streams.hpp"
#include "support/cinematic_driver.hpp"
#include "support/cinematic_objects.hpp"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using namespace ostwend::data;
using ostwend::support::native_word;

// Measures the mean time and the allocations of a frame with rings, projectiles, falling pieces
// and emitter elements in motion. Small builders make the homing, falling and emitter records by
// hand, and the benchmark puts two of each owner and one free emitter into a start world. After
// the warm-up every iteration works on its own copy of that world, so frames 37 to 52 are stepped
// each time. The random stream and the address store carry over between iterations.
constexpr int OBJECTS_BENCH_FRAMES = 16;
constexpr int OBJECTS_BENCH_WARM_FRAMES = 36;  // the water rings are up, projectiles and pieces in flight

// The effect stream alone: the tests' sources record every draw, which allocates.
class ObjectsBenchRandom : public CinematicRandomSource {
public:
    std::uint32_t next_cinematic_random(std::uint64_t, bool) override { return mt19937_next_u32(stream_); }
    std::optional<std::uint64_t> take_fault() override { return std::nullopt; }

private:
    Mt19937 stream_ = mt19937_seed(1);
};

HomingRecord objects_bench_homing(std::uint32_t seed) {
    HomingRecord record;
    record.variant = 4;
    record.element = 32;
    record.centre = {native_word(500), native_word(0), native_word(0), NATIVE_ONE};
    for (std::uint32_t slot = 0; slot < HOMING_PROJECTILES; ++slot) {
        // The unsigned product wraps modulo 2^32 and scatters neighbouring slots. It depends on
        // the sum alone, so seed 1 slot 0 gets the same value as seed 0 slot 1, and seed 0 slot 0
        // gets 0.
        const auto r = static_cast<std::int32_t>((seed + slot) * 0x9E3779B9u);
        // One value feeds three arguments. The mask clears the sign bit, while the shifts by 3 and
        // 7 keep the sign, so those two can be negative. Slot 1 of seed 0 has 0x9E3779B9, which is
        // masked to 0x1E3779B9.
        record.projectiles[slot] =
            new_scatter_child(1, 0, slot, record.centre, CoordinateSpace{}, r & 0x7FFFFFFF, r >> 3, r >> 7);
    }
    return record;
}

FallingOwner objects_bench_falling() {
    FallingOwner record;
    record.falling.element = 16;
    record.clip = std::make_shared<CinematicClip>(CinematicClip{20, true});
    for (std::size_t i = 0; i < FALLING_PIECES; ++i)
        record.falling.pieces[i] = ostwend::support::falling_piece(1000, 10, static_cast<std::int32_t>(i));
    return record;
}

CinematicEmitter objects_bench_emitter() {
    // Fields not set below keep what plain_emitter gave them. The three phases of 10, 20 and 10
    // add up to 40 before any spread.
    CinematicEmitter e = ostwend::support::plain_emitter(60);
    e.remaining = -1;
    e.per_step = 3;
    e.per_step_change = 0;
    e.fade_in = native_word(10);
    e.hold = native_word(20);
    e.fade_out = native_word(10);
    e.speed_spread = native_word(0.5f);
    e.duration_spread = native_word(0.8f);
    e.radius_spread = native_word(0.3f);
    return e;
}

void BM_CinematicObjectsFrame(benchmark::State& state) {
    CinematicWorld start;
    // The keys 10, 11, 20, 21, 30 and 31 stay distinct because the three groups start ten apart.
    for (std::uint64_t i = 0; i < 2; ++i) {
        ostwend::support::register_water_burst(start, 10 + i, ostwend::support::tier4_water_burst());
        ostwend::support::register_homing_spell(start, 20 + i, objects_bench_homing(static_cast<std::uint32_t>(i)));
        ostwend::support::register_falling_object(start, 30 + i, objects_bench_falling());
    }
    insert_cinematic_object(start.globals, start.pool, FreeEmitterObject{objects_bench_emitter(), 40, 77});
    ViewRecord view;
    view.eye = {native_word(0), native_word(0), native_word(0), NATIVE_ONE};
    view.look_at = {native_word(1000), native_word(0), native_word(0), NATIVE_ONE};
    ObjectsBenchRandom random;
    ReturnAddressStore store;
    for (int f = 0; f < OBJECTS_BENCH_WARM_FRAMES; ++f) ostwend::support::drive_cinematic_frame(start, random, view, store);

    std::size_t allocations = 0;
    std::size_t outputs = 0;
    for (auto _ : state) {
        CinematicWorld world = start;
        // Room is made before the first allocation reading, so filling these lists up to the
        // reserved sizes adds nothing to the count.
        world.outputs.reserve(1024);
        world.events.reserve(256);
        world.step_requests.reserve(64);
        const std::size_t before = allocation_count();
        const auto t0 = std::chrono::steady_clock::now();
        for (int f = 0; f < OBJECTS_BENCH_FRAMES; ++f) {
            ostwend::support::step_cinematic_frame(world, random, view, store);
            benchmark::DoNotOptimize(world.outputs.data());
        }
        const auto t1 = std::chrono::steady_clock::now();
        allocations += allocation_count() - before;
        outputs = world.outputs.size();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count() / OBJECTS_BENCH_FRAMES);
    }
    // This is the size left by the last step of the last iteration, while the allocations below
    // are a mean over all measured frames: 100 iterations divide by 1600.
    state.counters["outputs_per_frame"] = static_cast<double>(outputs);
    state.counters["allocations_per_frame"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations() * OBJECTS_BENCH_FRAMES);
}
BENCHMARK(BM_CinematicObjectsFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
