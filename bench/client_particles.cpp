// A busy field step's particle work: 1,000 mixed spawns (emitters, hit sparks, sparks into a full pool) with
// 256 particle requests into a fresh particle state, and 2,000 spell sprites built and pushed with their display
// callbacks into the step's layer builder, across the eight blend modes and the patterns of one sheet.

#include <benchmark/benchmark.h>

#include "allocation_counter.hpp"
#include "client/effects/combat/spell_sprite.hpp"
#include "client/effects/particles/particle_requests.hpp"
#include "client/effects/particles/particle_spawn.hpp"
#include "data/effect/particles/particle_definitions.hpp"
#include "data/native/host_single.hpp"
#include "desktop/layers.hpp"
#include "support/effect_scene.hpp"
#include "support/particle_fx_fixture.hpp"

#include <fmt/format.h>

#include <memory>
#include <vector>

namespace ostwend::client {
namespace {

using data::native_word;

constexpr std::uint32_t PARTICLES_BENCH_SPRITES = 2000;

std::vector<SharedEffSprite> particles_bench_sprites() {
    support::EffScene scene;
    scene.sprites.clear();
    for (std::uint16_t mode = 0; mode < 8; ++mode)
        scene.sprites.push_back({.name = fmt::format("EFF_bench{}", mode), .blend = mode});
    const data::WbxIndex index = support::effect_scene_index(scene);
    std::vector<SharedEffSprite> sprites;
    for (const support::EffSceneSprite& s : scene.sprites)
        sprites.push_back(std::make_shared<const EffSprite>(load_eff_resource(index, s.name).value()));
    return sprites;
}

void BM_SpellSpritesSubmitted(benchmark::State& state) {
    const std::vector<SharedEffSprite> sprites = particles_bench_sprites();
    const data::CameraRotation camera = support::effect_scene_camera();
    const data::NativeMat4 view = support::effect_scene_view();
    std::vector<SpritePose> from(PARTICLES_BENCH_SPRITES), to(PARTICLES_BENCH_SPRITES);
    for (std::uint32_t i = 0; i < PARTICLES_BENCH_SPRITES; ++i) {
        const float x = static_cast<float>(static_cast<int>(i % 40) * 12 - 240);
        const float y = static_cast<float>(static_cast<int>(i / 40) * 8 - 200);
        from[i] = {.position = {native_word(x), native_word(y), native_word(0.0f)},
                   .alpha = native_word(1.0f),
                   .scale = {native_word(0.5f), native_word(0.5f)},
                   .frame = static_cast<std::uint16_t>(i % 3),
                   .angle = static_cast<std::uint16_t>(i * 97)};
        to[i] = from[i];
        to[i].position[0] = native_word(x + 2.0f);
        to[i].frame = static_cast<std::uint16_t>((i + 1) % 3);
    }
    // One builder for every step, as the frame keeps it: a fresh one would regrow its sorted list from empty
    // each time and fault in fresh pages, which is not the sprites' cost.
    desktop::Layers layers;
    const auto submit_all = [&] {
        for (std::uint32_t i = 0; i < PARTICLES_BENCH_SPRITES; ++i)
            submit_spell_sprite(sprites[i % sprites.size()], layers, camera, view, from[i], to[i], true);
    };
    submit_all();  // a first step fills the lists and the callback pool: the counter reports warm steps
    std::size_t allocations = 0;
    for (auto _ : state) {
        layers.layers.clear();
        const std::size_t before = allocation_count();
        submit_all();
        allocations += allocation_count() - before;
        benchmark::DoNotOptimize(layers);
    }
    state.SetItemsProcessed(state.iterations() * PARTICLES_BENCH_SPRITES);
    state.counters["allocations"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SpellSpritesSubmitted)->Unit(benchmark::kMicrosecond);

constexpr std::uint32_t PARTICLES_BENCH_SPAWNS = 1000;
constexpr std::uint32_t PARTICLES_BENCH_REQUESTS = 256;

// A third each of emitters, hit sparks and sparks into a full pool, then the requests: point particles, wood
// and dark emitters with their actions and moves.
void BM_ParticleSpawnsAndRequests(benchmark::State& state) {
    ParticleFx base = support::sprite_particle_fx({0, 2, 11, 91, 103, 106, 107, 115, 119, 120, 121, 122, 123, 204});
    for (data::OnlineParticleSlot& s : base.world.online) s.state = data::PARTICLE_SLOT_LIVE;
    data::recount_free_records(base.world);
    const data::ParticleDefinition emitter = data::particle_resource_for(2);
    const data::ParticleDefinition dark = data::particle_resource_for(97);
    std::vector<ParticleRequest> requests(PARTICLES_BENCH_REQUESTS);
    for (std::uint32_t i = 0; i < PARTICLES_BENCH_REQUESTS; ++i) {
        const data::NativeVec4 at{native_word(float(i)), native_word(2.0f), native_word(0.0f), native_word(1.0f)};
        ParticleRequest& r = requests[i];
        r.kind = i % 7;
        r.effect = i % 4;
        r.position = at;
        r.emitter = i % 3;
        r.action = static_cast<std::uint8_t>(6 + i % 2);
        r.value = 1;
        if (r.kind == PARTICLE_REQUEST_DARK) r.emitters = {{i % 3, dark, at}, {i % 3 + 1, dark, at}};
    }
    data::FrameTargetKey actor{};
    actor[0] = 1;
    for (auto _ : state) {
        state.PauseTiming();
        ParticleFx fx = base;
        fx.world.instances.reserve(PARTICLES_BENCH_SPAWNS + 2 * PARTICLES_BENCH_REQUESTS);
        std::vector<ParticleRequest> queued = requests;
        state.ResumeTiming();
        for (std::uint32_t i = 0; i < PARTICLES_BENCH_SPAWNS; ++i) {
            const data::NativeVec4 at{native_word(float(i)), native_word(1.0f), native_word(0.0f), native_word(1.0f)};
            switch (i % 3) {
            case 0: (void)register_particle_emitter(fx, emitter, at); break;
            case 1: spawn_hit_particle(fx, actor, 1u << (2 + i % 6), (i & 8) != 0, native_word(10.0f)); break;
            default: spawn_direct_particle(fx, at, at, true); break;
            }
        }
        admit_particle_requests(fx, std::move(queued));
        benchmark::DoNotOptimize(fx.world.instances.data());
    }
    state.SetItemsProcessed(state.iterations() * (PARTICLES_BENCH_SPAWNS + PARTICLES_BENCH_REQUESTS));
}
BENCHMARK(BM_ParticleSpawnsAndRequests)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ostwend::client
