// Parsing scene containers and decoding their textures, in bytes of member per second.
#include "data/scene/scene_metadata.hpp"
#include "data/scene/shadow.hpp"
#include "data/scene/texture.hpp"
#include "data/scene/wbx_index.hpp"
#include "data/scene/wbx_records.hpp"
#include "support/wbx_builder.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace ostwend::data;

// About 7 MiB: a few such containers make a town.
const SharedBytes& town_container() {
    // Built on the first call and then shared by all the benchmarks below, so they measure the
    // same bytes and the scene is generated once.
    static const SharedBytes bytes = ostwend::support::share(ostwend::support::sample_scene(
        {.models = 200, .vertices = 1000, .textures = 48, .texture_log2 = 8, .version = 0x100}));
    return bytes;
}

// Decodes every level of every texture and returns the total of RGBA bytes. The sum gives the
// caller a value to keep alive, so the decoding can't be optimised away.
std::size_t decode_all_textures(const WbxIndex& index) {
    const auto set = decode_texture_set(index);
    // A set that fails to decode counts as 0 bytes and the benchmark carries on.
    if (!set) return 0;
    std::size_t bytes = 0;
    for (const TextureRecord& texture : set->textures) {
        // Textures refer to their palette by index, so several may share one; at() throws if the
        // index is out of range.
        const auto& entries = set->palettes.at(texture.palette).entries;
        for (std::uint32_t level = 0; level < texture.levels.size(); ++level) {
            const auto rgba = decode_texture_rgba(texture, entries, level);
            // A level that fails to decode adds nothing to the sum, and the remaining levels are
            // still tried.
            if (rgba) bytes += rgba->size();
        }
    }
    return bytes;
}

// Runs both the metadata parse and the record traversal on one index, then walks the meshes. The
// result is a sum of triangle list sizes, not a count of meshes.
std::size_t parse_scene(const WbxIndex& index) {
    const auto metadata = parse_scene_metadata(index);
    const auto models = traverse_scene_records(index);
    std::size_t meshes = 0;
    // Both parses have already run at this point, so a failure of either skips only the mesh walk
    // and returns 0.
    if (metadata && models)
        for (const WbxModel& model : *models)
            for (const ModelMesh& mesh : model.meshes) {
                meshes += mesh.triangles.size();
                // Only shadow meshes get a volume. It is discarded at once, but its construction
                // is part of the measured time.
                if (mesh.kind == MeshKind::Shadow) benchmark::DoNotOptimize(build_shadow_volume(mesh));
            }
    return meshes;
}

// Times the two earliest stages: the index is built from the raw bytes, and the record section is
// then read through that index.
void BM_IndexAndSection(benchmark::State& state) {
    const SharedBytes& bytes = town_container();
    for (auto _ : state) {
        const auto index = parse_wbx_index(bytes);
        benchmark::DoNotOptimize(parse_record_section(*index).records.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes->size()));
}
BENCHMARK(BM_IndexAndSection)->Unit(benchmark::kMillisecond);

void BM_MetadataAndModels(benchmark::State& state) {
    const SharedBytes& bytes = town_container();
    // The index is parsed before the loop, so only the work of parse_scene is timed.
    const auto index = parse_wbx_index(bytes);
    for (auto _ : state) benchmark::DoNotOptimize(parse_scene(*index));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes->size()));
}
BENCHMARK(BM_MetadataAndModels)->Unit(benchmark::kMillisecond);

void BM_TexturesToRgba(benchmark::State& state) {
    const SharedBytes& bytes = town_container();
    const auto index = parse_wbx_index(bytes);
    // Uses a ready index as well. The rate is in container bytes read, not in the RGBA bytes that
    // decode_all_textures returns.
    for (auto _ : state) benchmark::DoNotOptimize(decode_all_textures(*index));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes->size()));
}
BENCHMARK(BM_TexturesToRgba)->Unit(benchmark::kMillisecond);

// Everything a scene load and the texture loader do with one member.
void BM_WholeContainer(benchmark::State& state) {
    const SharedBytes& bytes = town_container();
    for (auto _ : state) {
        // The index is parsed inside the loop here, and both the scene and the texture pass share
        // it, so its cost is counted once per iteration.
        const auto index = parse_wbx_index(bytes);
        benchmark::DoNotOptimize(parse_scene(*index));
        benchmark::DoNotOptimize(decode_all_textures(*index));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes->size()));
    // Dividing by 1,048,576 gives MiB; a container of 7,340,032 bytes would show as 7.
    state.counters["member_MiB"] = static_cast<double>(bytes->size()) / (1 << 20);
}
BENCHMARK(BM_WholeContainer)->Unit(benchmark::kMillisecond);

}  // namespace
