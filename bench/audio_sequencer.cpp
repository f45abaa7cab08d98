// One second of engine ticks (240) with all three sequence slots playing a dense 16-channel sequence that loops
// for ever; the sequencer alone, and the whole tick with note admission on ports without banks.

#include "audio/hsyn.hpp"
#include "audio/sequencer.hpp"
#include "audio/sound_command.hpp"
#include "audio/spu.hpp"
#include "support/sequence_events.hpp"
#include "support/sound_bank_builder.hpp"

#include "allocation_counter.hpp"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace ostwend::audio;
using ostwend::support::SequenceEvents;

// A bar that loops for ever: every 4 ticks (once an engine tick) each of the 16 channels ends its note and
// starts the next, with a pitch bend and an expression change every 16 ticks.
std::vector<std::uint8_t> dense_sequence() {
    SequenceEvents e;
    e.delta(0);
    for (std::uint8_t c = 0; c < 16; ++c) e.event({static_cast<std::uint8_t>(0xC0 | c), c}, 0);
    e.loop_start(0, 1, 0);
    for (int step = 0; step < 240; ++step) {
        const auto note = static_cast<std::uint8_t>(36 + step % 48);
        for (std::uint8_t ch = 0; ch < 16; ++ch) {
            e.event({static_cast<std::uint8_t>(0x80 | ch), static_cast<std::uint8_t>(note - 1)}, 0);
            e.event({static_cast<std::uint8_t>(0x90 | ch), note, 100}, 0);
            if (step % 4 == 0) {
                e.event({static_cast<std::uint8_t>(0xE0 | ch), 0, static_cast<std::uint8_t>(64 + step % 8)}, 0);
                e.event({static_cast<std::uint8_t>(0xB0 | ch), 11, static_cast<std::uint8_t>(100 + step % 20)}, 0);
            }
        }
        e.event({0xFF, 0x01, 0x00}, 4);  // an empty text event carries the step's delta
    }
    e.loop_end(0, 1, 0, 0);
    return ostwend::support::sq_sequence(e.bytes());
}

struct BusySequencer {
    std::unique_ptr<Spu> spu = std::make_unique<Spu>(new_spu());
    std::array<SequenceSlot, 3> slots{};
    Hsyn hsyn = new_hsyn();
    SequencerControl control;
    EngineContext context{slots, hsyn, *spu};

    BusySequencer() {
        const auto sequence = dense_sequence();
        for (std::size_t s = 0; s < 3; ++s) {
            install_sequence(slots[s], sequence, s);
            SoundCommand start;
            start.kind = SoundCommandKind::StartSlot;
            start.target = s;
            apply_sequencer_command(control, start, context);
        }
    }
};

void report(benchmark::State& state, std::uint64_t allocations, std::uint64_t bytes) {
    state.SetItemsProcessed(state.iterations() * 240);
    state.counters["allocations_per_second"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
    state.counters["port_bytes_per_second"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
}

void BM_SequencerOneSecond(benchmark::State& state) {
    BusySequencer b;
    for (int warm = 0; warm < 480; ++warm) {
        run_engine_op(b.context, EngineOp{.kind = ENGINE_PLAY_SLOTS});
        for (HsynPort& port : b.hsyn.ports) port.input.clear();
    }
    std::uint64_t bytes = 0;
    const std::uint64_t before = allocation_count();
    for (auto _ : state)
        for (int t = 0; t < 240; ++t) {
            run_engine_op(b.context, EngineOp{.kind = ENGINE_PLAY_SLOTS});
            for (HsynPort& port : b.hsyn.ports) {
                bytes += port.input.size();
                port.input.clear();
            }
        }
    report(state, allocation_count() - before, bytes);
    benchmark::DoNotOptimize(b.slots[0].current_tick);
}
BENCHMARK(BM_SequencerOneSecond)->Unit(benchmark::kMicrosecond);

void BM_EngineTickOneSecond(benchmark::State& state) {
    BusySequencer b;
    for (int warm = 0; warm < 480; ++warm) sound_engine_tick(b.control, b.context);
    const std::uint64_t before = allocation_count();
    for (auto _ : state)
        for (int t = 0; t < 240; ++t) sound_engine_tick(b.control, b.context);
    report(state, allocation_count() - before, 0);
    benchmark::DoNotOptimize(b.slots[0].current_tick);
}
BENCHMARK(BM_EngineTickOneSecond)->Unit(benchmark::kMicrosecond);

}  // namespace
