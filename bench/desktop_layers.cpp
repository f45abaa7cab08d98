// Building, finishing and blending one frame of 5,000 entries in 200 groups, the size of a busy field
// frame with its HUD. The builder and the lists are reused from frame to frame, as the frame driver does.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "desktop/layers.hpp"
#include "draw/draw_list.hpp"
#include "support/draw_builders.hpp"

#include "allocation_counter.hpp"

namespace ostwend::desktop {
namespace {

// 200 groups of 25 entries make the 5,000 entries; the templates, the scratch capacity and the
// item count all derive from these two constants.
constexpr int GROUPS = 200;
constexpr int ENTRIES_PER_GROUP = 25;

draw::Prim textured_sprite(std::uint32_t tag) {
    draw::Prim prim = support::tagged_sprite(tag);
    prim.state.texture = draw::DiscTexture{"CMP_xdtbak0a", 3, 1};
    prim.state.blend = draw::Blend::ALPHA;
    return prim;
}

// Owns everything that lives from frame to frame. Data goes from templates through scratch into
// layers, is finished into list and then interpolated into blended.
struct Frame {
    std::vector<draw::Prim> templates;
    std::vector<draw::Cmd> scratch;
    Layers layers;
    draw::DrawList list;
    draw::DrawList blended;
    // Moves each vertex of the primitive by t along x, so a t of 0.5 shifts the sprite by half a
    // unit.
    draw::DrawCallback callback = draw::DrawCallback::for_prim([](float t, draw::Prim& prim) {
        for (draw::Vertex& v : prim.vertices) v.x += t;
    });

    Frame() {
        for (int i = 0; i < GROUPS * ENTRIES_PER_GROUP; ++i) templates.push_back(textured_sprite(i));
        // A group never holds more than 25 commands, so scratch doesn't grow during the measured
        // frames.
        scratch.reserve(ENTRIES_PER_GROUP);
    }

    // Only adds to layers, so each call is followed by a finish. The callbacks argument also
    // indexes templates and must not exceed 5,000.
    void build(int callbacks) {
        for (int g = 0; g < GROUPS; ++g) {
            scratch.clear();
            // Group 3, entry 4 takes template 3 * 25 + 4 = 79, so each template is used once per
            // frame by the groups.
            for (int e = 0; e < ENTRIES_PER_GROUP; ++e) scratch.emplace_back(templates[g * ENTRIES_PER_GROUP + e]);
            // The layer argument cycles through 230 to 242: group 12 gets 242 and group 13 is back
            // at 230. Several groups therefore share each value.
            push_layer_group(layers, static_cast<std::int16_t>(230 + g % 13), std::span<draw::Cmd>{scratch});
        }
        for (int i = 0; i < callbacks; ++i) {
            // Scatters the keys so that they don't arrive in order: i = 0, 1, 2 add 0, 3823 * 64
            // and 3550 * 64 to the base. As 7919 is odd, the first 4,096 keys are all different.
            const data::NativeFloat key{0x3F800000u + static_cast<std::uint32_t>((i * 7919) % 4096) * 64u};
            push_sorted_prim_with_callback(layers, 6, key, templates[i], callback);
        }
    }
};

// The allocations per frame since `before`, and the list's entries as the items processed.
void report_warm_frames(benchmark::State& state, std::size_t before, const Frame& frame) {
    // Must be called after the timed loop, when the iteration count is final. A result of 0 means
    // that warm frames allocate nothing.
    state.counters["allocs_per_frame"] =
        static_cast<double>(allocation_count() - before) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(frame.list.cmds.size()));
}

void BM_BuildAndFinish(benchmark::State& state) {
    Frame frame;
    const int callbacks = static_cast<int>(state.range(0));
    for (int i = 0; i < 3; ++i) {  // warm up the builder and the list
        frame.build(callbacks);
        finish_layers_into(frame.layers, frame.list);
    }
    // Read after the warm-up, so the first growth of the buffers is left out of the count.
    const std::size_t before = allocation_count();
    for (auto _ : state) {
        frame.build(callbacks);
        finish_layers_into(frame.layers, frame.list);
        benchmark::DoNotOptimize(frame.list.cmds.data());
    }
    report_warm_frames(state, before, frame);
}

// The list is built and finished once, then blended again in each iteration, so neither build nor
// finish is in the time.
void BM_Interpolate(benchmark::State& state) {
    Frame frame;
    frame.build(static_cast<int>(state.range(0)));
    finish_layers_into(frame.layers, frame.list);
    // Warms only the output list, the one buffer of the frame that the timed loop writes to.
    for (int i = 0; i < 3; ++i) draw::interpolate_draw_list_into(frame.list, 0.5f, frame.blended);
    const std::size_t before = allocation_count();
    for (auto _ : state) {
        draw::interpolate_draw_list_into(frame.list, 0.5f, frame.blended);
        benchmark::DoNotOptimize(frame.blended.cmds.data());
    }
    report_warm_frames(state, before, frame);
}

// The goal: a whole frame (build, finish, blend) in under 0.5 ms.
void BM_Frame(benchmark::State& state) {
    Frame frame;
    const int callbacks = static_cast<int>(state.range(0));
    for (int i = 0; i < 3; ++i) {
        frame.build(callbacks);
        finish_layers_into(frame.layers, frame.list);
        draw::interpolate_draw_list_into(frame.list, 0.5f, frame.blended);
    }
    const std::size_t before = allocation_count();
    for (auto _ : state) {
        frame.build(callbacks);
        finish_layers_into(frame.layers, frame.list);
        draw::interpolate_draw_list_into(frame.list, 0.5f, frame.blended);
        benchmark::DoNotOptimize(frame.blended.cmds.data());
    }
    report_warm_frames(state, before, frame);
}

// The consuming API: a fresh builder and fresh lists every frame.
void BM_FrameFresh(benchmark::State& state) {
    Frame frame;
    for (auto _ : state) {
        // The previous iteration moved the layers away, so a new builder has to be assigned before
        // build pushes into it.
        frame.layers = Layers{};
        frame.build(0);
        const draw::DrawList list = finish_layers(std::move(frame.layers));
        const draw::DrawList blended = draw::interpolate_draw_list(list, 0.5f);
        benchmark::DoNotOptimize(blended.cmds.data());
    }
    // With no callbacks, an iteration handles exactly 200 * 25 = 5,000 entries.
    state.SetItemsProcessed(state.iterations() * GROUPS * ENTRIES_PER_GROUP);
}

// The argument is the number of callback sprites: 0 gives the plain frame, 200 adds that many
// sorted sprites on top of the 5,000.
BENCHMARK(BM_BuildAndFinish)->Arg(0)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Interpolate)->Arg(0)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Frame)->Arg(0)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameFresh)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ostwend::desktop
