// Spell sprites of a busy field step: 2,000 sprites built and pushed with their display callbacks into a fresh
// layer builder, across the eight blend modes and the patterns of one sheet.

#include <benchmark/benchmark.h>

#include "client/effects/combat/spell_sprite.hpp"
#include "data/native/host_single.hpp"
#include "desktop/layers.hpp"
#include "support/effect_scene.hpp"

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
    for (auto _ : state) {
        desktop::Layers layers;
        for (std::uint32_t i = 0; i < PARTICLES_BENCH_SPRITES; ++i)
            submit_spell_sprite(sprites[i % sprites.size()], layers, camera, view, from[i], to[i], true);
        benchmark::DoNotOptimize(layers);
    }
    state.SetItemsProcessed(state.iterations() * PARTICLES_BENCH_SPRITES);
}
BENCHMARK(BM_SpellSpritesSubmitted)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ostwend::client
