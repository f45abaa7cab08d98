// Town presence frames: decode_town_frame over a PlayerUpdate and a two-player Roster, and one reassembly pass
// over 16 buffered frames as the session loop drains them.

#include "protocol/codec/town_frame.hpp"
#include "protocol/codec/town_stream.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace ostwend::protocol;

// Times the decoding of single town frames and the draining of a stream that holds several. The
// two decoding benchmarks share one helper and differ only in the message they hand it; the frames
// all come from encode_town_frame, and one pose serves every player in them.
const Pose PRESENCE_BENCH_POSE{.x = 120.5f, .y = -33.0f, .z = 4.0f, .facing = 1.5f, .pose_word = 0x1234,
                               .pose_mode = PoseMode::Walk};

void presence_bench_decode(benchmark::State& state, const TownMessage& message) {
    const auto bytes = encode_town_frame(9, message);
    // decode_town_frame is given the frame without its first four bytes, while TownStream below
    // takes the frames whole.
    const std::span frame = std::span(bytes).subspan(4);
    for (auto _ : state) {
        auto decoded = decode_town_frame(frame);
        benchmark::DoNotOptimize(decoded);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_DecodePlayerUpdate(benchmark::State& state) {
    presence_bench_decode(state, town::PlayerUpdate{7, PRESENCE_BENCH_POSE});
}

void BM_DecodeTwoPlayerRoster(benchmark::State& state) {
    presence_bench_decode(state, town::Roster{3, 11, {{7, PRESENCE_BENCH_POSE}, {8, PRESENCE_BENCH_POSE}}});
}

void BM_PassOverSixteenFrames(benchmark::State& state) {
    std::vector<std::uint8_t> buffered;
    for (std::uint32_t i = 0; i < 16; ++i) {
        // Odd numbers give an update and even ones a roster, eight of each.
        const auto frame = i % 2 ? encode_town_frame(i, town::PlayerUpdate{7, PRESENCE_BENCH_POSE})
                                 : encode_town_frame(i, town::Roster{3, i, {{7, PRESENCE_BENCH_POSE}, {8, PRESENCE_BENCH_POSE}}});
        buffered.insert(buffered.end(), frame.begin(), frame.end());
    }
    TownStream stream;
    for (auto _ : state) {
        stream.append(buffered);
        // An empty result from next() ends the drain; the check inside also leaves the loop when a
        // result comes back without a frame.
        while (auto frame = stream.next()) {
            if (!*frame) break;
            benchmark::DoNotOptimize(*frame);
        }
    }
    state.SetItemsProcessed(state.iterations() * 16);
}

BENCHMARK(BM_DecodePlayerUpdate);
BENCHMARK(BM_DecodeTwoPlayerRoster);
BENCHMARK(BM_PassOverSixteenFrames);

}  // namespace
