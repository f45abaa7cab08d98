// One field step of collectible motion and effect slots: 200 collectibles drawing from the field's shared
// stream, and 64 live sprite slots in two slot pools with their draw entries; the projection of EFF sprites.
#include "data/effect/eff_record.hpp"
#include "data/effect/effect_slots.hpp"
#include "data/effect/random_streams.hpp"
#include "data/field/field_collectibles.hpp"
#include "data/native/native_angle.hpp"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace ostwend::data;

// Times three pieces of per-frame effect work: a field step, raw Mt19937 draws and the projection
// of EFF sprites. FieldStep holds the state of the first and keeps it between iterations, so each
// step continues from the one before. Its collectibles draw in turn from a single stream, and its
// two slot pools then advance and refill their entry lists. The other two benchmarks build their
// own inputs before timing starts.
constexpr std::size_t COLLECTIBLES = 200;
constexpr std::size_t LIVE_SLOTS_PER_POOL = 32;

struct FieldStep {
    // motions, distances and bearings are parallel lists: index i in each belongs to the same
    // collectible, so they must grow together.
    std::vector<CollectibleMotion> motions;
    std::vector<NativeFloat> distances;
    std::vector<NativeFloat> bearings;
    std::array<EffectSlotState, 2> pools;
    Mt19937 stream = mt19937_seed(4352);

    FieldStep() {
        // Every fourth collectible gets a distance of 400 + i, from 400 to 596. The others get
        // 1500 + 53 * i, from 1553 at i = 1 to 12047 at i = 199.
        for (std::size_t i = 0; i < COLLECTIBLES; ++i) {
            CollectibleMotion m;
            m.rest_heading = angle16_to_radians(static_cast<std::int32_t>(i * 331));
            m.fade_mode = 1;
            motions.push_back(m);
            // A quarter near a player, the rest spread over the far range and beyond it.
            distances.push_back(native_i32_to_f32(static_cast<std::int32_t>(i % 4 == 0 ? 400 + i : 1500 + 53 * i)));
            bearings.push_back(angle16_to_radians(static_cast<std::int32_t>(i * 977)));
        }
        for (EffectSlotState& pool : pools) {
            pool.end_frames = 0;  // phases that never end keep every slot live
            for (std::size_t i = 0; i < LIVE_SLOTS_PER_POOL; ++i) {
                EffectSlot& slot = pool.slots[i];
                // Slots 7, 15, 23 and 31 of each pool start in state 2 and the other 28 in state
                // 1, so both states are exercised. The mode alternates from slot to slot.
                slot.state = i % 8 == 7 ? 2 : 1;
                slot.mode = i % 2;
                slot.colour = {static_cast<std::uint8_t>(i * 7), 128, 64, 200};
            }
            pool.entries.reserve(LIVE_SLOTS_PER_POOL);
        }
    }

    void step() {
        // The order matters: the collectibles share one stream, so what one draws shifts the
        // numbers the next receives.
        for (std::size_t i = 0; i < COLLECTIBLES; ++i)
            benchmark::DoNotOptimize(update_field_collectibles(motions[i], 30, distances[i], bearings[i], stream));
        for (EffectSlotState& pool : pools) {
            // clear() keeps the capacity reserved in the constructor, so refilling the list need
            // not allocate while it stays within 32 entries.
            pool.entries.clear();
            advance_effect_slots(pool, true);
            benchmark::DoNotOptimize(pool.entries.data());
        }
    }
};

void BM_FieldStep200Collectibles64Slots(benchmark::State& state) {
    FieldStep field;
    for (int i = 0; i < 120; ++i) field.step();  // warm: bounces and sways running
    for (auto _ : state) field.step();
    // One iteration counts 200 + 2 * 32 = 264 items.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * (COLLECTIBLES + 2 * LIVE_SLOTS_PER_POOL)));
}
BENCHMARK(BM_FieldStep200Collectibles64Slots)->Unit(benchmark::kMicrosecond);

void BM_Mt19937Draws(benchmark::State& state) {
    Mt19937 stream = mt19937_seed(4352);
    for (auto _ : state) benchmark::DoNotOptimize(mt19937_next_u32(stream));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_Mt19937Draws);

// 2,000 spell sprites projected: a frame's worth of EFF patterns, each through its own view.
void BM_ProjectEffSprites2000(benchmark::State& state) {
    const EffRecord record{.patterns = {{0, 0, 4096}, {64, 0, 2048}},
                           .x0 = NativeFloat{0xC1200000u},  // -10
                           .y0 = NativeFloat{0xC1A00000u},  // -20
                           .x1 = NativeFloat{0x41200000u},
                           .y1 = NativeFloat{0x41A00000u},
                           .width = 64,
                           .height = 32};
    std::vector<NativeMat4> views(2000, NativeMat4{});
    for (std::size_t i = 0; i < views.size(); ++i) {
        NativeMat4& m = views[i];
        m[0][0] = m[1][1] = NativeFloat{0x41000000u};  // 8
        // The first value runs from 8000 to 15992 in steps of 8 and repeats for the second
        // thousand views. The words after it are 16000, 4 and 8.
        m[3] = {native_i32_to_f32(static_cast<std::int32_t>(8000 + 8 * (i % 1000))), NativeFloat{0x467A0000u},
                NativeFloat{0x40800000u}, NativeFloat{0x41000000u}};
    }
    for (auto _ : state) {
        std::size_t drawn = 0;
        // i & 1 alternates between the record's two patterns. Counting the sprites that give a
        // result makes the loop depend on each call.
        for (std::size_t i = 0; i < views.size(); ++i)
            drawn += project_eff_sprite(record, i & 1, views[i], NATIVE_ONE).has_value() ? 1 : 0;
        benchmark::DoNotOptimize(drawn);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * views.size()));
}
BENCHMARK(BM_ProjectEffSprites2000)->Unit(benchmark::kMicrosecond);

}  // namespace
