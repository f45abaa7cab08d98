// The field weather's step: a snow field's 200 flakes with their look-ahead and mist, and a thunder field's 50
// drops with the thunder, each over a flat generated field round a moving viewer.

#include <benchmark/benchmark.h>

#include <bit>
#include <vector>

#include "client/effects/weather/weather_step.hpp"

#include "allocation_counter.hpp"

namespace ostwend::client {
namespace {

data::NativeFloat weather_bench_word(float v) { return {std::bit_cast<std::uint32_t>(v)}; }

struct WeatherBenchField {
    std::vector<data::NativeFloat> map = std::vector<data::NativeFloat>(6400, weather_bench_word(40.0f));
    std::vector<std::uint8_t> holes = std::vector<std::uint8_t>(1600, 0);
    data::WeatherContext view(float x) const {
        return {.map = map, .holes = holes,
                .centre = {weather_bench_word(x), weather_bench_word(12000.0f), weather_bench_word(0.0f),
                           data::NATIVE_ONE}};
    }
};

FieldWeather weather_bench_snow(const WeatherBenchField& field) {
    FieldWeather weather;
    weather.kind = 5;
    weather.rng = {.seed = 77};
    for (int i = 0; i < 200; ++i)
        weather.particles.push_back(data::weather_kind_params(1, weather.rng, field.view(12000.0f)));
    weather.ahead = weather.particles;
    weather.mist = data::init_field_mist(5, weather.rng);
    return weather;
}

FieldWeather weather_bench_thunder() {
    FieldWeather weather;
    weather.kind = WEATHER_THUNDER;
    weather.rng = {.seed = 5};
    weather.drops = seed_weather_drops(weather.rng, WEATHER_DROPS);
    return weather;
}

void run_weather_bench(benchmark::State& state, FieldWeather weather, const WeatherBenchField& field) {
    float x = 12000.0f;
    std::size_t allocations = 0;
    for (auto _ : state) {
        x += 3.0f;
        const data::WeatherContext view = field.view(x);
        const std::size_t before = allocation_count();
        benchmark::DoNotOptimize(step_field_weather(weather, view, view.centre, weather_bench_word(0.5f)));
        allocations += allocation_count() - before;
        benchmark::DoNotOptimize(weather.ahead.data());
    }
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

}  // namespace
}  // namespace ostwend::client
