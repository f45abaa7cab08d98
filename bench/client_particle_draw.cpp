// The field step's particle drawing: 2,000 sprites blended toward their next step and 200 model particles
// (static, palette-swapped and animated) drawn into a warm layer builder, and the online effects kept in line
// with 100 rows that did not change since the last step.

#include <benchmark/benchmark.h>

#include "client/effects/particles/online_particles.hpp"
#include "client/effects/particles/particle_draw.hpp"
#include "client/effects/particles/particle_spawn.hpp"
#include "data/effect/particles/particle_definitions.hpp"
#include "data/native/host_single.hpp"
#include "desktop/layers.hpp"
#include "support/effect_scene.hpp"
#include "support/particle_fx_fixture.hpp"
#include "support/particle_fx_scene.hpp"
#include "world/model/model_types.hpp"

#include <vector>

namespace ostwend::client {
namespace {

using data::native_word;

// The sprites fill a grid of 40 columns, so 2,000 of them make 50 full rows.
constexpr std::uint32_t PARTICLE_DRAW_BENCH_SPRITES = 2000;
constexpr std::uint32_t PARTICLE_DRAW_BENCH_MODELS = 200;
constexpr std::uint32_t PARTICLE_DRAW_BENCH_ROWS = 100;

// The eye is on the y axis, 1,000 units from the origin it looks at, and the sprites are spawned
// in the plane y = 0, so the grid is seen face on.
const data::ViewFrame PARTICLE_DRAW_BENCH_VIEW{.eye = {native_word(0.0f), native_word(-1000.0f), native_word(0.0f),
                                                       native_word(1.0f)},
                                               .look_at = {native_word(0.0f), native_word(0.0f), native_word(0.0f),
                                                           native_word(1.0f)}};

// The particle step needs a lookup for actors, and this one finds none whatever the key, so no
// result depends on an actor's place.
class ParticleDrawBenchActors final : public data::FrameTargetLookup {
public:
    std::optional<data::FrameTarget> lookup_frame_target(const data::FrameTargetKey&) const override {
        return std::nullopt;
    }
};

// The sprites: free-flying dust spread over the view, stepped once so that each has its draw entry; the model
// entries are laid after them as the step would write them.
ParticleFx particle_draw_bench_fx() {
    ParticleFx fx = support::every_sprite_particle_fx();
    for (std::uint32_t i = 0; i < PARTICLE_DRAW_BENCH_SPRITES; ++i) {
        // The index is unsigned, so it is cast before the offset is taken off. For i = 85 the
        // column is 5 and the row 2, giving x = -180 and z = -184; the whole grid spans -240 to
        // 228 in x and -200 to 192 in z.
        const float x = static_cast<float>(static_cast<int>(i % 40) * 12 - 240);
        const float z = static_cast<float>(static_cast<int>(i / 40) * 8 - 200);
        spawn_direct_particle(fx, {native_word(x), native_word(0.0f), native_word(z), native_word(1.0f)},
                              {native_word(0.5f), native_word(0.0f), native_word(0.0f), native_word(0.0f)}, false);
    }
    // A fixed seed gives the step the same random numbers in every run, so the figures of two runs
    // compare the same sprites.
    data::LcgStream stream{5};
    // This has to follow the spawns, because it is the step that leaves the draw entries the
    // benchmark reads. The position passed is the eye of the view, and the same view is stored in
    // the camera below for the drawing.
    data::render_online_particles(fx.world, {native_word(0.0f), native_word(-1000.0f), native_word(0.0f)},
                                  PARTICLE_DRAW_BENCH_VIEW, ParticleDrawBenchActors{}, stream);
    fx.camera.view = PARTICLE_DRAW_BENCH_VIEW;
    return fx;
}

// Sprites and models come from two separate builds: the stepped sprite state keeps its draw
// entries and takes over the models' scene, then model entries are added by hand. The loop draws
// that one list again and again without stepping the particles.
void BM_ParticleEntriesDrawn(benchmark::State& state) {
    ParticleFx fx = particle_draw_bench_fx();
    // Model entries over the full effect scene's models.
    support::ParticleFxScene scene_spec;
    // Gathers what the scene has to hold for the preloaded definitions: a palette where the
    // resource names one, and a sprite sheet where it is not a model. The animated resource is
    // passed over.
    for (const data::ParticleDefinition d : particle_preload_definitions()) {
        const std::uint16_t r = d.resource();
        if (r == PARTICLE_ANIMATED_RESOURCE) continue;
        if (const auto palette = data::clt_sheet_name(r)) scene_spec.palettes.emplace(*palette);
        if (!data::model_resource(r)) scene_spec.sprites.emplace(data::eff_sheet_name(d));
    }
    auto built = build_particle_fx(support::particle_fx_scene(scene_spec));
    // Only the scene and the tables that go with it are replaced. The world is left alone, as it
    // holds the sprites' draw entries.
    if (built) {
        fx.scene = built->scene;
        fx.model_nodes = built->model_nodes;
        fx.palette_swaps = built->palette_swaps;
        fx.clip_cursors = built->clip_cursors;
    }
    // Seven resources share 200 entries: 200 is 28 times 7 plus 4, so the first four are drawn 29
    // times and the last three 28 times.
    const std::uint16_t models[] = {42, 43, 68, 82, 191, 198, 86};
    // The test of built keeps model entries out when the scene that should hold their models was
    // not made.
    for (std::uint32_t i = 0; i < PARTICLE_DRAW_BENCH_MODELS && built; ++i) {
        const std::uint16_t r = models[i % std::size(models)];
        // The entries skip spawning and stepping, so the fields must be filled as a step would
        // leave them. Only the animated resource is marked as having a saved pose.
        fx.world.draws.push_back({.slot_state = 0,
                                  .draw = {.kind = data::PARTICLE_DRAW_MODEL,
                                           .position = {native_word(float(i)), native_word(0.0f), native_word(0.0f)},
                                           .alpha = native_word(0.5f),
                                           .scale = {native_word(1.0f), native_word(1.0f), native_word(1.0f)}},
                                  .pool_index = 0,
                                  .resource = r,
                                  .saved_pose = r == PARTICLE_ANIMATED_RESOURCE});
    }
    const data::CameraRotation camera = support::effect_scene_camera();
    const data::NativeMat4 view = support::effect_scene_view();
    const world::LightRig lights;
    desktop::Layers layers;
    for (auto _ : state) {
        // Without the clear, each pass would add its output to that of the last. The builder
        // itself is kept from pass to pass, and the clear is part of the time.
        layers.layers.clear();
        draw_particle_entries(fx, layers, camera, view, lights, true);
        benchmark::DoNotOptimize(layers);
    }
    if (!built) state.SkipWithError(built.error().c_str());
    // The count is read from the list and not from the constants: 2,200 if every sprite left one
    // entry and the models were built.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(fx.world.draws.size()));
}
BENCHMARK(BM_ParticleEntriesDrawn)->Unit(benchmark::kMicrosecond);

// Measures the case of nothing to do: the same rows are handed in again and again, so each call
// has to find for itself that all 100 still match the effects it keeps.
void BM_OnlineEffectsUnchanged(benchmark::State& state) {
    ParticleFx fx = support::every_sprite_particle_fx();
    FieldEffectState effects;
    std::vector<ActorEffectRow> rows(PARTICLE_DRAW_BENCH_ROWS);
    for (std::uint32_t i = 0; i < PARTICLE_DRAW_BENCH_ROWS; ++i) {
        rows[i].actor[0] = 1;
        // The index is split over two bytes so that each row has an actor key of its own. With 100
        // rows the high byte stays 0; an index of 300 would give 44 and 1.
        rows[i].actor[4] = static_cast<std::uint8_t>(i);
        rows[i].actor[5] = static_cast<std::uint8_t>(i >> 8);
        // Types repeat after 35 rows, so rows 0, 35 and 70 share type 0 and are told apart by
        // their actor alone.
        rows[i].type = static_cast<std::uint8_t>(i % 35);
    }
    // The first call meets the rows as new. Left out, that work would fall into the first timed
    // iteration.
    sync_online_effect_particles(fx, effects, rows);
    for (auto _ : state) {
        sync_online_effect_particles(fx, effects, rows);
        benchmark::DoNotOptimize(fx.online_effects);
    }
    state.SetItemsProcessed(state.iterations() * PARTICLE_DRAW_BENCH_ROWS);
}
BENCHMARK(BM_OnlineEffectsUnchanged)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ostwend::client
