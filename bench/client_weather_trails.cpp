// The field weather's step: a snow field's 200 flakes with their look-ahead and mist, and a thunder field's 50
// drops with the thunder, each over a flat generated field round a moving viewer; and 32 foes' weapon trails of
// two 16-segment ribbons each, stepped through a swing and drawn.

#include <benchmark/benchmark.h>

#include <bit>
#include <vector>

#include "client/effects/trails/trail_fx.hpp"
#include "client/effects/weather/weather_step.hpp"
#include "desktop/layers.hpp"

#include "allocation_counter.hpp"

namespace ostwend::client {
namespace {

// Times the field weather and the weapon trails on small worlds built by hand. Two builders each
// prepare a weather state, and one shared loop steps it while the viewer moves along x, counting
// the allocations of the step alone. The trail benchmark makes 32 equal sets from one bone table,
// slides the bone through a pose map, sends an event at intervals and draws into layers that are
// renewed in every iteration. Plain floats enter the native type by their bit pattern, so no
// rounding happens on the way.
data::NativeFloat weather_bench_word(float v) { return {std::bit_cast<std::uint32_t>(v)}; }

struct WeatherBenchField {
    std::vector<data::NativeFloat> map = std::vector<data::NativeFloat>(6400, weather_bench_word(40.0f));
    std::vector<std::uint8_t> holes = std::vector<std::uint8_t>(1600, 0);
    // Only the centre's x changes between views; y stays at 12000 and z at 0 over the same map and
    // holes.
    data::WeatherContext view(float x) const {
        return {.map = map, .holes = holes,
                .centre = {weather_bench_word(x), weather_bench_word(12000.0f), weather_bench_word(0.0f),
                           data::NATIVE_ONE}};
    }
};

// The flakes are made for a viewer at x 12000, which is also where run_weather_bench starts, so
// the two values belong together. The fixed seed keeps the starting state the same from run to
// run.
FieldWeather weather_bench_snow(const WeatherBenchField& field) {
    FieldWeather weather;
    weather.kind = 5;
    weather.rng = {.seed = 77};
    for (int i = 0; i < 200; ++i)
        weather.particles.push_back(data::weather_kind_params(1, weather.rng, field.view(12000.0f)));
    // The look-ahead starts as a copy of the 200 flakes, so this has to come after the loop that
    // makes them.
    weather.ahead = weather.particles;
    // The 5 is the kind set above; change both together.
    weather.mist = data::init_field_mist(5, weather.rng);
    return weather;
}

// Particles, look-ahead and mist keep their default state here; only the drops are seeded.
FieldWeather weather_bench_thunder() {
    FieldWeather weather;
    weather.kind = WEATHER_THUNDER;
    weather.rng = {.seed = 5};
    weather.drops = seed_weather_drops(weather.rng, WEATHER_DROPS);
    return weather;
}

// The weather is taken by value and carried from one iteration to the next, so each step works on
// the state the last one left. The field is only read.
void run_weather_bench(benchmark::State& state, FieldWeather weather, const WeatherBenchField& field) {
    float x = 12000.0f;
    std::size_t allocations = 0;
    for (auto _ : state) {
        x += 3.0f;
        const data::WeatherContext view = field.view(x);
        // Read after the view is made, so that only allocations during the step are counted.
        const std::size_t before = allocation_count();
        benchmark::DoNotOptimize(step_field_weather(weather, view, view.centre, weather_bench_word(0.5f)));
        allocations += allocation_count() - before;
        benchmark::DoNotOptimize(weather.ahead.data());
    }
    // kAvgIterations divides the total by the iterations: 500 allocations in 1000 steps show as
    // 0.5.
    state.counters["allocations"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}

void BM_WeatherStepSnowWithLookAhead(benchmark::State& state) {
    const WeatherBenchField field;
    run_weather_bench(state, weather_bench_snow(field), field);
}
BENCHMARK(BM_WeatherStepSnowWithLookAhead);

void BM_WeatherStepDropsWithThunder(benchmark::State& state) {
    const WeatherBenchField field;
    run_weather_bench(state, weather_bench_thunder(), field);
}
BENCHMARK(BM_WeatherStepDropsWithThunder);

// Two trails on the weapon's bone, 16 segments each, drawing ribbons and lines.
std::vector<TrailSet> trail_bench_sets() {
    world::FoeModelTables model;
    // The numbers used below follow this order: 1 is EXT_hand and 2 is DMY_tip, and the
    // benchmark's pose map uses key 1 for the hand. Reordering the names means changing those
    // numbers too.
    model.names = {"ROOT", "EXT_hand", "DMY_tip"};
    model.dummies[2] = {.translation = {weather_bench_word(0.0f), weather_bench_word(0.0f), weather_bench_word(60.0f)}};
    model.bones = {{1, 1}};
    model.bone_list = {1};
    std::vector<FoeTrailDefinition> definitions(2);
    for (FoeTrailDefinition& d : definitions) {
        d.dmy_name = "DMY_tip";
        d.bone_name = "EXT_hand";
        // Must agree with the two points listed next.
        d.trail.point_count = 2;
        d.trail.points = {data::NativeVec4{data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ONE},
                          data::NativeVec4{data::NATIVE_ZERO, data::NATIVE_ZERO, weather_bench_word(40.0f),
                                           data::NATIVE_ONE}};
        d.trail.life = 16;
        // The shift binds tighter than the or, so 0x3F becomes six neighbouring bits starting at
        // TRAIL_ACTION_FIRST_BIT.
        d.flags = TRAIL_DRAW_QUADS | TRAIL_DRAW_POINTS | TRAIL_EVENT_FLASH | 0x3Fu << TRAIL_ACTION_FIRST_BIT;
    }
    std::vector<TrailSet> sets;
    // The result is dereferenced directly, so the definitions and the model must fit together well
    // enough for a set to be made.
    for (int i = 0; i < 32; ++i) sets.push_back(*build_trail_set(definitions, model));
    return sets;
}

data::NativeMat4 trail_bench_view() {
    data::NativeMat4 m = data::native_identity_matrix();
    m[3] = {weather_bench_word(32768.0f), weather_bench_word(32768.0f), weather_bench_word(1000.0f), data::NATIVE_ONE};
    return m;
}

void BM_TrailSetsStepAndDraw(benchmark::State& state) {
    std::vector<TrailSet> sets = trail_bench_sets();
    world::FoePoseMap pose{{1, data::native_identity_matrix()}};
    const std::array<TrailEvent, 1> events{TrailEvent{.code = TRAIL_SWING_EVENT, .value = 1}};
    desktop::Layers layers;
    std::uint64_t counter = 0;
    std::uint32_t progress = 1;
    for (auto _ : state) {
        // Starts at 2, counts up to 400 and then wraps to 1, since 400 % 400 + 1 is 1. The hand's
        // x follows it, so the bone slides along and jumps back once per cycle.
        progress = progress % 400 + 1;
        pose[1][3] = {weather_bench_word(static_cast<float>(progress)), data::NATIVE_ZERO, data::NATIVE_ZERO,
                      data::NATIVE_ONE};
        const TrailAction action{.present = 1, .progress = progress, .kind = 0, .flags = 1u << 4};
        for (TrailSet& set : sets) {
            // The swing event is sent when progress is a multiple of 20, which is 20 times in a
            // full cycle of 400; the other steps get an empty span.
            step_trail_set(set, TrailRing{.flags = TRAIL_RING_NONE}, pose, action,
                           progress % 20 == 0 ? std::span<const TrailEvent>{events} : std::span<const TrailEvent>{},
                           {data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ZERO}, true, counter);
            draw_trail_set(set, layers, trail_bench_view());
        }
        benchmark::DoNotOptimize(desktop::finish_layers(std::move(layers)));
        // The layers were moved from on the line above, so the next iteration needs a new object
        // to draw into.
        layers = desktop::Layers{};
    }
}
BENCHMARK(BM_TrailSetsStepAndDraw);

}  // namespace
}  // namespace ostwend::client
