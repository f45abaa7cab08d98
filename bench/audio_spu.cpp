// One second of 48 kHz stereo from the sound processor with all 48 voices sounding and reverb on both cores.

#include "audio/spu.hpp"
#include "support/psx_adpcm.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

using namespace ostwend::audio;

// Times one second of mixing by the sound processor, in 480-frame runs, frame by frame and with
// the reverb mode at 0, and then the reverb unit alone in both call forms. busy_spu sets 48 voices
// on one looping tone, and each mixing benchmark takes its own Spu from it before the timed loop.
// The Spu or reverb unit carries its state from one iteration to the next, so the tone has to loop
// for the voices to last.
Spu busy_spu() {
    Spu spu = new_spu();
    // A 1,008-sample looping tone: loop start on the first block, loop end with repeat on the last.
    std::vector<std::int16_t> tone(28 * 36);
    // Seven whole periods of 144 samples fill the 1,008, so the end joins the start without a jump
    // when the tone repeats.
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<std::int16_t>(9000 * std::sin(static_cast<double>(i) * 2 * 3.14159265 * 7 / tone.size()));
    std::vector<std::uint8_t> flags(36, 0);
    flags.front() = 0x04;
    flags.back() = 0x03;
    const auto blocks = ostwend::support::encode_psx_adpcm(tone, flags);
    std::copy(blocks.begin(), blocks.end(), spu.ram.begin() + 0x5010);
    for (unsigned v = 0; v < 48; ++v) {
        // The low bit picks the core and the bits above it the voice within that core: voice 30 is
        // voice 6 of core 1, so r is 13.
        const auto r = static_cast<std::uint16_t>((v % 24) << 1 | v / 24);
        spu.write_param(0x0000 | r, 0x1000);
        spu.write_param(0x0100 | r, 0x1000);
        spu.write_param(0x0200 | r, static_cast<std::uint16_t>(0x0800 + v * 97));
        spu.write_param(0x0300 | r, 0x80FF);
        spu.write_param(0x0400 | r, 0x5FC0);
        spu.write_address(0x2040 | r, 0x5010);
    }
    for (std::uint16_t core = 0; core < 2; ++core) {
        // 0xFFFFFF has 24 bits set, one for each voice of a core.
        for (const std::uint16_t mask : {0x1800, 0x1900, 0x1A00, 0x1B00})
            spu.write_switch(static_cast<std::uint16_t>(mask | core), 0xFFFFFF);
        spu.write_switch(static_cast<std::uint16_t>(0x1500 | core), 0xFFFFFF);
    }
    spu.reverb_mode = 1;
    return spu;
}

// The sum of one second of mixed frames, so that none of them can be left out, mixed 10 ms at a time as an
// output buffer takes them.
std::int64_t mix_one_second(Spu& spu) {
    constexpr std::size_t BUFFER_FRAMES = 480;
    // The silent input is static, so only the first call builds it; out is made anew on each call.
    static const std::vector<std::int16_t> input(2 * BUFFER_FRAMES, 0);
    std::vector<std::int16_t> out(2 * BUFFER_FRAMES);
    std::int64_t sum = 0;
    for (std::size_t f = 0; f < 48'000; f += BUFFER_FRAMES) {
        spu_mix_frames(spu, input, out);
        for (const std::int16_t s : out) sum += s;
    }
    return sum;
}

// The same second one frame a call.
std::int64_t mix_one_second_by_frames(Spu& spu) {
    std::int64_t sum = 0;
    for (int f = 0; f < 48'000; ++f) {
        // Zero input matches the silent buffer of mix_one_second, so both forms are given the same
        // work.
        const auto [l, r] = spu_mix_frame(spu, 0, 0);
        sum += l + r;
    }
    return sum;
}

// core_percent is the time of an iteration over 10 ms: 5 ms for the second of audio shows as 0.5.
void BM_MixOneSecond(benchmark::State& state) {
    Spu spu = busy_spu();
    std::int64_t sum = 0;
    for (auto _ : state) sum += mix_one_second(spu);
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * 48'000);
    int sounding = 0;
    // Counted after the run: fewer than 48 would mean that voices fell silent and the time covers
    // less work than intended.
    for (const auto& v : spu.voices) sounding += v.envelope_phase != EnvelopePhase::Off;
    state.counters["sounding_voices"] = sounding;
    // Percent of one core per second of audio.
    state.counters["core_percent"] =
        benchmark::Counter(0.01, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MixOneSecond)->Unit(benchmark::kMillisecond);

void BM_MixOneSecondFrameByFrame(benchmark::State& state) {
    Spu spu = busy_spu();
    std::int64_t sum = 0;
    for (auto _ : state) sum += mix_one_second_by_frames(spu);
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * 48'000);
}
BENCHMARK(BM_MixOneSecondFrameByFrame)->Unit(benchmark::kMillisecond);

void BM_MixOneSecondDryOnly(benchmark::State& state) {
    Spu spu = busy_spu();
    // Only the mode differs from busy_spu's 1, so the gap to BM_MixOneSecond shows what reverb
    // costs.
    spu.reverb_mode = 0;
    std::int64_t sum = 0;
    for (auto _ : state) sum += mix_one_second(spu);
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * 48'000);
}
BENCHMARK(BM_MixOneSecondDryOnly)->Unit(benchmark::kMillisecond);

void BM_ReverbOneSecond(benchmark::State& state) {
    ReverbUnit unit = new_reverb_unit();
    std::int64_t sum = 0;
    for (auto _ : state)
        for (int f = 0; f < 48'000; ++f) {
            // The inputs wrap in 16 bits: frame 4,681 gives 32,767 on the left and 4,682 gives
            // -32,762.
            const auto [l, r] = process_reverb(unit, static_cast<std::int16_t>(f * 7), static_cast<std::int16_t>(f * 3));
            sum += l + r;
        }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * 48'000);
}
BENCHMARK(BM_ReverbOneSecond)->Unit(benchmark::kMillisecond);

void BM_ReverbOneSecondInRuns(benchmark::State& state) {
    ReverbUnit unit = new_reverb_unit();
    std::vector<std::int16_t> left(480), right(480), out_left(480), out_right(480);
    std::int64_t sum = 0;
    for (auto _ : state)
        for (int f = 0; f < 48'000; f += 480) {
            for (int i = 0; i < 480; ++i) {
                // f + i is the frame's number in the second, so the unit gets the same input as in
                // BM_ReverbOneSecond; filling the buffers is timed too.
                left[i] = static_cast<std::int16_t>((f + i) * 7);
                right[i] = static_cast<std::int16_t>((f + i) * 3);
            }
            process_reverb_frames(unit, left, right, out_left, out_right);
            for (int i = 0; i < 480; ++i) sum += out_left[i] + out_right[i];
        }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * 48'000);
}
BENCHMARK(BM_ReverbOneSecondInRuns)->Unit(benchmark::kMillisecond);

}  // namespace
