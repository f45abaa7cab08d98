/*
 * Measures the CPU time render_gs_frame takes on prepared draw lists: 2,000 sprites that change GS
 * state rarely or at every draw, and 120 model draws that stay still or move. Each run builds a
 * renderer and its list, renders one frame untimed to fill the caches, then renders the same list
 * in the timed loop. The GsFrameState lives across those frames and also brings back the
 * statistics that become counters. The sprite runs use either the headless renderer or a device
 * whose calls do nothing, while the model runs use the latter alone.
 */
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "draw/draw_list.hpp"
#include "gs/frame_capture.hpp"
#include "gs/gs_frame.hpp"
#include "gs/gs_renderer.hpp"
#include "support/gs_builders.hpp"
#include "support/gs_frame_fakes.hpp"

namespace {

using namespace ostwend;

// A device that records nothing: the frame's own CPU cost, without the driver's.
class NullDevice final : public platform::GpuDevice {
    // The resource types keep their own copy of the descriptor, because desc() returns a reference
    // that must stay valid as long as the object does, after the caller's descriptor is gone.
    struct Texture final : platform::GpuTexture {
        explicit Texture(platform::TextureDesc d) : d_(d) {}
        const platform::TextureDesc& desc() const override { return d_; }
        platform::TextureDesc d_;
    };
    struct Sampler final : platform::GpuSampler {
        explicit Sampler(platform::SamplerDesc d) : d_(d) {}
        const platform::SamplerDesc& desc() const override { return d_; }
        platform::SamplerDesc d_;
    };
    struct Buffer final : platform::GpuBuffer {
        explicit Buffer(platform::BufferDesc d) : d_(d) {}
        const platform::BufferDesc& desc() const override { return d_; }
        platform::BufferDesc d_;
    };
    struct Program final : platform::GpuProgram {};
    struct Pipeline final : platform::GpuPipeline {
        explicit Pipeline(platform::PipelineDesc d) : d_(d) {}
        const platform::PipelineDesc& desc() const override { return d_; }
        platform::PipelineDesc d_;
    };

public:
    const platform::GpuAdapterInfo& adapter_info() const override { return info_; }
    // Every create call succeeds with a real object, so the renderer takes its normal path and
    // owns what it gets; the cost of that small allocation remains in the measurement.
    std::expected<std::unique_ptr<platform::GpuTexture>, platform::GpuError> create_texture(
        const platform::TextureDesc& d, std::string_view) override {
        return std::make_unique<Texture>(d);
    }
    std::expected<std::unique_ptr<platform::GpuSampler>, platform::GpuError> create_sampler(
        const platform::SamplerDesc& d) override {
        return std::make_unique<Sampler>(d);
    }
    std::expected<std::unique_ptr<platform::GpuBuffer>, platform::GpuError> create_buffer(
        const platform::BufferDesc& d, std::string_view) override {
        return std::make_unique<Buffer>(d);
    }
    std::expected<std::unique_ptr<platform::GpuProgram>, platform::GpuError> create_program(
        const platform::ProgramDesc&, std::string_view) override {
        return std::make_unique<Program>();
    }
    std::expected<std::unique_ptr<platform::GpuPipeline>, platform::GpuError> create_pipeline(
        const platform::PipelineDesc& d, std::string_view) override {
        return std::make_unique<Pipeline>(d);
    }
    void write_texture(const platform::GpuTexture&, platform::Rect, std::span<const std::uint8_t>) override {}
    void write_buffer(const platform::GpuBuffer&, std::uint64_t, std::span<const std::uint8_t> bytes) override {
        // Marks the data pointer as used, so the compiler cannot drop it as a value nobody reads.
        benchmark::DoNotOptimize(bytes.data());
    }
    void begin_pass(const platform::PassDesc&) override {}
    void draw(const platform::GpuPipeline&, const platform::DrawBindings& b, platform::DrawRange r) override {
        // The scissor and range count as read here, which keeps the work that computes them for
        // each draw from being optimised away.
        benchmark::DoNotOptimize(b.scissor);
        benchmark::DoNotOptimize(r);
    }
    void copy_texture(const platform::GpuTexture&, platform::Rect, const platform::GpuTexture&, std::int32_t,
                      std::int32_t) override {}
    std::expected<std::vector<std::uint8_t>, platform::GpuError> read_back(const platform::GpuTexture&,
                                                                           std::uint32_t,
                                                                           std::chrono::nanoseconds) override {
        // The result is empty whatever the texture's size, so a frame cannot be captured from this
        // device; gs_frame_run skips its capture for that reason.
        return std::vector<std::uint8_t>{};
    }
    std::vector<std::string> take_errors() override { return {}; }

private:
    platform::GpuAdapterInfo info_{"null", "None", "0"};
};

// The draw count is a multiple of STATES: with runs of 2,000 / 200 = 10 draws, the frame goes
// through the states exactly once.
constexpr std::uint32_t GS_FRAME_DRAWS = 2000;
constexpr std::uint32_t STATES = 200;

// The first STATES distinct GS states: blend inputs, depth write and depth test.
std::vector<draw::GsState> distinct_states() {
    // The loops could give 3 x 2 x 82 = 492 states but stop at 200: 82 with test 1 and no depth
    // write, 82 with test 1 and depth write, then 36 with test 2. Test 3 is not reached while
    // STATES is 200.
    std::vector<draw::GsState> states;
    for (std::uint8_t test = 1; test <= 3 && states.size() < STATES; ++test) {
        for (std::uint8_t write = 0; write < 2 && states.size() < STATES; ++write) {
            // The value -1 stands for a state that keeps its default blend; 0 to 80 cover the 3 x
            // 3 x 3 x 3 choices of the four blend inputs.
            for (int blend = -1; blend < 81 && states.size() < STATES; ++blend) {
                draw::GsState s;
                s.depth = {write == 1, test};
                if (blend >= 0) {
                    // The inputs are the base-3 digits of the counter, lowest first: 14 gives 2,
                    // 1, 1, 0.
                    s.blend = {static_cast<std::uint8_t>(blend % 3), static_cast<std::uint8_t>(blend / 3 % 3),
                               static_cast<std::uint8_t>(blend / 9 % 3), static_cast<std::uint8_t>(blend / 27 % 3),
                               64};
                }
                states.push_back(s);
            }
        }
    }
    return states;
}

// A frame of 2,000 sprites over 200 draw states, each state used by `run` draws in a row; CPU time of
// render_gs_frame (prepare, encode and submit), with the GPU drained outside the timing every frame.
void gs_frame_run(benchmark::State& bench, std::uint32_t run, bool null_device) {
    // Starts out holding a null pointer as its value, so both branches below must assign it before
    // it is dereferenced. The null-device branch reports its own error first, since its error type
    // is not a string.
    std::expected<std::unique_ptr<gs::GsRenderer>, std::string> made;
    if (null_device) {
        auto renderer = gs::new_gs_renderer(std::make_unique<NullDevice>(), gs::GsAssets{});
        if (!renderer) {
            bench.SkipWithError(renderer.error().message.c_str());
            return;
        }
        made = std::move(*renderer);
    } else {
        made = gs::new_headless_gs(gs::GsAssets{});
    }
    if (!made) {
        bench.SkipWithError(made.error().c_str());
        return;
    }
    auto& renderer = **made;
    support::FakeFrameServices services;
    gs::GsFrameState state;
    const auto states = distinct_states();
    draw::DrawList list;
    // The id is the one the textured sprites name below; the pixels are 16 x 16 x 4 = 1,024 bytes.
    draw::DrawTexture image{.id = 1, .width = 16, .height = 16, .format = draw::DrawTextureFormat::Direct32};
    image.pixels.assign(16 * 16 * 4, 180);
    list.textures.push_back(image);
    for (std::uint32_t i = 0; i < GS_FRAME_DRAWS; ++i) {
        // Fifty columns by forty rows place each of the 2,000 sprites once. The last starts at
        // 490, 429 and ends at 506, 445; the steps of 10 and 11 are less than the size of 16, so
        // neighbours overlap.
        const float x = static_cast<float>(i % 50) * 10.0f;
        const float y = static_cast<float>(i / 50 % 40) * 11.0f;
        auto prim = support::frame_sprite(x, y, x + 16.0f, y + 16.0f, {128, 100, 90, 128});
        // This replaces the whole state, so the texture must be set after it. With a run of 10,
        // draws 0 to 9 take state 0 and draws 10 to 19 state 1; with a run of 1, state 0 returns
        // at draw 200.
        prim.state = states[(i / run) % STATES];
        if (i % 2 == 0) prim.state.texture = draw::GeneratedTexture{1};
        list.cmds.emplace_back(std::move(prim));
    }
    render_gs_frame(renderer, state, services, list);  // pipelines and the image exist from here on
    float prepare = 0.0f, encode = 0.0f;
    for (auto _ : bench) {
        render_gs_frame(renderer, state, services, list);
        prepare += state.stats.prepare_ms;
        encode += state.stats.encode_submit_ms;
        // Reading the frame back waits for its drawing to finish, so work left over from one frame
        // does not slow the next timed one. The null device has nothing to wait for.
        if (!null_device) {
            bench.PauseTiming();
            benchmark::DoNotOptimize(gs::capture_frame(*renderer.render_image().colour, renderer.device()));
            bench.ResumeTiming();
        }
    }
    // The sums cover the timed frames only, as the warm-up frame's statistics were never added, so
    // dividing by the iterations gives a mean per frame.
    const auto n = static_cast<float>(bench.iterations());
    bench.counters["prepare_ms"] = prepare / n;
    bench.counters["encode_submit_ms"] = encode / n;
    bench.counters["pipelines"] = static_cast<double>(renderer.pipeline_count());
}

// Through llvmpipe, whose own per-draw work (shader variants, binning) is counted too.
void BM_GsFrameStateRuns(benchmark::State& bench) { gs_frame_run(bench, GS_FRAME_DRAWS / STATES, false); }
// A run of 1 gives neighbouring draws different states, so no two in a row can share one.
void BM_GsFrameStateEveryDraw(benchmark::State& bench) { gs_frame_run(bench, 1, false); }
// The renderer's own share: the same frames on a device that does nothing.
void BM_GsFrameStateRunsNullDevice(benchmark::State& bench) { gs_frame_run(bench, GS_FRAME_DRAWS / STATES, true); }
void BM_GsFrameStateEveryDrawNullDevice(benchmark::State& bench) { gs_frame_run(bench, 1, true); }

// A town-like frame of 120 textured model draws of 400 vertices: CPU time of render_gs_frame on the null
// device when every draw is as in the last frame (its conversion is taken again), and when each moves.
void model_frame(benchmark::State& bench, bool moving) {
    auto made = gs::new_gs_renderer(std::make_unique<NullDevice>(), gs::GsAssets{});
    if (!made) {
        bench.SkipWithError(made.error().message.c_str());
        return;
    }
    auto& renderer = **made;
    support::FakeFrameServices services;
    auto scene = std::make_shared<gs::LoadedScene>();
    // Clump 1 holds two meshes, a rigid and a weighted one, and the materials list has an entry
    // for each. Both name texture 5, which has to be found in the disc table under the same source
    // name and palette 0.
    scene->records[1] = support::model_of({support::rigid_strip_mesh(400), support::weighted_strip_mesh(400)});
    scene->materials[1] = {{.kind = 1, .texture = 5}, {.kind = 1, .texture = 5}};
    scene->texture_palettes = {{5, 0}};
    services.scenes["CMP_town"] = scene;
    services.disc[{"CMP_town", 5, 0}] = gs::DecodedTexture{2, 2, std::vector<std::uint8_t>(16, 128)};
    gs::GsFrameState state;
    draw::DrawList list;
    const auto base = support::model_draw_of(1, 1);
    for (std::uint32_t i = 0; i < 120; ++i) {
        draw::ModelDraw d;
        d.source = "CMP_town";
        d.clump_id = 1;
        // Even draws use the rigid mesh and odd draws the weighted one, 60 of each.
        d.parts = {{.part_index = i % 2, .alpha = 1.0f}};
        d.model_view = base.model_matrix;
        d.object_view = base.bone_matrices;
        d.state.depth = {true, 2};
        list.cmds.emplace_back(draw::Box<draw::ModelDraw>{std::move(d)});
    }
    // Gives the first timed frame a previous frame to compare with, so the unchanged case can
    // reuse from its first iteration.
    render_gs_frame(renderer, state, services, list);
    float prepare = 0.0f;
    std::uint64_t reused = 0;
    for (auto _ : bench) {
        if (moving) {
            bench.PauseTiming();
            // The list is edited in place and the steps add up, so every draw's matrix differs
            // from the last frame's. The edit is outside the timing; the get relies on the list
            // holding nothing but model draws.
            for (auto& cmd : list.cmds) std::get<draw::Box<draw::ModelDraw>>(cmd)->model_view[12] += 1.0f;
            bench.ResumeTiming();
        }
        render_gs_frame(renderer, state, services, list);
        prepare += state.stats.prepare_ms;
        reused += state.stats.reused;
    }
    const auto n = static_cast<float>(bench.iterations());
    bench.counters["prepare_ms"] = prepare / n;
    // The mean number of reused conversions per frame shows whether the two cases really took
    // different paths.
    bench.counters["reused"] = static_cast<double>(reused) / n;
}

void BM_GsModelFrameUnchanged(benchmark::State& bench) { model_frame(bench, false); }
void BM_GsModelFrameMoving(benchmark::State& bench) { model_frame(bench, true); }

BENCHMARK(BM_GsFrameStateRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GsFrameStateEveryDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GsFrameStateRunsNullDevice)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GsFrameStateEveryDrawNullDevice)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GsModelFrameUnchanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GsModelFrameMoving)->Unit(benchmark::kMillisecond);

}  // namespace


