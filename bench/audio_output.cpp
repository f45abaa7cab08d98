// One second of device output through the resampler (44.1 kHz f32 stereo from a ramp renderer), and the
// stream players over one second of 48 kHz frames; each reports the heap allocations it made while timed.

#include "audio/audio_output.hpp"
#include "audio/embedded_streams.hpp"
#include "audio/external_stream.hpp"
#include "support/audio_renderers.hpp"

#include "allocation_counter.hpp"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace ostwend;

// Times one second of audio through the device output path and through four stream players,
// watching for heap allocations meanwhile. The resampler case fills buffers of this size; the
// music, noise and Ping cases hand a one-frame lambda to run_player_second, which calls it 48,000
// times an iteration. These read the allocation count after their setup, so that only the loop's
// own allocations reach report_allocations. The external stream is rebuilt for each iteration and
// treats an allocation as an error instead.
constexpr std::size_t OUTPUT_BUFFER_FRAMES = 1'024;

// before must be read after the benchmark's setup; the difference is divided by the iterations, so
// 20 allocations over 10 iterations show as 2.
void report_allocations(benchmark::State& state, std::uint64_t before) {
    state.counters["allocations"] = benchmark::Counter(
        static_cast<double>(allocation_count() - before), benchmark::Counter::kAvgIterations);
}

void BM_ResampleOneSecondF32(benchmark::State& state) {
    support::RampRenderer renderer;
    audio::ResampleState resample{.device_rate = 44'100};
    std::vector<float> buffer(OUTPUT_BUFFER_FRAMES * 2);
    const std::uint64_t before = allocation_count();
    for (auto _ : state) {
        for (std::size_t done = 0; done < 44'100; done += OUTPUT_BUFFER_FRAMES) {
            // 44,100 is no multiple of 1,024: 43 full buffers make 44,032 frames and the last call
            // takes the other 68.
            const std::size_t frames = std::min(OUTPUT_BUFFER_FRAMES, 44'100 - done);
            audio::fill_output_f32(std::span<float>{buffer.data(), frames * 2}, 2, resample, renderer);
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    report_allocations(state, before);
    state.SetItemsProcessed(state.iterations() * 44'100);
}
BENCHMARK(BM_ResampleOneSecondF32)->Unit(benchmark::kMillisecond);

std::vector<std::int16_t> bench_stereo_ramp(std::size_t frames) {
    std::vector<std::int16_t> samples(frames * 2);
    // The ramp runs on through left and right values alike and wraps in 16 bits: index 2,520 gives
    // 32,760 and 2,521 gives -32,763.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>(i * 13);
    return samples;
}

// One second of a player's frames through mix, which returns the frame's two values.
template <class Mix>
void run_player_second(benchmark::State& state, Mix mix) {
    std::int64_t sum = 0;
    const std::uint64_t before = allocation_count();
    for (auto _ : state) {
        for (int f = 0; f < 48'000; ++f) {
            const auto [l, r] = mix();
            sum += l + r;
        }
    }
    report_allocations(state, before);
    // Using the sum keeps the compiler from dropping the mixing.
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * 48'000);
}

void BM_HomebrewMusicOneSecond(benchmark::State& state) {
    audio::HomebrewMusicPlayer player;
    player.samples = bench_stereo_ramp(audio::HOMEBREW_MUSIC_FRAMES);
    run_player_second(state, [&] { return audio::mix_homebrew_music(player, 256, 200, false); });
}
BENCHMARK(BM_HomebrewMusicOneSecond)->Unit(benchmark::kMillisecond);

void BM_AmbientNoiseOneSecond(benchmark::State& state) {
    audio::AmbientNoise noise = audio::start_ambient_noise();
    run_player_second(state, [&] { return audio::mix_ambient_noise(noise, 256, 200, false); });
}
BENCHMARK(BM_AmbientNoiseOneSecond)->Unit(benchmark::kMillisecond);

void BM_PingOneSecond(benchmark::State& state) {
    audio::PingPlayer ping;
    ping.samples = bench_stereo_ramp(audio::PING_FRAMES);
    int frame = 0;
    run_player_second(state, [&] {
        // frame outlives the iterations, so the Ping is rewound at frames 0, 48,000, 96,000 and so
        // on, the start of each measured second.
        if (frame++ % 48'000 == 0) ping.position = 0;
        std::pair<std::int16_t, std::int16_t> out{100, -100};
        audio::mix_ping(out, ping, 256, 200, false);
        return out;
    });
}
BENCHMARK(BM_PingOneSecond)->Unit(benchmark::kMillisecond);

void BM_ExternalStreamOneSecond(benchmark::State& state) {
    const std::vector<std::uint8_t> bytes(2 * 48'000 * 64, 0x35);
    std::int64_t sum = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto stream = audio::start_external_stream(bytes, static_cast<std::int64_t>(bytes.size()));
        // Read after the stream is built, so that its construction is neither timed nor counted.
        const std::uint64_t before = allocation_count();
        state.ResumeTiming();
        // A call that yields no sample adds 0, and the loop still makes its 48,000 calls.
        for (int f = 0; f < 48'000; ++f) sum += audio::next_external_sample(*stream).value_or(0);
        state.PauseTiming();
        if (allocation_count() != before) state.SkipWithError("the stream allocated while playing");
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * 48'000);
}
BENCHMARK(BM_ExternalStreamOneSecond)->Unit(benchmark::kMillisecond);

}  // namespace
