// The combat frame's particle context: one particle world frame with 64 emitters and the pool full, an eight-ray
// lightning fan from the effect stream, and one step of a weapon trail.
#include "allocation_counter.hpp"

#include "data/effect/lightning_rays.hpp"
#include "data/effect/particles/particle_definitions.hpp"
#include "data/effect/particles/particle_world.hpp"
#include "data/effect/trails/effect_trail.hpp"

#include <benchmark/benchmark.h>

#include <bit>
#include <optional>
#include <utility>

namespace {

using namespace ostwend::data;

// Times three parts of a combat frame and reports how far allocation_count() moves during the
// timed calls: an eight-ray lightning fan, a full particle world frame and a single trail step.
// The fan draws from a stream that runs on between iterations. The world is filled with 64
// emitters, some bound to targets answered by WorldBenchTargets, and warmed before timing. The
// trail is stepped until it turns inactive and then restarted from a saved copy.
constexpr NativeFloat lightning_bench_word(float v) { return {std::bit_cast<std::uint32_t>(v)}; }

void BM_LightningRaysEight(benchmark::State& state) {
    const NativeVec4 origin{lightning_bench_word(1200.0f), lightning_bench_word(-300.0f), lightning_bench_word(40.0f),
                            lightning_bench_word(1.0f)};
    // Seeded once outside the loop, so successive fans use successive draws and the timing covers
    // varied shapes.
    Mt19937 stream = mt19937_seed(2024);
    std::size_t allocations = 0;
    for (auto _ : state) {
        const std::size_t before = allocation_count();
        LightningRays fan = decode_lightning_rays(origin, 8, lightning_bench_word(250.0f), stream);
        allocations += allocation_count() - before;
        benchmark::DoNotOptimize(fan);
    }
    state.counters["allocations"] = static_cast<double>(allocations);
}
BENCHMARK(BM_LightningRaysEight)->Unit(benchmark::kNanosecond);


// Answers every key with the same target at the origin, 160 high. No lookup fails and none
// searches, so the frame time leaves out the cost of a real target table.
class WorldBenchTargets final : public FrameTargetLookup {
public:
    std::optional<FrameTarget> lookup_frame_target(const FrameTargetKey&) const override {
        return FrameTarget{.point = {lightning_bench_word(0), lightning_bench_word(0), lightning_bench_word(0)},
                           .height = lightning_bench_word(160)};
    }
};

// Takes the anchor by value and moves it in, so callers can hand over either kind of anchor. Fixed
// and target-bound emitters get the same height settings.
Attachment world_bench_attachment(Anchor anchor) {
    Attachment a;
    a.target = std::move(anchor);
    a.height_factor = lightning_bench_word(0.5f);
    a.height_offset = lightning_bench_word(10.0f);
    return a;
}

void BM_ParticleWorldFrame64Emitters2000Live(benchmark::State& state) {
    // Unlimited emitters only, so that the pool stays full through any number of iterations; every fourth
    // follows a looked-up target.
    constexpr std::uint16_t MIXED[] = {37, 197, 199, 24, 25, 26, 28, 198, 201, 202, 238, 121, 23, 31, 29, 27};
    ParticleWorld world = new_particle_world();
    for (int i = 0; i < 64; ++i) {
        const NativeVec3 at{lightning_bench_word(static_cast<float>((i % 8) * 400 - 1400)),
                            lightning_bench_word(static_cast<float>((i / 8) * 400 - 1400)), lightning_bench_word(0)};
        std::uint16_t id = 0;
        // Group 2 walks through ids 197 to 205: i = 2 gives 197, i = 34 gives 205, and i = 38
        // wraps round to 197. The default group reads MIXED at i / 4, which runs from 0 to 15 and
        // so uses each entry once.
        switch (i % 4) {
        case 0: id = 122; break;
        case 1: id = i % 8 == 1 ? 125 : 120; break;
        case 2: id = static_cast<std::uint16_t>(197 + (i / 4) % 9); break;
        default: id = MIXED[i / 4]; break;
        }
        // Indices 3, 7 and so on up to 63 follow a target, 16 emitters in all, each with its own
        // key. The other 48 stay at their grid position.
        Anchor anchor = i % 4 == 3 ? target_anchor(ANCHOR_TARGET, FrameTargetKey{static_cast<std::uint8_t>(i)})
                                   : fixed_anchor(at);
        // i + 1 gives each emitter a distinct, non-zero number from 1 to 64.
        register_with(world, static_cast<std::uint64_t>(i + 1), particle_resource_for(id), 4, {},
                      world_bench_attachment(std::move(anchor)));
    }
    const ViewFrame view{.eye = {lightning_bench_word(0), lightning_bench_word(-4000), lightning_bench_word(1500),
                                 lightning_bench_word(1)},
                         .look_at = {lightning_bench_word(0), lightning_bench_word(0), lightning_bench_word(0),
                                     lightning_bench_word(1)}};
    // The same point as view.eye without its fourth component; the two must be changed together to
    // describe one camera.
    const NativeVec3 eye{lightning_bench_word(0), lightning_bench_word(-4000), lightning_bench_word(1500)};
    const WorldBenchTargets targets;
    LcgStream stream{1};
    for (int i = 0; i < 600; ++i) render_online_particles(world, eye, view, targets, stream);  // warm: the pool full
    std::size_t allocations = 0;
    std::size_t live = 0;
    for (auto _ : state) {
        const std::size_t before = allocation_count();
        render_online_particles(world, eye, view, targets, stream);
        allocations += allocation_count() - before;
        benchmark::DoNotOptimize(world.draws.data());
    }
    // Counted once after timing, so the scan over the slots costs the measurement nothing. The
    // figure is the state after the last frame and shows whether the pool really was full.
    for (const OnlineParticleSlot& s : world.online) live += s.state == PARTICLE_SLOT_FREE ? 0 : 1;
    state.counters["allocations"] = static_cast<double>(allocations);
    state.counters["live"] = static_cast<double>(live);
    // Reported so that a reader can see whether all 64 emitters are still present at the end; a
    // lower number would mean the load had shrunk during the run.
    state.counters["emitters"] = static_cast<double>(world.instances.size());
}
BENCHMARK(BM_ParticleWorldFrame64Emitters2000Live)->Unit(benchmark::kMicrosecond);

void BM_TrailRecordStep(benchmark::State& state) {
    EffectTrail fresh;
    fresh.position = {lightning_bench_word(100), lightning_bench_word(200), lightning_bench_word(30),
                      lightning_bench_word(1)};
    fresh.colour_index = 3;
    fresh.duration = 600;
    fresh.active = true;
    // trail is the working copy that each step changes; fresh stays untouched as the starting
    // state.
    EffectTrail trail = fresh;
    const NativeVec4 attachment{lightning_bench_word(0.3f), lightning_bench_word(0), lightning_bench_word(-0.2f),
                                lightning_bench_word(1)};
    const TrailAnchor anchor{.mode = 0, .point = {lightning_bench_word(47990), lightning_bench_word(0),
                                                  lightning_bench_word(0), lightning_bench_word(1)}};
    std::size_t allocations = 0;
    for (auto _ : state) {
        // Without the restart, later iterations would time an inactive trail. The copy is made
        // before the allocation count is read, so it isn't counted, though its time is part of the
        // iteration.
        if (!trail.active) trail = fresh;
        const std::size_t before = allocation_count();
        TrailSegments segments = step_trail_record(trail, attachment, anchor);
        allocations += allocation_count() - before;
        benchmark::DoNotOptimize(segments);
    }
    // This is the total over all iterations, not an average per step, so any value above zero
    // means that some step allocated.
    state.counters["allocations"] = static_cast<double>(allocations);
}
BENCHMARK(BM_TrailRecordStep)->Unit(benchmark::kNanosecond);

}  // namespace
