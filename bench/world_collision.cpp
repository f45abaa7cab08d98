// One step of 200 characters through a collision world of 50,000 triangles in 60 shapes: each character is
// moved with move_character (ground probes, collider pushes, wall segments and its wall sweep) and then
// ground-probed at its new place.
#include "world/collision/box_tree.hpp"
#include "world/collision/dynamic_colliders.hpp"

#include "support/hit_scene.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <random>

namespace {

using namespace ostwend;
using world::NativeFloat;
using world::NativeVec4;

// Builds a tiled world of wavy floors and random walls, sets characters on it and times their
// moves. The constructor of CollisionBenchStep makes the world and the characters; run() moves
// them one after another and writes each new place back, so a step starts where the last one
// ended. Fixed seeds give both benchmarks the same world and starting places.
constexpr int COLLISION_BENCH_CHARACTERS = 200;
constexpr int COLLISION_BENCH_SHAPES = 60;
constexpr int COLLISION_BENCH_GRID = 20;     // floor cells a side, two triangles each
constexpr float COLLISION_BENCH_PATCH = 512;  // shapes tile a 10 x 6 grid of patches

NativeFloat bench_f(float v) { return NativeFloat{std::bit_cast<std::uint32_t>(v)}; }
float bench_host(NativeFloat v) { return std::bit_cast<float>(v.bits); }

// Depends on x and y alone, so cells that share a corner agree on its height, and a character can
// be set close to the floor without a probe. The result stays between -20 and 20.
float collision_bench_height(float x, float y) { return 20.0f * std::sin(x / 200.0f) * std::cos(y / 300.0f); }

// Floors of 800 triangles and walls (two triangles a quad) that bring the total to exactly 50,000.
std::vector<std::vector<support::HitGroup>> collision_bench_meshes() {
    std::mt19937 rng{60};
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<std::vector<support::HitGroup>> meshes;
    for (int s = 0; s < COLLISION_BENCH_SHAPES; ++s) {
        // Shape 23 is column 3 of row 2 and starts at x = 1,536, y = 1,024.
        const float x0 = COLLISION_BENCH_PATCH * static_cast<float>(s % 10);
        const float y0 = COLLISION_BENCH_PATCH * static_cast<float>(s / 10);
        const float step = COLLISION_BENCH_PATCH / COLLISION_BENCH_GRID;
        std::vector<std::array<support::HitScenePoint, 3>> floor;
        for (int j = 0; j < COLLISION_BENCH_GRID; ++j)
            for (int i = 0; i < COLLISION_BENCH_GRID; ++i) {
                const float ax = x0 + step * static_cast<float>(i), ay = y0 + step * static_cast<float>(j);
                const float bx = ax + step, by = ay + step;
                const support::HitScenePoint p00{ax, ay, collision_bench_height(ax, ay)};
                const support::HitScenePoint p10{bx, ay, collision_bench_height(bx, ay)};
                const support::HitScenePoint p01{ax, by, collision_bench_height(ax, by)};
                const support::HitScenePoint p11{bx, by, collision_bench_height(bx, by)};
                // The cell is split along the diagonal from p10 to p01, and both halves run
                // anticlockwise seen from above, so they face the same way.
                floor.push_back({p00, p10, p01});
                floor.push_back({p10, p11, p01});
            }
        std::vector<std::array<support::HitScenePoint, 3>> walls;
        // The 60 floors hold 48,000 triangles; 20 shapes with 34 wall triangles and 40 with 33 add
        // 680 + 1,320 = 2,000.
        const int wall_triangles = s < 20 ? 34 : 33;
        while (static_cast<int>(walls.size()) < wall_triangles) {
            const float wx = x0 + 50 + 400 * unit(rng), wy = y0 + 50 + 400 * unit(rng);
            const float angle = 6.2831853f * unit(rng);
            const float ex = wx + 100 * std::cos(angle), ey = wy + 100 * std::sin(angle);
            walls.push_back({{{wx, wy, -50}, {ex, ey, 300}, {ex, ey, -50}}});
            // An odd count leaves the last wall with one triangle: of 33, the first 16 walls take
            // 32 and the seventeenth gets the one that remains.
            if (static_cast<int>(walls.size()) < wall_triangles) walls.push_back({{{wx, wy, -50}, {wx, wy, 300}, {ex, ey, 300}}});
        }
        meshes.push_back({support::hit_scene_group(0x00000001, floor), support::hit_scene_group(0x00000001, walls)});
    }
    return meshes;
}

// deltas[i] belongs to characters[i], so the two lists must grow together.
struct CollisionBenchStep {
    world::CollisionWorld world = world::build_collision_world({}, world::CollisionSettings{});
    std::vector<world::DynamicCollider> characters;
    std::vector<NativeVec4> deltas;

    CollisionBenchStep() {
        auto meshes = support::load_hit_scene(support::hit_scene(collision_bench_meshes()));
        if (!meshes) std::abort();
        std::vector<world::CollisionShape> shapes;
        for (std::size_t i = 0; i < meshes->size(); ++i)
            shapes.push_back(world::new_collision_mesh(static_cast<std::uint32_t>(i), std::move((*meshes)[i])));
        world = world::build_collision_world(std::move(shapes), world::CollisionSettings{});
        std::mt19937 rng{200};
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int i = 0; i < COLLISION_BENCH_CHARACTERS; ++i) {
            world::DynamicCollider c;
            c.id = static_cast<std::uint32_t>(i);
            // Starting places lie within x 100 to 5,020 and y 100 to 2,970, inside the limits at
            // which run() turns a character back.
            const float x = 100 + 4920 * unit(rng), y = 100 + 2870 * unit(rng);
            c.position = {bench_f(x), bench_f(y), bench_f(collision_bench_height(x, y)), bench_f(1)};
            c.radius = bench_f(45);
            c.sweep_lift = bench_f(95);
            c.sweep_mask = 0x40000001;
            c.collide_mask = 0xFFFFFFFF;
            c.kind = 7;
            world::insert_dynamic_collider(world, c);
            characters.push_back(c);
            const float angle = 6.2831853f * unit(rng);
            deltas.push_back({bench_f(8 * std::cos(angle)), bench_f(8 * std::sin(angle)), bench_f(0), bench_f(0)});
        }
    }

    // Each collider is updated in the world before the next character moves, so the order of the
    // list is part of the result: later characters move among the new places of earlier ones.
    void run() {
        for (std::size_t i = 0; i < characters.size(); ++i) {
            world::DynamicCollider& c = characters[i];
            const NativeVec4 from = c.position;
            const world::MoveResult moved = world::move_character(world, c, from, deltas[i], bench_f(40), bench_f(5), false);
            // Only the level part of the move is kept. The old height goes into the ground probe
            // with the new point, and the probe's answer then replaces it.
            NativeVec4 to{data::native_plus(from[0], moved.delta[0]), data::native_plus(from[1], moved.delta[1]),
                          from[2], bench_f(1)};
            to[2] = world::ground_height(world, to, world.settings.ground_mask);
            // Turn back at the edges of the tiled area and after a blocked move.
            const float x = bench_host(to[0]), y = bench_host(to[1]);
            // This changes the delta for the next step; the move just made stands. At x = 5,072 a
            // delta of 8 becomes -8.
            if (x < 50 || x > 5070) deltas[i][0] = data::native_negate(deltas[i][0]);
            if (y < 50 || y > 3020) deltas[i][1] = data::native_negate(deltas[i][1]);
            // A quarter turn that keeps the length: (8, 0) becomes (0, -8). It works on the delta
            // as left by the edge tests above.
            if (moved.flags & world::MOVE_BLOCKED) deltas[i] = {deltas[i][1], data::native_negate(deltas[i][0]), bench_f(0), bench_f(0)};
            c.position = to;
            world::update_dynamic_collider(world, c);
        }
    }
};

void BM_CollisionStep(benchmark::State& state) {
    CollisionBenchStep step;
    for (auto _ : state) {
        step.run();
        // Makes the compiler treat memory as read here, so it cannot drop the writes run() makes.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * COLLISION_BENCH_CHARACTERS);
}
BENCHMARK(BM_CollisionStep)->Unit(benchmark::kMicrosecond);

// The ground probes of one step alone, for the share of the step they take.
void BM_CollisionGroundProbes(benchmark::State& state) {
    // run() is not called in this benchmark, so each iteration probes the same 200 starting
    // places.
    CollisionBenchStep step;
    for (auto _ : state) {
        for (const world::DynamicCollider& c : step.characters)
            benchmark::DoNotOptimize(world::ground_height(step.world, c.position, step.world.settings.ground_mask));
    }
    state.SetItemsProcessed(state.iterations() * COLLISION_BENCH_CHARACTERS);
}
BENCHMARK(BM_CollisionGroundProbes)->Unit(benchmark::kMicrosecond);

}  // namespace
