// A whole normal field: terrain, placement, ground colours, the 1,600 chips and the covers; and ground height
// queries over the finished field.
#include "data/field/field_placement.hpp"
#include "data/field/ground_chips.hpp"
#include "data/tables/keyword_area.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace ostwend::data;

// Times the building of a complete field from made-up object tables, and height lookups on a field
// built once beforehand. The rows built here fill the same lists for each field type, and together
// with a fixed keyword they drive generate_field_surface. Its placement then feeds the ground
// colours, chips and cover pieces in the first benchmark, and a shared LathrimFieldHeights in the
// second.
ObjectRow field_bench_row(std::uint32_t w, std::uint32_t h, std::uint32_t flags) {
    ObjectRow row;
    row.name = {'o'};
    row.values = {0, w, h, flags, 0};
    return row;
}

// Rows of the shapes a real field type uses: a flattening entrance, hill-free and flat objects of a few sizes.
AreaDirectories field_bench_tables() {
    AreaDirectories d;
    // Each field type gets the same rows, so the field_type in the keyword can change without
    // leaving its lists empty.
    for (std::size_t t = 0; t < FIELD_TYPE_COUNT; ++t) {
        d.entrance_rows.lists[t] = {field_bench_row(2, 2, 2)};
        d.lake_rows.lists[t] = {field_bench_row(3, 3, 0)};
        d.key_rows.lists[t] = {field_bench_row(1, 1, 8), field_bench_row(2, 1, 4)};
        d.sub_rows.lists[t] = {field_bench_row(1, 1, 0), field_bench_row(2, 2, 2)};
        d.base_rows.lists[t] = {field_bench_row(1, 1, 8), field_bench_row(3, 2, 0)};
        d.tree_rows.lists[t].assign(5, field_bench_row(1, 1, 0));
        d.cover_mesh_names.lists[t] = {{'a'}, {'b'}, {'c'}, {'d'}};
    }
    return d;
}

KeywordArea field_bench_keyword() {
    KeywordArea k;
    // A fixed seed gives each iteration the same input, so timings can be compared between runs.
    k.field_seed = 0x00C0FFEE;
    k.attrs = {.field_type = 3, .dungeon_size = 1, .weather = 2, .ground = 2, .object = 2};
    return k;
}

void BM_WholeField(benchmark::State& state) {
    const AreaDirectories tables = field_bench_tables();
    const KeywordArea keyword = field_bench_keyword();
    // The angles are float bit patterns for 45, 30 and 0.
    const FieldLight light{.ambient = 0x505050, .angles = {NativeFloat{0x42340000}, NativeFloat{0x41F00000}, NativeFloat{0}},
                           .colour = 0xC0C0C0};
    for (auto _ : state) {
        auto placement = generate_field_surface(tables, keyword);
        if (!placement) state.SkipWithError(placement.error().message.c_str());
        const GroundColours colours = build_ground_colours(placement->terrain, light);
        // Chips are built one at a time over 40 rows and 40 columns, with scale word 0x3F800000,
        // which is 1.0. They share one set of ground colours, so that has to be built first.
        for (std::uint32_t r = 0; r < 40; ++r)
            for (std::uint32_t c = 0; c < 40; ++c)
                benchmark::DoNotOptimize(build_ground_chip(*placement, r, c, NativeFloat{0x3F800000}, &colours));
        // Records hold several kinds in one variant; get_if gives null for the others, so only
        // covers are built.
        for (const auto& record : placement->records)
            if (const auto* cover = std::get_if<FieldCoverRecord>(&record))
                benchmark::DoNotOptimize(build_cover_piece(*placement, cover->mesh_index, cover->x, cover->y,
                                                           cover->quadrant, NativeFloat{0x3F800000}, &colours));
    }
}
BENCHMARK(BM_WholeField)->Unit(benchmark::kMillisecond);

void BM_GroundHeight100k(benchmark::State& state) {
    // Built outside the timed loop, so the figure covers the height queries alone.
    auto placement = generate_field_surface(field_bench_tables(), field_bench_keyword());
    if (!placement) {
        state.SkipWithError(placement.error().message.c_str());
        return;
    }
    const LathrimFieldHeights heights{std::make_shared<const LathrimFieldPlacement>(std::move(*placement))};
    for (auto _ : state)
        for (std::int32_t k = 0; k < 100'000; ++k) {
            // The multipliers scatter the queries over 0 to 47999 instead of walking along a line:
            // k = 10 gives x = 10 and y = 31203. The largest product, 99,999 * 7919, is about 792
            // million and still fits in 32 signed bits.
            const NativeFloat x = native_i32_to_f32((k * 4801) % 48000);
            const NativeFloat y = native_i32_to_f32((k * 7919 + 13) % 48000);
            benchmark::DoNotOptimize(heights.height(x, y));
        }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 100'000);
}
BENCHMARK(BM_GroundHeight100k)->Unit(benchmark::kMillisecond);

}  // namespace
