// One frame of the trails, statues and breath: 32 trails of four points with two subdivisions laid, smoothed and
// faded with the blades of their tips, 8 statues stepped with their particle rings, and 6 breath emitters of 64
// particles stepped and drawn.

#include <benchmark/benchmark.h>

#include "client/effects/breath/breath.hpp"
#include "data/effect/statue_events.hpp"
#include "data/effect/trails/trail.hpp"
#include "data/effect/trails/trail_blades.hpp"
#include "desktop/layers.hpp"
#include "world/effect/ground_queries.hpp"

#include "support/effect_scene.hpp"

#include "allocation_counter.hpp"

#include <bit>
#include <cmath>
#include <numeric>

namespace ostwend::client {
namespace {

// Sets up all the state once, then replays it frame by frame, with one frame counter giving both
// the angle of the trails' path and the number passed to the statue rings. In a timed frame the
// trails are faded, extended and wrapped before a tip is made from them, the statues turn step
// commands into ring points, and the breaths share one request list and one set of layers. Trails,
// statues and breaths carry over, so a frame works on what earlier ones left. The allocation
// counter is read round each frame's work and averaged at the end.
data::NativeFloat trails_bench_word(float v) { return {std::bit_cast<std::uint32_t>(v)}; }

// Replaces the last row of an identity matrix, so the pose moves to (x, y, z) without turning or
// scaling.
data::NativeMat4 trails_bench_at(float x, float y, float z) {
    data::NativeMat4 m = data::native_identity_matrix();
    m[3] = {trails_bench_word(x), trails_bench_word(y), trails_bench_word(z), data::NATIVE_ONE};
    return m;
}

void BM_EffectTrailsFrame(benchmark::State& state) {
    data::TrailDefinition definition;
    definition.point_count = 4;
    // The points lie along z at 0, 20, 40 and 60.
    for (std::size_t j = 0; j < 4; ++j)
        definition.points[j] = {data::NATIVE_ZERO, data::NATIVE_ZERO, trails_bench_word(20.0f * static_cast<float>(j)),
                                data::NATIVE_ONE};
    definition.flags = data::TRAIL_RAMP_COLOURS | 0x40;
    definition.subdivisions = 2;
    definition.life = 12;
    std::vector<data::Trail> trails;
    // Trails are made from the finished definition, so its fields have to be set before this line.
    for (int i = 0; i < 32; ++i) trails.push_back(data::new_trail(definition));
    const data::CoordinateSpace ring{.kind = data::COORDINATE_FIELD_RING, .origin = {}};

    std::vector<data::StatueState> statues(8);
    for (std::size_t i = 0; i < statues.size(); ++i) {
        statues[i].position = {trails_bench_word(1000.0f * static_cast<float>(i)), data::NATIVE_ZERO, data::NATIVE_ZERO,
                               data::NATIVE_ONE};
        statues[i].mode = data::STATUE_ACTIVE;
        // Counts run from 100 to 107, so the statues do not start in step.
        statues[i].count = 100 + static_cast<std::uint32_t>(i);
    }

    // Six emitters of 64 live particles each, all on one body.
    support::EffScene scene;
    // The index below is built from this scene, so the sprite has to be in it first.
    scene.sprites = {support::EffSceneSprite{.name = "EFF_plane01"}};
    data::WbxIndex body = support::effect_scene_index(scene);
    // Added last, so its index is size - 1, the key used for the pose below.
    body.objects.push_back({.name = "OBJ_t0 head"});
    std::vector<std::uint32_t> objects(body.objects.size());
    // Maps each object index to itself.
    std::iota(objects.begin(), objects.end(), 0u);
    std::vector<BreathState> breaths;
    for (int i = 0; i < 6; ++i) {
        auto built = build_breath_state(211, objects, body);
        // Either the result or the value inside it can be empty, and both are checked before the
        // double dereference.
        if (!built || !*built) {
            state.SkipWithError("breath state");
            return;
        }
        BreathState& b = breaths.emplace_back(std::move(**built));
        // The slots are filled by hand because the loop updates with spawn off.
        for (BreathSlot& slot : b.emitters[0].slots) {
            slot.program = 1;
            slot.particle = BreathParticle{.position = {data::NATIVE_ZERO, data::NATIVE_ZERO, trails_bench_word(200.0f)},
                                           .velocity = {trails_bench_word(40.0f), data::NATIVE_ZERO, data::NATIVE_ZERO},
                                           .size = data::NATIVE_ONE,
                                           .intensity = trails_bench_word(0.5f),
                                           .life = 0xFFFF};
        }
    }
    world::ObjectTransformMap poses;
    poses[static_cast<std::uint32_t>(body.objects.size() - 1)] = world::IDENTITY_MATRIX;
    const world::GroundScene ground{};
    std::vector<BreathPuff> requests;
    // Room for 1024 puffs is taken before counting starts, and clear() keeps it, so a frame within
    // that number does not grow the list.
    requests.reserve(1024);
    desktop::Layers layers;

    std::uint64_t frame = 0;
    std::size_t allocations = 0;
    for (auto _ : state) {
        const std::size_t before = allocation_count();
        // Repeats after 480 frames. At 0.1 radian a frame one turn takes about 63 frames, so 480
        // is not a whole number of turns and the path jumps once at the wrap.
        const float t = static_cast<float>(frame % 480);
        for (std::size_t i = 0; i < trails.size(); ++i) {
            data::Trail& trail = trails[i];
            // A circle of radius 100 at height 50, its centre shifted by the trail's index: trail
            // 31 circles x = 31.
            const data::NativeMat4 at = trails_bench_at(std::cos(t * 0.1f) * 100.0f + static_cast<float>(i),
                                                        std::sin(t * 0.1f) * 100.0f, 50.0f);
            // The fade works on what earlier frames left, before this frame's pose is added; the
            // wrap follows so that it covers the new points too.
            data::fade_trail(trail);
            data::extend_trail(trail, at, ring);
            data::wrap_trail_points(trail, ring);
            // The 4 passed here and the colour index 3 follow from point_count, so they must
            // change with it.
            const data::TrailPoint tip{.position = data::trail_tip_point(at, trail.definition.points, 4),
                                       .colour_a = trail.colours[0],
                                       .colour_b = trail.colours[3],
                                       .length = trails_bench_word(40.0f),
                                       .tilt = data::NATIVE_ZERO,
                                       .alpha_scale = data::NATIVE_ONE,
                                       .height_factor = data::NATIVE_HALF,
                                       .width_factor = data::NATIVE_HALF,
                                       .taper = data::NATIVE_HALF};
            benchmark::DoNotOptimize(data::trail_blades(tip, {trails_bench_word(t * 0.01f), {}, {}}));
        }
        for (data::StatueState& s : statues) {
            // Held in a named local so that it outlives the loop over its list.
            const data::StatueStep step = data::step_statue_events(s, data::STATUE_START_CODE);
            for (const data::StatueCommand& c : step.list())
                if (c.kind == 8) benchmark::DoNotOptimize(data::statue_ring_points(s, static_cast<std::uint32_t>(frame)));
        }
        requests.clear();
        for (BreathState& b : breaths) {
            update_breath_effects(b, BreathFrame{.ground = &ground, .poses = &poses, .spawn = false,
                                                 .fade = data::NATIVE_ONE},
                                  requests);
            draw_breath_sprites(b, layers, support::effect_scene_camera(), support::effect_scene_view());
        }
        // Nothing here consumes the drawn entries, so they are dropped each frame to stop the
        // lists growing; this is inside the counted stretch.
        layers.layers.for_each([](std::int16_t, desktop::Layer& layer) { layer.sorted.clear(); });
        allocations += allocation_count() - before;
        ++frame;
    }
    // There is no warm-up before the loop, so first-frame growth is averaged in: 500 allocations
    // in the first of 1000 frames would show as 0.5.
    state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_EffectTrailsFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ostwend::client
