// One combat frame's shards over a large floor: 500 pieces in flight stepped with their ground probes, and
// 1,000 material queries under points of the floor. The goal: under 1.5 ms a frame on one core and no
// allocation once warm.

#include <benchmark/benchmark.h>

#include <bit>
#include <vector>

#include "client/effects/shards/shard_step.hpp"
#include "data/effect/random_streams.hpp"
#include "world/effect/ground_queries.hpp"
#include "support/ground_scene.hpp"

#include "allocation_counter.hpp"

namespace ostwend::client {
namespace {

// Measures a frame that steps a fixed number of shards and then looks up the ground under a fixed
// set of points, all over one generated floor. A shard that ends its flight is replaced in place,
// so the load stays level however long the run lasts. One random stream feeds both the shards and
// the query points, so changing the order or number of draws changes the positions that follow.
constexpr int FLOOR_COLUMNS = 250;  // 250 x 100 squares of two triangles: 50,000 triangles
constexpr int FLOOR_ROWS = 100;
constexpr float FLOOR_CELL = 32.0f;
constexpr std::size_t SHARDS = 500;
constexpr std::size_t QUERIES = 1000;

// Takes over the bit pattern and not the numeric value: 1.0f becomes 0x3F800000.
data::NativeFloat bench_f(float v) { return data::NativeFloat{std::bit_cast<std::uint32_t>(v)}; }

world::CollisionWorld shard_floor() {
    std::vector<std::array<support::HitScenePoint, 3>> triangles;
    triangles.reserve(2 * FLOOR_COLUMNS * FLOOR_ROWS);
    for (int i = 0; i < FLOOR_COLUMNS; ++i)
        for (int j = 0; j < FLOOR_ROWS; ++j) {
            const float x0 = static_cast<float>(i) * FLOOR_CELL, x1 = x0 + FLOOR_CELL;
            const float y0 = static_cast<float>(j) * FLOOR_CELL, y1 = y0 + FLOOR_CELL;
            // The height is constant within a square and runs from 0 to 4: square (0,0) is at 0,
            // (1,0) at 2 and (0,1) at 3. Neighbouring squares can therefore meet at a small step.
            const float z = static_cast<float>((i * 7 + j * 3) % 5);  // a gently uneven floor
            // The two triangles split the square along the diagonal from (x1, y0) to (x0, y1) and
            // wind the same way, so they face the same side.
            triangles.push_back({{{x0, y0, z}, {x1, y0, z}, {x0, y1, z}}});
            triangles.push_back({{{x1, y0, z}, {x1, y1, z}, {x0, y1, z}}});
        }
    return support::ground_world({{support::hit_scene_group(0x20606060u, triangles)}});
}

// Keeps points 100 units inside the edges. On the 8000 long side a remainder of 0 gives 100, 5000
// gives 4000 and 9999 just under 7900. The braces fix the order of the draws: x first, then y.
NativeVec4 floor_point(data::LcgStream& rng, float height) {
    const auto at = [&](float extent) {
        return bench_f(static_cast<float>(data::lcg_next(rng) % 10000) / 10000.0f * (extent - 200.0f) + 100.0f);
    };
    return {at(FLOOR_COLUMNS * FLOOR_CELL), at(FLOOR_ROWS * FLOOR_CELL), bench_f(height), bench_f(1)};
}

data::ShardRecord new_shard(data::LcgStream& rng, std::uint32_t serial) {
    const NativeVec4 at = floor_point(rng, 40.0f);
    return data::family_shard_transform(static_cast<std::uint8_t>(serial % 4), at,
                                        static_cast<std::int32_t>(data::lcg_next(rng)), serial);
}

void BM_ShardFlightFrame(benchmark::State& state) {
    world::CollisionWorld world = shard_floor();
    const world::GroundScene ground{&world, nullptr};
    data::LcgStream rng{7};
    std::vector<data::ShardRecord> shards;
    std::uint32_t serial = 0;
    for (std::size_t i = 0; i < SHARDS; ++i) shards.push_back(new_shard(rng, serial++));
    std::vector<data::NativeVec3> points;
    // Drawn once, so each frame asks about the same points; height 10 is above the highest floor
    // square.
    for (std::size_t i = 0; i < QUERIES; ++i) {
        const NativeVec4 p = floor_point(rng, 10.0f);
        points.push_back({p[0], p[1], p[2]});
    }
    const auto frame = [&] {
        std::uint32_t drawn = 0;
        for (data::ShardRecord& shard : shards) {
            if (step_shard(shard, ground)) ++drawn;
            else shard = new_shard(rng, serial++);
        }
        std::uint32_t found = 0;
        for (const data::NativeVec3& p : points) found += world::ground_attributes_at(ground, p).found ? 1 : 0;
        benchmark::DoNotOptimize(drawn);
        benchmark::DoNotOptimize(found);
    };
    // The warm-up comes before the allocation count is read, so allocations made in these 200
    // frames are not charged to the measured ones.
    for (int i = 0; i < 200; ++i) frame();
    const std::size_t before = allocation_count();
    for (auto _ : state) frame();
    // The division is in floating point, so even rare allocations show: 3 over 1,000 frames gives
    // 0.003.
    state.counters["allocs_per_frame"] =
        static_cast<double>(allocation_count() - before) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(SHARDS + QUERIES));
}
BENCHMARK(BM_ShardFlightFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ostwend::client
