// Clip decoding on large well-formed members of one kind of entry each: a chain of external bindings with an
// event on every link, distinct pose objects (the immediate reader) and distinct morph channels.
#include "data/scene/animation.hpp"
#include "data/scene/animation_immediate.hpp"
#include "data/scene/scene_metadata.hpp"
#include "data/scene/wbx_index.hpp"
#include "support/animation_builder.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace ostwend::data;

// Builds one large input before the loop and decodes it over and over, so that only the decoder is
// timed. For the chain and morph scenes, parse makes the index and then the metadata from it, and
// decode_clip_of decodes the first animation record that the metadata lists. The pose record needs
// neither and goes straight to the immediate reader at offset 0. The benchmark's argument sizes
// the input and is also the item count per iteration, so the item rates at the three sizes show
// whether the cost grows in proportion.
struct ParsedScene {
    WbxIndex index;
    SceneMetadata metadata;
};

ParsedScene parse(const ostwend::support::WbxBuilder& builder) {
    // value() throws when parsing fails, so a malformed fixture stops here and is never measured.
    WbxIndex index = parse_wbx_index(builder.shared()).value();
    SceneMetadata metadata = parse_scene_metadata(index).value();
    // The index may be moved only now, because the metadata was read from it on the line before.
    return {std::move(index), std::move(metadata)};
}

void decode_clip_of(benchmark::State& state, const ParsedScene& scene) {
    // at() throws if the scene lists no animation.
    const auto offset = scene.metadata.animation_refs.at(0).record_start;
    for (auto _ : state) {
        auto clip = decode_animation_record(scene.index, scene.metadata, offset);
        if (!clip) state.SkipWithError(clip.error().text().c_str());
        benchmark::DoNotOptimize(clip);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * state.range(0)));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * scene.index.member().size()));
}

void BM_ExternalChainEvents(benchmark::State& state) {
    decode_clip_of(state, parse(ostwend::support::external_chain_scene(static_cast<std::uint32_t>(state.range(0)))));
}
BENCHMARK(BM_ExternalChainEvents)->Arg(2'000)->Arg(20'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

void BM_MorphChannels(benchmark::State& state) {
    decode_clip_of(state, parse(ostwend::support::morph_channels_scene(static_cast<std::uint32_t>(state.range(0)))));
}
BENCHMARK(BM_MorphChannels)->Arg(2'000)->Arg(20'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

void BM_ImmediateDistinctPoses(benchmark::State& state) {
    const auto record = ostwend::support::distinct_poses_record(static_cast<std::uint32_t>(state.range(0)));
    for (auto _ : state) {
        auto out = decode_immediate_animation(record, 0);
        if (!out) state.SkipWithError(out.error().text().c_str());
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * state.range(0)));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * record.size()));
}
BENCHMARK(BM_ImmediateDistinctPoses)->Arg(2'000)->Arg(20'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

}  // namespace
