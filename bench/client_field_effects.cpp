// One field frame of this share's effects: 64 number targets of 16 live lines each (anchored, stepped, laid out
// and pushed), 16 orbit rings stepped mid-life, and a transfer effect of 64 owners seeded, drawn and aged.

#include <benchmark/benchmark.h>

#include "client/effects/numbers/field_numbers.hpp"
#include "client/effects/ring/orbit_ring.hpp"
#include "client/effects/transfer/transfer_effect.hpp"
#include "data/effect/random_streams.hpp"
#include "data/native/host_single.hpp"
#include "data/scene/scene_resource.hpp"
#include "desktop/layers.hpp"
#include "world/model/model_types.hpp"

#include "allocation_counter.hpp"
#include "support/numeric_member.hpp"
#include "support/warp_particle.hpp"

namespace ostwend::client {
namespace {

data::NativeVec4 effects_bench_at(float x, float y, float z) {
    return {data::native_word(x), data::native_word(y), data::native_word(z), data::NATIVE_ONE};
}

// 64 targets across the screen, each ring full: 16 lines of up to four digits.
FieldNumbers effects_bench_numbers(NumberAnchors& anchors) {
    auto built = build_event_numbers(support::numeric_member());
    if (!built) std::abort();
    FieldNumbers numbers = std::move(*built);
    for (std::uint32_t t = 0; t < 64; ++t) {
        const NumberTarget target{.kind = NUMBER_TARGET_PLAYER, .player = t};
        anchors[target] = {.visible = true, .x = static_cast<std::int32_t>(30 + 7 * t), .y = 300};
        for (std::int32_t line = 0; line < 16; ++line)
            numbers.requests.push_back({target, 10 + static_cast<std::uint32_t>(line % 4), 7 + 613 * line});
    }
    (void)draw_field_numbers(numbers, anchors);
    return numbers;
}

// A "particle" member whose transfer model has one plain node.
data::SceneResource effects_bench_particle() {
    return support::warp_particle_scene();
}

void BM_FieldEffectsFrame(benchmark::State& state) {
    NumberAnchors anchors;
    const FieldNumbers prepared_numbers = effects_bench_numbers(anchors);
    FieldNumbers numbers = prepared_numbers;

    std::vector<OrbitRing> prepared_rings;
    data::Mt19937 ring_random = data::mt19937_seed(4352);
    for (int r = 0; r < 16; ++r) {
        OrbitRing ring = start_orbit_ring(effects_bench_at(1000.0f * r, 500.0f, 20.0f));
        for (int s = 0; s < 10 + r; ++s) step_idol_orbit(ring, ring_random, {});
        prepared_rings.push_back(ring);
    }
    std::vector<OrbitRing> rings = prepared_rings;
    std::vector<std::optional<RingQuads>> quads(rings.size());

    const data::SceneResource particle = effects_bench_particle();
    auto loaded = load_transfer_effect([&](std::string_view) -> std::expected<data::SceneResource, data::AssetError> {
        return particle;
    });
    if (!loaded) std::abort();
    TransferEffect prepared_transfer = std::move(*loaded);
    data::LcgStream lcg{1};
    OwnerPositions positions;
    for (std::uint32_t o = 0; o < 64; ++o) {
        start_transfer_marker(prepared_transfer, transfer_remote(o), false);
        positions[transfer_remote(o)] = {100.0f * o, 50.0f, 0.0f};
        // Owners at every phase of their arrival.
        catch_up_transfer_owner(prepared_transfer, transfer_remote(o), static_cast<std::uint16_t>(o % 40), lcg);
    }
    TransferEffect transfer = prepared_transfer;
    const world::LightRig lights;

    // One builder and list kept warm as the field frame keeps them: each step's list is finished into the same
    // list, which hands its model commands back to the builder for the next step.
    desktop::Layers layers;
    draw::DrawList list;
    std::size_t allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        numbers.slots = prepared_numbers.slots;
        std::copy(prepared_rings.begin(), prepared_rings.end(), rings.begin());
        transfer.markers = prepared_transfer.markers;
        transfer.sparkles = prepared_transfer.sparkles;
        desktop::finish_layers_into(layers, list);
        state.ResumeTiming();
        const std::size_t before = allocation_count();

        benchmark::DoNotOptimize(draw_field_numbers(numbers, anchors));
        benchmark::DoNotOptimize(draw_number_glyphs(numbers, layers, 1.0f));
        for (std::size_t r = 0; r < rings.size(); ++r) quads[r] = step_idol_orbit(rings[r], ring_random, {});
        seed_transfer_sparkles(transfer, lcg);
        draw_transfer_effect(transfer, layers, world::IDENTITY_MATRIX, positions, lights);
        age_transfer_sparkles(transfer);
        benchmark::DoNotOptimize(quads.data());
        allocations += allocation_count() - before;
    }
    state.counters["allocations"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FieldEffectsFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ostwend::client
