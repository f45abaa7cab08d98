/*
 * Times a whole headless frame, from the vertex upload through the draws to the pixels read back,
 * with the same 10,000 triangles sent as one draw or as a thousand. The geometry, texture and two
 * pipelines are made once before the timing, and one lambda then runs each frame. It also returns
 * the heap allocations made by the draw loop, which become a figure per draw.
 */
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "gs/frame_capture.hpp"
#include "gs/gs_renderer.hpp"
#include "support/gs_builders.hpp"

#include "allocation_counter.hpp"

namespace {

using namespace ostwend;

constexpr std::uint32_t TRIANGLES = 10'000;

// 10,000 textured, modulated triangles over the 512 x 448 frame, drawn and read back once per iteration.
void headless_frame_run(benchmark::State& state, std::uint32_t draws) {
    auto made = gs::new_headless_gs(gs::GsAssets{});
    if (!made) {
        state.SkipWithError(made.error().c_str());
        return;
    }
    auto& renderer = **made;
    auto& device = renderer.device();
    std::vector<std::uint8_t> texels(64 * 64 * 4);
    for (std::size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<std::uint8_t>(i * 7);
    const auto texture = gs::upload_rgba_image(device, renderer.samplers(), 64, 64, texels);

    support::GsQuadBuilder quads{512, 448};
    quads.params(gs::params::TEXTURED | gs::params::TCC).colour(128, 100, 90, 128);
    for (std::uint32_t i = 0; i < TRIANGLES / 2; ++i) {
        // The 5,000 rects fill 100 columns by 50 rows, each overlapping its neighbours; the last
        // ends at 507, 404, inside the frame.
        const float x = static_cast<float>(i % 100) * 5.0f;
        const float y = static_cast<float>(i / 100 % 50) * 8.0f;
        quads.rect(x, y, x + 12.0f, y + 12.0f);
    }
    const auto& vertices = quads.vertices();
    // This is a view into the builder's vertices, so the builder must outlive the frames and gain
    // no more rects.
    const std::span bytes{reinterpret_cast<const std::uint8_t*>(vertices.data()), vertices.size() * sizeof(gs::GpuVertex)};
    const gs::DrawStateKey keys[2] = {{.depth_write = 1, .depth_test = 2},
                                      {.blend_a = 0, .blend_b = 1, .blend_c = 0, .blend_d = 1, .depth_test = 2}};
    // Both pipelines are made here, so their creation is not counted among the draw loop's
    // allocations.
    for (const auto& key : keys) renderer.ensure_pipeline(key);
    const auto& image = renderer.render_image();
    platform::DrawBindings bindings;
    bindings.textures[0] = texture.bindings[3];
    bindings.scissor = {0, 0, image.width, image.height};
    bindings.viewport = platform::ViewportRect::of(bindings.scissor);
    // The division drops a remainder, so the draw count must divide the vertex count or the last
    // vertices go undrawn. A thousand draws take five rects each.
    const std::uint32_t per_draw = static_cast<std::uint32_t>(vertices.size()) / draws;

    std::uint64_t draw_allocations = 0;
    const auto run_frame = [&] {
        gs::upload_geometry_stream(renderer.vertex_stream(), device, bytes);
        // Taken after each upload, so the bindings follow whichever buffer the stream holds by
        // then.
        bindings.vertices = renderer.vertex_stream().buffer.get();
        device.begin_pass({.colour = image.colour.get(),
                           .depth = image.depth.get(),
                           .colour_load = platform::LoadOp::Clear,
                           .depth_load = platform::LoadOp::Clear});
        // The count brackets the draws alone; the upload and the captured pixels stay out of it.
        const std::uint64_t before = allocation_count();
        for (std::uint32_t d = 0; d < draws; ++d) {
            // Odd draws switch both pipeline and blend constant, so a thousand draws change state
            // every time, while a single draw uses only the first key.
            bindings.blend_constant[0] = static_cast<float>(d % 2);
            device.draw(renderer.pipeline(keys[d % 2]), bindings, {d * per_draw, per_draw});
        }
        const std::uint64_t made = allocation_count() - before;
        auto pixels = gs::capture_frame(*image.colour, device);
        benchmark::DoNotOptimize(pixels);
        return made;
    };
    run_frame();  // the driver compiles its shader variants on the first frame
    for (auto _ : state) draw_allocations += run_frame();
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * TRIANGLES);
    state.counters["allocations_per_draw"] = benchmark::Counter(
        static_cast<double>(draw_allocations) / static_cast<double>(state.iterations() * draws));
}

void BM_HeadlessFrameOneDraw(benchmark::State& state) { headless_frame_run(state, 1); }
void BM_HeadlessFrameThousandDraws(benchmark::State& state) { headless_frame_run(state, 1000); }

// Wall time is used because drawing may run on threads whose work the calling thread's CPU time
// would miss.
BENCHMARK(BM_HeadlessFrameOneDraw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HeadlessFrameThousandDraws)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
