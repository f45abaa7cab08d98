// The combat effects' slot pool under load: 64 hit starts and 32 ground effects on a pool with 400 busy slots,
// then the reset (goal: under 40 µs on one core), and 10,000 anchor lookups in a 300-actor table (goal: under
// 0.2 ms).

#include <benchmark/benchmark.h>

#include <vector>

#include "client/effects/combat/ground_effect.hpp"
#include "client/effects/combat/slot_starters.hpp"
#include "data/effect/actor_anchors.hpp"

#include "allocation_counter.hpp"

namespace ostwend::client {
namespace {

// Holds two separate benchmarks. The first marks 400 slots as busy, then times hit starts and
// ground effects that have to find room among them, and ends with the reset that empties the pool
// for the next round. The second builds a table of actors and a list of keys beforehand, then
// times nothing but the lookups.
constexpr std::size_t SLOTS_BUSY = 400;
constexpr int SLOTS_HITS = 64;
constexpr int SLOTS_GROUND = 32;
constexpr std::uint32_t ANCHOR_ACTORS = 300;
constexpr std::uint32_t ANCHOR_LOOKUPS = 10000;

// Sets the slot and its activity entry together, as both describe the same slot. It touches the
// first 400 alone and leaves the rest as the last reset left them.
void slots_fill_busy(FieldEffectState& state) {
    for (std::size_t i = 0; i < SLOTS_BUSY; ++i) {
        state.slots[i] = PointSlot{};
        state.activity[i] = {1, static_cast<std::uint32_t>(i)};
    }
}

void BM_EffectSlotsBusyFrame(benchmark::State& state) {
    FieldEffectState effects;
    data::LcgStream random{11};
    std::vector<FieldSoundCue> cues;
    cues.reserve(256);
    // The two words are the bits of 2000.0f and 2048.0f.
    const NativeVec4 at{data::NativeFloat{0x44FA0000u}, data::NativeFloat{0x45000000u}, data::NATIVE_ZERO,
                        data::NATIVE_ONE};
    // The reset comes last and is part of the timed work. Without it, effects would pile up over
    // the iterations and the pool would no longer start with the same load.
    const auto frame = [&] {
        for (int i = 0; i < SLOTS_HITS; ++i)
            start_hit_effects(effects, data::ActorKey::narrow(static_cast<std::uint32_t>(i)), 0, 0x401,
                              static_cast<std::uint32_t>(i), false);
        // The variant argument cycles through 0 to 3, giving eight calls for each.
        for (int i = 0; i < SLOTS_GROUND; ++i)
            update_ground_effect(effects, 64, 0, static_cast<std::uint8_t>(i % 4), at, random, cues);
        reset_field_effects(effects);
        cues.clear();
    };
    for (auto _ : state) {
        state.PauseTiming();
        slots_fill_busy(effects);
        state.ResumeTiming();
        frame();
        benchmark::DoNotOptimize(effects.serial_counter);
    }
    // Read before the fill, so the reported figure covers filling the slots as well as the frame.
    const std::size_t before = allocation_count();
    slots_fill_busy(effects);
    frame();
    state.counters["allocs_per_frame"] = static_cast<double>(allocation_count() - before);
}
BENCHMARK(BM_EffectSlotsBusyFrame)->Unit(benchmark::kMicrosecond);

void BM_AnchorLookups(benchmark::State& state) {
    data::ActorMap anchors;
    for (std::uint32_t i = 0; i < ANCHOR_ACTORS; ++i) {
        // Every third actor gets a narrow key, the others a wide one from 0x10000 up: 3 gives
        // narrow 21, and 4 gives wide 65536 + 52 = 65588.
        const data::ActorKey key = i % 3 == 0 ? data::ActorKey::narrow(i * 7) : data::ActorKey::wide(0x10000 + i * 13);
        anchors[key] = {{static_cast<float>(i), 0.0f, 0.0f}, 160.0f};
    }
    std::vector<data::ActorKey> keys;
    data::LcgStream random{5};
    for (std::uint32_t i = 0; i < ANCHOR_LOOKUPS; ++i) {
        const std::uint32_t n = data::lcg_next(random) % (ANCHOR_ACTORS + 30);  // about one in eleven misses
        // Must use the same formula as the table above, or hits would turn into misses. A number
        // from 300 up gives an absent key: 300 gives narrow 2100, while the table's largest narrow
        // key is 297 * 7 = 2079.
        keys.push_back(n % 3 == 0 ? data::ActorKey::narrow(n * 7) : data::ActorKey::wide(0x10000 + n * 13));
    }
    for (auto _ : state) {
        // Summing the heights gives each lookup a result that is used, so the compiler cannot drop
        // the loop.
        float sum = 0.0f;
        for (const data::ActorKey& key : keys)
            if (const auto anchor = data::find_actor_anchor(anchors, key)) sum += anchor->height;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * ANCHOR_LOOKUPS);
}
BENCHMARK(BM_AnchorLookups)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ostwend::client
